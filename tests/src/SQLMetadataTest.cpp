// The metadata dataset on each server through both metadata interfaces:
// tables, system tables, columns, indexes and procedures with the column
// names of the interface. Then its connection handling (given or its own),
// its names, reopening on a changed property, clones and required-ness, on
// SQLite.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DbTablesFixture.h"
#include "ZAVOMetadata.h"
#include "db/DBConsts.h"
#include "fixtures/Servers.h"

using namespace Zavolant;
using namespace Zavolant::Testing;

namespace {

using Dbx::TSchemaType;

// Letter case is ignored because servers differ in how they store unquoted names: zv_sm1 may come
// back as ZV_SM1.
bool HasText(const std::vector<std::string>& Values, const std::string& Value) {
    for (const auto& v : Values)
        if (Rtl::SameText(v, Value)) return true;
    return false;
}

// A procedure where the server has them ("" where it has none).
std::string CreateProcedure(const Backend& B) {
    if (!B.Procedures) return "";
    // The first form hands back a row through SUSPEND, for servers where a procedure can be
    // selected from; the second returns the result of a plain SELECT.
    return B.SelectableProcedures
               ? "CREATE PROCEDURE zv_smp (X INTEGER) RETURNS (Y INTEGER) AS BEGIN Y = X; SUSPEND; END"
               : "CREATE PROCEDURE zv_smp (IN x INTEGER) BEGIN SELECT x; END";
}

// The aliases "V3" and "V4" lead to the same server through the older and the newer metadata
// interface, so objects made through one must show up through both.
class SQLMetadataServerTest : public ServerAliasTest {
protected:

    void SetUp() override {
        UseServerConnections(ScratchVersionAliases(Driver()));
        auto db = Make("V4");
        db->Open();
        // Dropped before they are created, in case an earlier run ended before its TearDown and
        // left them on the server.
        DropAll(*db);
        Exec(*db, "CREATE TABLE zv_sm1 (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(30))");
        Exec(*db, "CREATE INDEX ZV_SM1_NAME ON zv_sm1 (NAME)");
        Exec(*db, "CREATE TABLE zv_sm2 (A INTEGER)");
        if (GetParam().Procedures) Exec(*db, CreateProcedure(GetParam()));
    }

    void TearDown() override {
        ZAVODbTablesFinalize();
        SetCustomConfigFileName(File);
        {
            // The drops use a database component of their own, and the block frees it before the
            // finalize that follows.
            auto db = Make("V4");
            db->Open();
            DropAll(*db);
        }
        ZAVODbTablesFinalize();
    }

    static void DropAll(TZAVODatabase& Db) {
        // This also runs when the objects do not exist yet, and it names the procedure even for
        // servers that have none, so it relies on ExecEach to carry on past statements that fail.
        ExecEach(Db, {"DROP PROCEDURE zv_smp", "DROP TABLE zv_sm1", "DROP TABLE zv_sm2"});
    }

