// The database component on SQLite files: connecting by alias, parameters
// and their overrides, isolation words, KeepConnection, sharing by name,
// transactions, and how it behaves when names, aliases or the session
// change under it.
#include <gtest/gtest.h>

#include "DbTablesFixture.h"
#include "db/DBScreen.h"

using namespace Zavolant;
using namespace Zavolant::Testing;

namespace {

// A SQL query that belongs to a database component as the library's
// datasets do.
class TClientQuery : public Dbx::TSQLQuery, public TZAVODatabaseClient {
public:
    // Bases are built in declaration order, so the TSQLQuery part already exists when
    // TZAVODatabaseClient is handed this.
    TClientQuery(TZAVODatabase& Database, const std::string& Sql)
        : Dbx::TSQLQuery(nullptr), TZAVODatabaseClient(this) {
        // The query is tied twice: here to the connection that it runs on, and through SetDatabase
        // below to the component that counts it as a client. Asking the component for
        // SQLConnection() also attaches a component that is still closed.
        SetSQLConnection(Database.SQLConnection());
        SQL()->SetText(Sql);
        SetDatabase(&Database);
    }
    // The close has to happen in this destructor. Once a base destructor runs, virtual calls no
    // longer reach the CloseCursor below, and the component would not hear of the close through
    // DataSetClosed.
    ~TClientQuery() override {
        Destroying();
        Close();
    }
    using TZAVODatabaseClient::SetDatabase;

protected:
    // The component side is told after the base class has let go of the cursor. With
    // KeepConnection off, the report for the last open dataset is what the tests expect to take
    // the connection down.
    void CloseCursor() override {
        Dbx::TSQLQuery::CloseCursor();
        DataSetClosed();
    }
};

class DatabaseTest : public DbTablesTest {
protected:
    // Creates a.db and b.db, each with a table naming its file.
    void MakeFiles() {
        // Alias A gets database name MakeA and table IN_A, alias B gets MakeB and IN_B. Each maker
        // is destroyed at the end of its turn, so the test starts with no component of this helper
        // still connected.
        for (const char* alias : {"A", "B"}) {
            auto db = MakeDatabase("Maker", alias, std::string("Make") + alias);
            db->Open();
            Exec(*db, std::string("CREATE TABLE IN_") + alias + " (ID INTEGER)");
        }
    }
    // A component that shares its connection with the others of its name.
    std::unique_ptr<TZAVODatabase> MakeShared(const std::string& Name, const std::string& Alias,
                                              const std::string& DatabaseName = "Shared") {
        auto db = MakeDatabase(Name, Alias, DatabaseName);
        // HandleShared is off in a new component, and a second connect under the same name is
        // refused unless both components have it on.
        db->SetHandleShared(true);
        return db;
    }
    // Another component's transaction on Db's shared connection has ended
    // with its insert into IN_A undone, and Db may start one of its own.
    void ExpectOthersTransactionUndone(TZAVODatabase& Db) {
        // The count is taken before the new transaction starts, so it shows what the ended one
        // left behind. On return Db has a transaction open, which the caller ends with Rollback or
        // Commit.
        EXPECT_FALSE(Db.SQLConnection()->InTransaction());
        EXPECT_EQ(CountOf(Db, "SELECT COUNT(*) FROM IN_A"), 0);
        EXPECT_NO_THROW(Db.StartTransaction());
    }
    // The alias whose file the component's open connection reaches.
    static std::string FileOf(TZAVODatabase& Db) {
        // This works by table names, so MakeFiles must have run first. A file with neither table
        // gives "?", which makes a comparison with "A" or "B" fail visibly.
        Rtl::TStringList tables;
        Db.GetTableNames(tables);
        return tables.IndexOf("IN_A") >= 0 ? "A" : tables.IndexOf("IN_B") >= 0 ? "B" : "?";
    }
};

TEST_F(DatabaseTest, ANewComponent) {
    // The count is compared with one taken beforehand, so the test does not depend on how many
    // components the session already holds.
    const int before = ZAVOSession()->DatabaseCount();
    TZAVODatabase db(nullptr);
    EXPECT_EQ(db.SessionName(), "Default");
    EXPECT_TRUE(db.KeepConnection());
    EXPECT_FALSE(db.LoginPrompt());
    EXPECT_FALSE(db.HandleShared());
    EXPECT_FALSE(db.ReadOnly());
    EXPECT_FALSE(db.Connected());
    EXPECT_FALSE(db.InTransaction());
    EXPECT_TRUE(db.IsSQLBased());
    EXPECT_EQ(db.Session(), ZAVOSession());
    EXPECT_EQ(ZAVOSession()->DatabaseCount(), before + 1);
    EXPECT_EQ(db.TransIsolation(), tiReadCommitted);
    EXPECT_TRUE(TDatabase::StaticClass()->InheritsFrom(TZAVODatabase::StaticClass()));
}

TEST_F(DatabaseTest, ConnectedOnlyOnceTheConnectionIsOpen) {
    auto db = MakeDatabase("Db", "A", "Main");
    std::vector<std::string> seen;
    // Both handlers record the state they find rather than just the call, so the expected list
    // checks the order and the moment at which Connected changes. The after handler also looks at
    // the SQL connection below the component.
    db->BeforeConnect = [&](Db::TCustomConnection* c) { seen.push_back(c->Connected() ? "before:on" : "before:off"); };
    db->AfterConnect = [&](Db::TCustomConnection* c) {
        seen.push_back(std::string("after:") + (c->Connected() ? "on" : "off") +
                       (db->SQLConnection()->Connected() ? "+open" : ""));
    };
    db->Open();
    EXPECT_EQ(seen, (std::vector<std::string>{"before:off", "after:on+open"}));

    // The folder in this path does not exist, so SQLite cannot open or create the file. The
    // connect then fails late, after the alias has been found and its parameters read.
    WriteConnections("[Bad]\nDriverName=Sqlite\nDatabase=" + Dir.File("no/such/folder.db") + "\n");
    auto bad = MakeDatabase("Bad", "Bad", "Bad");
    bool after = false;
    bad->AfterConnect = [&](Db::TCustomConnection*) { after = true; };
    EXPECT_THROW(bad->Open(), Db::EDatabaseError);
    EXPECT_FALSE(bad->Connected());
    EXPECT_FALSE(after);
}

TEST_F(DatabaseTest, Messages) {
    // A case is run on a fresh pair: db is named Db1 with alias A and database name Main, while
    // old has alias A and no database name. A case that needs a clash or a shared connection
    // therefore first gives old the name Main.
    const struct {
        const char* Case;
        std::function<void(TZAVODatabase& Db, TDatabase& Old)> Call;
        std::string Message;
    } cases[] = {
        {"no alias", [](TZAVODatabase& db, TDatabase&) { db.SetAliasName(""); db.Open(); },
         "Alias name required for \"Db1\" component"},
        {"no database name", [](TZAVODatabase& db, TDatabase&) { db.SetDatabaseName(""); db.Open(); },
         "Database name required for \"A\" Alias"},
        {"unknown alias", [](TZAVODatabase& db, TDatabase&) { db.SetAliasName("Nope"); db.Open(); },
         "Unknown alias name Nope"},
        {"alias without lines", [](TZAVODatabase& db, TDatabase&) { db.SetAliasName("Empty"); db.Open(); },
         "Unknown alias name Empty"},
        {"no connections file",
         [&](TZAVODatabase& db, TDatabase&) {
             // This setting outlives the case; the loop below puts the fixture's file name back
             // before the next one.
             SetCustomConfigFileName(Dir.File("none.ini"));
             db.Open();
         },
         Rtl::Format(Dbx::SMissingDriverRegFile, {Dir.File("none.ini")})},
        {"registry key missing",
         [](TZAVODatabase& db, TDatabase&) {
             // With an empty custom file name the lookup goes on to the registry value, which is
             // what the expected message names.
             SetCustomConfigFileName("");
             db.Open();
         },
         Rtl::Format("Cannot read Windows registry parameter \"%s\" of key \"%s\"",
                     {ConfigRegistryValue, ConfigRegistryKey})},
        {"alias only on the shared connection",
         [](TZAVODatabase& db, TDatabase& old) {
             // Attached first without an alias; the other component then
             // names the closed shared connection's alias, which the connect
             // takes back to this component's own (none).
             db.SetAliasName("");
             db.SQLConnection();
             old.SetDatabaseName("Main");
             old.SQLConnection();
             // Inside a lambda ASSERT_EQ leaves just the lambda, so the loop still makes its own
             // checks after a failure here.
             ASSERT_EQ(db.AliasName(), "A");
             db.Open();
         },
         "Alias name required for \"Db1\" component"},
        {"name not unique",
         [](TZAVODatabase& db, TDatabase& old) {
             // Neither component has HandleShared on, so whichever opens first holds the name Main
             // and the second is turned away. The older class TDatabase competes for the same
             // names as TZAVODatabase.
             old.SetDatabaseName("Main");
             old.Open();
             db.Open();
         },
         "Name not unique in this context"},
        {"start closed", [](TZAVODatabase& db, TDatabase&) { db.StartTransaction(); },
         "Db1: Cannot perform this operation on a closed database"},
        {"commit closed", [](TZAVODatabase& db, TDatabase&) { db.Commit(); },
         "Db1: Cannot perform this operation on a closed database"},
        {"rollback closed", [](TZAVODatabase& db, TDatabase&) { db.Rollback(); },
         "Db1: Cannot perform this operation on a closed database"},
        {"start twice",
         [](TZAVODatabase& db, TDatabase&) {
             // The first two calls succeed, and the refused third one leaves the component
             // connected, which the loop checks by this case's name.
             db.Open();
             db.StartTransaction();
             db.StartTransaction();
         },
         "Db1: A transaction is already active"},
        {"start beside another component's transaction",
         [](TZAVODatabase& db, TDatabase& old) {
             // The transaction belongs to the connection, so db is refused although it started
             // none itself. Both components need HandleShared before they open; otherwise the case
             // would end earlier with the message about the name.
             old.SetDatabaseName("Main");
             old.SetHandleShared(true);
             db.SetHandleShared(true);
             old.Open();
             old.StartTransaction();
             db.Open();
             db.StartTransaction();
         },
         "Db1: A transaction is already active"},
        {"commit without transaction",
         [](TZAVODatabase& db, TDatabase&) {
             // Commit insists on an open transaction, unlike Rollback, which
             // TransactionsCommitAndRollBack expects to do nothing in the same state.
             db.Open();
             db.Commit();
         },
         "Db1: No transaction is active"},
        {"directory", [](TZAVODatabase& db, TDatabase&) { db.SetDirectory("/data"); },
         "TZAVODatabase.SetDirectory not implemented"},
        {"old directory", [](TZAVODatabase&, TDatabase& old) { old.SetDirectory("/data"); },
         "TDatabase.SetDirectory not implemented"},
        {"old directory through the newer class",
         [](TZAVODatabase&, TDatabase& old) { static_cast<TZAVODatabase&>(old).SetDirectory("/data"); },
         "TDatabase.SetDirectory not implemented"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        // Undoes the file name set by the two cases that replace it, so the order of the cases
        // does not matter.
        SetCustomConfigFileName(File);
        auto db = MakeDatabase("Db1", "A", "Main");
        TDatabase old(nullptr);
        old.SetName("Old");
        old.SetAliasName("A");
        EXPECT_EQ(ErrorOf([&] { c.Call(*db, old); }), c.Message);
        // The expected state is read from the case's name: the cases that get as far as a
        // successful Open have "transaction" in it, apart from "start twice". Renaming a case or
        // adding one can change what is expected here.
        const bool connects = std::string(c.Case).find("transaction") != std::string::npos ||
                              std::string(c.Case) == "start twice";
        EXPECT_EQ(db->Connected(), connects);
        // The refused component must not disturb the one that already holds the name.
        if (std::string(c.Case) == "name not unique") {
            EXPECT_TRUE(old.Connected());
        }
    }
}

TEST_F(DatabaseTest, DirectoryKeepsTheValueItRefused) {
    TZAVODatabase db(nullptr);
    TDatabase old(nullptr);
    // The setter stores the value before it throws, so "/one" can be read back after the
    // exception. Code that catches the error must not take it as a sign that nothing changed.
    EXPECT_THROW(db.SetDirectory("/one"), Rtl::Exception);
    EXPECT_THROW(old.SetDirectory("/two"), Rtl::Exception);
    EXPECT_EQ(db.Directory(), "/one");
    EXPECT_EQ(old.Directory(), "/two");
    EXPECT_EQ(static_cast<TZAVODatabase&>(old).Directory(), "/two") << "one field, whichever class is asked";
    EXPECT_THROW(static_cast<TZAVODatabase&>(old).SetDirectory("/three"), Rtl::Exception);
    EXPECT_EQ(old.Directory(), "/three");
}

TEST_F(DatabaseTest, AfterLoadParamsSeesTheAliasAndItsChangesWin) {
    MakeFiles();
    auto db = MakeDatabase("Db", "A", "Main");
    std::string seen;
    // The handler runs when the alias's section is already in the connection's parameters, hence
    // it sees a.db, but before the file is opened. Its write of b.db through Params therefore
    // still decides which file the connect reaches.
    db->AfterLoadParams = [&](Rtl::TObject* Sender) {
        EXPECT_EQ(Sender, db.get());
        seen = db->SQLConnection()->Params()->Values("Database");
        db->Params()->SetValues("Database", Dir.File("b.db"));
    };
    db->Open();
    EXPECT_EQ(seen, Dir.File("a.db"));
    EXPECT_EQ(FileOf(*db), "B");
}

TEST_F(DatabaseTest, AParamsLineWithAnEmptyValueRemovesTheParameter) {
    MakeFiles();
    auto db = MakeDatabase("Db", "A", "Main");
    // Add stores the line with its empty value as it stands. SetValues with an empty value would
    // instead delete the line from the list, and the connect would have nothing telling it to drop
    // the parameter.
    db->Params()->Add("CreateDatabase=");
    db->Open();
    EXPECT_EQ(db->SQLConnection()->Params()->IndexOfName("CreateDatabase"), -1);
    EXPECT_EQ(db->SQLConnection()->Params()->Values("DriverName"), "Sqlite");
}

TEST_F(DatabaseTest, TransIsolationWords) {
    // Before the parameters were ever loaded the key has no driver name.
    auto fresh = MakeDatabase("Fresh", "A", "Fresh");
    fresh->SetTransIsolation(tiRepeatableRead);
    // The key is the driver name, a space and TransIsolation. With no driver name known yet the
    // leading space remains, while after a connect the same setting is found under "Sqlite
    // TransIsolation".
    EXPECT_EQ(fresh->SQLConnection()->Params()->Values(" TransIsolation"), "repeatableread");
    EXPECT_EQ(fresh->TransIsolation(), tiRepeatableRead);

    auto db = MakeDatabase("Db", "A", "Main");
    db->Open();
    // Words are matched without regard to case, and anything else falls back to read committed: an
    // empty value, a level that the component does not know, such as "serializable", and the
    // misspelt "readcommited".
    const struct {
        const char* Word;
        TTransIsolation Expected;
    } words[] = {{"DirtyRead", tiDirtyRead},         {"READCOMMITTED", tiReadCommitted},
                 {"repeatableREAD", tiRepeatableRead}, {"", tiReadCommitted},
                 {"serializable", tiReadCommitted},    {"readcommited", tiReadCommitted}};
    for (const auto& w : words) {
        // The word is put straight into the connection's parameters, past the component's setter,
        // as a connections file could supply it.
        db->SQLConnection()->Params()->SetValues("Sqlite TransIsolation", w.Word);
        EXPECT_EQ(db->TransIsolation(), w.Expected) << w.Word;
    }
    for (TTransIsolation value : {tiDirtyRead, tiReadCommitted, tiRepeatableRead}) {
        db->SetTransIsolation(value);
        EXPECT_EQ(db->TransIsolation(), value);
    }
    // The loop ended with tiRepeatableRead, and the setter writes the word in lower case under the
    // driver's key.
    EXPECT_EQ(db->SQLConnection()->Params()->Values("Sqlite TransIsolation"), "repeatableread");
}

// The component writes the words and the key that the driver layer reads at
// connect: one table serves both.
TEST_F(DatabaseTest, TheIsolationTheComponentWritesIsTheDriversDefault) {
    const struct {
        TTransIsolation Component;
        Dbx::TIsolationLevel Driver;
    } levels[] = {{tiDirtyRead, Dbx::TIsolationLevel::DirtyRead},
                  {tiReadCommitted, Dbx::TIsolationLevel::ReadCommitted},
                  {tiRepeatableRead, Dbx::TIsolationLevel::RepeatableRead}};
    auto db = MakeDatabase("Db", "A", "Main");
    db->Open();
    for (const auto& l : levels) {
        SCOPED_TRACE(Dbx::IsolationWord(l.Driver));
        EXPECT_EQ(Dbx::IsolationFromWord(Dbx::IsolationWord(l.Driver)), l.Driver);
        db->SetTransIsolation(l.Component);
        EXPECT_EQ(db->SQLConnection()->Params()->Values(Dbx::TransIsolationParam("Sqlite")),
                  Dbx::IsolationWord(l.Driver));
        // The SQL connection is closed and opened directly, not through the component. A connect
        // of the component would load the alias's section again and replace the word just written,
        // as the next test shows.
        db->SQLConnection()->Close();
        db->SQLConnection()->Open();
        EXPECT_EQ(db->SQLConnection()->DriverConnection()->DefaultIsolation(), l.Driver);
    }
}

TEST_F(DatabaseTest, TransIsolationSetWhileClosedLastsOnlyWhenFileOrParamsHoldIt) {
    auto db = MakeDatabase("Db", "A", "Main");
    db->Open();
    db->Close();
    // The component is still attached to its connection while closed, so this goes into the
    // connection's parameters. The next Open fills those from the alias again and the value is
    // lost.
    db->SetTransIsolation(tiDirtyRead);
    db->Open();
    EXPECT_EQ(db->TransIsolation(), tiReadCommitted) << "the alias's section replaced it";

    db->Close();
    // A line in the component's own Params is applied over the alias's section at connect, so it
    // survives where the setter's value did not.
    db->Params()->SetValues("Sqlite TransIsolation", "dirtyread");
    db->Open();
    EXPECT_EQ(db->TransIsolation(), tiDirtyRead) << "the component's own line wins";

    // The component can be made before alias C is in the file, because the section is looked up
    // when it connects.
    auto other = MakeDatabase("Other", "C", "Other");
    WriteConnections("[C]\nDriverName=Sqlite\nDatabase=" + Dir.File("c.db") +
                     "\nCreateDatabase=True\nSqlite TransIsolation=RepeatableRead\n");
    other->Open();
    EXPECT_EQ(other->TransIsolation(), tiRepeatableRead);
}

TEST_F(DatabaseTest, KeepConnectionFalseClosesWithTheLastDataSet) {
    auto db = MakeDatabase("Db", "A", "Main");
    db->Open();
    db->SetKeepConnection(false);
    EXPECT_FALSE(db->Connected()) << "no dataset open: closes at once";

    db->SetKeepConnection(true);
    db->Open();
    // Two datasets are needed to tell the last close from just any close: after the first one the
    // component must still be connected, after the second it must not.
    TClientQuery first(*db, "SELECT 1"), second(*db, "SELECT 2");
    first.Open();
    second.Open();
    EXPECT_TRUE(db->AnyDataSetOpen());
    db->SetKeepConnection(false);
    EXPECT_TRUE(db->Connected());
    first.Close();
    EXPECT_TRUE(db->Connected());
    second.Close();
    EXPECT_FALSE(db->Connected());
}

TEST_F(DatabaseTest, ADisconnectReachedAgainDoesNothing) {
    MakeFiles();
    auto db = MakeDatabase("Db", "A", "Main");
    db->Open();
    TClientQuery query(*db, "SELECT ID FROM IN_A");
    query.Open();
    // With KeepConnection off, closing the last dataset asks for a disconnect by itself. Close
    // shuts the query as part of its own disconnect, so the request comes back while the first is
    // still running, and the counters must still end at 1.
    db->SetKeepConnection(false);
    int before = 0, after = 0;
    db->BeforeDisconnect = [&](Db::TCustomConnection*) { ++before; };
    db->AfterDisconnect = [&](Db::TCustomConnection*) { ++after; };
    db->StartTransaction();
    Exec(*db, "INSERT INTO IN_A (ID) VALUES (1)");
    db->Close();
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
    EXPECT_FALSE(query.Active());
    EXPECT_FALSE(db->Connected());
    EXPECT_FALSE(db->InTransaction());
    db->Open();
    EXPECT_EQ(CountOf(*db, "SELECT COUNT(*) FROM IN_A"), 0) << "rolled back";
}

TEST_F(DatabaseTest, ADisconnectThatADataSetRefusesLeavesTheComponentConnected) {
    MakeFiles();
    auto db = MakeDatabase("Db", "A", "Main");
    db->Open();
    TClientQuery query(*db, "SELECT ID FROM IN_A");
    query.Open();
    // Rtl::Abort raises EAbort, which leaves the query open and passes up through whatever asked
    // for the close.
    query.BeforeClose = [](Db::TDataSet*) { Rtl::Abort(); };
    int after = 0;
    db->AfterDisconnect = [&](Db::TCustomConnection*) { ++after; };
    db->StartTransaction();
    Exec(*db, "INSERT INTO IN_A (ID) VALUES (1)");

    // Datasets are closed before the transaction is rolled back and before the connection goes
    // down. A refusal at that first step therefore leaves the query, the transaction and the
    // connection as they were.
    EXPECT_THROW(db->Close(), Rtl::EAbort);
    EXPECT_TRUE(db->Connected());
    EXPECT_TRUE(db->SQLConnection()->Connected());
    EXPECT_TRUE(query.Active());
    EXPECT_TRUE(db->InTransaction()) << "nothing after the refusing step ran";
    EXPECT_EQ(after, 0);

    // The refusal has to be lifted before the query goes out of scope too: its destructor calls
    // Close, and an exception leaving a destructor ends the program.
    query.BeforeClose = nullptr;
    db->Close();
    EXPECT_FALSE(db->Connected());
    EXPECT_EQ(after, 1);
    db->Open();
    EXPECT_EQ(CountOf(*db, "SELECT COUNT(*) FROM IN_A"), 0) << "rolled back by the disconnect";
}

TEST_F(DatabaseTest, AComponentFreedWhileADataSetRefusesToCloseEndsItsTransaction) {
    MakeFiles();
    auto first = MakeShared("First", "A");
    auto second = MakeShared("Second", "A");
    first->Open();
    second->Open();
    TClientQuery query(*first, "SELECT ID FROM IN_A");
    query.Open();
    query.BeforeClose = [](Db::TDataSet*) { Rtl::Abort(); };
    first->StartTransaction();
    Exec(*first, "INSERT INTO IN_A (ID) VALUES (1)");
    // Unlike Close, destruction cannot be called off by the dataset. The component goes, the query
    // forgets it, and its transaction is undone on the connection that second is still using.
    first.reset();
    query.BeforeClose = nullptr;

    EXPECT_EQ(query.Database(), nullptr);
    ExpectOthersTransactionUndone(*second);
    // Ends the transaction that the helper started on second.
    second->Rollback();
}

// A component whose own alias differs never switches the open shared
// connection to it: the others would lose their database under them.
TEST_F(DatabaseTest, AComponentWithAnotherAliasJoinsTheOpenConnectionAsItIs) {
    MakeFiles();
    auto first = MakeShared("First", "A");
    auto second = MakeShared("Second", "B");
    first->Open();
    TClientQuery query(*first, "SELECT ID FROM IN_A");
    query.Open();

    // Reading Params attaches second to the connection that first has open. Its own alias B is not
    // loaded, so the file is still a.db, and AliasName below also answers with the shared
    // connection's alias.
    EXPECT_EQ(second->Params()->Values("Database"), Dir.File("a.db"));
    EXPECT_EQ(second->TransIsolation(), tiReadCommitted);
    EXPECT_TRUE(second->AnyDataSetOpen()) << "the shared connection's dataset";
    EXPECT_TRUE(first->SQLConnection()->Connected());
    EXPECT_TRUE(query.Active());
    EXPECT_EQ(second->AliasName(), "A");
    second->Open();
    EXPECT_TRUE(first->Connected());
    EXPECT_EQ(FileOf(*second), "A");
}

TEST_F(DatabaseTest, SharingByNameNeedsHandleSharedOnAll) {
    auto first = MakeShared("First", "A");
    // "SHARED" and "Shared" lead to one connection: names are matched without regard to case when
    // a connection is looked up.
    auto second = MakeShared("Second", "A", "SHARED");
    first->Open();
    // A driver that does not exist makes another reading of the section show up as a failed Open.
    WriteWholeFile(File, "[A]\nDriverName=NoSuchDriver\n");
    second->Open();  // takes the open connection; the file is not read again
    EXPECT_TRUE(second->Connected());
    EXPECT_EQ(first->SQLConnection(), second->SQLConnection());
    // The connection stays open as long as one connected component uses it: first leaves it to
    // second, and second's Close shuts it.
    first->Close();
    EXPECT_TRUE(second->SQLConnection()->Connected());
    second->Close();
    EXPECT_FALSE(second->SQLConnection()->Connected());

    // Replaces the broken section from above, since first has to connect through alias A again.
    WriteConnections("");
    // The two turns leave the flag off on first and then on second, so one component without it is
    // enough for a refusal, whichever opens first.
    for (bool firstShared : {false, true}) {
        first->SetHandleShared(firstShared);
        second->SetHandleShared(!firstShared);
        first->Open();
        EXPECT_EQ(ErrorOf([&] { second->Open(); }), "Name not unique in this context");
        EXPECT_FALSE(second->Connected());
        EXPECT_TRUE(first->Connected());
        first->Close();
    }
}

TEST_F(DatabaseTest, TransactionsCommitAndRollBack) {
    MakeFiles();
    auto db = MakeDatabase("Db", "A", "Main");
    db->Open();
    EXPECT_NO_THROW(db->Rollback()) << "none open: nothing";
    db->StartTransaction();
    EXPECT_TRUE(db->InTransaction());
    // The component hands out its transaction through the base class, and the cast shows which
    // class it really created.
    EXPECT_NE(dynamic_cast<TZAVODBX4Transaction*>(db->GetTransaction()), nullptr);
    Exec(*db, "INSERT INTO IN_A (ID) VALUES (1)");
    db->Commit();
    EXPECT_FALSE(db->InTransaction());
    db->StartTransaction();
    Exec(*db, "INSERT INTO IN_A (ID) VALUES (2)");
    db->Rollback();
    EXPECT_FALSE(db->InTransaction());
    // Row 1 was committed and row 2 rolled back, so one row is left.
    EXPECT_EQ(CountOf(*db, "SELECT COUNT(*) FROM IN_A"), 1);
}

TEST_F(DatabaseTest, DisconnectRollsBackItsOwnTransactionAlsoWhenOthersShare) {
    MakeFiles();
    auto first = MakeShared("First", "A");
    auto second = MakeShared("Second", "A");
    first->Open();
    second->Open();
    first->StartTransaction();
    Exec(*first, "INSERT INTO IN_A (ID) VALUES (1)");
    first->Close();
    // Without this the next step would prove little: the rollback must have come from first's own
    // Close, as the connection stayed up for second.
    ASSERT_TRUE(second->SQLConnection()->Connected());
    ExpectOthersTransactionUndone(*second);
    second->Commit();
}

TEST_F(DatabaseTest, AliasWriteOnAnOpenConnectionDisconnectsEveryUser) {
    MakeFiles();
    auto first = MakeShared("First", "A");
    auto second = MakeShared("Second", "A");
    // HandleShared stays off here, which does no harm, because the check on sharing is made at
    // connect and this component just attaches.
    auto idle = MakeDatabase("Idle", "A", "Shared");
    idle->SQLConnection();  // attached, never connected
    first->Open();
    second->Open();
    TClientQuery query(*second, "SELECT ID FROM IN_A");
    query.Open();
    int disconnects = 0;
    second->AfterDisconnect = [&](Db::TCustomConnection*) { ++disconnects; };

    // The alias belongs to the shared connection, so the write has to take down both connected
    // components, closing second's query on the way. The connection is then closed and the next
    // Open from either of them reads alias B.
    first->SetAliasName("B");
    EXPECT_FALSE(first->Connected());
    EXPECT_FALSE(second->Connected());
    EXPECT_EQ(disconnects, 1);
    EXPECT_FALSE(query.Active());
    EXPECT_FALSE(first->SQLConnection()->Connected());
    EXPECT_EQ(second->AliasName(), "B") << "read through the shared connection";
    EXPECT_EQ(idle->AliasName(), "B");

    second->Open();
    EXPECT_EQ(FileOf(*second), "B");
}

TEST_F(DatabaseTest, AnAliasWriteThatADataSetRefusesChangesNothing) {
    MakeFiles();
    auto db = MakeDatabase("Db", "A", "Main");
    db->Open();
    TClientQuery query(*db, "SELECT ID FROM IN_A");
    query.Open();
    query.BeforeClose = [](Db::TDataSet*) { Rtl::Abort(); };

    // The write disconnects before it stores the new alias, so an aborted disconnect leaves "A" in
    // place.
    EXPECT_THROW(db->SetAliasName("B"), Rtl::EAbort);
    EXPECT_TRUE(db->Connected());
    EXPECT_EQ(db->AliasName(), "A");
    query.BeforeClose = nullptr;
    db->Close();
    db->Open();
    EXPECT_EQ(db->AliasName(), "A");
    EXPECT_EQ(FileOf(*db), "A") << "the refused write did not take effect later";

    // The component is connected again at this point but its query is closed, so the same write
    // now goes through.
    db->SetAliasName("B");
    EXPECT_EQ(db->AliasName(), "B");
    db->Open();
    EXPECT_EQ(FileOf(*db), "B");
}

TEST_F(DatabaseTest, NameWriteOnAConnectedComponentDisconnectsItFirst) {
    auto db = MakeDatabase("Db", "A", "Main");
    db->Open();
    TClientQuery query(*db, "SELECT 1");
    query.Open();
    TWatcher watcher;
    // The watcher records in Removed the objects that it watches when they are freed, so the test
    // need not touch the connection's pointer afterwards.
    watcher.Watch(db->SQLConnection());
    int disconnects = 0;
    db->AfterDisconnect = [&](Db::TCustomConnection*) { ++disconnects; };
    db->SetDatabaseName("main");  // differs in letter case: a change
    EXPECT_EQ(disconnects, 1);
    EXPECT_FALSE(db->Connected());
    EXPECT_FALSE(query.Active());
    EXPECT_EQ(watcher.Removed.size(), 1u) << "the old name's connection is freed";
    EXPECT_EQ(ZAVOSession()->FindConnection("Main"), nullptr);

    db->SetDatabaseName("main");  // the same text: nothing
    db->Open();
    EXPECT_TRUE(db->Connected());
}

TEST_F(DatabaseTest, AParamsWriteWinsAtTheNextConnect) {
    MakeFiles();
    auto db = MakeDatabase("Db", "A", "Main");
    Rtl::TStringList lines{"Database=" + Dir.File("b.db"), "BusyTimeout=1234"};
    // The lines become the component's own overrides and, because the call attaches it, the
    // connection's parameters as well. The connect then loads the alias and lays these lines over
    // it: b.db wins, while DriverName still comes from alias A.
    db->SetParams(lines);
    EXPECT_EQ(Lines(db->OwnParams()), Lines(lines));
    EXPECT_EQ(Lines(*db->Params()), Lines(lines)) << "the write reached the shared connection, attaching it";
    db->Open();
    EXPECT_EQ(FileOf(*db), "B");
    EXPECT_EQ(db->Params()->Values("DriverName"), "Sqlite") << "Params show the effective parameters";
    EXPECT_EQ(db->Params()->Values("BusyTimeout"), "1234");

    // While attached the write also replaces the connection's parameters.
    db->Close();
    // One line takes the place of two. The exact comparison below fails if BusyTimeout is left
    // over from the former write, so it tells replacing from merging.
    Rtl::TStringList other{"Database=" + Dir.File("a.db")};
    db->SetParams(other);
    EXPECT_EQ(Lines(*db->SQLConnection()->Params()), Lines(other));
    db->Open();
    EXPECT_EQ(FileOf(*db), "A");
}

TEST_F(DatabaseTest, AnAliasChangeAfterReadingParamsReachesTheNewAlias) {
    MakeFiles();
    auto db = MakeDatabase("Db", "A", "Main");
    db->Open();
    // The pointer is to the live list, so a later write through it counts as the application's own
    // line. What reading copied in from the alias must not count, or A's Database line would
    // override alias B after the change.
    Rtl::TStrings* params = db->Params();  // copies alias A's lines in
    EXPECT_EQ(params->Values("Database"), Dir.File("a.db"));
    params->SetValues("BusyTimeout", "1234");  // the application's own line
    db->Close();
    db->SetAliasName("B");
    db->Open();
    EXPECT_EQ(FileOf(*db), "B");
    EXPECT_EQ(db->SQLConnection()->Params()->Values("BusyTimeout"), "1234");
    // BusyTimeout alone is kept as an own line; the Database and DriverName lines came from the
    // alias and stay out.
    EXPECT_EQ(Lines(db->OwnParams()), (std::vector<std::string>{"BusyTimeout=1234"}));

    // A line edited through a read overrides the alias too, and removing it
    // gives the alias back.
    db->Close();
    db->Params()->SetValues("Database", Dir.File("a.db"));
    db->Open();
    EXPECT_EQ(FileOf(*db), "A");
    db->Close();
    // An empty value given through SetValues deletes the line, so the override is gone and b.db
    // from alias B applies again. This differs from a line added as "Name=", which removes the
    // parameter itself.
    db->Params()->SetValues("Database", "");
    db->Open();
    EXPECT_EQ(FileOf(*db), "B");
}

TEST_F(DatabaseTest, TableNamesConnectFirst) {
    MakeFiles();
    auto db = MakeDatabase("Db", "B", "Main");
    Rtl::TStringList tables;
    // The component is still closed here, and asking for the tables is what connects it.
    db->GetTableNames(tables, true);
    EXPECT_TRUE(db->Connected());
    EXPECT_EQ(Lines(tables), (std::vector<std::string>{"IN_B"}));
}

TEST_F(DatabaseTest, NoPointerOutlivesItsComponent) {
    auto first = MakeDatabase("First", "A", "Shared");
    auto second = MakeDatabase("Second", "A", "Shared");
    TZAVOSQLConnection* shared = first->SQLConnection();
    ASSERT_EQ(shared, second->SQLConnection());
    // A second registration must not be stored twice. Otherwise freeing first could leave one
    // entry behind, the count would be 2 instead of 1, and the list would hold a pointer to a
    // freed component.
    shared->AddReference(first.get());  // asked twice
    first.reset();
    // Checked with ASSERT because the next line reads entry 0.
    ASSERT_EQ(shared->ReferenceCount(), 1);
    EXPECT_EQ(shared->References(0), second.get());

    // A registered dataset that goes leaves the client list; a component that
    // goes is forgotten by its datasets.
    auto query = std::make_unique<TClientQuery>(*second, "SELECT 1");
    EXPECT_EQ(second->DataSetCount(), 1);
    // The same object is registered once through the component's class and once through a base
    // reference, since both routes have to lead to the cleanup when the dataset is freed.
    const struct {
        const char* Through;
        std::function<void(Rtl::TObject*)> Register;
    } ways[] = {
        {"the component", [&](Rtl::TObject* c) { second->RegisterClient(c); }},
        {"the base class", [&](Rtl::TObject* c) { static_cast<Db::TCustomConnection&>(*second).RegisterClient(c); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.Through);
        {
            // The count goes from 1, the query, to 2 and back to 1 when loose is freed at the end
            // of the inner block. Nothing unregisters it explicitly.
            auto loose = std::make_unique<Dbx::TSQLDataSet>(nullptr);
            way.Register(loose.get());
            EXPECT_EQ(second->ClientCount(), 2);
        }
        EXPECT_EQ(second->ClientCount(), 1);
    }
    second.reset();
    EXPECT_EQ(query->Database(), nullptr);
}

TEST_F(DatabaseTest, ADataSetChangesItsComponentOnlyWhileClosed) {
    auto first = MakeDatabase("First", "A", "Main");
    auto second = MakeDatabase("Second", "A", "Other");
    first->Open();
    auto query = std::make_unique<TClientQuery>(*first, "SELECT 1");
    query->Open();
    // The refusal has to come before anything is moved: the query still names first, and first
    // still counts it.
    EXPECT_EQ(ErrorOf([&] { query->SetDatabase(second.get()); }),
              "Cannot perform this operation on an open dataset");
    EXPECT_EQ(query->Database(), first.get());
    EXPECT_EQ(first->DataSetCount(), 1);

    query->Close();
    // Moving takes the query out of the former component's list as well as adding it to the new
    // one. An entry left behind would let first clear the query's Database when it is freed.
    query->SetDatabase(second.get());
    EXPECT_EQ(first->DataSetCount(), 0) << "left the former component";
    EXPECT_EQ(second->DataSetCount(), 1);
    first.reset();
    EXPECT_EQ(query->Database(), second.get()) << "the former component's death no longer concerns it";
    query.reset();
    EXPECT_EQ(second->ClientCount(), 0) << "a dataset that goes leaves its component";
}

TEST_F(DatabaseTest, DestructionClosesAndGivesBackTheConnection) {
    auto db = MakeDatabase("Db", "A", "Main");
    db->Open();
    TWatcher watcher;
    // No other component uses the name Main, so the connection is expected to be freed together
    // with this one; the watcher sees that without reading a dead pointer.
    watcher.Watch(db->SQLConnection());
    const int count = ZAVOSession()->DatabaseCount();
    bool closed = false;
    // The handler also runs when the disconnect comes from the destructor, so whatever it captures
    // must outlive the component.
    db->AfterDisconnect = [&](Db::TCustomConnection*) { closed = true; };
    db.reset();
    EXPECT_TRUE(closed);
    EXPECT_EQ(watcher.Removed.size(), 1u);
    EXPECT_EQ(ZAVOSession()->DatabaseCount(), count - 1);
}

TEST_F(DatabaseTest, DataSetsOfTheComponentAndItsConnection) {
    auto db = MakeDatabase("Db", "A", "Main");
    db->Open();
    EXPECT_FALSE(db->AnyDataSetOpen());
    // This query is not a client of the component. AnyDataSetOpen and CloseDataSets have to find
    // it through the connection, next to the registered client below.
    Dbx::TSQLQuery plain(nullptr);  // on the shared connection only
    plain.SetSQLConnection(db->SQLConnection());
    plain.SQL()->SetText("SELECT 1");
    plain.Open();
    EXPECT_TRUE(db->AnyDataSetOpen());
    TClientQuery client(*db, "SELECT 2");
    client.Open();
    db->CloseDataSets();
    EXPECT_FALSE(plain.Active());
    EXPECT_FALSE(client.Active());
    EXPECT_TRUE(db->Connected());
}

TEST_F(DatabaseTest, SchemaNameReachesRegisteredSQLDataSets) {
    auto db = MakeDatabase("Db", "A", "Main");
    Dbx::TSQLDataSet dataSet(nullptr);
    db->RegisterClient(&dataSet);
    db->SetSchemaName("Sales");
    EXPECT_EQ(dataSet.SchemaName(), "Sales");
    // Gives the dataset a value of its own, so that handing over "Sales" a second time would be
    // noticed.
    dataSet.SetSchemaName("Other");
    db->SetSchemaName("Sales");  // no change: not given again
    EXPECT_EQ(dataSet.SchemaName(), "Other");
    db->UnRegisterClient(&dataSet);
}

TEST_F(DatabaseTest, LoginPromptFollowsTheAttachedConnection) {
    TZAVODatabase db(nullptr);
    db.SetDatabaseName("Main");
    // No connection is attached yet, so the component holds the value itself and passes it on when
    // SQLConnection() attaches it. From then on the connection's value is the one read.
    db.SetLoginPrompt(true);
    EXPECT_TRUE(db.LoginPrompt());
    EXPECT_TRUE(db.SQLConnection()->LoginPrompt());
    db.SetLoginPrompt(false);
    EXPECT_FALSE(db.SQLConnection()->LoginPrompt());
    db.SQLConnection()->SetLoginPrompt(true);
    EXPECT_TRUE(db.LoginPrompt()) << "read from the attached connection";
}

TEST_F(DatabaseTest, SQLWaitCursorThroughTheScreenHook) {
    TZAVODatabase db(nullptr);
    std::vector<int> cursors;
    // The hook is global and refers to a local vector, so it has to be cleared before the test
    // ends.
    Db::ScreenCursorProc = [&](int Cursor) { cursors.push_back(Cursor); };
    db.ShowSQLWait();
    db.HideSQLWait();
    // With the hourglass off neither call may reach the hook, which is why the expected list holds
    // just the first pair.
    ZAVOSession()->SetSQLHourGlass(false);
    db.ShowSQLWait();
    db.HideSQLWait();
    Db::ScreenCursorProc = nullptr;
    // Restores the session's setting and at the same time checks that ShowSQLWait copes with
    // having no hook installed.
    ZAVOSession()->SetSQLHourGlass(true);
    EXPECT_NO_THROW(db.ShowSQLWait());
    EXPECT_EQ(cursors, (std::vector<int>{-17, 0}));
}

TEST_F(DatabaseTest, OwnConnectionAndTransactionObjects) {
    TZAVODatabase db(nullptr);
    // The new connection is owned by db and is not entered in the session, so other components
    // cannot find it by name.
    TZAVOSQLConnection* own = db.CreateSQLConnection();
    EXPECT_EQ(own->Owner(), &db);
    EXPECT_EQ(ZAVOSession()->ConnectionCount(), 0) << "not the session's";

    // A transaction without a database is refused in the constructor by an assertion. The
    // ADD_FAILURE line is needed because the test would otherwise pass if nothing were thrown.
    try {
        TZAVODBX4Transaction none(nullptr);
        ADD_FAILURE() << "no assertion failure";
    } catch (const Rtl::EAssertionFailed& e) {
        EXPECT_NE(e.Message().find("ZAVODbTables"), std::string::npos);
    }
    // The base class can be created and knows its database, but its operations raise an abstract
    // error; a derived class such as TZAVODBX4Transaction has to supply them.
    TZAVOTransaction base(&db);
    EXPECT_EQ(base.Database(), &db);
    EXPECT_THROW(base.Start(), Rtl::EAbstractError);
    EXPECT_THROW(base.Commit(), Rtl::EAbstractError);
    EXPECT_THROW(base.Rollback(), Rtl::EAbstractError);
    EXPECT_THROW(base.IsActive(), Rtl::EAbstractError);
}

}  // namespace
