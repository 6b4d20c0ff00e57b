// The query component: its read-only rule, the desktop extensions stripped
// from its text, ExecSQL (rows affected, preparing, the database opened
// first, the hourglass), the database component's Execute, and the master
// link. The rules against SQLite; statements, parameters and master/detail
// on each server.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DbTablesFixture.h"
#include "db/DBScreen.h"
#include "db/DataSource.h"

using namespace Zavolant;
using namespace Zavolant::Testing;

namespace {

// The query gets a null owner, so the returned pointer is what frees it. The name "Q" matters: the
// error texts checked below begin with it, as in "Q: Database name missing".
std::unique_ptr<TZAVOQuery> MakeQuery(const std::string& DatabaseName, const std::string& Sql) {
    auto q = std::make_unique<TZAVOQuery>(nullptr);
    q->SetName("Q");
    q->SetDatabaseName(DatabaseName);
    q->SQL()->SetText(Sql);
    return q;
}

// --- the rules, on SQLite

class QueryTest : public DatabaseATest {
protected:
    void SetUp() override {
        DatabaseATest::SetUp();
        // The tests count on T holding the IDs 1 to 3, with the names 'one' and 'two' for the
        // first two. An update for ID > 1, for example, is expected to change 2 rows.
        OpenWithTableT();
    }
    void TearDown() override {
        // The cursor hook is global, and one test stores a lambda there that refers to its own
        // local vector. It is cleared before the base class tears down, so that nothing can call
        // into a vector that is gone.
        Db::ScreenCursorProc = nullptr;
        DatabaseATest::TearDown();
    }
};

TEST_F(QueryTest, NewQueryIsReadOnlyWithItsSwitchesOff) {
    TZAVOQuery q(nullptr);
    EXPECT_TRUE(q.ReadOnly());
    EXPECT_FALSE(q.RequestLive());
    EXPECT_FALSE(q.Constrained());
    EXPECT_FALSE(q.UniDirectional());
    EXPECT_FALSE(q.StoreDefs());
    EXPECT_FALSE(q.Local());
    EXPECT_FALSE(q.ConstraintsStored());
    EXPECT_EQ(q.UpdateMode(), Db::upWhereAll);
    EXPECT_EQ(q.UpdateObject(), nullptr);
    EXPECT_EQ(q.InternalDataSet()->Name(), "_InternalDataSet");
    // Constraints count as stored once the list has an entry; the new query above has none and
    // answers false.
    q.SetConstraints({"ID > 0"});
    EXPECT_TRUE(q.ConstraintsStored());
    q.SQL()->SetText("select * from T where ID = :ID and NAME = :NAME or ID = :ID");
    EXPECT_EQ(q.ParamCount(), 2) << "one parameter per name";
}

TEST_F(QueryTest, EditableOnlyWithCachedUpdatesOrRequestLive) {
    struct Case {
        bool Cached, Live, ReadOnly;
    };
    // The last value is the expected read-only state, which is true just when neither switch is
    // on. The four rows are all the combinations.
    const Case cases[] = {{false, false, true}, {true, false, false}, {false, true, false}, {true, true, false}};
    for (const Case& c : cases) {
        // Both orders of setting the two switches.
        for (bool liveFirst : {false, true}) {
            // A new query for each order, so that the result comes from these two setters alone
            // and not from what an earlier round left behind.
            TZAVOQuery q(nullptr);
            if (liveFirst) q.SetRequestLive(c.Live);
            q.SetCachedUpdates(c.Cached);
            if (!liveFirst) q.SetRequestLive(c.Live);
            EXPECT_EQ(q.ReadOnly(), c.ReadOnly) << "cached " << c.Cached << ", live " << c.Live;
        }
    }
    TZAVOQuery q(nullptr);
    q.SetRequestLive(true);
    q.SetReadOnly(true);
    // The update object was null already, yet the setter still works out read-only again. The
    // query is live, so the true set by hand on the line before turns back to false.
    q.SetUpdateObject(nullptr);
    EXPECT_FALSE(q.ReadOnly()) << "setting the update object runs the rule";
}

TEST_F(QueryTest, DesktopExtensionsLeaveOnlyTheEndsOfNamesOutsideQuotes) {
    struct Case {
        const char* Text;
        const char* Expected;
    };
    // A lower-case .dbf is stripped just where an upper-case .DBF also stands outside quotes:
    // "A.DBF, b.dbf" loses both, "b.dbf" alone loses nothing. In the 'it''s .DBF' case the doubled
    // quote does not end the literal, so the .DBF stays quoted and C.dbf is left alone. Comments
    // keep theirs too. The extension must end the name and have something before it, so S.C.DBF.X
    // and a bare .DBF stay whole.
    const Case cases[] = {
        {"select * from CUSTOMER.DBF", "select * from CUSTOMER"},
        {"select * from A.DBF, b.dbf", "select * from A, b"},
        {"select * from b.dbf", "select * from b.dbf"},
        {"select * from C.DB", "select * from C.DB"},
        {"select * from dbo.dbfinfo, C.DBF", "select * from dbo.dbfinfo, C"},
        {"select x.DBFX from C.DBF", "select x.DBFX from C"},
        {"select 'A.DBF' from T", "select 'A.DBF' from T"},
        {"select 'a.DBF', \"Q.DBF\", `M.DBF`, [N.DBF] from C.DBF", "select 'a.DBF', \"Q.DBF\", `M.DBF`, [N.DBF] from C"},
        {"select 'it''s .DBF' from C.dbf", "select 'it''s .DBF' from C.dbf"},
        {"select * from C.DBF -- D.DBF\nwhere 1 = 1 /* E.DBF */", "select * from C -- D.DBF\nwhere 1 = 1 /* E.DBF */"},
        {"select * from S.C.DBF.X", "select * from S.C.DBF.X"},
        {"select * from C.DBF;", "select * from C;"},
        {".DBF", ".DBF"},
    };
    for (const Case& c : cases) EXPECT_EQ(RemoveQueryTextExtensions(c.Text), c.Expected) << c.Text;
}

TEST_F(QueryTest, OpenStripsTheExtensionAndTheTextKeepsItsNewForm) {
    Exec(*Db, "CREATE TABLE CUSTOMER (ID INTEGER PRIMARY KEY, NAME VARCHAR(20))");
    Exec(*Db, "INSERT INTO CUSTOMER VALUES (1, 'a'), (2, 'b')");
    auto q = MakeQuery("A", "select ID from CUSTOMER.DBF where ID > :MIN");
    // Set before Open, because opening rewrites the text and the parameter has to come through
    // that. With MIN at 1, ID > 1 leaves row 2 of the two rows.
    q->ParamByName("MIN")->SetAsInteger(1);
    q->Open();
    EXPECT_EQ(q->SQL()->Strings(0), "select ID from CUSTOMER where ID > :MIN");
    EXPECT_EQ(q->ParamByName("MIN")->AsInteger(), 1) << "the value survives the new text";
    EXPECT_EQ(Column(*q, "ID"), (std::vector<std::string>{"2"}));

    // With the removal off, the text goes to SQLite as written, and it must still read the same
    // after the failed open.
    Set_RemoveTableNameExt(false);
    auto kept = MakeQuery("A", "select ID from CUSTOMER.DBF");
    EXPECT_THROW(kept->Open(), Db::EDatabaseError) << "SQLite reads CUSTOMER as a schema";
    EXPECT_EQ(kept->SQL()->Strings(0), "select ID from CUSTOMER.DBF");
}

TEST_F(QueryTest, TableNameIsTheOneTableOfTheText) {
    struct Case {
        const char* Text;
        const char* Table;
    };
    // A name comes back for a select from a single table. Two tables, whether listed with a comma
    // or joined, give an empty name, and so does an update, even though it names just T.
    const Case cases[] = {{"select * from T where ID = 1", "T"},
                          {"select a.ID from T a, U b", ""},
                          {"select * from T join U on T.ID = U.ID", ""},
                          {"update T set NAME = 'x'", ""}};
    for (const Case& c : cases) {
        TZAVOQuery q(nullptr);
        q.SQL()->SetText(c.Text);
        EXPECT_EQ(q.GetTableName(), c.Table) << c.Text;
    }
}

TEST_F(QueryTest, ALiveQueryMarksTheKeyOfItsTable) {
    auto q = MakeQuery("A", "select ID, NAME from T");
    q->Open();
    EXPECT_FALSE(q->FieldByName("ID")->ProviderFlags().Contains(Db::pfInKey)) << "read-only: no key marked";
    // The query is closed and opened again so that the key is looked for with the query already
    // live.
    q->Close();
    q->SetRequestLive(true);
    q->Open();
    EXPECT_TRUE(q->CanModify());
    EXPECT_TRUE(q->FieldByName("ID")->ProviderFlags().Contains(Db::pfInKey));
    EXPECT_FALSE(q->FieldByName("NAME")->ProviderFlags().Contains(Db::pfInKey));
}

TEST_F(QueryTest, PreparedStatementServesEveryExecSqlUntilUnprepared) {
    auto q = MakeQuery("A", "update T set NAME = :NAME where ID = :ID");
    EXPECT_FALSE(q->Prepared());
    // An explicit Prepare must outlast the runs that follow: each ExecSQL takes the new parameter
    // values and leaves the statement prepared until UnPrepare.
    q->Prepare();
    EXPECT_TRUE(q->Prepared());
    for (int id : {1, 2}) {
        q->ParamByName("NAME")->SetAsString("p" + std::to_string(id));
        q->ParamByName("ID")->SetAsInteger(id);
        EXPECT_EQ(q->ExecSQL(), 1);
        EXPECT_TRUE(q->Prepared());
    }
    q->UnPrepare();
    EXPECT_FALSE(q->Prepared());
    // The loop wrote 'p1' and 'p2' to rows 1 and 2, so the pattern finds 2 rows.
    EXPECT_EQ(CountOf(*Db, "select count(*) from T where NAME like 'p%'"), 2);
}

TEST_F(QueryTest, WithoutDatabaseNameNothingRuns) {
    auto q = MakeQuery("", "update T set NAME = 'x'");
    EXPECT_EQ(ErrorOf([&] { q->Prepare(); }), "Q: Database name missing");
    EXPECT_EQ(ErrorOf([&] { q->ExecSQL(); }), "Q: Database name missing");
    // UnPrepare on a query that was never prepared does not raise, even without a database name;
    // the empty text means no error came.
    EXPECT_EQ(ErrorOf([&] { q->UnPrepare(); }), "");
    EXPECT_FALSE(q->Prepared());
    EXPECT_EQ(ErrorOf([&] { q->ParamByName("NOPE"); }), "Q: Parameter 'NOPE' not found");
}

TEST_F(QueryTest, ExecSqlAndExecuteConnectTheDatabaseComponentFirst) {
    // Closed on purpose: ExecSQL has to open the database component itself, and Execute has to do
    // the same after the second Close.
    Db->Close();
    auto q = MakeQuery("A", "update T set NAME = 'x' where ID = 1");
    EXPECT_EQ(q->ExecSQL(), 1);
    EXPECT_TRUE(Db->Connected());
    Db->Close();
    // IDs 2 and 3 match, so 2 rows are affected. Row 1 keeps the 'x' from the statement before.
    EXPECT_EQ(Db->Execute("update T set NAME = 'y' where ID > 1"), 2);
    EXPECT_TRUE(Db->Connected());
    EXPECT_EQ(CountOf(*Db, "select count(*) from T where NAME = 'y'"), 2);
}

TEST_F(QueryTest, ExecuteTakesTheGivenParameters) {
    Db::TParams params;
    params.CreateParam(Db::ftString, "NAME", Db::ptInput)->SetAsString("z");
    params.CreateParam(Db::ftInteger, "ID", Db::ptInput)->SetAsInteger(3);
    // The parameter list is passed by address and stays with the test. Its entries match the
    // markers by name, and ID 3 picks one row.
    EXPECT_EQ(Db->Execute("update T set NAME = :NAME where ID = :ID", &params), 1);
    EXPECT_EQ(CountOf(*Db, "select count(*) from T where ID = 3 and NAME = 'z'"), 1);
    EXPECT_EQ(Db->Execute("delete from T where ID = 99"), 0);
    // A marker with no parameter list raises; it is not run with an empty value, which would have
    // changed every row of T.
    EXPECT_THROW(Db->Execute("update T set NAME = :NAME"), Db::EDatabaseError) << "no value for NAME";
}

TEST_F(QueryTest, AFailingStatementHidesTheHourglassAndTakesNothingBack) {
    std::vector<int> cursors;
    Db::ScreenCursorProc = [&](int Cursor) { cursors.push_back(Cursor); };
    auto q = MakeQuery("A", "update NO_SUCH_TABLE set NAME = :NAME");
    q->ParamByName("NAME")->SetAsString("kept");
    EXPECT_THROW(q->ExecSQL(), Db::EDatabaseError);
    // The default cursor must come back even though ExecSQL raised; otherwise the hourglass would
    // stay on after an error.
    EXPECT_EQ(cursors, (std::vector<int>{Db::crSQLWait, Db::crDefault}));
    EXPECT_EQ(q->ParamByName("NAME")->AsString(), "kept");
    cursors.clear();
    // The same query object is used again after the failure, to show that it left nothing behind
    // that stops the next statement or its pair of cursor changes.
    q->SQL()->SetText("update T set NAME = :NAME where ID = 1");
    q->ParamByName("NAME")->SetAsString("ok");
    EXPECT_EQ(q->ExecSQL(), 1);
    EXPECT_EQ(cursors, (std::vector<int>{Db::crSQLWait, Db::crDefault}));
}

TEST_F(QueryTest, DetailFollowsTheMastersOpeningAndMoves) {
    auto master = MakeQuery("A", "select ID from T order by ID");
    Db::TDataSource source(nullptr);
    source.SetDataSet(master.get());
    auto detail = MakeQuery("A", "select NAME from T where ID = :ID");
    detail->SetName("Detail");
    detail->SetDataSource(&source);
    master->Open();
    // The detail's :ID is never set by hand here. It comes from the field of the same name in the
    // master's current row, so the first open shows row 1.
    detail->Open();
    EXPECT_EQ(Column(*detail, "NAME"), (std::vector<std::string>{"one"}));
    master->Next();
    EXPECT_EQ(Column(*detail, "NAME"), (std::vector<std::string>{"two"})) << "the master moved";
    // Closing gives the detail no row to follow, so it keeps its data until the master opens
    // again, back on the first row.
    master->Close();
    EXPECT_TRUE(detail->Active()) << "a closing master leaves the detail as it is";
    master->Open();
    EXPECT_EQ(Column(*detail, "NAME"), (std::vector<std::string>{"one"})) << "the master opened";

    // A statement takes the master's current values; other parameters keep theirs.
    auto update = MakeQuery("A", "update T set NAME = :NEWNAME where ID = :ID");
    update->SetDataSource(&source);
    update->ParamByName("NEWNAME")->SetAsString("last");
    // This 1 is there to be overwritten. The master stands on its last row, so ExecSQL takes ID 3
    // from it, changes row 3 and leaves 3 in the parameter. NEWNAME is not a field of the master
    // and keeps "last".
    update->ParamByName("ID")->SetAsInteger(1);
    master->Last();
    EXPECT_EQ(update->ExecSQL(), 1);
    EXPECT_EQ(CountOf(*Db, "select count(*) from T where ID = 3 and NAME = 'last'"), 1);
    EXPECT_EQ(update->ParamByName("ID")->AsInteger(), 3);
    EXPECT_EQ(update->ParamByName("NEWNAME")->AsString(), "last");
}

TEST_F(QueryTest, DetailsPendingEditIsPostedBeforeTheMasterMoves) {
    auto master = MakeQuery("A", "select ID from T order by ID");
    Db::TDataSource source(nullptr);
    source.SetDataSet(master.get());
    auto detail = MakeQuery("A", "select ID, NAME from T where ID = :ID");
    // Cached updates make the query editable; without them or RequestLive it would be read-only
    // and Edit could not be used.
    detail->SetCachedUpdates(true);
    detail->SetDataSource(&source);
    master->Open();
    detail->Open();
    std::vector<std::string> posted;
    detail->BeforePost = [&](Db::TDataSet* DataSet) { posted.push_back(DataSet->FieldByName("NAME")->AsString()); };
    detail->Edit();
    detail->FieldByName("NAME")->SetAsString("edited");
    // The master's move makes the detail fetch other rows, so the edit has to be posted first or
    // it would be lost. BeforePost sees the edited name, and the detail ends up browsing.
    master->Next();
    EXPECT_EQ(posted, (std::vector<std::string>{"edited"}));
    EXPECT_EQ(detail->State(), Db::dsBrowse);
}

TEST_F(QueryTest, AQueryRefusesToBeItsOwnDetail) {
    auto q = MakeQuery("A", "select ID from T");
    Db::TDataSource source(nullptr);
    source.SetDataSet(q.get());
    // The source's dataset is the query itself, so accepting it would make the query wait on its
    // own moves. The refusal must also leave the data source unset.
    EXPECT_THROW(q->SetDataSource(&source), Db::EDatabaseError);
    EXPECT_EQ(q->DataSource(), nullptr);
}

// --- statements, parameters and master/detail on each server

class ServerQueryTest : public ScratchTablesTest {
protected:
    void SetUp() override {
        ScratchTablesTest::SetUp();
        CreateTable("ZV_QM", "ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20)");
        CreateTable("ZV_QD", "ID INTEGER NOT NULL PRIMARY KEY, MID INTEGER, NAME VARCHAR(20)");
        for (int m = 1; m <= 3; ++m) Exec(*Db, "INSERT INTO ZV_QM VALUES (" + std::to_string(m) + ", 'm')");
        // Each pair is ID and MID. Master 1 has one detail row, master 2 two and master 3 three,
        // so a row count alone tells which master was matched.
        const int details[][2] = {{11, 1}, {21, 2}, {22, 2}, {31, 3}, {32, 3}, {33, 3}};
        for (const auto& d : details)
            Exec(*Db, "INSERT INTO ZV_QD (ID, MID, NAME) VALUES (" + std::to_string(d[0]) + ", " +
                          std::to_string(d[1]) + ", 'd')");
    }
};

TEST_P(ServerQueryTest, ExecSqlReturnsTheRowsAffected) {
    auto q = MakeQuery("Srv", "update ZV_QD set NAME = :NAME where MID = :MID");
    q->ParamByName("NAME")->SetAsString("x");
    q->ParamByName("MID")->SetAsInteger(3);
    EXPECT_EQ(q->ExecSQL(), 3);
    EXPECT_EQ(q->RowsAffected(), 3);
    // From here the statement is prepared, and the next two runs change just MID: 2 matches two
    // rows, 9 matches none and gives 0 without an error.
    q->Prepare();
    q->ParamByName("MID")->SetAsInteger(2);
    EXPECT_EQ(q->ExecSQL(), 2);
    q->ParamByName("MID")->SetAsInteger(9);
    EXPECT_EQ(q->ExecSQL(), 0);
    EXPECT_EQ(q->RowsAffected(), 0);
    // The 3 rows of MID 3 and the 2 of MID 2 make 5.
    EXPECT_EQ(CountOf(*Db, "select count(*) from ZV_QD where NAME = 'x'"), 5);
}

TEST_P(ServerQueryTest, ExecuteRunsOneStatementOnTheDatabasesConnection) {
    Db::TParams params;
    params.CreateParam(Db::ftInteger, "MID", Db::ptInput)->SetAsInteger(2);
    // Rows 21 and 22 go, which leaves 4 of the 6.
    EXPECT_EQ(Db->Execute("delete from ZV_QD where MID = :MID", &params), 2);
    // Execute must connect again by itself. The 4 rows it then changes also show that the delete
    // outlived the closed connection.
    Db->Close();
    EXPECT_EQ(Db->Execute("update ZV_QD set NAME = 'all'"), 4);
    EXPECT_TRUE(Db->Connected());
    EXPECT_EQ(CountOf(*Db, "select count(*) from ZV_QD where NAME = 'all'"), 4);
}

TEST_P(ServerQueryTest, OpensWithParametersAndFollowsAMaster) {
    auto master = MakeQuery("Srv", "select ID from ZV_QM order by ID");
    Db::TDataSource source(nullptr);
    source.SetDataSet(master.get());
    auto detail = MakeQuery("Srv", "select ID from ZV_QD where MID = :ID and ID > :FLOOR order by ID");
    detail->SetDataSource(&source);
    // FLOOR is no field of the master, so it keeps the value set here while :ID follows the
    // master.
    detail->ParamByName("FLOOR")->SetAsInteger(31);
    master->Open();
    detail->Open();
    // The master is on 1, whose one detail row is 11, and 11 is not above 31.
    EXPECT_EQ(Column(*detail, "ID"), (std::vector<std::string>{}));
    // On master 3 the rows are 31, 32 and 33; the floor is exclusive, so 31 drops out.
    master->Last();
    EXPECT_EQ(Column(*detail, "ID"), (std::vector<std::string>{"32", "33"}));
    master->Prior();
    detail->ParamByName("FLOOR")->SetAsInteger(0);
    // The new floor takes effect when the query runs again, which CloseOpen does. The master is on
    // 2 by now, so 21 and 22 appear.
    detail->CloseOpen();
    EXPECT_EQ(Column(*detail, "ID"), (std::vector<std::string>{"21", "22"}));
}

TEST_P(ServerQueryTest, ALiveQueryMarksTheKeyOfItsTable) {
    auto q = MakeQuery("Srv", "select ID, NAME from ZV_QM order by ID");
    q->SetRequestLive(true);
    q->Open();
    // The order by clause does not get in the way: the text still names one table, and that is the
    // table whose key gets marked.
    EXPECT_EQ(q->GetTableName(), "ZV_QM");
    EXPECT_TRUE(q->FieldByName("ID")->ProviderFlags().Contains(Db::pfInKey));
    EXPECT_EQ(Column(*q, "ID"), (std::vector<std::string>{"1", "2", "3"}));
}

INSTANTIATE_TEST_SUITE_P(Drivers, ServerQueryTest, ::testing::ValuesIn(Backends()), BackendName);

}  // namespace
