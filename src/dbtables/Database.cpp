#include "dbtables/Database.h"

#include <vector>

#include "db/DBScreen.h"
#include "dbtables/Session.h"
#include "dbtables/ZAVOConsts.h"
#include "dbx/Driver.h"
#include "dbx/SQLDataSet.h"
#include "rtl/SysUtils.h"
#include "rtl/TypInfo.h"

namespace Zavolant {

ZV_IMPLEMENT_CLASS(TZAVOStrings, Rtl::TStringList)
ZV_IMPLEMENT_CLASS(TZAVODatabase, Db::TCustomConnection)
ZV_IMPLEMENT_CLASS(TDatabase, TZAVODatabase)

namespace {

// The default session, which an operation that needs one must find: once
// the unit's finalization has freed it there is none, and the operation
// fails instead of making a new one.
TZAVOSession& RequireSession(const Rtl::TComponent* Component) {
    TZAVOSession* session = ZAVOSession();
    if (!session) Db::DatabaseError(SNoDefaultSession, Component);
    return *session;
}

// Replaces the first line of that name, else appends; the line is kept as
// written, so "Name=" (remove the parameter) survives.
void PutLine(Rtl::TStrings& List, const std::string& Name, const std::string& Line) {
    const int index = List.IndexOfName(Name);
    if (index >= 0)
        List.Put(index, Line);
    else
        List.Add(Line);
}

}  // namespace

// --- construction

TZAVODatabase::TZAVODatabase(Rtl::TComponent* AOwner) : Db::TCustomConnection(AOwner) {
    FSessionName = "Default";
    FParams.OnChange = [this](Rtl::TObject* Sender) { ParamsChange(Sender); };
    // Made during the finalization, after the session was freed, it joins
    // none; its first use of a connection says so.
    if (TZAVOSession* session = ZAVOSession()) {
        session->AddDatabase(this);
        FSession = session;
    }
}

TZAVODatabase::~TZAVODatabase() {
    Destroying();
    try {
        Close();
    } catch (...) {
        // Nothing may escape a destructor. Its own transaction must not stay
        // open on a connection that others share; the connection is given
        // back below.
        try {
            ForgetTransaction();
        } catch (...) {
        }
    }
    DetachConnection();
    if (FSession) {
        FSession->RemoveDatabase(this);
        FSession = nullptr;
    }
    FTransaction.reset();
    FParams.OnChange = nullptr;
}

// --- the shared connection

TZAVOSQLConnection* TZAVODatabase::GetSQLConnection() {
    if (!FSQLConnection) {
        TZAVOSession* session = &RequireSession(this);
        // A component that outlived an earlier default session joins the
        // current one, which now holds its connection.
        if (session != FSession) {
            if (FSession) FSession->RemoveDatabase(this);
            session->AddDatabase(this);
            FSession = session;
        }
        FSQLConnection = session->AddConnection(this);
    }
    // An open connection is switched to another alias only through
    // SetAliasName, which disconnects its users first; a component with a
    // stale alias never closes it under the others.
    if (!FSQLConnection->Connected()) FSQLConnection->SetConnectionName(FAliasName);
    FSQLConnection->SetLoginPrompt(FLoginPrompt);
    return FSQLConnection;
}

void TZAVODatabase::DetachConnection() {
    TZAVOSQLConnection* connection = FSQLConnection;
    if (!connection) return;
    FSQLConnection = nullptr;
    // Should this component still be among the references (it asked twice),
    // the connection drops it when the component dies.
    if (auto* session = dynamic_cast<TZAVOSession*>(connection->Owner()))
        session->ReleaseConnection(this);
    else
        connection->RemoveReference(this);
}

void TZAVODatabase::Notification(Rtl::TComponent* AComponent, Rtl::TOperation Operation) {
    Db::TCustomConnection::Notification(AComponent, Operation);
    if (Operation != Rtl::opRemove || !AComponent) return;
    if (AComponent == FSQLConnection) {
        // The connection is gone (its session was freed): so are its
        // transaction and this component's connection to the server. The
        // member clears itself.
        FTransaction.reset();
        FConnected = false;
    }
    for (int i = ClientCount() - 1; i >= 0; --i)
        if (Clients(i) == AComponent) UnRegisterClient(Clients(i));
}

TZAVOSQLConnection* TZAVODatabase::CreateSQLConnection() { return new TZAVOSQLConnection(this); }

TZAVOSession* TZAVODatabase::Session() const { return ZAVOSession(); }

// --- alias and name

std::string TZAVODatabase::GetAliasName() const {
    return FSQLConnection ? FSQLConnection->ConnectionName() : FAliasName;
}

void TZAVODatabase::SetAliasName(const std::string& Value) {
    if (FSQLConnection && FSQLConnection->Connected()) {
        // Every component of the name would otherwise report connected while
        // its reads and writes went to the other alias's database. A user
        // that refuses to close ends the write here, before anything took
        // the new alias: a later connect still reaches the old one.
        std::vector<Db::TCustomConnection*> users;
        for (int i = 0; i < FSQLConnection->ReferenceCount(); ++i) users.push_back(FSQLConnection->References(i));
        for (auto* user : users)
            if (FSQLConnection && FSQLConnection->IndexOfReference(user) >= 0 && user->Connected()) user->Close();
    }
    FAliasName = Value;
    if (!FSQLConnection) return;
    // The alias is the shared connection's: every component of the name
    // follows, so that none switches it back with a stale one of its own.
    for (int i = 0; i < FSQLConnection->ReferenceCount(); ++i)
        if (auto* user = dynamic_cast<TZAVODatabase*>(FSQLConnection->References(i))) user->FAliasName = Value;
    FSQLConnection->SetConnectionName(Value);
    FSQLConnection->UpdateDriverParams();
}

void TZAVODatabase::SetDatabaseName(const std::string& Value) {
    if (Value == FDatabaseName) return;
    // The connection of the old name may be freed below: nothing may still
    // be open on it.
    if (Connected()) Close();
    DetachConnection();
    FDatabaseName = Value;
}

// --- connecting

void TZAVODatabase::SetConnected(bool Value) {
    if (Value) {
        Db::TCustomConnection::SetConnected(true);
        return;
    }
    // Closing the last dataset during a disconnect comes back here: the
    // disconnect under way does the work once.
    if (FDisconnecting) return;
    FDisconnecting = true;
    try {
        Db::TCustomConnection::SetConnected(false);
    } catch (...) {
        FDisconnecting = false;
        throw;
    }
    FDisconnecting = false;
}

void TZAVODatabase::DoConnect() {
    if (AliasName().empty()) Db::DatabaseErrorFmt(SAliasNameRequired, {Name()});
    if (FDatabaseName.empty()) Db::DatabaseErrorFmt("Database name required for \"%s\" Alias", {AliasName()});
    TZAVOSQLConnection* connection = GetSQLConnection();
    connection->CheckDatabaseNameUnique(this);
    if (!connection->Connected()) {
        // The alias read above may have been the connection's, not this
        // component's own: without one of its own there is nothing to load.
        if (connection->ConnectionName().empty())
            Db::DatabaseErrorFmt(SAliasNameRequired, {Name()});
        connection->UpdateDriverParams();
        if (AfterLoadParams) AfterLoadParams(this);
        MergeParamsIntoSQLConnection();
        connection->Open();
    }
    FConnected = true;
}

void TZAVODatabase::DoDisconnect() {
    // A step that fails (a dataset that refuses to close) ends the
    // disconnect there: the component stays connected with its transaction.
    Db::TCustomConnection::DoDisconnect();
    CloseDataSets();
    // Its own open transaction ends before the connection closes or is left
    // to the others who share it.
    ForgetTransaction();
    if (FSQLConnection) FSQLConnection->TryClose(this);
    FConnected = false;
    FTransaction.reset();
}

void TZAVODatabase::CheckActive() const {
    if (!Connected()) Db::DatabaseError(Dbx::SDatabaseClosed, this);
}

// --- parameters

Rtl::TStrings* TZAVODatabase::Params() {
    ShowParams(*GetSQLConnection()->Params());
    return &FParams;
}

void TZAVODatabase::ShowParams(const Rtl::TStrings& Lines) {
    FShowingParams = true;
    try {
        FParams.Assign(Lines);
    } catch (...) {
        FShowingParams = false;
        throw;
    }
    FShowingParams = false;
    FShownParams.Assign(Lines);
}

void TZAVODatabase::SetParams(const Rtl::TStrings& Value) {
    // The lines go to the shared connection, attaching it, so that a read
    // right after the write shows them.
    TZAVOSQLConnection* connection = GetSQLConnection();
    FOwnParams.Assign(Value);
    connection->Params()->Assign(Value);
    ShowParams(Value);
}

void TZAVODatabase::ParamsChange(Rtl::TObject*) {
    if (FShowingParams) return;
    // The lines the edit added or changed become the application's own; a
    // line it removed stops being one.
    for (int i = 0; i < FParams.Count(); ++i) {
        const std::string name = FParams.Names(i);
        if (name.empty() || FParams.IndexOfName(name) != i) continue;
        const int shown = FShownParams.IndexOfName(name);
        if (shown < 0 || FShownParams.ValueFromIndex(shown) != FParams.ValueFromIndex(i))
            PutLine(FOwnParams, name, FParams.Strings(i));
    }
    for (int i = 0; i < FShownParams.Count(); ++i) {
        const std::string name = FShownParams.Names(i);
        if (name.empty() || FParams.IndexOfName(name) >= 0) continue;
        const int own = FOwnParams.IndexOfName(name);
        if (own >= 0) FOwnParams.Delete(own);
    }
    FShownParams.Assign(FParams);
    if (FSQLConnection) FSQLConnection->Params()->Assign(FParams);
}

void TZAVODatabase::MergeParamsIntoSQLConnection() {
    Rtl::TStrings* target = GetSQLConnection()->Params();
    for (int i = 0; i < FOwnParams.Count(); ++i) {
        const std::string name = FOwnParams.Names(i);
        if (!name.empty()) target->SetValues(name, FOwnParams.ValueFromIndex(i));
    }
}

// The words and the key are the driver layer's, which reads them at connect.
std::string TZAVODatabase::TransIsolationKey() { return Dbx::TransIsolationParam(GetSQLConnection()->DriverName()); }

TTransIsolation TZAVODatabase::GetTransIsolation() {
    const std::string key = TransIsolationKey();
    switch (Dbx::IsolationFromWord(FSQLConnection->Params()->Values(key))) {
        case Dbx::TIsolationLevel::DirtyRead: return tiDirtyRead;
        case Dbx::TIsolationLevel::RepeatableRead: return tiRepeatableRead;
        case Dbx::TIsolationLevel::ReadCommitted: break;
    }
    return tiReadCommitted;
}

void TZAVODatabase::SetTransIsolation(TTransIsolation Value) {
    const std::string key = TransIsolationKey();
    const Dbx::TIsolationLevel level = Value == tiDirtyRead        ? Dbx::TIsolationLevel::DirtyRead
                                       : Value == tiRepeatableRead ? Dbx::TIsolationLevel::RepeatableRead
                                                                   : Dbx::TIsolationLevel::ReadCommitted;
    FSQLConnection->Params()->SetValues(key, Dbx::IsolationWord(level));
}

// --- plain properties

void TZAVODatabase::SetKeepConnection(bool Value) {
    if (Value == FKeepConnection) return;
    FKeepConnection = Value;
    if (!Value && !AnyDataSetOpen()) Close();
}

bool TZAVODatabase::LoginPrompt() const { return FSQLConnection ? FSQLConnection->LoginPrompt() : FLoginPrompt; }

void TZAVODatabase::SetLoginPrompt(bool Value) {
    FLoginPrompt = Value;
    if (FSQLConnection) FSQLConnection->SetLoginPrompt(Value);
}

void TZAVODatabase::SetSchemaName(const std::string& Value) {
    if (Value == FSchemaName) return;
    FSchemaName = Value;
    UpdateDataSetsSchemaName();
}

void TZAVODatabase::UpdateDataSetsSchemaName() {
    for (int i = 0; i < DataSetCount(); ++i)
        if (auto* dataSet = dynamic_cast<Dbx::TSQLDataSet*>(DataSets(i))) dataSet->SetSchemaName(FSchemaName);
}

void TZAVODatabase::SetDirectory(const std::string& Value) {
    FDirectory = Value;
    throw Rtl::Exception(Rtl::Format("%s.SetDirectory not implemented", {ClassName()}));
}

// --- transactions

bool TZAVODatabase::GetInTransaction() const { return FTransaction && FTransaction->IsActive(); }

TZAVOTransaction* TZAVODatabase::GetTransaction() {
    if (!FTransaction) FTransaction = CreateTransaction();
    return FTransaction.get();
}

std::unique_ptr<TZAVOTransaction> TZAVODatabase::CreateTransaction() {
    return std::make_unique<TZAVODBX4Transaction>(this);
}

void TZAVODatabase::StartTransaction() {
    CheckActive();
    // Also another component's transaction on the shared connection: the
    // error names this component, as every error of its own does.
    if (GetInTransaction() || GetSQLConnection()->InTransaction()) Db::DatabaseError(Dbx::STransactionActive, this);
    GetTransaction()->Start();
}

void TZAVODatabase::Commit() {
    CheckActive();
    if (!GetInTransaction()) Db::DatabaseError(Dbx::SNoActiveTransaction, this);
    GetTransaction()->Commit();
}

void TZAVODatabase::Rollback() {
    CheckActive();
    if (!GetInTransaction()) return;
    GetTransaction()->Rollback();
}

void TZAVODatabase::ForgetTransaction() {
    if (GetInTransaction()) {
        FTransaction->Rollback();
    } else if (auto* dbx = dynamic_cast<TZAVODBX4Transaction*>(FTransaction.get())) {
        // One the connection ended already: let the connection free it.
        dbx->Rollback();
    }
}

// --- datasets

void TZAVODatabase::RegisterClient(Rtl::TObject* Client, Db::TConnectChangeEvent Event) {
    Db::TCustomConnection::RegisterClient(Client, std::move(Event));
    if (auto* component = dynamic_cast<Rtl::TComponent*>(Client)) FreeNotification(component);
}

void TZAVODatabase::CloseDataSets() {
    if (FSQLConnection) FSQLConnection->CloseDataSets();
    for (int i = DataSetCount() - 1; i >= 0; --i) {
        if (i >= DataSetCount()) continue;
        Db::TDataSet* dataSet = DataSets(i);
        if (dataSet->Active()) dataSet->Close();
    }
}

bool TZAVODatabase::AnyDataSetOpen() {
    for (int i = 0; i < DataSetCount(); ++i)
        if (DataSets(i)->Active()) return true;
    // Without a session (during the finalization) only a connection it holds
    // already can have datasets.
    TZAVOSQLConnection* connection = FSQLConnection || !ZAVOSession() ? FSQLConnection.Get() : GetSQLConnection();
    if (!connection) return false;
    for (int i = 0; i < connection->SQLDataSetCount(); ++i)
        if (connection->SQLDataSets(i)->Active()) return true;
    return false;
}

void TZAVODatabase::DataSetClosed(Db::TDataSet*) {
    if (FDisconnecting) return;
    if (!FKeepConnection && !AnyDataSetOpen()) Close();
}

void TZAVODatabase::GetTableNames(Rtl::TStrings& List, bool SystemTables) {
    // The session lists through this component's connection: it must be open.
    if (!Connected()) Open();
    RequireSession(this).GetTableNames(FDatabaseName, "", false, SystemTables, List);
}

namespace {
// The session's setting; without a session (during the finalization) its
// default, so that a wait cursor shown before is still taken away.
bool SQLHourGlass() {
    TZAVOSession* session = ZAVOSession();
    return session ? session->SQLHourGlass() : true;
}
}  // namespace

void TZAVODatabase::ShowSQLWait() {
    if (SQLHourGlass() && Db::ScreenCursorProc) Db::ScreenCursorProc(Db::crSQLWait);
}

void TZAVODatabase::HideSQLWait() {
    if (SQLHourGlass() && Db::ScreenCursorProc) Db::ScreenCursorProc(Db::crDefault);
}

// --- published properties

namespace {
const std::vector<std::string> TransIsolationNames{"tiDirtyRead", "tiReadCommitted", "tiRepeatableRead"};
}  // namespace

// Params is the component's own list: the alias's parameters are merged in
// only while connected, and only its own lines are written.
ZV_PUBLISHED(TZAVODatabase) {
    using T = TZAVODatabase;
    P.Property("AliasName", &T::AliasName, &T::SetAliasName);
    P.Property("DatabaseName", &T::DatabaseName, &T::SetDatabaseName);
    P.Property("SessionName", &T::SessionName, &T::SetSessionName);
    P.Enum("TransIsolation", [](const T& d) { return const_cast<T&>(d).GetTransIsolation(); }, &T::SetTransIsolation,
           TransIsolationNames)
        .Default(tiReadCommitted);
    P.Property("KeepConnection", &T::KeepConnection, &T::SetKeepConnection).Default(true);
    P.Property("LoginPrompt", &T::GetLoginPrompt, &T::SetLoginPrompt).NoDefault();
    P.Property("Params", [](const T& d) { return const_cast<T&>(d).Params(); });
    P.Property("ReadOnly", &T::ReadOnly, &T::SetReadOnly).Default(false);
    P.Property("Connected", [](const T& d) { return d.Connected(); }, [](T& d, bool v) { d.SetConnected(v); })
        .Default(false);
    P.Property("HandleShared", [](const T& d) { return d.HandleShared(); }, &T::SetHandleShared).Default(false);
    P.Property("DriverName", &T::DriverName, &T::SetDriverName);
}

}  // namespace Zavolant
