#include "dbtables/StoredProc.h"

#include "db/DataSource.h"
#include "dbtables/Database.h"
#include "dbtables/ZAVOSQLConnection.h"
#include "dbtables/ZAVOConsts.h"
#include "dbx/DBXCommon.h"
#include "rtl/Exceptions.h"
#include "rtl/TypInfo.h"

namespace Zavolant {

ZV_IMPLEMENT_CLASS(TZAVOStoredProc, TZAVODBDataSet)

namespace {
constexpr const char* Unit = "ZAVODbTables";
}  // namespace

TZAVOStoredProc::TZAVOStoredProc(Rtl::TComponent* AOwner) : TZAVODBDataSet(AOwner) {
    // The base constructor made the internal dataset and the link with its
    // own versions; these are the procedure's.
    InternalDataSet()->SetCommandType(Dbx::ctStoredProc);
    SetDataLink(CreateDataLink());
    FParamBindMode = pbByName;
    FOverload = 0;
    SetReadOnly(true);
}

TZAVOStoredProc::~TZAVOStoredProc() {
    Destroying();
    Close();
}

void TZAVOStoredProc::CreateInternalDataSet() {
    TZAVODBDataSet::CreateInternalDataSet();
    InternalDataSet()->SetCommandType(Dbx::ctStoredProc);
}

std::unique_ptr<Db::TDataLink> TZAVOStoredProc::CreateDataLink() { return std::make_unique<Db::TDetailDataLink>(); }

TZAVODatabase* TZAVOStoredProc::RequireDatabase() {
    TZAVODatabase* database = GetDatabase();
    if (!database) Db::DatabaseError(SDatabaseNameMissing, this);
    return database;
}

void TZAVOStoredProc::CheckProceduresSupported(TZAVODatabase& Database) {
    const Dbx::TDriverConnection* dialect = Database.SQLConnection()->Dialect();
    if (dialect && !dialect->SupportsStoredProcedures())
        Db::DatabaseErrorFmt(Dbx::SNoStoredProcedures, {Database.SQLConnection()->DriverName()}, this);
}

void TZAVOStoredProc::DescribeParams() {
    InternalDataSet()->Params()->Assign(*Params());
    InternalDataSet()->SetCommandText(FStoredProcName);
    Params()->Assign(*InternalDataSet()->Params());
}

void TZAVOStoredProc::BringNameToInternal(bool TakeDescription) {
    // Described only on a connection: one the session freed since is found again.
    if (!InternalDataSet()->SQLConnection()) RefreshConnection();
    const std::string& current = InternalDataSet()->CommandText();
    if (current == FStoredProcName) return;
    if (!current.empty()) {
        // Params may describe the earlier procedure: describe the one that
        // runs now, as a change made while connected would have.
        DescribeParams();
        return;
    }
    InternalDataSet()->SetCommandText(FStoredProcName);
    if (TakeDescription) Params()->Assign(*InternalDataSet()->Params());
}

void TZAVOStoredProc::SetStoredProcName(const std::string& Value) {
    if (Value == FStoredProcName) return;
    const Rtl::TComponentState state = ComponentState();
    if (state.Contains(Rtl::csLoading) || state.Contains(Rtl::csReading)) {
        // Read from a stream: the parameters come from the stream too, and
        // DatabaseName may not be read yet.
        FStoredProcName = Value;
        return;
    }
    // The rows shown are another procedure's.
    if (Active()) Close();
    RefreshConnection();
    FStoredProcName = Value;
    TZAVODatabase* database = RequireDatabase();
    if (database->Connected()) {
        DescribeParams();
    } else if (state.Contains(Rtl::csDesigning)) {
        database->Open();
        DescribeParams();
    }
    // Otherwise stored only: the name reaches the internal dataset when the
    // database is open (see the header).
}

void TZAVOStoredProc::SetOverload(std::uint16_t Value) { FOverload = Value; }

std::uint16_t TZAVOStoredProc::GetParamCount() const { return static_cast<std::uint16_t>(Params()->Count()); }

void TZAVOStoredProc::ExecProc() {
    RefreshConnection();
    TZAVODatabase* database = RequireDatabase();
    CheckParams();
    database->ShowSQLWait();
    try {
        // First, so that the shared connection carries the alias's
        // parameters before the internal dataset reaches it.
        if (!database->Connected()) database->Open();
        CheckProceduresSupported(*database);
        // A first name runs with the caller's Params as they are; when the
        // caller gave none, the description takes their place, so that the
        // outputs have parameters to come back in.
        BringNameToInternal(Params()->Count() == 0);
        PassParamsToInternal();
        InternalDataSet()->ExecSQL(false);
        Params()->AssignValues(*InternalDataSet()->Params());
    } catch (...) {
        database->HideSQLWait();
        throw;
    }
    database->HideSQLWait();
}

Db::TParam* TZAVOStoredProc::ParamByName(const std::string& Value) {
    TZAVODatabase* database = RequireDatabase();
    if (!database->Connected()) database->Open();
    BringNameToInternal(true);
    return Params()->ParamByName(Value);
}

bool TZAVOStoredProc::GetPrepared() {
    RefreshConnection();
    return InternalDataSet()->Prepared();
}

void TZAVOStoredProc::SetPrepared(bool Value) {
    RefreshConnection();
    if (Value) {
        TZAVODatabase* database = RequireDatabase();
        if (!database->Connected()) database->Open();
        CheckProceduresSupported(*database);
        BringNameToInternal(true);
    }
    InternalDataSet()->SetPrepared(Value);
}

void TZAVOStoredProc::CopyParams(Db::TParams* Value) {
    ZV_ASSERT(Value != nullptr, Unit);
    if (GetPrepared() || Params()->Count() > 0) {
        Value->Assign(*Params());
        return;
    }
    try {
        Prepare();
        Value->Assign(*Params());
    } catch (...) {
        UnPrepare();
        throw;
    }
    UnPrepare();
}

void TZAVOStoredProc::OpenCursor(bool InfoQuery) {
    if (InternalDataSet()->Active()) InternalDataSet()->Close();
    if (!InternalDataSet()->SQLConnection()) RefreshConnection();
    // A new name is described only on a connected database; described on a
    // closed one it would lose the values of Params.
    TZAVODatabase* database = BoundDatabase();
    if (database) {
        if (!database->Connected()) database->Open();
        CheckProceduresSupported(*database);
    }
    InternalDataSet()->Params()->Assign(*Params());
    InternalDataSet()->SetCommandText(FStoredProcName);
    // Without a database the base's open says so.
    if (database) PassParamsToInternal();
    TZAVODBDataSet::OpenCursor(InfoQuery);
}

void TZAVOStoredProc::PassParamsToInternal() {
    CopyParamsPreservingParamType(*Params(), *InternalDataSet()->Params());
    if (FBindMode == pbByName) InternalDataSet()->DescribeProcedureParams();
}

// --- published properties

// Read from a form, the name is only stored (the component is loading); the
// parameters come from "ParamData".
void TZAVOStoredProc::DefineProperties(Rtl::TFiler* Filer) {
    TZAVODBDataSet::DefineProperties(Filer);
    DefineParamData(Filer);
}

ZV_PUBLISHED(TZAVOStoredProc) {
    using T = TZAVOStoredProc;
    P.Enum("ParamBindMode", &T::ParamBindMode, &T::SetParamBindMode, {"pbByName", "pbByNumber"}).Default(pbByName);
    P.Property("StoredProcName", &T::StoredProcName, &T::SetStoredProcName);
    P.Property("Overload", &T::Overload, &T::SetOverload).Default(0);
}

}  // namespace Zavolant
