// The table component: the select statement it builds from its properties
// (as tables of settings and statement text, on an unbound table whose index
// definitions the case gives), the name rules, the operations it refuses,
// and real opens on each server: ordering, master/detail, emptying, names
// with blanks and names that try to add SQL.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DbTablesFixture.h"
#include "datasnap/ClientDataSet.h"
#include "db/DataSource.h"
#include "dbx/Driver.h"

using namespace Zavolant;
using namespace Zavolant::Testing;
using Rtl::Variant;

namespace {

// One index definition as plain data, which SetDefs turns into a real one. Fields is a list
// separated by semicolons, and DescFields names those of its columns that sort downwards:
// "CUSTNO;ORDERDATE" with DescFields "ORDERDATE" is expected to give "CUSTNO, ORDERDATE desc".
struct TDef {
    std::string Name, Fields, DescFields;
    Db::TIndexOptions Options;
};

// The option sets decide how a definition is used: Primary makes it a candidate for the default
// order, Plain is reached by its index name alone, and Descending puts "desc" on every field of
// its case, even on CUSTNO, which DescFields does not list.
const Db::TIndexOptions Primary{Db::ixPrimary, Db::ixUnique};
const Db::TIndexOptions Plain{};
const Db::TIndexOptions Descending{Db::ixDescending};

// The statement of an unbound table: its index definitions are the case's
// (an unbound table reads none from a server).
std::string Statement(TZAVOTable& Table) {
    // Builds the text directly instead of opening the table, so these cases need no server. The
    // result lands in the internal dataset's CommandText, which is where it is read back.
    Table.UpdateInternalSQLStatement();
    return Table.InternalDataSet()->CommandText();
}

// Replaces the definitions rather than adding to them, and keeps the order of Defs. That order
// matters: with two primary definitions or two of the same name, the cases expect the first one to
// set the order.
void SetDefs(TZAVOTable& Table, const std::vector<TDef>& Defs) {
    Table.IndexDefs()->Clear();
    for (const TDef& d : Defs) Table.IndexDefs()->Add(d.Name, d.Fields, d.Options)->SetDescFields(d.DescFields);
}

class TableTest : public DbTablesTest {
protected:
    void TearDown() override {
        // The switch belongs to no single table, and the name test turns it off for some of its
        // cases. Putting it back here keeps a later test from inheriting the setting, however the
        // test before it ended.
        Set_RemoveTableNameExt(true);
        DbTablesTest::TearDown();
    }
};

TEST_F(TableTest, ConstructionSetsTheDefaults) {
    TZAVOTable table(nullptr);
    EXPECT_TRUE(table.DefaultIndex());
    EXPECT_FALSE(table.ReadOnly());
    EXPECT_FALSE(table.Exclusive());
    EXPECT_EQ(table.TableLevel(), 0);
    EXPECT_EQ(table.TableType(), ttDefault);
    // False means that no index definitions have been read yet; after a real open the server tests
    // expect this to be true.
    EXPECT_FALSE(table.IndexDefs()->Updated());
    EXPECT_EQ(table.IndexFiles()->Count(), 0);
    EXPECT_EQ(table.UpdateMode(), Db::upWhereAll);
    EXPECT_NE(table.GetDataLink(), nullptr);
    EXPECT_EQ(table.TableName(), "");
    EXPECT_FALSE(table.FieldDefsStored());
    EXPECT_FALSE(table.IndexDefsStored());
    EXPECT_FALSE(table.ConstraintsStored());
}

// --- the select statement

struct TOrderCase {
    // One row of property settings with the statement they must give. Expected is compared as a
    // whole, spaces included: an order taken from IndexFieldNames or the primary key is joined
    // with "," but one taken from an index name with ", ".
    const char* What;
    std::string TableName, IndexFieldNames, IndexName;
    bool DefaultIndex;
    std::vector<TDef> Defs;
    std::string Expected;
};

// The order of precedence is IndexFieldNames, then IndexName, then the primary key if DefaultIndex
// is on. An index name that matches no definition does not fall back to the primary key: "NOPE"
// beside a primary key on ID gives no order by at all.
TEST_F(TableTest, StatementOrdersByIndexFieldNamesIndexNameOrPrimaryKey) {
    const std::vector<TOrderCase> cases = {
        {"nothing set, no default index", "orders", "", "", false, {{"PK", "ID", "", Primary}},
         "select * from ORDERS"},
        {"primary key on ID", "orders", "", "", true, {{"PK", "ID", "", Primary}},
         "select * from ORDERS order by ID"},
        {"primary key on A and B", "orders", "", "", true, {{"X", "C", "", Plain}, {"PK", "A;B", "", Primary}},
         "select * from ORDERS order by A,B"},
        {"two primary definitions: the first orders", "orders", "", "", true,
         {{"PK1", "ID", "", Primary}, {"PK2", "A;B", "", Primary}}, "select * from ORDERS order by ID"},
        {"no primary key", "orders", "", "", true, {{"X", "C", "", Plain}}, "select * from ORDERS"},
        {"index field names", "orders", "CUSTNO;ORDERDATE", "", true, {{"PK", "ID", "", Primary}},
         "select * from ORDERS order by CUSTNO,ORDERDATE"},
        {"index field names win over an index name", "orders", "A;B", "BYCUST", true,
         {{"BYCUST", "CUSTNO", "", Plain}}, "select * from ORDERS order by A,B"},
        {"index name with one descending field", "orders", "", "bycust", true,
         {{"PK", "ID", "", Primary}, {"BYCUST", "CUSTNO;ORDERDATE", "ORDERDATE", Plain}},
         "select * from ORDERS order by CUSTNO, ORDERDATE desc"},
        {"index name of a descending definition", "orders", "", "BYCUST", true,
         {{"BYCUST", "CUSTNO;ORDERDATE", "ORDERDATE", Descending}},
         "select * from ORDERS order by CUSTNO desc, ORDERDATE desc"},
        {"two definitions of the name: the first orders", "orders", "", "BYCUST", true,
         {{"BYCUST", "CUSTNO", "", Plain}, {"BYCUST", "ORDERDATE", "", Plain}},
         "select * from ORDERS order by CUSTNO"},
        {"index name without a definition", "orders", "", "NOPE", true, {{"PK", "ID", "", Primary}},
         "select * from ORDERS"},
        {"a column with a blank stays one column", "orders", "", "BYNAME", true, {{"BYNAME", "FIRST NAME;ID", "", Plain}},
         "select * from ORDERS order by \"FIRST NAME\", ID"},
        {"index field names with a blank", "orders", "CUST NO; ID", "", true, {},
         "select * from ORDERS order by \"CUST NO\",ID"},
        {"index field name that would add SQL", "orders", "ID; DELETE FROM ORDERS --", "", true, {},
         "select * from ORDERS order by ID,\"DELETE FROM ORDERS --\""},
        {"index field name with a quote", "orders", "A\"B", "", true, {},
         "select * from ORDERS order by \"A\"\"B\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TZAVOTable table(nullptr);
        table.SetTableName(c.TableName);
        SetDefs(table, c.Defs);
        table.SetDefaultIndex(c.DefaultIndex);
        table.SetIndexFieldNames(c.IndexFieldNames);
        // Set after IndexFieldNames on purpose of the precedence cases: "BYCUST" comes last and
        // still loses to "A;B", so it is not the latest assignment that decides. The name is
        // matched without regard to case, yet reads back as written, "bycust".
        table.SetIndexName(c.IndexName);
        EXPECT_EQ(Statement(table), c.Expected);
        EXPECT_EQ(table.IndexName(), c.IndexName) << "the index name reaches the client dataset";
    }
}

// One written name and its three readings. They differ because quotes appear in TableName only for
// some names, while the statement quotes whatever is not a plain identifier.
struct TNameCase {
    std::string Written;
    bool RemoveExt;
    std::string NoExt;      // TableNameNoExt
    std::string TableName;  // what reading TableName returns
    std::string Statement;
};

// The order of two extensions counts. With the switch on, "x.db.dbf" reads as X, but "x.dbf.db"
// loses only its last part and reads as "X.DBF" in quotes; TableNameNoExt gives X for both. A dot
// otherwise separates name parts, so "sales.order lines" becomes SALES."ORDER LINES", and a double
// quote inside a name is doubled, which keeps the rest of the name inside the quotes.
TEST_F(TableTest, TableNameIsUpperCasedStrippedAndQuotedWhereNeeded) {
    const std::vector<TNameCase> cases = {
        {"customer.db", true, "CUSTOMER", "CUSTOMER", "select * from CUSTOMER"},
        {"customer.db", false, "CUSTOMER", "\"CUSTOMER.DB\"", "select * from \"CUSTOMER.DB\""},
        {"orders.txt", true, "ORDERS.TXT", "\"ORDERS.TXT\"", "select * from \"ORDERS.TXT\""},
        {"orders.txt", false, "ORDERS.TXT", "\"ORDERS.TXT\"", "select * from \"ORDERS.TXT\""},
        {"x.db.dbf", true, "X", "X", "select * from X"},
        // Only a trailing extension is one: the rest of the name stays.
        {"x.dbf.db", true, "X", "\"X.DBF\"", "select * from \"X.DBF\""},
        {"dbo.dbinfo", true, "DBO.DBINFO", "DBO.DBINFO", "select * from DBO.DBINFO"},
        {"sales.orders", true, "SALES.ORDERS", "SALES.ORDERS", "select * from SALES.ORDERS"},
        {"order lines", true, "ORDER LINES", "ORDER LINES", "select * from \"ORDER LINES\""},
        {"sales.order lines", true, "SALES.ORDER LINES", "SALES.ORDER LINES", "select * from SALES.\"ORDER LINES\""},
        {"orders; delete from orders", true, "ORDERS; DELETE FROM ORDERS", "ORDERS; DELETE FROM ORDERS",
         "select * from \"ORDERS; DELETE FROM ORDERS\""},
        {"orders where 1=0 union select * from secrets", true, "ORDERS WHERE 1=0 UNION SELECT * FROM SECRETS",
         "ORDERS WHERE 1=0 UNION SELECT * FROM SECRETS",
         "select * from \"ORDERS WHERE 1=0 UNION SELECT * FROM SECRETS\""},
        {"a\"; drop table b; --", true, "A\"; DROP TABLE B; --", "A\"; DROP TABLE B; --",
         "select * from \"A\"\"; DROP TABLE B; --\""},
        {"\"x\"; drop table b; --\"", true, "\"X\"; DROP TABLE B; --\"", "\"X\"; DROP TABLE B; --\"",
         "select * from \"\"\"X\"\"; DROP TABLE B; --\"\"\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Written + (c.RemoveExt ? " (switch on)" : " (switch off)"));
        // Set before the table gets its name, so that both writing and reading the name happen
        // under the setting of this case.
        Set_RemoveTableNameExt(c.RemoveExt);
        TZAVOTable table(nullptr);
        table.SetDefaultIndex(false);
        table.SetTableName(c.Written);
        EXPECT_EQ(table.TableName(), c.TableName);
        EXPECT_EQ(table.TableNameNoExt(), c.NoExt);
        EXPECT_EQ(Statement(table), c.Statement);
    }
}

TEST_F(TableTest, SameNameChangesNothingAndANewNameClearsTheStatement) {
    TZAVOTable table(nullptr);
    table.SetDefaultIndex(false);
    table.SetTableName("orders");
    EXPECT_EQ(Statement(table), "select * from ORDERS");
    // The stored name is already upper case, so "ORDERS" equals what "orders" left behind and the
    // built statement survives. "items" is a real change and must drop the text, or the next open
    // would still select from ORDERS.
    table.SetTableName("ORDERS");
    EXPECT_EQ(table.InternalDataSet()->CommandText(), "select * from ORDERS") << "same name: nothing happens";
    table.SetTableName("items");
    EXPECT_EQ(table.InternalDataSet()->CommandText(), "") << "built again at the next open";
}

// --- the master link

class TableMasterTest : public TableTest {
protected:
    // Builds a master in memory with one posted record: ID 7, X 1, FIRST NAME "Ann". Y and "N;1"
    // are left null deliberately, since a null master value takes another form in the where
    // clause. The field named "N;1" holds the list separator, which forces it to be quoted in
    // MasterFields.
    void SetUp() override {
        TableTest::SetUp();
        Master.FieldDefs()->Add("ID", Db::ftInteger);
        Master.FieldDefs()->Add("X", Db::ftInteger);
        Master.FieldDefs()->Add("Y", Db::ftInteger);
        Master.FieldDefs()->Add("FIRST NAME", Db::ftString, 20);
        Master.FieldDefs()->Add("N;1", Db::ftInteger);
        Master.CreateDataSet();
        Master.Append();
        Master.FieldByName("ID")->SetAsInteger(7);
        Master.FieldByName("X")->SetAsInteger(1);
        Master.FieldByName("FIRST NAME")->SetAsString("Ann");
        Master.Post();
        Source.SetDataSet(&Master);
    }
    // Declared before Source because members are destroyed in reverse order: the source goes
    // first, while the dataset it points at still exists.
    DataSnap::TClientDataSet Master{nullptr};
    Db::TDataSource Source{nullptr};
};

struct TWhereCase {
    const char* What;
    std::string MasterFields, IndexFieldNames, Expected;
};

// Master fields and index fields are paired by position, and the parameter bears the master's
// name: "ID;X" with "A;B" gives A = :ID and B = :X. A null master value becomes "is null", because
// in SQL a comparison with null is never true. Index fields beyond the last master field, such as
// B in "ID" with "A;B", only take part in the ordering.
TEST_F(TableMasterTest, WhereClauseComparesDetailKeysWithMasterParameters) {
    const std::vector<TWhereCase> cases = {
        {"one key, master value set", "ID", "CUSTNO",
         "select * from ORDERS where   ORDERS.CUSTNO = :ID order by CUSTNO"},
        {"one key, master value null", "Y", "CUSTNO",
         "select * from ORDERS where   ORDERS.CUSTNO is null order by CUSTNO"},
        {"two keys, both set", "ID;X", "A;B",
         "select * from ORDERS where   ORDERS.A = :ID and \r\n  ORDERS.B = :X order by A,B"},
        {"two keys, one null", "ID;Y", "A;B",
         "select * from ORDERS where   ORDERS.A = :ID and \r\n  ORDERS.B is null order by A,B"},
        {"more detail keys than master keys", "ID", "A;B", "select * from ORDERS where   ORDERS.A = :ID order by A,B"},
        {"no index field names: no filter", "ID", "", "select * from ORDERS"},
        {"names with blanks are quoted", "FIRST NAME", "CUST NAME",
         "select * from ORDERS where   ORDERS.\"CUST NAME\" = :\"FIRST NAME\" order by \"CUST NAME\""},
        {"a name holding the separator stands quoted in the list", "\"N;1\";ID", "\"D;1\";B",
         "select * from ORDERS where   ORDERS.\"D;1\" is null and \r\n  ORDERS.B = :ID order by \"D;1\",B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TZAVOTable table(nullptr);
        table.SetDefaultIndex(false);
        table.SetTableName("orders");
        table.SetMasterSource(&Source);
        // IndexFieldNames has to stand before MasterFields is assigned, because that assignment
        // already checks the pairing and raises an error when there are some index fields but too
        // few. An empty list passes and gives a statement without a filter.
        table.SetIndexFieldNames(c.IndexFieldNames);
        table.SetMasterFields(c.MasterFields);
        EXPECT_EQ(table.MasterFields(), c.MasterFields);
        EXPECT_EQ(table.MasterSource(), &Source);
        EXPECT_EQ(Statement(table), c.Expected);
    }
}

TEST_F(TableMasterTest, BrokenDefinitionsAreReportedWhileTheStatementIsBuilt) {
    TZAVOTable table(nullptr);
    table.SetName("Details");
    table.SetTableName("orders");
    table.SetMasterSource(&Source);
    table.SetIndexFieldNames("A");
    // Two master fields meet one index field, so X has no partner. The error comes from the
    // assignment itself, before any open.
    EXPECT_EQ(ErrorOf([&] { table.SetMasterFields("ID;X"); }),
              "Error in master/detail definition: insufficient IndexFieldNames information");
    // One name against one index field, so the counts agree and what remains wrong is the field
    // name, which the master does not have.
    EXPECT_NE(ErrorOf([&] { table.SetMasterFields("NOPE"); }), "") << "the master lacks the field";
}

TEST_F(TableMasterTest, CircularLinkIsRefused) {
    TZAVOTable table(nullptr);
    table.SetName("T");
    // The source shows the very table that is to use it as master, so the table would follow its
    // own record. After the refusal MasterSource must still be null, not the rejected source.
    Db::TDataSource own(nullptr);
    own.SetDataSet(&table);
    EXPECT_NE(ErrorOf([&] { table.SetMasterSource(&own); }), "");
    EXPECT_EQ(table.MasterSource(), nullptr);
}

// --- what the table does not do

TEST_F(TableTest, OperationsOfTheOlderInterfaceAreRefused) {
    TZAVOTable table(nullptr);
    table.SetTableName("orders.txt");
    // The doubled quotes are expected: TableName already reads as "ORDERS.TXT" with its quotes,
    // and the message puts its own pair around that.
    EXPECT_EQ(ErrorOf([&] { table.CreateTable(); }), "CreateTable for \"\"ORDERS.TXT\"\" not implemented");
    EXPECT_EQ(ErrorOf([&] { (void)table.Exists(); }), "GetExists not implemented");
    // A refused type must leave the old one in place. Only ttDefault is tried as an accepted
    // value, and ErrorOf gives an empty string when nothing was raised.
    EXPECT_EQ(ErrorOf([&] { table.SetTableType(ttParadox); }), "TZAVOTable.SetTableType Value not accepted");
    EXPECT_EQ(table.TableType(), ttDefault);
    EXPECT_EQ(ErrorOf([&] { table.SetTableType(ttDefault); }), "");
    EXPECT_EQ(ErrorOf([&] { table.EmptyTable(); }), "") << "closed, without database name: nothing";

    table.SetExclusive(true);
    table.SetTableLevel(7);
    Rtl::TStringList files{"a.mdx"};
    table.SetIndexFiles(files);
    EXPECT_TRUE(table.Exclusive());
    EXPECT_EQ(table.TableLevel(), 7);
    EXPECT_EQ(Lines(*table.IndexFiles()), std::vector<std::string>{"a.mdx"});
}

// --- real opens on each server

class ServerTableTest : public ScratchTablesTest {
protected:
    void SetUp() override {
        ScratchTablesTest::SetUp();
        Dialect = Db->SQLConnection()->Dialect();
        CreateTable("ZV_TM", "ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20)");
        CreateTable("ZV_TD", "ID INTEGER NOT NULL PRIMARY KEY, MID INTEGER, SEQ INTEGER");
        // The index name begins with the table's name and an underscore. The prefix test relies on
        // this when it asks for "BYSEQ" only.
        Exec(*Db, "CREATE INDEX ZV_TD_BYSEQ ON ZV_TD (SEQ)");
        for (int m = 1; m <= 3; ++m) Exec(*Db, "INSERT INTO ZV_TM VALUES (" + std::to_string(m) + ", 'm')");
        // Inserted out of key order; SEQ orders them otherwise again.
        const int details[][3] = {{22, 2, 1}, {11, 1, 4}, {31, 3, 2}, {21, 2, 3}};
        // Each triple is ID, MID, SEQ. By ID the rows come as 11, 21, 22, 31; by SEQ as 22, 31,
        // 21, 11; by MID and SEQ as 11, 22, 21, 31. The three differ from each other and from the
        // order of insertion, so a wrong or missing order shows in the result.
        for (const auto& d : details)
            Exec(*Db, "INSERT INTO ZV_TD VALUES (" + std::to_string(d[0]) + ", " + std::to_string(d[1]) + ", " +
                          std::to_string(d[2]) + ")");
    }

    // Returns a closed table bound to the test connection; the caller sets what it needs and opens
    // it. The pointer owns the table, so a caller that passes an Owner has to release it before
    // both try to free it.
    std::unique_ptr<TZAVOTable> MakeTable(const std::string& Name, Rtl::TComponent* Owner = nullptr) {
        auto table = std::make_unique<TZAVOTable>(Owner);
        table->SetDatabaseName("Srv");
        table->SetTableName(Name);
        return table;
    }

    // Walks from the first record to the end and leaves the dataset at Eof. On a table that
    // fetches in packets this also brings in the rows still to come.
    static std::vector<int> Ids(Db::TDataSet& DataSet) {
        std::vector<int> ids;
        for (DataSet.First(); !DataSet.Eof(); DataSet.Next()) ids.push_back(DataSet.FieldByName("ID")->AsInteger());
        return ids;
    }

    // Borrowed from the connection and not freed here. It supplies the quoting of the server under
    // test, since the quote character differs between servers.
    const Dbx::TDriverConnection* Dialect = nullptr;
};

TEST_P(ServerTableTest, OrdersByPrimaryKeyIndexFieldNamesAndIndexName) {
    auto table = MakeTable("ZV_TD");
    table->Open();
    EXPECT_EQ(table->InternalDataSet()->CommandText(), "select * from ZV_TD order by ID");
    EXPECT_EQ(Ids(*table), (std::vector<int>{11, 21, 22, 31}));
    EXPECT_TRUE(table->IndexDefs()->Updated());

    // The table stays open and the assignment alone does not close it; the test then closes and
    // opens it to see the order by SEQ.
    table->SetIndexFieldNames("SEQ");
    EXPECT_TRUE(table->Active()) << "the new order waits for the next open";
    table->Close();
    table->Open();
    EXPECT_EQ(Ids(*table), (std::vector<int>{22, 31, 21, 11}));

    table->Close();
    table->SetIndexFieldNames("MID;SEQ");
    table->Open();
    EXPECT_EQ(table->InternalDataSet()->CommandText(), "select * from ZV_TD order by MID,SEQ");
    EXPECT_EQ(Ids(*table), (std::vector<int>{11, 22, 21, 31}));
}

// A short name is completed with the table's prefix during the open, and IndexName then reads as
// the full name. The comparison ignores case because servers may report index names in their own
// case. An unknown name is kept as written and gives all four rows without an order, not the order
// of the primary key.
TEST_P(ServerTableTest, IndexNameIsFoundUnderTheTablesPrefix) {
    auto table = MakeTable("ZV_TD");
    table->SetIndexName("BYSEQ");
    table->Open();
    EXPECT_TRUE(Rtl::SameText(table->IndexName(), "ZV_TD_BYSEQ")) << table->IndexName();
    EXPECT_EQ(table->InternalDataSet()->CommandText(), "select * from ZV_TD order by SEQ");
    EXPECT_EQ(Ids(*table), (std::vector<int>{22, 31, 21, 11}));

    auto unknown = MakeTable("ZV_TD");
    unknown->SetIndexName("NOPE");
    unknown->Open();
    EXPECT_EQ(unknown->IndexName(), "NOPE");
    EXPECT_EQ(unknown->InternalDataSet()->CommandText(), "select * from ZV_TD");
    EXPECT_EQ(unknown->RecordCount(), 4);
}

// Here the name as written and the prefixed name both exist, on different columns. The first open
// builds its statement from BYMID, and IndexName then changes to ZV_TD_BYMID, so only the second
// open orders by SEQ as well.
TEST_P(ServerTableTest, IndexOfBothNamesSwitchesWhileTheRowsArrive) {
    Exec(*Db, "CREATE INDEX BYMID ON ZV_TD (MID)");
    Exec(*Db, "CREATE INDEX ZV_TD_BYMID ON ZV_TD (MID, SEQ)");
    auto table = MakeTable("ZV_TD");
    // One row per packet, so that rows are still outstanding when the index name changes.
    table->SetPacketRecords(1);
    table->SetIndexName("BYMID");
    table->Open();
    EXPECT_TRUE(Rtl::SameText(table->IndexName(), "ZV_TD_BYMID")) << table->IndexName();
    EXPECT_EQ(table->InternalDataSet()->CommandText(), "select * from ZV_TD order by MID")
        << "the statement follows at the next open";
    std::vector<int> ids = Ids(*table);
    // Ordering by MID alone leaves 21 and 22, both of master 2, in no fixed sequence. Sorting
    // makes the check one of completeness only.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int>{11, 21, 22, 31})) << "the rows still come after the switch";
    table->Close();
    table->Open();
    EXPECT_EQ(table->InternalDataSet()->CommandText(), "select * from ZV_TD order by MID, SEQ");
    EXPECT_EQ(Ids(*table), (std::vector<int>{11, 22, 21, 31}));
}

TEST_P(ServerTableTest, DetailFollowsTheMastersRecord) {
    auto master = MakeTable("ZV_TM");
    // Declared between the two tables so that it is destroyed after the detail that links to it
    // and before the master it shows.
    Db::TDataSource source(nullptr);
    source.SetDataSet(master.get());
    auto detail = MakeTable("ZV_TD");
    detail->SetMasterSource(&source);
    // MID is paired with the master's ID and filters; the second field, ID, has no master partner
    // and only orders the details of one master.
    detail->SetIndexFieldNames("MID;ID");
    detail->SetMasterFields("ID");
    master->Open();
    detail->Open();
    EXPECT_EQ(detail->InternalDataSet()->CommandText(),
              "select * from ZV_TD where   ZV_TD.MID = :ID order by MID,ID");
    EXPECT_EQ(Ids(*detail), (std::vector<int>{11}));
    // Moving the master from 1 to 2 is all the test does here: the open detail has to fetch the
    // rows of the new key by itself, 21 and 22 in place of 11.
    master->Next();
    EXPECT_TRUE(detail->Active());
    EXPECT_EQ(Ids(*detail), (std::vector<int>{21, 22}));
    master->Last();
    EXPECT_EQ(Ids(*detail), (std::vector<int>{31}));

    // A new detail record takes the master's key.
    detail->Insert();
    // The master stands on its last record, ID 3, and the field paired with it is filled in before
    // the user enters anything.
    EXPECT_EQ(detail->FieldByName("MID")->AsInteger(), 3);
    detail->Cancel();
}

// Without IndexFieldNames there is no detail column to take the master's key, so the open succeeds
// unfiltered but an insert cannot fill in the link. The failed insert must leave the table
// browsing, not stuck in a half-started record.
TEST_P(ServerTableTest, InsertingIntoADetailWithoutIndexFieldNamesSaysWhy) {
    auto master = MakeTable("ZV_TM");
    Db::TDataSource source(nullptr);
    source.SetDataSet(master.get());
    auto detail = MakeTable("ZV_TD");
    detail->SetMasterSource(&source);
    detail->SetMasterFields("ID");
    master->Open();
    detail->Open();
    EXPECT_EQ(detail->RecordCount(), 4) << "a master link without IndexFieldNames filters nothing";
    EXPECT_EQ(ErrorOf([&] { detail->Insert(); }),
              "Error in master/detail definition: insufficient IndexFieldNames information");
    EXPECT_EQ(detail->State(), Db::dsBrowse);
}

// TableName reads upper-cased; the statements address the table in the case
// the server needs, so that a lower-case table of a server whose table names
// keep their case (MariaDB) opens, is edited and emptied.
TEST_P(ServerTableTest, LowerCaseTableIsReachedOnEveryServer) {
    CreateTable("zv_low", "ID INTEGER NOT NULL PRIMARY KEY");
    Exec(*Db, "INSERT INTO zv_low VALUES (7)");
    auto table = MakeTable("zv_low");
    EXPECT_EQ(table->TableName(), "ZV_LOW");
    table->Open();
    EXPECT_EQ(Ids(*table), (std::vector<int>{7}));
    table->Close();
    table->EmptyTable();
    EXPECT_EQ(CountOf(*Db, "SELECT COUNT(*) FROM zv_low"), 0);
}

// Emptying works without opening the table and leaves it closed. The count of ZV_TM shows that
// only the named table lost its rows.
TEST_P(ServerTableTest, EmptyTableOnAClosedTable) {
    auto table = MakeTable("ZV_TD");
    table->EmptyTable();
    EXPECT_FALSE(table->Active());
    EXPECT_EQ(CountOf(*Db, "SELECT COUNT(*) FROM ZV_TD"), 0);
    EXPECT_EQ(CountOf(*Db, "SELECT COUNT(*) FROM ZV_TM"), 3);
}

TEST_P(ServerTableTest, EmptyTableOnAnOpenTable) {
    auto table = MakeTable("ZV_TD");
    // Only part of the four rows has been asked for when the table is emptied, so rows not yet
    // fetched must not turn up afterwards.
    table->SetPacketRecords(2);
    table->Open();
    int changes = 0;
    Db::TDataSource watcher(nullptr);
    Db::TDataLink link;
    watcher.SetDataSet(table.get());
    link.SetDataSource(&watcher);
    // Assigned after the open and just before EmptyTable, so notifications from opening and
    // linking are not counted. The data link plays the part of a control bound to the table.
    watcher.OnDataChange = [&](Db::TDataSource*, Db::TField*) { ++changes; };
    table->EmptyTable();
    EXPECT_TRUE(table->Active());
    EXPECT_EQ(table->RecordCount(), 0);
    EXPECT_TRUE(table->Eof());
    EXPECT_GT(changes, 0) << "the controls were told";
    EXPECT_EQ(CountOf(*Db, "SELECT COUNT(*) FROM ZV_TD"), 0);
    EXPECT_EQ(CountOf(*Db, "SELECT COUNT(*) FROM ZV_TM"), 3);
    link.SetDataSource(nullptr);
}

// A new order for a table that has shown its first packet of 100 of 250
// rows. Nothing in memory: the table reads its rows again in the new order,
// each once (also for a batch move from it). A change in the log: the rows
// still to come are read first, under the old order, and the change stays.
class ReorderedTableTest : public ServerTableTest {
protected:
    void SetUp() override {
        ServerTableTest::SetUp();
        // K runs against ID.
        CreateTable("ZV_TBIG", "ID INTEGER NOT NULL PRIMARY KEY, K INTEGER");
        // Same columns as ZV_TBIG; it is the destination of the batch moves.
        CreateTable("ZV_TBIG2", "ID INTEGER NOT NULL PRIMARY KEY, K INTEGER");
        Exec(*Db, "CREATE INDEX ZV_TBIG_BYK ON ZV_TBIG (K)");
        // A single transaction around the 250 inserts spares the server a commit for each row.
        Db->StartTransaction();
        // K is 251 minus ID: ID 1 gets K 250 and ID 250 gets K 1. An order by K therefore lists
        // the IDs from 250 down to 1, the exact reverse of the default order.
        for (int id = 1; id <= Rows; ++id)
            Exec(*Db, "INSERT INTO ZV_TBIG VALUES (" + std::to_string(id) + ", " + std::to_string(Rows + 1 - id) + ")");
        Db->Commit();
    }
    // A table on ZV_TBIG that has fetched its first packet.
    std::unique_ptr<TZAVOTable> OpenAfterFirstPacket() {
        auto table = MakeTable("ZV_TBIG");
        table->SetPacketRecords(100);
        table->Open();
        // RecordCount tells the rows fetched so far, so 100 of 250 proves that the table is still
        // in the middle of its result.
        EXPECT_EQ(table->RecordCount(), 100);
        return table;
    }
    static std::vector<int> Range(int From, int To) {
        std::vector<int> ids;
        // Counts in either direction with both ends included: Range(1, 3) gives 1, 2, 3 and
        // Range(3, 1) gives 3, 2, 1. From and To do not change in the loop, so the direction is
        // fixed.
        for (int id = From; From <= To ? id <= To : id >= To; From <= To ? ++id : --id) ids.push_back(id);
        return ids;
    }
    static constexpr int Rows = 250;
};

TEST_P(ReorderedTableTest, EveryRowOnceInTheNewOrder) {
    const struct {
        const char* Name;
        std::function<void(TZAVOTable&)> Change;
        bool ByK;  // else no order: every row once, in any order
    } cases[] = {
        {"IndexFieldNames", [](TZAVOTable& T) { T.SetIndexFieldNames("K"); }, true},
        {"IndexName", [](TZAVOTable& T) { T.SetIndexName("ZV_TBIG_BYK"); }, true},
        {"DefaultIndex", [](TZAVOTable& T) { T.SetDefaultIndex(false); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto table = OpenAfterFirstPacket();
        c.Change(*table);
        EXPECT_TRUE(table->Active());
        std::vector<int> ids = Ids(*table);
        // Without an order the server may return the rows in any sequence. Sorting them downwards
        // lets this case share the expected list 250 to 1 and still catches a lost or repeated
        // row.
        if (!c.ByK) std::sort(ids.begin(), ids.end(), std::greater<>());
        EXPECT_EQ(ids, Range(Rows, 1));

        // A batch move reads the table from its first record.
        auto reordered = OpenAfterFirstPacket();
        c.Change(*reordered);
        auto destination = MakeTable("ZV_TBIG2");
        // The count tells where reading began: going on after the first packet would move only 150
        // rows. The new table is needed because the first one was already read to its end.
        EXPECT_EQ(destination->BatchMove(reordered.get(), batAppend), Rows);
        EXPECT_EQ(CountOf(*Db, "SELECT COUNT(*) FROM ZV_TBIG2"), Rows);
        // The next case appends the same IDs, which would clash with the primary key if these rows
        // stayed.
        Exec(*Db, "DELETE FROM ZV_TBIG2");
    }
}

TEST_P(ReorderedTableTest, PendingChangesKeepTheRowsInMemory) {
    auto table = OpenAfterFirstPacket();
    // With cached updates the post goes to the change log and not to the server, which is the
    // pending change this test needs.
    table->SetCachedUpdates(true);
    table->First();  // a search would read every row
    ASSERT_EQ(table->FieldByName("ID")->AsInteger(), 1);
    table->Edit();
    // Zero lies below the smallest K, which is 1, so the edited row moves from last to first once
    // the order by K applies.
    table->FieldByName("K")->SetAsInteger(0);
    table->Post();
    table->SetIndexFieldNames("K");
    EXPECT_EQ(Ids(*table), Range(1, Rows)) << "the rest read under the old order";
    EXPECT_EQ(table->ChangeCount(), 1);
    table->ApplyUpdates();
    table->CommitUpdates();
    EXPECT_EQ(CountOf(*Db, "SELECT K FROM ZV_TBIG WHERE ID = 1"), 0);
    table->Close();
    table->Open();
    // By K the rows now run from ID 250 (K 1) to ID 2 (K 249), with ID 1 in front because its K
    // became 0.
    std::vector<int> expected = Range(Rows, 2);
    expected.insert(expected.begin(), 1);
    EXPECT_EQ(Ids(*table), expected) << "the new order at the next open";
}

// Parameterised suites are instantiated by fixture, so the derived one needs its own line; without
// it its tests would not run. It does not repeat the tests of ServerTableTest.
INSTANTIATE_TEST_SUITE_P(Drivers, ReorderedTableTest, ::testing::ValuesIn(Backends()), BackendName);

TEST_P(ServerTableTest, OpeningAMissingTableNamesTableAndModule) {
    auto table = MakeTable("zv_nope");
    const std::string message = ErrorOf([&] { table->Open(); });
    // A result of 0 from rfind with position 0 means that the message starts with this text. Only
    // the start is compared, because the server's own wording follows it. A table without an owner
    // is reported as "(Unknown)", otherwise the owner's name stands there.
    EXPECT_EQ(message.rfind("Error opening table \"ZV_NOPE\" of Module \"(Unknown)\": \"", 0), 0u) << message;
    EXPECT_FALSE(table->Active());

    Rtl::TComponent module(nullptr);
    module.SetName("OrdersModule");
    auto owned = MakeTable("zv_nope", &module);
    const std::string owned_message = ErrorOf([&] { owned->Open(); });
    EXPECT_EQ(owned_message.rfind("Error opening table \"ZV_NOPE\" of Module \"OrdersModule\": \"", 0), 0u)
        << owned_message;
    owned.release();  // the module frees it
}

TEST_P(ServerTableTest, NamesWithBlanksWork) {
    CreateTable(Dialect->QuoteIdentifier("ZV T SP"), "ID INTEGER NOT NULL PRIMARY KEY, " +
                                                         Dialect->QuoteIdentifier("MY SEQ") + " INTEGER");
    Exec(*Db, "INSERT INTO " + Dialect->QuoteIdentifier("ZV T SP") + " VALUES (1, 2)");
    Exec(*Db, "INSERT INTO " + Dialect->QuoteIdentifier("ZV T SP") + " VALUES (2, 1)");
    // The name is given bare, and the table has to add the quotes of the server itself. The row
    // with ID 2 has the lower MY SEQ, so the expected 2, 1 cannot come from the key order.
    auto table = MakeTable("ZV T SP");
    table->SetIndexFieldNames("MY SEQ");
    table->Open();
    EXPECT_EQ(table->InternalDataSet()->CommandText(), "select * from " + Dialect->QuoteIdentifier("ZV T SP") +
                                                           " order by " + Dialect->QuoteIdentifier("MY SEQ"));
    EXPECT_EQ(Ids(*table), (std::vector<int>{2, 1}));
    table->Close();
    table->EmptyTable();
    EXPECT_EQ(CountOf(*Db, "SELECT COUNT(*) FROM " + Dialect->QuoteIdentifier("ZV T SP")), 0);
}

// Key and index columns whose names hold the list separator: in a field
// list such a name stands between double quotes, and the primary key, an
// index and IndexFieldNames order by it; a live edit finds its row by it.
TEST_P(ServerTableTest, KeyAndIndexColumnsHoldingSemicolonsOrder) {
    // Quoted for use in the SQL of this test. In the table's own field lists the same columns
    // stand between double quotes on every server, as in "S;2".
    const std::string key = Dialect->QuoteIdentifier("K;1"), seq = Dialect->QuoteIdentifier("S;2");
    CreateTable("ZV_SEMI", key + " INTEGER NOT NULL PRIMARY KEY, " + seq + " INTEGER, NAME VARCHAR(10)");
    Exec(*Db, "CREATE INDEX ZV_SEMI_BYS ON ZV_SEMI (" + seq + ")");
    for (const char* row : {"2, 1, 'b'", "3, 3, 'c'", "1, 2, 'a'"})
        Exec(*Db, std::string("INSERT INTO ZV_SEMI VALUES (") + row + ")");
    const auto names = [](Db::TDataSet& DataSet) { return Column(DataSet, "NAME"); };
    const struct {
        const char* IndexName;
        const char* IndexFieldNames;
        std::vector<std::string> Names;
    } cases[] = {
        {"", "", {"a", "b", "c"}},                          // the primary key
        {"ZV_SEMI_BYS", "", {"b", "a", "c"}},               // the index
        {"", "\"S;2\"", {"b", "a", "c"}},                  // the name quoted in the list
        {"", "NAME;\"K;1\"", {"a", "b", "c"}},             // among others
    };
    // By K;1 the names come as a, b, c; by S;2 they come as b, a, c, since b has 1, a has 2 and c
    // has 3. A name split at its semicolon would yield columns that do not exist.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.IndexName) + "|" + c.IndexFieldNames);
        auto table = MakeTable("ZV_SEMI");
        table->SetIndexName(c.IndexName);
        table->SetIndexFieldNames(c.IndexFieldNames);
        ASSERT_EQ(ErrorOf([&] { table->Open(); }), "");
        EXPECT_EQ(names(*table), c.Names);
    }
    auto table = MakeTable("ZV_SEMI");
    table->Open();
    const Db::TIndexDef* primary = nullptr;
    for (int i = 0; i < table->IndexDefs()->Count(); ++i)
        if (table->IndexDefs()->Items(i)->Options().Contains(Db::ixPrimary)) primary = table->IndexDefs()->Items(i);
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(primary->Fields(), "\"K;1\"");
    // A live edit finds the row by its key.
    table->First();
    table->Edit();
    table->FieldByName("NAME")->SetAsString("a2");
    ASSERT_EQ(ErrorOf([&] { table->Post(); }), "");
    EXPECT_EQ(CountOf(*Db, "SELECT COUNT(*) FROM ZV_SEMI WHERE NAME = 'a2' AND " + key + " = 1"), 1);
}

// The names carry a second statement, a union, and the two characters that close a quoted name,
// backtick and double quote. Both opening and emptying put the name into SQL, so both are tried,
// and the row counts 3 and 4 must stay as SetUp made them.
TEST_P(ServerTableTest, HostileNamesNeverRunAsSQL) {
    const std::vector<std::string> tableNames = {
        "ZV_TD; DELETE FROM ZV_TM",
        "ZV_TM WHERE 1=0 UNION SELECT ID, MID, SEQ FROM ZV_TD",
        "ZV_TD` ; DELETE FROM ZV_TM; --",
        "ZV_TD\" ; DELETE FROM ZV_TM; --",
    };
    for (const auto& name : tableNames) {
        SCOPED_TRACE(name);
        auto table = MakeTable(name);
        EXPECT_NE(ErrorOf([&] { table->Open(); }), "") << "no table of that name";
        EXPECT_NE(ErrorOf([&] { table->EmptyTable(); }), "");
        EXPECT_EQ(CountOf(*Db, "SELECT COUNT(*) FROM ZV_TM"), 3);
        EXPECT_EQ(CountOf(*Db, "SELECT COUNT(*) FROM ZV_TD"), 4);
    }
    auto ordered = MakeTable("ZV_TM");
    // The servers refuse an unknown column; SQLite takes a quoted name it
    // does not know as a text and orders by that constant. Either way the
    // name stays one quoted name.
    for (const std::string names : {"ID; DELETE FROM ZV_TD", "ID desc, (SELECT 1)"}) {
        SCOPED_TRACE(names);
        // The open before may have succeeded, as on SQLite, so the table is closed to make the
        // next open build a new statement.
        ordered->Close();
        ordered->SetIndexFieldNames(names);
        (void)ErrorOf([&] { ordered->Open(); });
        // The semicolon separates field names, so the first text yields ID and "DELETE FROM
        // ZV_TD", and the last one is looked up. The second text has no semicolon: blanks, comma
        // and brackets stay within one single name, which must appear quoted as a whole.
        const std::string last = Rtl::Trim(Rtl::SplitString(names, ';').back());
        EXPECT_NE(ordered->InternalDataSet()->CommandText().find(Dialect->QuoteIdentifier(last)), std::string::npos)
            << ordered->InternalDataSet()->CommandText();
        EXPECT_EQ(CountOf(*Db, "SELECT COUNT(*) FROM ZV_TD"), 4);
        EXPECT_EQ(CountOf(*Db, "SELECT COUNT(*) FROM ZV_TM"), 3);
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, ServerTableTest, ::testing::ValuesIn(Backends()), BackendName);

}  // namespace
