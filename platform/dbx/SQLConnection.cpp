#include "dbx/SQLConnection.h"

#include <algorithm>
#include <cstdlib>

#include "dbx/SQLDataSet.h"
#include "rtl/IniFiles.h"
#include "rtl/SysUtils.h"

namespace Zavolant::Dbx {

ZV_IMPLEMENT_CLASS(TSQLConnection, Db::TCustomConnection)

namespace {

std::string& CustomConnectionsFile() {
    static std::string name;
    return name;
}

// Statements kept per connection for Execute; past this many the cache
// starts again, so that a program generating endless distinct texts does
// not grow without bound.
constexpr std::size_t MaxCachedStatements = 64;

}  // namespace

std::string DbxConnectionsFileName() {
    if (!CustomConnectionsFile().empty()) return CustomConnectionsFile();
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (config && *config) {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home ? home : "") + "/.config";
    }
    return base + "/zavolant/dbxconnections.ini";
}

void SetDbxConnectionsFileName(const std::string& FileName) { CustomConnectionsFile() = FileName; }

TSQLConnection::TSQLConnection(Rtl::TComponent* AOwner)
    : Db::TCustomConnection(AOwner), FParams(std::make_unique<Rtl::TStringList>()) {}

TSQLConnection::~TSQLConnection() {
    Destroying();
    try {
        Close();
    } catch (...) {
        // A failing disconnect must not escape a destructor; the driver
        // connection goes below in any case.
    }
    // Datasets forget this connection now, while it is still whole.
    while (SQLDataSetCount() > 0) SQLDataSets(SQLDataSetCount() - 1)->SetSQLConnection(nullptr);
    FStatements.clear();
    FDBXConnection.reset();
    FDriver.reset();
}

void TSQLConnection::SetConnectionName(const std::string& Value) {
    if (Value == FConnectionName) return;
    if (Connected()) Close();
    FConnectionName = Value;
    FParamsLoaded = false;
}

void TSQLConnection::SetDriverName(const std::string& Value) {
    if (Value == FDriverName) return;
    if (Connected()) Close();
    FDriverName = Value;
}

const TDriverConnection* TSQLConnection::Dialect() const {
    if (FDriver) return FDriver.get();
    if (FDialect && FDialectDriver == FDriverName) return FDialect.get();
    FDialect.reset();
    FDialectDriver = FDriverName;
    if (FDriverName.empty() || !DriverRegistered(FDriverName)) return nullptr;
    FDialect = FindDriver(FDriverName)->CreateConnection();
    return FDialect.get();
}

void TSQLConnection::LoadParamsFromIniFile(const std::string& FileName) {
    if (FParamsLoaded) return;
    if (FConnectionName.empty()) Db::DatabaseError(SConnectionNameMissing);
    const std::string path = FileName.empty() ? DbxConnectionsFileName() : FileName;
    if (!Rtl::FileExists(path)) Db::DatabaseErrorFmt(SMissingDriverRegFile, {path});
    Rtl::TMemIniFile ini(path);
    Rtl::TStringList lines;
    ini.ReadSectionValues(FConnectionName, lines);
    if (lines.Count() == 0) Db::DatabaseErrorFmt(SUnknownConnectionName, {FConnectionName});
    {
        Rtl::TStringsUpdate update(*FParams);
        FParams->Assign(lines);
    }
    SetDriverName(lines.Values("DriverName"));
    FParamsLoaded = true;
}

TDriverConnection& TSQLConnection::ConnectedDriver() {
    if (!Connected()) Open();
    if (!FDriver) Db::DatabaseError(SDatabaseClosed, this);
    // A transaction the lost session ended is still the program's to end
    // (its commit raises why it ended): only then is the session replaced.
    if (FDriver->Lost() && !FDriver->TransactionAborted()) ReopenLost();
    return *FDriver;
}

