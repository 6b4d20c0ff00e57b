// The metadata data module on each server (SQLite, Firebird, MariaDB): a
// connect lists the tables and the column and index lists follow the current
// table, details on and off, both metadata interfaces, a reconnect to
// another alias, the target side, and the two database names as the session
// finds them. Then, on SQLite, the schema rule per driver name, the schema
// and system-table switches, and the lists with no connection.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "DMetaData.h"
#include "fixtures/FaultDriver.h"
#include "fixtures/Servers.h"
#include "src/DbTablesFixture.h"

using namespace Zavolant;
using namespace Zavolant::Testing;

namespace {

// The values of a field over all rows of an open list, from the first; the
// list is left on its first row.
std::vector<std::string> Column(Db::TDataSet& Data, const std::string& Field) {
    std::vector<std::string> values;
    Db::TField* f = Data.FieldByName(Field);
    for (Data.First(); !Data.Eof(); Data.Next()) values.push_back(f->AsString());
    Data.First();
    return values;
}

bool HasText(const std::vector<std::string>& Values, const std::string& Value) {
    for (const auto& v : Values)
        if (Rtl::SameText(v, Value)) return true;
    return false;
}

// A data module on File as the connections file, in a unit started afresh:
// what the set-up opened is gone.
std::unique_ptr<TdmMetaData> FreshModule(const std::string& File) {
    ZAVODbTablesFinalize();
    SetCustomConfigFileName(File);
    return std::make_unique<TdmMetaData>(nullptr);
}

std::string TableOf(TZAVOSQLMetadata& Tables) {
    return Tables.FieldByName(Tables.GetMetadataNames()->META_TABLE_NAME())->AsString();
}

// Moves a table list to the row of Table (ignoring letter case); false when
// it has none.
bool GoTo(TZAVOSQLMetadata& Tables, const std::string& Table) {
    for (Tables.First(); !Tables.Eof(); Tables.Next())
        if (Rtl::SameText(TableOf(Tables), Table)) return true;
    return false;
}

int RowCount(Db::TDataSet& Data) {
    int n = 0;
    for (Data.First(); !Data.Eof(); Data.Next()) ++n;
    return n;
}

// A database for one server, dropped when it goes. Where a schema is a
// database (MariaDB) its name is in upper case: the table component
// upper-cases a qualified table name, schema included, and MariaDB tells
// database names apart by case.
class ModuleDatabase {
public:
    explicit ModuleDatabase(const Backend& Server) : FDriver(Server.Driver) {
        const std::string& Driver = Server.Driver;
        if (!Server.SchemaIsDatabase) {
            FScratch = std::make_unique<ScratchDatabase>(Driver);
            FParams = FScratch->Params();
            return;
        }
        static int counter = 0;
        FParams = ServerParams(Driver);
        FParams.Set("Database", "ZVDM_" + std::to_string(getpid()) + "_" + std::to_string(++counter));
        auto params = FParams;
        params.Set("CreateDatabase", "True");
        Dbx::FindDriver(Driver)->Connect(params)->Disconnect();
    }
    ~ModuleDatabase() {
        if (FScratch) return;
        try {
            Dbx::FindDriver(FDriver)->Connect(FParams)->DropDatabase();
        } catch (...) {
        }
    }
    ModuleDatabase(const ModuleDatabase&) = delete;
    ModuleDatabase& operator=(const ModuleDatabase&) = delete;