    static std::unique_ptr<TZAVODatabase> Make(const std::string& Alias) { return MakeOnVersion(Alias); }

};

TEST_P(SQLMetadataServerTest, ListsTablesColumnsIndexesAndProceduresThroughBothInterfaces) {
    for (const std::string alias : {"V3", "V4"}) {
        SCOPED_TRACE(alias);
        const bool newer = alias == "V4";
        auto db = Make(alias);
        db->Open();
        TZAVOSQLMetadata meta(nullptr);
        meta.SetDBConnection(db->SQLConnection());
        EXPECT_EQ(meta.IsMetadataVersion40(), newer);
        // The cached set goes with every open and close: it is asked for again.
        EXPECT_EQ(meta.MetadataNames()->META_TABLE_NAME(), newer ? "TableName" : "TABLE_NAME");

        meta.SetSchemaInfoType(Dbx::stTables);
        meta.Open();
        // The column is asked for through the names set, which gives "TableName" or "TABLE_NAME",
        // so the same checks serve both interfaces.
        auto tables = Column(meta, meta.MetadataNames()->META_TABLE_NAME());
        EXPECT_TRUE(HasText(tables, "zv_sm1"));
        EXPECT_TRUE(HasText(tables, "zv_sm2"));
        EXPECT_FALSE(HasText(tables, GetParam().SystemTable));
        EXPECT_NE(meta.FindField(meta.MetadataNames()->META_TABLE_TYPE()), nullptr);

        meta.SetSchemaInfoType(Dbx::stSysTables);  // reopens the list
        // Stops the test here if the reopen failed, since the lines below read rows from the list.
        ASSERT_TRUE(meta.Active());
        auto system = Column(meta, meta.MetadataNames()->META_TABLE_NAME());
        EXPECT_TRUE(HasText(system, GetParam().SystemTable));
        EXPECT_FALSE(HasText(system, "zv_sm1"));

        // Closed before the type and the object name change, because on an open list each of the
        // two changes would reopen it, the first time with just half of the new settings.
        meta.Close();
        // Object names as the server stores them, as the tables list gives them.
        const std::string stored = db->SQLConnection()->Dialect()->StoredNameParts("zv_sm1").back();
        meta.SetSchemaInfoType(Dbx::stColumns);
        meta.SetSchemaInfoObjectName(stored);
        meta.Open();
        auto columns = Column(meta, meta.MetadataNames()->META_COLUMN_NAME());
        // An assertion that ends the test, because the next lines index columns[0] and columns[1].
        ASSERT_EQ(columns.size(), 2u);
        EXPECT_TRUE(Rtl::SameText(columns[0], "ID"));
        EXPECT_TRUE(Rtl::SameText(columns[1], "NAME"));
        // Goes back to the ID row, whichever row the reading of the column left current.
        meta.First();
        // 0 stands for NOT NULL, as ID was declared. For NAME, which may be null, the next check
        // asks just for something other than 0.
        EXPECT_EQ(meta.FieldByName(meta.MetadataNames()->META_COLUMN_NULLABLE())->AsInteger(), 0);
        meta.Next();
        EXPECT_NE(meta.FieldByName(meta.MetadataNames()->META_COLUMN_NULLABLE())->AsInteger(), 0);
        EXPECT_NE(meta.FindField(meta.MetadataNames()->META_COLUMN_POSITION()), nullptr);
        EXPECT_NE(meta.FindField(meta.MetadataNames()->META_COLUMN_TYPENAME()), nullptr);

        // The list is open and the object name is still the table's, so this one change reopens it
        // as the list of that table's indexes.
        meta.SetSchemaInfoType(Dbx::stIndexes);
        auto indexes = Column(meta, meta.MetadataNames()->META_INDEX_NAME());
        EXPECT_TRUE(HasText(indexes, "ZV_SM1_NAME"));
        EXPECT_NE(meta.FindField(meta.MetadataNames()->META_INDEX_TYPE()), nullptr);
        EXPECT_NE(meta.FindField(meta.MetadataNames()->META_PKEY_NAME()), nullptr);

        meta.Close();
        meta.SetSchemaInfoObjectName("");
        meta.SetSchemaInfoType(Dbx::stProcedures);
        meta.Open();
        auto procedures = Column(meta, newer ? "ProcedureName" : "PROC_NAME");
        // Compared with the server's ability, not with true: where there are no procedures, zv_smp
        // must not be listed.
        EXPECT_EQ(HasText(procedures, "zv_smp"), GetParam().Procedures);

        // Required-ness from the columns list of the table.
        meta.Close();
        meta.SetSchemaInfoType(Dbx::stColumns);
        meta.SetSchemaInfoObjectName(stored);
        Db::TFieldDefs defs(nullptr);
        // Both definitions start out wrong on purpose: ID is not marked required and NAME is. The
        // columns list has to correct each of them, one in each direction.
        defs.Add("ID", Db::ftInteger);
        defs.Add("NAME", Db::ftString, 30, true);
        meta.UpdateFieldDefsRequired(&defs);
        EXPECT_TRUE(defs.Find("ID")->Required());
        EXPECT_FALSE(defs.Find("NAME")->Required());
        // UpdateFieldDefsRequired opened the closed list itself, read it to the end and left it
        // open there.
        EXPECT_TRUE(meta.Active());
        EXPECT_TRUE(meta.Eof());
        meta.Close();
        // The database component's shared connection is never freed here.
        meta.SetDBConnection(nullptr);
        EXPECT_TRUE(db->Connected());
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, SQLMetadataServerTest, ::testing::ValuesIn(Backends()), BackendName);

// --- on SQLite: connections, names, reopening, clones, required-ness

class SQLMetadataTest : public DbTablesTest {
protected:
    void SetUp() override {
        DbTablesTest::SetUp();
        Db = MakeDatabase("DbA", "A", "MetaA");
        Db->Open();
        Exec(*Db, "CREATE TABLE zv_a (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), NOTE VARCHAR(20))");
        // A second table with a single column, so that a switch from zv_a to zv_b shows in the
        // column list.
        Exec(*Db, "CREATE TABLE zv_b (X INTEGER NOT NULL)");
        // The platform's own connection configuration, for ConnectionName.
        WriteWholeFile(DbxFile, "[Lite3]\nDriverName=Sqlite\nDatabase=" + Dir.File("a.db") +
                                    "\nMetaDataVersion=3.0\n[Lite4]\nDriverName=Sqlite\nDatabase=" + Dir.File("a.db") +
                                    "\n");
        // Both sections name the same a.db. Lite3 sets MetaDataVersion to 3.0 and gets the older
        // interface; Lite4 leaves it out and gets the newer one.
        Dbx::SetDbxConnectionsFileName(DbxFile);
    }
    void TearDown() override {
        // The file name is a global setting, so it is emptied again for the tests that follow. Db
        // is freed before the base class tears down.
        Dbx::SetDbxConnectionsFileName("");
        Db.reset();
        DbTablesTest::TearDown();
    }

    // Initialised from Dir, which belongs to the base class and so exists before this member does.
    std::string DbxFile = Dir.File("dbxconnections.ini");
    std::unique_ptr<TZAVODatabase> Db;
};

TEST_F(SQLMetadataTest, StartsClosedReadOnlyWithoutConnectionAndNamesItsInnerDataset) {
    TZAVOSQLMetadata meta(nullptr);
    EXPECT_FALSE(meta.Active());
    EXPECT_TRUE(meta.ReadOnly());
    EXPECT_EQ(meta.SchemaInfoType(), Dbx::stNoSchema);
    EXPECT_EQ(meta.DBConnection(), nullptr);
    EXPECT_EQ(meta.ConnectionName(), "");
    EXPECT_EQ(meta.CommandText(), "");
    EXPECT_EQ(meta.MasterSource(), nullptr);
    EXPECT_EQ(meta.MasterFields(), "");
    EXPECT_FALSE(meta.ObjectView());
    ASSERT_NE(meta.Provider(), nullptr);
    EXPECT_EQ(meta.Provider()->Name(), "Provider1");
    ASSERT_NE(meta.Provider()->DataSet(), nullptr);
    EXPECT_EQ(meta.Provider()->DataSet()->Name(), "NoltMetaDataSet");
    meta.SetName("tbTables");
    EXPECT_EQ(meta.Provider()->DataSet()->Name(), "tbTablesNoltMetaDataSet");
    // The second rename replaces the prefix and does not add to it: the inner name becomes
    // "tbColumnsNoltMetaDataSet", with no trace of tbTables.
    meta.SetName("tbColumns");
    EXPECT_EQ(meta.Provider()->DataSet()->Name(), "tbColumnsNoltMetaDataSet");
    // Opening without any connection raises and leaves it closed.
    meta.SetSchemaInfoType(Dbx::stTables);
    EXPECT_NE(ErrorOf([&] { meta.Open(); }), "");
    EXPECT_FALSE(meta.Active());
}

TEST_F(SQLMetadataTest, OpeningWhileLoadingDoesNothing) {
    TZAVOSQLMetadata meta(nullptr);
    meta.SetDBConnection(Db->SQLConnection());
    meta.SetSchemaInfoType(Dbx::stTables);
    // Connection and list type are both set by now, so the flag alone keeps the list closed; the
    // same call opens it once the flag is cleared.
    meta.IncludeState(Rtl::csLoading);
    meta.Open();
    EXPECT_FALSE(meta.Active());
    meta.ExcludeState(Rtl::csLoading);
    meta.Open();
    EXPECT_TRUE(meta.Active());
}

TEST_F(SQLMetadataTest, OwnConnectionFromConnectionName) {
    TZAVOSQLMetadata meta(nullptr);
    meta.SetConnectionName("Lite3");
    EXPECT_EQ(meta.ConnectionName(), "Lite3");
    // The name alone makes the connection, before anything is opened. The pointer is kept to tell
    // later whether the connection was replaced.
    Dbx::TSQLConnection* own = meta.DBConnection();
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->LoadParamsOnConnect());
    meta.SetSchemaInfoType(Dbx::stTables);
    meta.Open();
    EXPECT_FALSE(meta.IsMetadataVersion40());
    EXPECT_TRUE(HasText(Column(meta, "TABLE_NAME"), "zv_a"));
    // Changing the connection of an open list is refused.
    EXPECT_EQ(ErrorOf([&] { meta.SetConnectionName("Lite4"); }), Db::SDataSetOpen);
    // A given connection is refused in the same way as a new name, so the open list keeps the
    // connection its rows came from.
    EXPECT_EQ(ErrorOf([&] { meta.SetDBConnection(Db->SQLConnection()); }), Db::SDataSetOpen);
    meta.Close();
    // The same name keeps the connection, closed, with the inner dataset on it.
    meta.SetConnectionName("Lite3");
    // Compared by address: setting the same name again must not build a second connection, but it
    // does close this one.
    EXPECT_EQ(meta.DBConnection(), own);
    EXPECT_FALSE(own->Connected());
    // Another name makes a new one.
    meta.SetConnectionName("Lite4");
    // The old pointer is not used past this point, since the name change has put a new connection
    // in its place.
    meta.Open();
    EXPECT_TRUE(meta.IsMetadataVersion40());
    EXPECT_TRUE(HasText(Column(meta, "TableName"), "zv_a"));
    meta.Close();
    // A given connection replaces the own one and its name.
    meta.SetDBConnection(Db->SQLConnection());
    EXPECT_EQ(meta.ConnectionName(), "");
    // The name is emptied along with the change, so a name and a given connection are not both in
    // force.
    EXPECT_EQ(meta.DBConnection(), Db->SQLConnection());
}

TEST_F(SQLMetadataTest, ConnectionNameLeavesAGivenConnectionOpen) {
    TZAVOSQLMetadata meta(nullptr);
    meta.SetDBConnection(Db->SQLConnection());
    // The precondition: the checks below say something just if the given connection was open to
    // begin with.
    ASSERT_TRUE(Db->SQLConnection()->Connected());
    meta.SetConnectionName("Lite4");
    // The given connection belongs to the database component. Changing to a connection by name
    // lets go of it and must not close it.
    EXPECT_TRUE(Db->SQLConnection()->Connected());
    EXPECT_TRUE(Db->Connected());
    EXPECT_NE(meta.DBConnection(), Db->SQLConnection());
    EXPECT_EQ(meta.ConnectionName(), "Lite4");
}

TEST_F(SQLMetadataTest, NilConnectionAlsoDropsTheOwnConnectionAndItsName) {
    TZAVOSQLMetadata meta(nullptr);
    meta.SetConnectionName("Lite4");
    ASSERT_NE(meta.DBConnection(), nullptr);
    meta.SetDBConnection(nullptr);
    EXPECT_EQ(meta.DBConnection(), nullptr);
    EXPECT_EQ(meta.ConnectionName(), "");
    meta.SetSchemaInfoType(Dbx::stTables);
    // After the drop there is nothing to fall back on, so opening fails as it does for a dataset
    // that never had a connection.
    EXPECT_NE(ErrorOf([&] { meta.Open(); }), "");
    EXPECT_FALSE(meta.Active());
}

TEST_F(SQLMetadataTest, MetadataNamesAreKeptUntilTheNextOpenOrClose) {
    Db->Close();
    TZAVOSQLMetadata meta(nullptr);
    meta.SetConnectionName("Lite4");
    TZAVOMetadataNames* older = meta.MetadataNames();  // connection closed: the older set
    EXPECT_EQ(older->META_TABLE_NAME(), "TABLE_NAME");
    meta.DBConnection()->Open();
    // The connection was opened directly, not through the dataset, so the set fetched before is
    // still in use, although Lite4 answers with the newer names.
    EXPECT_EQ(meta.MetadataNames()->META_TABLE_NAME(), "TABLE_NAME");
    meta.SetSchemaInfoType(Dbx::stTables);
    meta.Open();
    // The dataset's own open dropped the kept set, so it is built again, now from the connected
    // interface. Column names should therefore be asked for after opening.
    EXPECT_EQ(meta.MetadataNames()->META_TABLE_NAME(), "TableName");
}

TEST_F(SQLMetadataTest, ChangedPropertiesReopenAnOpenList) {
    TZAVOSQLMetadata meta(nullptr);
    meta.SetDBConnection(Db->SQLConnection());
    meta.SetSchemaInfoType(Dbx::stColumns);
    meta.SetSchemaInfoObjectName("zv_a");
    int opens = 0;
    // Counts the openings, the first one included. Each property change on the open list adds one,
    // so the count goes 1, 2, 3, 4, and setting a value it already has adds none.
    meta.AfterOpen = [&](Db::TDataSet*) { ++opens; };
    meta.Open();
    EXPECT_EQ(Column(meta, "ColumnName"), (std::vector<std::string>{"ID", "NAME", "NOTE"}));
    meta.SetSchemaInfoObjectName("zv_b");
    EXPECT_EQ(opens, 2);
    EXPECT_EQ(Column(meta, "ColumnName"), (std::vector<std::string>{"X"}));
    meta.SetSchemaInfoObjectName("zv_b");  // the same value: nothing happens
    EXPECT_EQ(opens, 2);
    // The pattern matches names that begin with X, so the one column of zv_b stays in the list.
    meta.SetSchemaInfoPattern("X%");
    EXPECT_EQ(opens, 3);
    // SQLite's name for the database a connection was opened on, so the same rows come back after
    // this reopening too.
    meta.SetSchemaName("main");
    EXPECT_EQ(opens, 4);
    EXPECT_EQ(Column(meta, "ColumnName"), (std::vector<std::string>{"X"}));
    // A name with a file extension reaches the schema query framed.
    meta.Close();
    meta.SetSchemaInfoObjectName("zv.db");
    meta.SetSchemaInfoPattern("");
    meta.Open();
    meta.Close();
    // The provider hands out the general dataset type; the object name sent to the schema query is
    // on the SQL dataset class.
    auto* inner = dynamic_cast<Dbx::TCustomSQLDataSet*>(meta.Provider()->DataSet());
    ASSERT_NE(inner, nullptr);
    // Without the quotes, the dot would part the name into a schema zv and an object db.
    EXPECT_EQ(inner->SchemaObjectName(), "\"zv.db\"");
}

TEST_F(SQLMetadataTest, ClonesShareTheSourceListAndConnection) {
    TZAVOSQLMetadata source(nullptr), clone(nullptr);
    source.SetDBConnection(Db->SQLConnection());
    source.SetSchemaInfoType(Dbx::stTables);
    source.Open();
    clone.CloneCursor(&source, false);
    EXPECT_TRUE(clone.Active());
    EXPECT_EQ(clone.DBConnection(), Db->SQLConnection());
    EXPECT_EQ(Column(clone, "TableName"), Column(source, "TableName"));
    clone.Close();
    // Closing the clone does not part it from the source: its provider still points to the
    // source's inner dataset, not to one of its own.
    EXPECT_EQ(clone.Provider()->DataSet(), source.Provider()->DataSet());

    DataSnap::TClientDataSet other(nullptr);
    other.FieldDefs()->Add("A", Db::ftInteger);
    // The plain client dataset is created and holds a field, so it is turned down for its class
    // and not for being closed or empty.
    other.CreateDataSet();
    EXPECT_EQ(ErrorOf([&] { clone.CloneCursor(&other, false); }),
              "CloneConnection invalid: distinct ClientDataSet descendents");
}

TEST_F(SQLMetadataTest, RequiredFromAColumnsListPassesOverColumnsWithoutDefinition) {
    TZAVOSQLMetadata meta(nullptr);
    meta.SetDBConnection(Db->SQLConnection());
    meta.SetSchemaInfoType(Dbx::stColumns);
    meta.SetSchemaInfoObjectName("zv_a");
    Db::TFieldDefs defs(nullptr);
    // Again both start out wrong, ID not required and NOTE required. NAME is left out, so its row
    // in the columns list has no definition to go to and must be skipped without an error.
    defs.Add("ID", Db::ftInteger);
    defs.Add("NOTE", Db::ftString, 20, true);
    meta.UpdateFieldDefsRequired(&defs);  // NAME has no definition
    EXPECT_TRUE(defs.Find("ID")->Required());
    EXPECT_FALSE(defs.Find("NOTE")->Required());
    EXPECT_TRUE(meta.Eof());
    // Open already: from the first row again.
    defs.Find("ID")->SetRequired(false);
    // The first call left the list at its end. If this one did not go back to the first row, it
    // would read nothing and ID would stay at the false just set.
    meta.UpdateFieldDefsRequired(&defs);
    EXPECT_TRUE(defs.Find("ID")->Required());
    // A list of another kind: every row passed over.
    meta.Close();
    meta.SetSchemaInfoType(Dbx::stTables);
    meta.SetSchemaInfoObjectName("");
    // The rows describe tables, not columns, so none of them can be matched to a definition, and
    // that must not raise.
    EXPECT_NO_THROW(meta.UpdateFieldDefsRequired(&defs));
}

TEST_F(SQLMetadataTest, RequiredRaisesWhenTheConnectionFailsMidList) {
    // A list fetched a row at a time from a connection that is then lost.
    Dbx::TSQLConnection connection(nullptr);
    connection.SetDriverName("Sqlite");
    connection.Params()->Add("Database=" + Dir.File("a.db"));
    connection.SetLoginPrompt(false);
    // Declared after the connection and so destroyed before it; it holds a pointer to that
    // connection.
    TZAVOSQLMetadata meta(nullptr);
    meta.SetDBConnection(&connection);
    meta.SetSchemaInfoType(Dbx::stColumns);
    meta.SetSchemaInfoObjectName("zv_a");
    // With one record a packet, Open fetches just the first of zv_a's three columns, and the
    // others still have to come over the connection.
    meta.SetPacketRecords(1);
    meta.Open();
    connection.SetDriverName("NoSuchDriver");  // closes it; it cannot connect again
    Db::TFieldDefs defs(nullptr);
    defs.Add("ID", Db::ftInteger);
    // The failed fetch has to be raised. If it passed for the end of the list, the remaining
    // columns would quietly keep wrong required flags.
    EXPECT_NE(ErrorOf([&] { meta.UpdateFieldDefsRequired(&defs); }), "");
    meta.Close();
}

}  // namespace
