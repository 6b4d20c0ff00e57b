#include "DMetaData.h"

#include "dbx/Driver.h"
#include "rtl/SysUtils.h"

namespace Zavolant {

ZV_IMPLEMENT_CLASS(TdmMetaData, Rtl::TComponent)

namespace {

// The schema of a connected database component's lists: "dbo" for the SQL
// Server driver names; else the driver's own rule, read from the
// connection's parameters; else (a driver not registered here) the login.
std::string ConnectionSchemaName(TZAVODatabase& Database) {
    TZAVOSQLConnection* connection = Database.GetSQLConnection();
    const std::string& driver = connection->DriverName();
    if (Rtl::SameText(driver, "MSSQL") || Rtl::SameText(driver, "SQLServer")) return "dbo";
    const Dbx::TDriverParams params = Dbx::TDriverParams::FromLines(Database.Params()->ToVector());
    if (const Dbx::TDriverConnection* dialect = connection->Dialect()) return dialect->DefaultSchemaName(params);
    return params.Value("User_Name");
}

TZAVOSQLMetadata* MakeList(Rtl::TComponent* Owner, const char* Name, Dbx::TSchemaType Type,
                           const std::string& IndexFieldNames = "") {
    auto* list = new TZAVOSQLMetadata(Owner);
    list->SetName(Name);
    list->SetSchemaInfoType(Type);
    list->SetOptions(DataSnap::TProviderOptions{DataSnap::poAllowCommandText});
    if (!IndexFieldNames.empty()) list->SetIndexFieldNames(IndexFieldNames);
    return list;
}

TZAVODatabase* MakeDatabase(Rtl::TComponent* Owner, const char* Name, const char* DatabaseName) {
    auto* db = new TZAVODatabase(Owner);
    db->SetName(Name);
    db->SetDatabaseName(DatabaseName);
    db->SetSessionName("Default");
    db->SetLoginPrompt(false);
    return db;
}

// The three lists of one side (source or target): its tables, and the
// columns and indexes of the current table.
struct TSideLists {
    TZAVOSQLMetadata* Tables;
    TZAVOSQLMetadata* Fields;
    TZAVOSQLMetadata* Indexes;

    // Details first, then the tables they follow.
    void Close() const {
        Indexes->Close();
        Fields->Close();
        Tables->Close();
    }

    // The lists on Connection, sorted by the column names of its metadata
    // interface. Set before a list opens, so that a list never opens sorted
    // by the names of another interface (a former connection's).
    void Connect(TZAVOSQLConnection* Connection) const {
        Tables->SetDBConnection(Connection);
        Fields->SetDBConnection(Connection);
        Indexes->SetDBConnection(Connection);
        Fields->SetIndexFieldNames(Fields->GetMetadataNames()->META_COLUMN_POSITION());
        Indexes->SetIndexFieldNames(Indexes->GetMetadataNames()->META_INDEX_NAME());
    }