    // An alias section on this database, with Extra lines after the driver.
    std::string Section(const std::string& Alias, const std::string& Extra = "") const {
        std::string text = "[" + Alias + "]\nDriverName=" + FDriver + "\n" + Extra;
        for (const auto& [name, value] : FParams.Items()) text += name + "=" + value + "\n";
        return text;
    }
    std::string Name() const { return FParams.Value("Database"); }

private:
    std::string FDriver;
    std::unique_ptr<ScratchDatabase> FScratch;
    Dbx::TDriverParams FParams;
};

// Two databases per driver: "V3" and "V4" (the older and the newer metadata
// interface) reach the first, "Other" the second.
class DMetaDataServerTest : public ServerAliasTest {
protected:
    static std::unique_ptr<ModuleDatabase>& Main() {
        static std::unique_ptr<ModuleDatabase> db;
        return db;
    }
    static std::unique_ptr<ModuleDatabase>& Other() {
        static std::unique_ptr<ModuleDatabase> db;
        return db;
    }
    static void TearDownTestSuite() {
        Main().reset();
        Other().reset();
        ServerAliasTest::TearDownTestSuite();
    }

    void SetUp() override {
        Dbx::Drivers::RegisterAllDrivers();
        if (!Main() || Current != Driver()) {
            Main() = std::make_unique<ModuleDatabase>(GetParam());
            Other() = std::make_unique<ModuleDatabase>(GetParam());
            Current = Driver();
        }
        UseServerConnections(Main()->Section("V3", "MetaDataVersion=3.0\n") +
                             Main()->Section("V4", "MetaDataVersion=4.0\n") + Other()->Section("Other"));
        auto db = MakeOnVersion("V4");
        db->Open();
        ExecEach(*db, {"DROP TABLE ZV_DM1", "DROP TABLE ZV_DM2"});
        Exec(*db, "CREATE TABLE ZV_DM1 (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))");
        Exec(*db, "CREATE INDEX ZV_DM1_NAME ON ZV_DM1 (NAME)");
        Exec(*db, "INSERT INTO ZV_DM1 (ID, NAME) VALUES (1, 'one')");
        Exec(*db, "INSERT INTO ZV_DM1 (ID, NAME) VALUES (2, 'two')");
        Exec(*db, "CREATE TABLE ZV_DM2 (A INTEGER, B INTEGER)");
        Exec(*db, "INSERT INTO ZV_DM2 (A, B) VALUES (7, 8)");
        auto other = MakeOnVersion("Other");
        other->Open();
        ExecEach(*other, {"DROP TABLE ZV_DMX"});
        Exec(*other, "CREATE TABLE ZV_DMX (X INTEGER)");
        for (int i = 0; i < 3; ++i) Exec(*other, "INSERT INTO ZV_DMX (X) VALUES (" + std::to_string(i) + ")");
        db.reset();
        other.reset();
        Dm = FreshModule(File);
    }

    void TearDown() override {
        Dm.reset();
        ZAVODbTablesFinalize();
    }

    std::string MainSchema() const { return GetParam().SchemaIsDatabase ? Main()->Name() : ""; }
    std::string OtherSchema() const { return GetParam().SchemaIsDatabase ? Other()->Name() : ""; }
    static std::string Qualified(const std::string& Schema, const std::string& Table) {
        return Schema.empty() ? Table : Schema + "." + Table;
    }