// The lost session stays until a new one is made, so that a server still
// down leaves the component as it was, to be tried again.
void TSQLConnection::ReopenLost() {
    auto fresh = ConnectDriver();
    for (int i = SQLDataSetCount() - 1; i >= 0; --i) SQLDataSets(i)->ConnectionClosing();
    FStatements.clear();
    EndTransactionObjects();
    FDBXConnection.reset();
    auto lost = std::move(FDriver);
    try {
        lost->Disconnect();
    } catch (const Rtl::Exception&) {
        // Nothing reaches a lost server; the handles go with the object.
    }
    Attach(std::move(fresh));
}

std::string TSQLConnection::MetaDataVersion() const {
    return FDBXConnection ? FDBXConnection->DatabaseMetaData()->MetaDataVersion() : std::string();
}

TDriverParams TSQLConnection::ConnectParams() {
    TDriverParams params = TDriverParams::FromLines(FParams->ToVector());
    if (!LoginPrompt()) return params;
    // The login asks for the user and the password of this connect only;
    // Params keep what they held.
    if (OnLogin) {
        Rtl::TStringList login;
        login.SetValues("User_Name", params.Value("User_Name"));
        login.SetValues("Password", params.Value("Password"));
        OnLogin(this, &login);
        params.Set("User_Name", login.Values("User_Name"));
        params.Set("Password", login.Values("Password"));
    } else if (Db::LoginDialogProc) {
        std::string user = params.Value("User_Name"), password = params.Value("Password");
        if (!Db::LoginDialogProc(params.Value("Database"), user, password)) Rtl::Abort();
        params.Set("User_Name", user);
        params.Set("Password", password);
    }
    return params;
}

void TSQLConnection::DoConnect() { Attach(ConnectDriver()); }

std::unique_ptr<TDriverConnection> TSQLConnection::ConnectDriver() {
    if (FLoadParamsOnConnect) {
        FParamsLoaded = false;
        LoadParamsFromIniFile();
    }
    if (FDriverName.empty()) Db::DatabaseError(SMissingDriverName, this);
    auto driver = FindDriver(FDriverName);
    TDriverParams params = ConnectParams();
    const std::string password = params.Value("Password");
    std::unique_ptr<TDriverConnection> connection;
    try {
        connection = driver->Connect(params);
    } catch (Rtl::Exception& e) {
        e.SetMessage(HideSecret(e.Message(), password));
        throw;
    }
    return connection;
}

void TSQLConnection::Attach(std::unique_ptr<TDriverConnection> Driver) {
    std::string version = TDriverParams::FromLines(FParams->ToVector()).Value(MetaDataVersionParam);
    if (version.empty()) version = DefaultMetaDataVersion;
    FDriver = std::move(Driver);
    FDBXConnection = std::make_unique<TDBXConnection>(*this, *FDriver, version);
}

void TSQLConnection::DoDisconnect() {
    for (int i = SQLDataSetCount() - 1; i >= 0; --i) SQLDataSets(i)->ConnectionClosing();
    FStatements.clear();
    EndTransactionObjects();
    FDBXConnection.reset();
    auto driver = std::move(FDriver);
    if (driver) driver->Disconnect();
}

// --- transactions

void TSQLConnection::CheckNoTransaction() {
    if (InTransaction()) Db::DatabaseError(STransactionActive, this);
}

void TSQLConnection::EndTransactionObjects() {
    for (auto& t : FTransactions) t->FActive = false;
}

static TIsolationLevel IsolationOf(const TTransactionDesc& Desc, TIsolationLevel Default) {
    switch (Desc.IsolationLevel) {
        case xilREADCOMMITTED: return TIsolationLevel::ReadCommitted;
        case xilREPEATABLEREAD: return TIsolationLevel::RepeatableRead;
        case xilDIRTYREAD: return TIsolationLevel::DirtyRead;
        default: return Default;
    }
}