    // Closed, on Database's schema, and the tables open again while Database
    // is connected.
    void Reload(TZAVODatabase& Database) const {
        Close();
        const std::string& schema = Database.SchemaName();
        Tables->SetSchemaName(schema);
        Fields->SetSchemaName(schema);
        Indexes->SetSchemaName(schema);
        if (Database.Connected()) Tables->Open();
    }
};

// The current table name of an open table list ("" on a list without rows).
std::string CurrentTableName(TZAVOSQLMetadata* Tables) {
    return Tables->FieldByName(Tables->GetMetadataNames()->META_TABLE_NAME())->AsString();
}

// Closes List and points it at Table; opens it when asked and Table is named.
void FollowTable(TZAVOSQLMetadata* List, const std::string& Table, bool Show) {
    List->Close();
    if (Table.empty()) return;
    List->SetSchemaInfoObjectName(Table);
    if (Show) List->Open();
}

}  // namespace

TdmMetaData::TdmMetaData(Rtl::TComponent* AOwner) : Rtl::TComponent(AOwner) {
    // The name errors give as the owner of the data table ("Error opening
    // table ... of Module ..."); a second module of one owner stays unnamed.
    if (!AOwner || !AOwner->FindComponent("dmMetaData")) SetName("dmMetaData");
    SQLMetaData = MakeDatabase(this, "SQLMetaData", "DbxConfig");
    SQLTargetDB = MakeDatabase(this, "SQLTargetDB", "DbxTarget");
    tbTables = MakeList(this, "tbTables", Dbx::stTables);
    tbFields = MakeList(this, "tbFields", Dbx::stColumns);
    tbIndexes = MakeList(this, "tbIndexes", Dbx::stIndexes);
    tbTargetTables = MakeList(this, "tbTargetTables", Dbx::stTables);
    tbTargetFields = MakeList(this, "tbTargetFields", Dbx::stColumns, "COLUMN_POSITION");
    tbTargetIndexes = MakeList(this, "tbTargetIndexes", Dbx::stIndexes, "INDEX_NAME;COLUMN_POSITION");
    DataTable = new TZAVOTable(this);
    DataTable->SetName("DataTable");

    SQLMetaData->AfterConnect = [this](Db::TCustomConnection* Sender) { SQLMetaDataAfterConnect(Sender); };
    SQLMetaData->BeforeConnect = [this](Db::TCustomConnection* Sender) { SQLMetaDataBeforeConnect(Sender); };
    SQLMetaData->AfterDisconnect = [this](Db::TCustomConnection* Sender) { SQLMetaDataAfterDisconnect(Sender); };
    SQLTargetDB->AfterConnect = [this](Db::TCustomConnection* Sender) { SQLTargetDBAfterConnect(Sender); };
    SQLTargetDB->BeforeConnect = [this](Db::TCustomConnection* Sender) { SQLTargetDBBeforeConnect(Sender); };
    SQLTargetDB->AfterDisconnect = [this](Db::TCustomConnection* Sender) { SQLTargetDBAfterDisconnect(Sender); };
    tbTables->AfterScroll = [this](Db::TDataSet* DataSet) { tbTablesAfterScroll(DataSet); };
    tbTargetTables->AfterScroll = [this](Db::TDataSet* DataSet) { tbTargetTablesAfterScroll(DataSet); };
}

TdmMetaData::~TdmMetaData() {
    // No handler of the module may run on its way out.
    SQLMetaData->AfterConnect = nullptr;
    SQLMetaData->BeforeConnect = nullptr;
    SQLMetaData->AfterDisconnect = nullptr;
    SQLTargetDB->AfterConnect = nullptr;
    SQLTargetDB->BeforeConnect = nullptr;
    SQLTargetDB->AfterDisconnect = nullptr;
    tbTables->AfterScroll = nullptr;
    tbTargetTables->AfterScroll = nullptr;
    try {
        DataTable->Close();
        for (TZAVOSQLMetadata* list :
             {tbIndexes, tbFields, tbTables, tbTargetIndexes, tbTargetFields, tbTargetTables})
            list->Close();
        SQLMetaData->Close();
        SQLTargetDB->Close();
    } catch (...) {
        // A destructor must not throw; the components free what is left.
    }
}

// --- connecting

void TdmMetaData::OpenDatabase(const std::string& DbAliasName) {
    SQLMetaData->Close();
    SQLMetaData->SetAliasName(DbAliasName);
    SQLMetaData->Open();
}

void TdmMetaData::OpenTargetDatabase(const std::string& DbAliasName) {
    SQLTargetDB->Close();
    SQLTargetDB->SetAliasName(DbAliasName);
    SQLTargetDB->Open();
}

void TdmMetaData::SQLMetaDataBeforeConnect(Db::TCustomConnection*) { SQLMetaData->SetKeepConnection(true); }

void TdmMetaData::SQLTargetDBBeforeConnect(Db::TCustomConnection*) { SQLTargetDB->SetKeepConnection(true); }

void TdmMetaData::SQLMetaDataAfterConnect(Db::TCustomConnection*) {
    const TSideLists lists{tbTables, tbFields, tbIndexes};
    lists.Connect(SQLMetaData->GetSQLConnection());
    DataTable->SetDatabaseName(SQLMetaData->DatabaseName());
    const std::string schema = ConnectionSchemaName(*SQLMetaData);
    // The list is loaded after every connect, also when the schema stays
    // (empty before and after, say), so that each connect lists its tables.
    if (schema != FSchemaName)
        SetSchemaName(schema);
    else
        RefreshTableList();
}

void TdmMetaData::SQLTargetDBAfterConnect(Db::TCustomConnection*) {
    const TSideLists lists{tbTargetTables, tbTargetFields, tbTargetIndexes};
    lists.Connect(SQLTargetDB->GetSQLConnection());
    const std::string schema = ConnectionSchemaName(*SQLTargetDB);
    if (schema != FTargetSchemaName)
        SetTargetSchemaName(schema);
    else
        RefreshTargetTableList();
}

// The data table is left to the database component, which closes its own
// datasets as it disconnects.
void TdmMetaData::SQLMetaDataAfterDisconnect(Db::TCustomConnection*) {
    TSideLists{tbTables, tbFields, tbIndexes}.Close();
    SetSchemaName("");
}

void TdmMetaData::SQLTargetDBAfterDisconnect(Db::TCustomConnection*) {
    TSideLists{tbTargetTables, tbTargetFields, tbTargetIndexes}.Close();
    SetTargetSchemaName("");
}

// --- properties

void TdmMetaData::SetSchemaName(const std::string& Value) {
    if (Value == FSchemaName) return;
    FSchemaName = Value;
    SQLMetaData->SetSchemaName(Value);
    RefreshTableList();
}

void TdmMetaData::SetTargetSchemaName(const std::string& Value) {
    if (Value == FTargetSchemaName) return;
    FTargetSchemaName = Value;
    SQLTargetDB->SetSchemaName(Value);
    RefreshTargetTableList();
}

void TdmMetaData::SetShowMetaDetails(bool Value) {
    if (Value == FShowMetaDetails) return;
    FShowMetaDetails = Value;
    RefreshTableDetails();
}

void TdmMetaData::SetShowSystemData(bool Value) {
    if (Value == FShowSystemData) return;
    FShowSystemData = Value;
    tbTables->SetSchemaInfoType(Value ? Dbx::stSysTables : Dbx::stTables);
    RefreshTableList();
}

// --- the lists

void TdmMetaData::RefreshTableList() { TSideLists{tbTables, tbFields, tbIndexes}.Reload(*SQLMetaData); }

void TdmMetaData::RefreshTargetTableList() {
    TSideLists{tbTargetTables, tbTargetFields, tbTargetIndexes}.Reload(*SQLTargetDB);
}

void TdmMetaData::tbTablesAfterScroll(Db::TDataSet*) { RefreshTableDetails(); }

void TdmMetaData::tbTargetTablesAfterScroll(Db::TDataSet*) { RefreshTargetTableDetails(); }

void TdmMetaData::RefreshTableDetails() {
    // A closed table list has no current table: the details close with it.
    const std::string table = tbTables->Active() ? CurrentTableName(tbTables) : std::string();
    FollowTable(tbFields, table, FShowMetaDetails);
    FollowTable(tbIndexes, table, FShowMetaDetails);
    DataTable->Close();
    if (table.empty()) return;
    // Qualified only by a schema there is: "." alone before the name would
    // make a name no server knows.
    DataTable->SetTableName(FSchemaName.empty() ? table : FSchemaName + "." + table);
    if (FShowMetaDetails) DataTable->Open();
}

void TdmMetaData::RefreshTargetTableDetails() {
    const std::string table = tbTargetTables->Active() ? CurrentTableName(tbTargetTables) : std::string();
    FollowTable(tbTargetFields, table, FShowMetaDetails);
    FollowTable(tbTargetIndexes, table, FShowMetaDetails);
}

}  // namespace Zavolant