    static inline std::string Current;
    std::unique_ptr<TdmMetaData> Dm;
};

TEST_P(DMetaDataServerTest, ListsFollowTheCurrentTableThroughBothInterfaces) {
    for (const std::string alias : {"V3", "V4"}) {
        SCOPED_TRACE(alias);
        const bool newer = alias == "V4";
        Dm->SetShowMetaDetails(false);
        Dm->OpenDatabase(alias);
        ASSERT_TRUE(Dm->SQLMetaData->Connected());
        EXPECT_TRUE(Dm->SQLMetaData->KeepConnection());
        EXPECT_EQ(Dm->SchemaName(), MainSchema());
        EXPECT_EQ(Dm->SQLMetaData->SchemaName(), MainSchema());
        EXPECT_EQ(Dm->DataTable->DatabaseName(), "DbxConfig");
        for (TZAVOSQLMetadata* list : {Dm->tbTables, Dm->tbFields, Dm->tbIndexes}) {
            EXPECT_EQ(list->DBConnection(), Dm->SQLMetaData->SQLConnection());
            EXPECT_EQ(list->SchemaName(), MainSchema());
        }
        // The sort columns are the names of the connection's interface.
        EXPECT_EQ(Dm->tbFields->IndexFieldNames(), newer ? "Ordinal" : "COLUMN_POSITION");
        EXPECT_EQ(Dm->tbIndexes->IndexFieldNames(), newer ? "IndexName" : "INDEX_NAME");

        ASSERT_TRUE(Dm->tbTables->Active());
        EXPECT_EQ(Dm->tbTables->IsMetadataVersion40(), newer);
        const auto tables = Column(*Dm->tbTables, Dm->tbTables->GetMetadataNames()->META_TABLE_NAME());
        EXPECT_TRUE(HasText(tables, "ZV_DM1"));
        EXPECT_TRUE(HasText(tables, "ZV_DM2"));

        // Details off: the object names follow, the lists stay closed.
        ASSERT_TRUE(GoTo(*Dm->tbTables, "ZV_DM1"));
        EXPECT_TRUE(Rtl::SameText(Dm->tbFields->SchemaInfoObjectName(), "ZV_DM1"));
        EXPECT_TRUE(Rtl::SameText(Dm->tbIndexes->SchemaInfoObjectName(), "ZV_DM1"));
        EXPECT_FALSE(Dm->tbFields->Active());
        EXPECT_FALSE(Dm->tbIndexes->Active());
        EXPECT_FALSE(Dm->DataTable->Active());
        EXPECT_EQ(Dm->DataTable->TableName(), Rtl::UpperCase(Qualified(MainSchema(), "ZV_DM1")));

        // Details on: the current table's columns (in position order), its
        // indexes and its rows, at once.
        Dm->SetShowMetaDetails(true);
        ASSERT_TRUE(Dm->tbFields->Active());
        ASSERT_TRUE(Dm->tbIndexes->Active());
        ASSERT_TRUE(Dm->DataTable->Active());
        const auto columns = Column(*Dm->tbFields, Dm->tbFields->GetMetadataNames()->META_COLUMN_NAME());
        ASSERT_EQ(columns.size(), 2u);
        EXPECT_TRUE(Rtl::SameText(columns[0], "ID"));
        EXPECT_TRUE(Rtl::SameText(columns[1], "NAME"));
        const auto indexes = Column(*Dm->tbIndexes, Dm->tbIndexes->GetMetadataNames()->META_INDEX_NAME());
        EXPECT_TRUE(HasText(indexes, "ZV_DM1_NAME"));
        EXPECT_TRUE(std::is_sorted(indexes.begin(), indexes.end()));
        EXPECT_EQ(RowCount(*Dm->DataTable), 2);

        // A move brings the next table's details.
        ASSERT_TRUE(GoTo(*Dm->tbTables, "ZV_DM2"));
        const auto columns2 = Column(*Dm->tbFields, Dm->tbFields->GetMetadataNames()->META_COLUMN_NAME());
        ASSERT_EQ(columns2.size(), 2u);
        EXPECT_TRUE(Rtl::SameText(columns2[0], "A"));
        EXPECT_EQ(RowCount(*Dm->DataTable), 1);
        EXPECT_EQ(Dm->DataTable->FieldByName("B")->AsInteger(), 8);

        Dm->SetShowMetaDetails(false);
        EXPECT_FALSE(Dm->tbFields->Active());
        EXPECT_FALSE(Dm->tbIndexes->Active());
        EXPECT_FALSE(Dm->DataTable->Active());
        EXPECT_TRUE(Dm->tbTables->Active());
    }
}

// Connecting anew, also with details on, under the other interface or
// another alias: the lists never open with the former connection's names.
TEST_P(DMetaDataServerTest, ReconnectsToAnotherAliasOrInterfaceWithDetailsOn) {
    Dm->SetShowMetaDetails(true);
    for (const std::string alias : {"V3", "V4", "V3", "Other", "V4", "V4"}) {
        SCOPED_TRACE(alias);
        Dm->OpenDatabase(alias);
        EXPECT_EQ(Dm->SQLMetaData->AliasName(), alias);
        ASSERT_TRUE(Dm->tbTables->Active());
        const auto tables = Column(*Dm->tbTables, Dm->tbTables->GetMetadataNames()->META_TABLE_NAME());
        const bool other = alias == "Other";
        EXPECT_EQ(HasText(tables, "ZV_DMX"), other);
        EXPECT_EQ(HasText(tables, "ZV_DM1"), !other);
        EXPECT_EQ(Dm->SchemaName(), other ? OtherSchema() : MainSchema());
        ASSERT_TRUE(Dm->tbFields->Active());
        ASSERT_TRUE(Dm->tbIndexes->Active());
        ASSERT_TRUE(Dm->DataTable->Active());
        EXPECT_TRUE(Rtl::SameText(TableOf(*Dm->tbTables), Dm->tbFields->SchemaInfoObjectName()));
        EXPECT_GE(RowCount(*Dm->tbFields), 1);
        if (other) {
            EXPECT_EQ(Dm->DataTable->TableName(), Rtl::UpperCase(Qualified(OtherSchema(), "ZV_DMX")));
            EXPECT_EQ(RowCount(*Dm->DataTable), 3);
        }
    }
    // A disconnect closes the lists and the data table, and clears the schema.
    Dm->SQLMetaData->Close();
    for (Db::TDataSet* d : std::vector<Db::TDataSet*>{Dm->tbTables, Dm->tbFields, Dm->tbIndexes, Dm->DataTable})
        EXPECT_FALSE(d->Active()) << d->Name();
    EXPECT_EQ(Dm->SchemaName(), "");
    EXPECT_EQ(Dm->SQLMetaData->SchemaName(), "");
}

TEST_P(DMetaDataServerTest, TargetSideListsAloneAndFollowsTheFlagAtTheNextMove) {
    for (const std::string alias : {"V3", "V4"}) {
        SCOPED_TRACE(alias);
        const bool newer = alias == "V4";
        Dm->OpenTargetDatabase(alias);
        ASSERT_TRUE(Dm->SQLTargetDB->Connected());
        EXPECT_EQ(Dm->TargetSchemaName(), MainSchema());
        EXPECT_EQ(Dm->SchemaName(), "");
        for (TZAVOSQLMetadata* list : {Dm->tbTargetTables, Dm->tbTargetFields, Dm->tbTargetIndexes})
            EXPECT_EQ(list->DBConnection(), Dm->SQLTargetDB->SQLConnection());
        EXPECT_EQ(Dm->tbTargetFields->IndexFieldNames(), newer ? "Ordinal" : "COLUMN_POSITION");
        EXPECT_EQ(Dm->tbTargetIndexes->IndexFieldNames(), newer ? "IndexName" : "INDEX_NAME");
        ASSERT_TRUE(Dm->tbTargetTables->Active());
        // The source side is untouched.
        EXPECT_FALSE(Dm->tbTables->Active());
        EXPECT_FALSE(Dm->SQLMetaData->Connected());
        EXPECT_EQ(Dm->DataTable->DatabaseName(), "");
        EXPECT_EQ(Dm->DataTable->TableName(), "");

        ASSERT_TRUE(GoTo(*Dm->tbTargetTables, "ZV_DM1"));
        EXPECT_TRUE(Rtl::SameText(Dm->tbTargetFields->SchemaInfoObjectName(), "ZV_DM1"));
        EXPECT_FALSE(Dm->tbTargetFields->Active());
        Dm->SetShowMetaDetails(true);
        EXPECT_FALSE(Dm->tbTargetFields->Active());  // not before the next move
        ASSERT_TRUE(GoTo(*Dm->tbTargetTables, "ZV_DM2"));
        ASSERT_TRUE(Dm->tbTargetFields->Active());
        ASSERT_TRUE(Dm->tbTargetIndexes->Active());
        EXPECT_EQ(RowCount(*Dm->tbTargetFields), 2);
        EXPECT_EQ(Dm->DataTable->TableName(), "");
        Dm->SetShowMetaDetails(false);
    }
    Dm->SQLTargetDB->Close();
    EXPECT_FALSE(Dm->tbTargetTables->Active());
    EXPECT_FALSE(Dm->tbTargetFields->Active());
    EXPECT_EQ(Dm->TargetSchemaName(), "");
}

// Other datasets of the tools reach the two connections by name.
TEST_P(DMetaDataServerTest, TheSessionFindsBothConnectionsByName) {
    Dm->OpenDatabase("V4");
    Dm->OpenTargetDatabase("Other");
    EXPECT_EQ(ZAVOSession()->FindDatabase("DbxConfig"), Dm->SQLMetaData);
    EXPECT_EQ(ZAVOSession()->FindDatabase("dbxtarget"), Dm->SQLTargetDB);

    TZAVOQuery query(nullptr);
    query.SetDatabaseName("DbxTarget");
    query.SQL()->SetText("SELECT COUNT(*) FROM ZV_DMX");
    query.Open();
    EXPECT_EQ(query.Fields()->Fields(0)->AsInteger(), 3);
    query.Close();

    TZAVOTable table(nullptr);
    table.SetDatabaseName("DbxConfig");
    table.SetTableName("ZV_DM1");
    table.Open();
    EXPECT_EQ(RowCount(table), 2);
}

TEST_P(DMetaDataServerTest, SystemTablesSwitchReloadsTheSourceListOnly) {
    Dm->OpenDatabase("V4");
    Dm->OpenTargetDatabase("V4");
    // The system list holds the server's own tables, also where the schema
    // is the database (MariaDB's are in other schemas, named with theirs).
    // The module qualifies a name with its own schema again for the data
    // table and looks details up in that schema, so there they stay off.
    const bool details = !GetParam().SchemaIsDatabase;
    Dm->SetShowMetaDetails(details);
    Dm->SetShowSystemData(true);
    EXPECT_EQ(Dm->tbTables->SchemaInfoType(), Dbx::stSysTables);
    EXPECT_EQ(Dm->tbTargetTables->SchemaInfoType(), Dbx::stTables);
    ASSERT_TRUE(Dm->tbTables->Active());
    EXPECT_TRUE(Dm->tbTables->Bof());
    const auto system = Column(*Dm->tbTables, Dm->tbTables->GetMetadataNames()->META_TABLE_NAME());
    EXPECT_TRUE(HasText(system, GetParam().SystemTable));
    EXPECT_FALSE(HasText(system, "ZV_DM1"));
    // The first row's details.
    EXPECT_TRUE(Rtl::SameText(Dm->tbFields->SchemaInfoObjectName(), system.front()));
    EXPECT_EQ(Dm->tbFields->Active(), details);
    EXPECT_EQ(Dm->DataTable->Active(), details);

    Dm->SetShowSystemData(false);
    EXPECT_EQ(Dm->tbTables->SchemaInfoType(), Dbx::stTables);
    EXPECT_TRUE(HasText(Column(*Dm->tbTables, Dm->tbTables->GetMetadataNames()->META_TABLE_NAME()), "ZV_DM1"));
}

INSTANTIATE_TEST_SUITE_P(Servers, DMetaDataServerTest, ::testing::ValuesIn(Backends()), BackendName);

// --- SQLite alone

// A driver registered under Name that keeps the default schema rule of the
// dialect (the login), over SQLite.
class TLoginSchemaConnection : public TFaultConnection {
public:
    using TFaultConnection::TFaultConnection;
    std::string DefaultSchemaName(const Dbx::TDriverParams& Params) const override {
        return Dbx::TDriverConnection::DefaultSchemaName(Params);
    }
};
class TLoginSchemaDriver : public Dbx::TDriver {
public:
    using Dbx::TDriver::TDriver;
    std::unique_ptr<Dbx::TDriverConnection> CreateConnection() const override {
        return std::make_unique<TLoginSchemaConnection>(Name(), Dbx::FindDriver("Sqlite")->CreateConnection(),
                                                        std::make_shared<TFaultPlan>());
    }
};

class DMetaDataTest : public ConnectionsFileTest {
protected:
    void SetUp() override {
        Dbx::Drivers::RegisterSqliteDriver();
        for (const char* name : {"MSSQL", "SQLServer", "DevartSQLServer"}) RegisterFaultDriver(name, "Sqlite");
        Dbx::RegisterDriver(std::make_shared<TLoginSchemaDriver>("ZvLoginSchema"));
        UseConnectionsFile(Section("A", "Sqlite", "a.db") + Section("B", "Sqlite", "b.db") + "[NoDriver]\n");
        auto db = std::make_unique<TZAVODatabase>(nullptr);
        db->SetAliasName("A");
        db->SetDatabaseName("Setup");
        db->Open();
        Exec(*db, "CREATE TABLE T1 (ID INTEGER PRIMARY KEY, NAME VARCHAR(10))");
        Exec(*db, "INSERT INTO T1 VALUES (1, 'x')");
        Exec(*db, "CREATE TABLE T2 (A INTEGER)");
        db.reset();
        Dm = FreshModule(File);
    }
    void TearDown() override {
        Dm.reset();
        ZAVODbTablesFinalize();
        for (const char* name : {"MSSQL", "SQLServer", "DevartSQLServer", "ZvLoginSchema"}) Dbx::UnregisterDriver(name);
    }
    std::string Section(const std::string& Alias, const std::string& Driver, const std::string& FileName,
                        const std::string& Extra = "") const {
        return "[" + Alias + "]\nDriverName=" + Driver + "\nDatabase=" + Dir.File(FileName) +
               "\nCreateDatabase=True\n" + Extra;
    }