void TSQLConnection::StartTransaction(const TTransactionDesc& TransDesc) {
    TDriverConnection& driver = ConnectedDriver();
    CheckNoTransaction();
    driver.StartTransaction(IsolationOf(TransDesc, driver.DefaultIsolation()));
    ++FTransactionSerial;
}

bool TSQLConnection::TransactionAborted() const { return FDriver && FDriver->TransactionAborted(); }

// A transaction the server ended on an error is still the program's to end:
// its commit raises that error (the driver's), its rollback ends it quietly.
void TSQLConnection::Commit(const TTransactionDesc&) {
    if (!InTransaction() && !TransactionAborted()) Db::DatabaseError(SNoActiveTransaction, this);
    try {
        CommitDriver();
    } catch (...) {
        if (!InTransaction()) EndTransactionObjects();
        throw;
    }
    EndTransactionObjects();
}

// A transaction the server ended before raises the error that ended it:
// nothing of it was committed. Otherwise a session lost while the commit
// was under way took the answer with it, and the server may have committed
// or not; the caller must not take that for a failed commit and apply again.
void TSQLConnection::CommitDriver() {
    if (FDriver->TransactionAborted()) {
        FDriver->Commit();
        return;
    }
    try {
        FDriver->Commit();
    } catch (const Db::EDatabaseError& E) {
        if (E.Kind() != Db::TDBErrorKind::ConnectionLost) throw;
        throw Db::ECommitOutcomeUnknown(Rtl::Format(SCommitOutcomeUnknown, {E.Message()}));
    }
}

void TSQLConnection::Rollback(const TTransactionDesc&) {
    if (!InTransaction() && !TransactionAborted()) return;
    FDriver->Rollback();
    EndTransactionObjects();
}

TDBXTransaction* TSQLConnection::BeginTransaction() { return BeginTransaction(ConnectedDriver().DefaultIsolation()); }

TDBXTransaction* TSQLConnection::BeginTransaction(TIsolationLevel Isolation) {
    TDriverConnection& driver = ConnectedDriver();
    CheckNoTransaction();
    driver.StartTransaction(Isolation);
    ++FTransactionSerial;
    FTransactions.push_back(std::unique_ptr<TDBXTransaction>(new TDBXTransaction(this, Isolation)));
    return FTransactions.back().get();
}

void TSQLConnection::CommitFreeAndNil(TDBXTransaction*& Transaction) {
    auto it = std::find_if(FTransactions.begin(), FTransactions.end(),
                           [&](const auto& t) { return t.get() == Transaction; });
    if (!Transaction || it == FTransactions.end() || !Transaction->Active())
        Db::DatabaseError(SNoActiveTransaction, this);
    CommitDriver();
    FTransactions.erase(it);
    Transaction = nullptr;
}

void TSQLConnection::RollbackFreeAndNil(TDBXTransaction*& Transaction) {
    if (!Transaction) return;
    auto it = std::find_if(FTransactions.begin(), FTransactions.end(),
                           [&](const auto& t) { return t.get() == Transaction; });
    if (it == FTransactions.end()) {
        Transaction = nullptr;
        return;
    }
    // Rolled back before it is freed: when the rollback fails the object
    // stays, so that a second try (the provider's, the program's) can end
    // the transaction instead of leaving it open with no one to end it.
    if (Transaction->Active() && (InTransaction() || TransactionAborted())) FDriver->Rollback();
    FTransactions.erase(it);
    Transaction = nullptr;
}

// --- statements

TDriverStatement& TSQLConnection::CachedStatement(const std::string& SQL) {
    auto it = FStatements.find(SQL);
    if (it != FStatements.end()) return *it->second;
    auto statement = ConnectedDriver().Prepare(SQL);
    if (FStatements.size() >= MaxCachedStatements) FStatements.clear();
    return *FStatements.emplace(SQL, std::move(statement)).first->second;
}