    std::unique_ptr<TdmMetaData> Dm;
};

TEST_F(DMetaDataTest, CreatedClosedWithTheGivenSettings) {
    EXPECT_EQ(Dm->SQLMetaData->Name(), "SQLMetaData");
    EXPECT_EQ(Dm->SQLMetaData->DatabaseName(), "DbxConfig");
    EXPECT_EQ(Dm->SQLTargetDB->DatabaseName(), "DbxTarget");
    for (TZAVODatabase* db : {Dm->SQLMetaData, Dm->SQLTargetDB}) {
        EXPECT_EQ(db->SessionName(), "Default");
        EXPECT_FALSE(db->LoginPrompt());
        EXPECT_FALSE(db->Connected());
        EXPECT_EQ(db->Owner(), Dm.get());
    }
    const std::vector<std::pair<TZAVOSQLMetadata*, Dbx::TSchemaType>> lists{
        {Dm->tbTables, Dbx::stTables},       {Dm->tbFields, Dbx::stColumns},
        {Dm->tbIndexes, Dbx::stIndexes},     {Dm->tbTargetTables, Dbx::stTables},
        {Dm->tbTargetFields, Dbx::stColumns}, {Dm->tbTargetIndexes, Dbx::stIndexes}};
    for (const auto& [list, type] : lists) {
        EXPECT_EQ(list->SchemaInfoType(), type) << list->Name();
        EXPECT_EQ(list->Options(), DataSnap::TProviderOptions{DataSnap::poAllowCommandText}) << list->Name();
        EXPECT_FALSE(list->Active());
        EXPECT_EQ(list->Owner(), Dm.get());
    }
    EXPECT_EQ(Dm->tbTargetFields->IndexFieldNames(), "COLUMN_POSITION");
    EXPECT_EQ(Dm->tbTargetIndexes->IndexFieldNames(), "INDEX_NAME;COLUMN_POSITION");
    EXPECT_EQ(Dm->DataTable->Owner(), Dm.get());
    EXPECT_EQ(Dm->ComponentCount(), 9);
    EXPECT_EQ(Dm->SchemaName(), "");
    EXPECT_FALSE(Dm->ShowMetaDetails());
    EXPECT_FALSE(Dm->ShowSystemData());
    Dm->SetConfigFile("c.ini");
    Dm->SetDriversFile("d.ini");
    EXPECT_EQ(Dm->ConfigFile(), "c.ini");
    EXPECT_EQ(Dm->DriversFile(), "d.ini");
}

// The schema per driver name: "dbo" for the SQL Server names in any case,
// the dialect's own rule for the other drivers (none for SQLite), the login
// for a dialect that keeps the default. The data table is qualified only by
// a schema there is.
TEST_F(DMetaDataTest, SchemaComesFromTheDriverNameOrItsDialect) {
    struct Case {
        std::string Driver;
        std::string Schema;
    };
    const std::vector<Case> cases{{"MSSQL", "dbo"},          {"mssql", "dbo"}, {"SQLServer", "dbo"},
                                  {"SQLSERVER", "dbo"},      {"DevartSQLServer", ""},
                                  {"ZvLoginSchema", "scott"}, {"Sqlite", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Driver);
        Dm.reset();
        ZAVODbTablesFinalize();
        WriteWholeFile(File, Section("S", c.Driver, "a.db", "User_Name=scott\n"));
        SetCustomConfigFileName(File);
        Dm = std::make_unique<TdmMetaData>(nullptr);
        Dm->OpenDatabase("S");
        EXPECT_EQ(Dm->SchemaName(), c.Schema);
        EXPECT_EQ(Dm->SQLMetaData->SchemaName(), c.Schema);
        EXPECT_EQ(Dm->tbTables->SchemaName(), c.Schema);
        ASSERT_TRUE(Dm->tbTables->Active());
        if (c.Schema.empty()) {
            ASSERT_TRUE(GoTo(*Dm->tbTables, "T1"));
            EXPECT_EQ(Dm->DataTable->TableName(), "T1");
        } else {
            // SQLite has no such schema: the list is empty, and nothing follows.
            EXPECT_TRUE(Dm->tbTables->Eof());
            EXPECT_EQ(Dm->DataTable->TableName(), "");
        }
    }
}

// A connect lists the tables also when the schema it chooses is the one the
// module already had ("" before, "" again).
TEST_F(DMetaDataTest, EveryConnectListsTheTablesEvenWithTheSameSchema) {
    for (const std::string alias : {"A", "A", "B", "A"}) {
        SCOPED_TRACE(alias);
        Dm->OpenDatabase(alias);
        ASSERT_TRUE(Dm->tbTables->Active());
        EXPECT_EQ(Column(*Dm->tbTables, "TableName").empty(), alias == "B");
    }
}

TEST_F(DMetaDataTest, SchemaWritesReloadOnlyOnACaseSensitiveChange) {
    Dm->OpenDatabase("A");
    Dm->SetShowMetaDetails(true);
    ASSERT_TRUE(GoTo(*Dm->tbTables, "T2"));
    ASSERT_TRUE(Dm->DataTable->Active());

    Dm->SetSchemaName("");  // the same: nothing reloads
    EXPECT_EQ(TableOf(*Dm->tbTables), "T2");
    EXPECT_TRUE(Dm->tbFields->Active());

    // Another schema: the list opens without rows, so no details follow —
    // the column and index lists stay closed, the data table keeps its table.
    Dm->SetSchemaName("MAIN");
    EXPECT_EQ(Dm->SQLMetaData->SchemaName(), "MAIN");
    EXPECT_EQ(Dm->tbFields->SchemaName(), "MAIN");
    ASSERT_TRUE(Dm->tbTables->Active());
    EXPECT_TRUE(Dm->tbTables->Eof());
    EXPECT_FALSE(Dm->tbFields->Active());
    EXPECT_FALSE(Dm->tbIndexes->Active());
    EXPECT_TRUE(Dm->DataTable->Active());
    EXPECT_EQ(Dm->DataTable->TableName(), "T2");

    Dm->SetSchemaName("main");  // differs in case only: reloads
    ASSERT_TRUE(Dm->tbTables->Active());
    EXPECT_EQ(TableOf(*Dm->tbTables), "T1");
    EXPECT_EQ(Dm->DataTable->TableName(), "MAIN.T1");
    EXPECT_TRUE(Dm->DataTable->Active());
}

// Details switched on or off with no table list: they close, without error.
TEST_F(DMetaDataTest, DetailsSwitchWithoutATableListClosesTheDetails) {
    Dm->SetShowMetaDetails(true);
    EXPECT_TRUE(Dm->ShowMetaDetails());
    Dm->SetShowMetaDetails(false);
    Dm->SetShowSystemData(true);  // no connection: nothing opens
    EXPECT_FALSE(Dm->tbTables->Active());
    Dm->SetShowSystemData(false);

    Dm->OpenDatabase("A");
    Dm->SetShowMetaDetails(true);
    ASSERT_TRUE(Dm->DataTable->Active());
    Dm->tbTables->Close();
    Dm->SetShowMetaDetails(false);
    Dm->SetShowMetaDetails(true);
    EXPECT_FALSE(Dm->tbFields->Active());
    EXPECT_FALSE(Dm->tbIndexes->Active());
    EXPECT_FALSE(Dm->DataTable->Active());
}

// A current table the server cannot open raises the table's error, naming
// the module, to whoever moved the list or switched the details.
TEST_F(DMetaDataTest, ATableThatCannotOpenRaisesToTheCaller) {
    Dm->OpenDatabase("A");
    ASSERT_TRUE(GoTo(*Dm->tbTables, "T2"));
    {
        auto db = std::make_unique<TZAVODatabase>(nullptr);
        db->SetAliasName("A");
        db->SetDatabaseName("Other");
        db->Open();
        Exec(*db, "DROP TABLE T2");
    }
    const std::string error = ErrorOf([&] { Dm->SetShowMetaDetails(true); });
    EXPECT_EQ(error.rfind("Error opening table \"T2\" of Module \"dmMetaData\"", 0), 0u) << error;
    EXPECT_TRUE(Dm->ShowMetaDetails());
    EXPECT_FALSE(Dm->DataTable->Active());
    EXPECT_EQ(Dm->Name(), "dmMetaData");
}

TEST_F(DMetaDataTest, AFailedConnectLeavesTheListsClosed) {
    EXPECT_NE(ErrorOf([&] { Dm->OpenDatabase("NoSuchAlias"); }), "");
    EXPECT_NE(ErrorOf([&] { Dm->OpenTargetDatabase("NoDriver"); }), "");
    EXPECT_FALSE(Dm->SQLMetaData->Connected());
    EXPECT_FALSE(Dm->tbTables->Active());
    EXPECT_FALSE(Dm->tbTargetTables->Active());
    EXPECT_EQ(Dm->SchemaName(), "");
    // A good alias after a bad one connects.
    Dm->OpenDatabase("A");
    EXPECT_TRUE(Dm->tbTables->Active());
}

// Freed while everything is open: it closes what it opened and leaves the
// session.
TEST_F(DMetaDataTest, FreedWhileConnectedWithDetailsOpen) {
    Dm->OpenDatabase("A");
    Dm->OpenTargetDatabase("B");
    Dm->SetShowMetaDetails(true);
    ASSERT_TRUE(Dm->DataTable->Active());
    ASSERT_EQ(ZAVOSession()->DatabaseCount(), 2);
    Dm.reset();
    EXPECT_EQ(ZAVOSession()->DatabaseCount(), 0);
}

}  // namespace