int TSQLConnection::Execute(const std::string& SQL, Db::TParams* Params, std::unique_ptr<Db::TDataSet>* ResultSet) {
    ConnectedDriver();
    if (ResultSet) {
        auto dataSet = std::make_unique<TSQLDataSet>(nullptr);
        dataSet->SetSQLConnection(this);
        dataSet->SetParamCheck(false);
        dataSet->SetCommandText(SQL);
        if (Params) dataSet->Params()->Assign(*Params);
        dataSet->Open();
        *ResultSet = std::move(dataSet);
        return 0;
    }
    TDriverStatement& statement = CachedStatement(SQL);
    const int count = statement.ParamCount();
    if (Params && Params->Count() < count)
        Db::DatabaseErrorFmt(SNoParameterValue, {Params->Count() + 1}, this);
    if (!Params && count > 0) Db::DatabaseErrorFmt(SNoParameterValue, {1}, this);
    for (int i = 0; i < count; ++i) BindParam(statement, i, *Params->Items(i));
    statement.Execute();
    const auto rows = statement.RowsAffected();
    statement.Close();
    return static_cast<int>(rows);
}

int TSQLConnection::ExecuteDirect(const std::string& SQL) {
    return static_cast<int>(ConnectedDriver().ExecuteDirect(SQL));
}

int TSQLConnection::SQLDataSetCount() const {
    int n = 0;
    for (int i = 0; i < DataSetCount(); ++i)
        if (dynamic_cast<TCustomSQLDataSet*>(DataSets(i))) ++n;
    return n;
}

TCustomSQLDataSet* TSQLConnection::SQLDataSets(int Index) const {
    int n = 0;
    for (int i = 0; i < DataSetCount(); ++i)
        if (auto* ds = dynamic_cast<TCustomSQLDataSet*>(DataSets(i))) {
            if (n == Index) return ds;
            ++n;
        }
    Rtl::ListIndexError(Index);
}

void TSQLConnection::CloseDataSets() {
    for (int i = SQLDataSetCount() - 1; i >= 0; --i) SQLDataSets(i)->Close();
}

std::int64_t TSQLConnection::LastGeneratedKey() { return ConnectedDriver().LastGeneratedKey(); }

std::string TSQLConnection::QuoteChar() { return std::string(1, ConnectedDriver().QuoteChar()); }

// --- catalog names

namespace {

void ReadNames(TDriverConnection& Driver, TSchemaKind Kind, const std::string& Object, const char* Column,
               Rtl::TStrings& List, bool Distinct) {
    auto list = Driver.OpenSchema(Kind, "", Object, "");
    auto reader = TDBXReader::FromStatement(*list);
    const int column = reader->ColumnIndex(Column);
    Rtl::TStringsUpdate update(List);
    List.Clear();
    while (reader->Next()) {
        const std::string name = reader->GetString(column);
        if (Distinct && List.IndexOf(name) >= 0) continue;
        List.Add(name);
    }
}

}  // namespace

void TSQLConnection::GetTableNames(Rtl::TStrings& List, bool SystemTables) {
    ReadNames(ConnectedDriver(), SystemTables ? TSchemaKind::SysTables : TSchemaKind::Tables, "", "TABLE_NAME", List,
              false);
}

void TSQLConnection::GetFieldNames(const std::string& TableName, Rtl::TStrings& List) {
    ReadNames(ConnectedDriver(), TSchemaKind::Columns, TableName, "COLUMN_NAME", List, false);
}

void TSQLConnection::GetIndexNames(const std::string& TableName, Rtl::TStrings& List) {
    ReadNames(ConnectedDriver(), TSchemaKind::Indexes, TableName, "INDEX_NAME", List, true);
}

void TSQLConnection::GetProcedureNames(Rtl::TStrings& List) {
    ReadNames(ConnectedDriver(), TSchemaKind::Procedures, "", "PROC_NAME", List, false);
}

}  // namespace Zavolant::Dbx
