// TSQLConnection over each driver: connecting, parameters, transactions in
// both styles, statements, catalog names, metadata commands, and what
// happens to its datasets when it closes or goes.
#include <unistd.h>

#include "SqlBackends.h"
#include "fixtures/TempDir.h"

namespace Zavolant::Dbx::Testing {
namespace {

using Rtl::Variant;

class SQLConnectionTest : public SqlTest {};

// GetParam() is the backend of the current run; tests branch on its Driver name where servers
// differ.
INSTANTIATE_TEST_SUITE_P(Drivers, SQLConnectionTest, ::testing::ValuesIn(Backends()), BackendName);

// Counts through the connection it is given, so the result is what that connection can see at that
// moment. Execute hands back a dataset already open on its first row, and COUNT(*) always yields
// one row, so field 0 can be read without Open or a check for Eof.
int Count(TSQLConnection& C, const std::string& Table) {
    std::unique_ptr<Db::TDataSet> rows;
    C.Execute("SELECT COUNT(*) FROM " + Table, nullptr, &rows);
    return rows->Fields()->Fields(0)->AsInteger();
}

TEST_P(SQLConnectionTest, OpensAndClosesWithEventsAndConnectionObject) {
    auto c = MakeConnection();
    // MakeConnection returns a connection that is still closed, which leaves time to hook the
    // events before Open.
    std::vector<std::string> events;
    c->BeforeConnect = [&](Db::TCustomConnection*) { events.push_back("BeforeConnect"); };
    c->AfterConnect = [&](Db::TCustomConnection*) { events.push_back("AfterConnect"); };
    c->BeforeDisconnect = [&](Db::TCustomConnection*) { events.push_back("BeforeDisconnect"); };
    c->AfterDisconnect = [&](Db::TCustomConnection*) { events.push_back("AfterDisconnect"); };
    EXPECT_EQ(c->DBXConnection(), nullptr);
    EXPECT_EQ(c->MetaDataVersion(), "");
    c->Open();
    ASSERT_TRUE(c->Connected());
    ASSERT_NE(c->DBXConnection(), nullptr);
    EXPECT_EQ(c->DBXConnection()->DatabaseMetaData()->MetaDataVersion(), "4.0");
    // Both ways in lead to the same driver connection, compared here by address, so work done
    // through the DBX object and through TSQLConnection shares one session and one transaction.
    EXPECT_EQ(&c->DBXConnection()->DriverConnection(), c->DriverConnection());
    c->Close();
    EXPECT_FALSE(c->Connected());
    EXPECT_EQ(c->DBXConnection(), nullptr);
    EXPECT_EQ(c->DriverConnection(), nullptr);
    // The whole list is compared, so an event fired twice, or a Before after its After, fails as
    // well.
    EXPECT_EQ(events,
              (std::vector<std::string>{"BeforeConnect", "AfterConnect", "BeforeDisconnect", "AfterDisconnect"}));
}

TEST_P(SQLConnectionTest, MetaDataVersionComesFromTheParameters) {
    const struct {
        std::string Line, Version;
        bool Newer;
    } cases[] = {{"", "4.0", true}, {"MetaDataVersion=3.0", "3.0", false}, {"metadataversion=4.0", "4.0", true}};
    for (const auto& c : cases) {
        auto conn = MakeConnection(c.Line);
        // Before Open the version is empty, as the first test shows, so it can be checked only on
        // an open connection. With no parameter line it is 4.0.
        conn->Open();
        EXPECT_EQ(conn->MetaDataVersion(), c.Version) << c.Line;
        EXPECT_EQ(conn->IsMetaDataVersion40(), c.Newer) << c.Line;
    }
}

TEST_P(SQLConnectionTest, PropertiesAreStoredAsGiven) {
    // This connection is never opened, so the library names are plain text here and need not exist
    // on the machine.
    TSQLConnection c(nullptr);
    c.SetVendorLib("libfbclient.so.2");
    c.SetLibraryName("dbxfb.so");
    c.SetGetDriverFunc("getSQLDriverINTERBASE");
    c.SetLoadParamsOnConnect(true);
    c.SetParamsLoaded(true);
    EXPECT_EQ(c.VendorLib(), "libfbclient.so.2");
    EXPECT_EQ(c.LibraryName(), "dbxfb.so");
    EXPECT_EQ(c.GetDriverFunc(), "getSQLDriverINTERBASE");
    EXPECT_TRUE(c.LoadParamsOnConnect());
    c.SetConnectionName("Other");
    EXPECT_FALSE(c.ParamsLoaded()) << "a new connection name needs its parameters loaded again";
}

TEST_P(SQLConnectionTest, ConnectErrorsNameTheCauseAndHideThePassword) {
    auto unknown = MakeConnection();
    // The driver is looked up during Open, not when its name is set, so the error comes from Open
    // and the connection stays closed.
    unknown->SetDriverName("NoSuchDriver");
    try {
        unknown->Open();
        FAIL();
    } catch (const Db::EDatabaseError& e) {
        EXPECT_NE(e.Message().find("NoSuchDriver"), std::string::npos) << e.Message();
    }
    EXPECT_FALSE(unknown->Connected());

    auto noDriver = MakeConnection();
    noDriver->SetDriverName("");
    EXPECT_THROW(noDriver->Open(), Db::EDatabaseError);

    // A wrong password (SQLite: a database that cannot be opened).
    const std::string secret = "Zv-Secret-" + std::to_string(getpid());
    auto bad = MakeConnection();
    bad->Params()->SetValues("Password", secret);
    // The secret also goes into the path, so that an error quoting the path would show it. The
    // process number in the secret keeps it from matching ordinary message text by chance.
    if (GetParam().Driver == "Sqlite") bad->Params()->SetValues("Database", "/nonexistent/dir/" + secret + ".db");
    try {
        bad->Open();
        FAIL() << "connected";
    } catch (const Db::EDatabaseError& e) {
        EXPECT_EQ(e.Message().find(secret), std::string::npos) << e.Message();
    }
    EXPECT_FALSE(bad->Connected());
}

TEST_P(SQLConnectionTest, OldStyleTransactions) {
    CreateTable("zv_tx", "ID INT NOT NULL PRIMARY KEY");
    TTransactionDesc desc;
    desc.TransactionID = 1;
    desc.IsolationLevel = xilREADCOMMITTED;
    EXPECT_FALSE(Conn->InTransaction());
    Conn->StartTransaction(desc);
    EXPECT_TRUE(Conn->InTransaction());
    try {
        // Transactions do not nest. The refused second start must leave the first one running,
        // which the insert and the rollback after it rely on.
        Conn->StartTransaction(desc);
        FAIL();
    } catch (const Db::EDatabaseError& e) {
        EXPECT_EQ(e.Message(), std::string("Conn: ") + STransactionActive);
    }
    Conn->ExecuteDirect("INSERT INTO zv_tx VALUES (1)");
    Conn->Rollback(desc);
    EXPECT_FALSE(Conn->InTransaction());
    EXPECT_EQ(Count(*Conn, "zv_tx"), 0);
    Conn->StartTransaction(desc);
    Conn->ExecuteDirect("INSERT INTO zv_tx VALUES (2)");
    Conn->Commit(desc);
    // Row 1 was rolled back and row 2 committed, so the count is 1 and not 2.
    EXPECT_EQ(Count(*Conn, "zv_tx"), 1);
    // Without a transaction: commit is an error, rollback does nothing.
    try {
        Conn->Commit(desc);
        FAIL();
    } catch (const Db::EDatabaseError& e) {
        EXPECT_EQ(e.Message(), std::string("Conn: ") + SNoActiveTransaction);
    }
    EXPECT_NO_THROW(Conn->Rollback(desc));
}

TEST_P(SQLConnectionTest, TransactionObjects) {
    CreateTable("zv_tx4", "ID INT NOT NULL PRIMARY KEY");
    // The transaction object stays with the caller until one of the FreeAndNil calls takes the
    // pointer by reference, ends the transaction and sets the pointer to null.
    TDBXTransaction* t = Conn->BeginTransaction();
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->Active());
    EXPECT_EQ(t->Connection(), Conn.get());
    EXPECT_EQ(t->IsolationLevel(), TIsolationLevel::ReadCommitted);
    Conn->ExecuteDirect("INSERT INTO zv_tx4 VALUES (1)");
    Conn->RollbackFreeAndNil(t);
    EXPECT_EQ(t, nullptr);
    EXPECT_FALSE(Conn->InTransaction());
    EXPECT_EQ(Count(*Conn, "zv_tx4"), 0);

    t = Conn->BeginTransaction(TIsolationLevel::RepeatableRead);
    EXPECT_EQ(t->IsolationLevel(), TIsolationLevel::RepeatableRead);
    Conn->ExecuteDirect("INSERT INTO zv_tx4 VALUES (2)");
    Conn->CommitFreeAndNil(t);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(Count(*Conn, "zv_tx4"), 1);

    // Nothing held: rollback does nothing, commit is an error.
    EXPECT_NO_THROW(Conn->RollbackFreeAndNil(t));
    // t is already null here, since the rollback above accepted a null pointer and left it so.
    EXPECT_THROW(Conn->CommitFreeAndNil(t), Db::EDatabaseError);

    // A transaction the connection's close ended can still be let go.
    t = Conn->BeginTransaction();
    // Close ends the transaction on the server side but leaves the object alive and inactive in
    // the caller's hands.
    Conn->Close();
    EXPECT_FALSE(t->Active());
    EXPECT_THROW(Conn->CommitFreeAndNil(t), Db::EDatabaseError);
    // A commit that fails keeps the pointer, so the caller still has to release the object with a
    // rollback, which works even though the connection is closed.
    EXPECT_NE(t, nullptr);
    Conn->RollbackFreeAndNil(t);
    EXPECT_EQ(t, nullptr);
}

// The server ends a transaction by itself on an error: SQLite on a
// trigger's RAISE(ROLLBACK), MariaDB when the connection is killed (a
// deadlock's victim is covered with the provider). Firebird keeps its
// transaction over every statement error. The connection then holds no
// transaction; ending it in either style works: a commit raises the
// server's error (never "No transaction is active") and commits nothing, a
// rollback ends it quietly; afterwards the connection is as without one.
TEST_P(SQLConnectionTest, ATransactionTheServerEndedRaisesItsCauseOnCommit) {
    if (GetParam().Driver == "Firebird") GTEST_SKIP() << "no statement error ends a Firebird transaction";
    CreateTable("zv_ended", "ID INT");
    // The trigger fires only for ID 2: the insert of 1 succeeds inside the transaction, and the
    // insert of 2 then rolls back the whole transaction, row 1 included.
    if (GetParam().Driver == "Sqlite")
        Conn->ExecuteDirect("CREATE TRIGGER zv_ended_end BEFORE INSERT ON zv_ended WHEN NEW.ID = 2 "
                            "BEGIN SELECT RAISE(ROLLBACK, 'ended by the trigger'); END");
    // Four ways to end the transaction: commit or rollback, each in the old style with a
    // descriptor or through a transaction object.
    enum TEnd { Commit, Rollback, CommitObject, RollbackObject };
    for (TEnd end : {Commit, Rollback, CommitObject, RollbackObject}) {
        SCOPED_TRACE(end);
        // A fresh connection for each ending, because MariaDB's is killed in the course of it.
        // Conn stays outside the transaction to send the KILL and to count the rows afterwards.
        auto c = MakeConnection();
        c->Open();
        // Stays empty on SQLite, and so also tells below whether there is a connection to kill.
        std::string id;
        if (GetParam().Driver == "MySQL") {
            std::unique_ptr<Db::TDataSet> rows;
            c->Execute("SELECT CONNECTION_ID()", nullptr, &rows);
            id = rows->Fields()->Fields(0)->AsString();
        }
        TDBXTransaction* t = nullptr;
        if (end == CommitObject || end == RollbackObject)
            t = c->BeginTransaction();
        else
            c->StartTransaction(TTransactionDesc{});
        c->ExecuteDirect("INSERT INTO zv_ended VALUES (1)");
        int code = 0;
        try {
            if (!id.empty()) Conn->ExecuteDirect("KILL CONNECTION " + id);
            // This insert meets the failure on both servers: on MariaDB the session is already
            // gone, on SQLite the trigger raises.
            c->ExecuteDirect("INSERT INTO zv_ended VALUES (2)");
        } catch (const EDriverError& e) {
            // Kept to compare with the error of the later commit, which must carry the same code.
            // Zero means that no driver error came.
            code = e.ErrorCode();
        }
        ASSERT_NE(0, code) << "the server did not end the transaction";
        // The state in between: no transaction is held any more, yet its loss has not been
        // acknowledged. Commit or Rollback has to clear TransactionAborted.
        EXPECT_FALSE(c->InTransaction());
        EXPECT_TRUE(c->TransactionAborted());
        if (end == Commit || end == CommitObject) {
            try {
                if (t)
                    c->CommitFreeAndNil(t);
                else
                    c->Commit(TTransactionDesc{});
                ADD_FAILURE() << "committed a transaction the server threw away";
            } catch (const EDriverError& e) {
                EXPECT_EQ(code, e.ErrorCode()) << e.Message();
            }
        }
        // A transaction object still held is released here, also after its commit has failed. The
        // old-style commit needs no rollback after it, because raising the error already clears
        // the aborted state.
        if (t) {
            EXPECT_NO_THROW(c->RollbackFreeAndNil(t));
            EXPECT_EQ(nullptr, t);
        } else if (end == Rollback) {
            EXPECT_NO_THROW(c->Rollback(TTransactionDesc{}));
        }
        EXPECT_FALSE(c->TransactionAborted());
        // With the aborted state cleared, another commit fails like one on a connection without a
        // transaction.
        EXPECT_THROW(c->Commit(TTransactionDesc{}), Db::EDatabaseError);
        // Counted through Conn, so row 1 would show up if any part of the lost transaction had
        // been committed.
        EXPECT_EQ(0, Count(*Conn, "zv_ended")) << "nothing of it is committed";
    }
}

TEST_P(SQLConnectionTest, IsolationParameterIsTheDefaultOfNewTransactions) {
    const struct {
        std::string Word;
        TIsolationLevel Level;
    } cases[] = {{"DirtyRead", TIsolationLevel::DirtyRead},
                 {"repeatableread", TIsolationLevel::RepeatableRead},
                 {"readcommitted", TIsolationLevel::ReadCommitted},
                 {"serializable", TIsolationLevel::ReadCommitted}};
    for (const auto& c : cases) {
        // The parameter's name begins with the driver's name, as in "MySQL
        // TransIsolation=DirtyRead".
        auto conn = MakeConnection(GetParam().Driver + " TransIsolation=" + c.Word);
        // The connection has not been opened by hand; BeginTransaction without a level brings it
        // up and takes the level from the parameter.
        TDBXTransaction* t = conn->BeginTransaction();
        EXPECT_EQ(t->IsolationLevel(), c.Level) << c.Word;
        conn->RollbackFreeAndNil(t);
    }
}

TEST_P(SQLConnectionTest, ExecuteBindsInOrderAndCountsRows) {
    CreateTable("zv_exec", "ID INT NOT NULL PRIMARY KEY, NAME VARCHAR(20)");
    // One parameter list serves three executions: the values are set anew each round and go to the
    // question marks by position, ID first and NAME second.
    Db::TParams params;
    params.CreateParam(Db::ftInteger, "ID", Db::ptInput);
    params.CreateParam(Db::ftString, "NAME", Db::ptInput);
    for (int i = 1; i <= 3; ++i) {
        params[0]->SetAsInteger(i);
        params[1]->SetAsString("n" + std::to_string(i));
        EXPECT_EQ(Conn->Execute("INSERT INTO zv_exec (ID, NAME) VALUES (?, ?)", &params), 1);
    }
    // IDs 2 and 3 match, so two rows are counted, and the name n3 becomes the x that the query
    // below reads.
    EXPECT_EQ(Conn->ExecuteDirect("UPDATE zv_exec SET NAME = 'x' WHERE ID > 1"), 2);

    std::unique_ptr<Db::TDataSet> rows;
    Db::TParams key;
    key.CreateParam(Db::ftInteger, "ID", Db::ptInput)->SetAsInteger(3);
    // A query reports 0 affected rows; its result comes through the dataset argument, already
    // active.
    EXPECT_EQ(Conn->Execute("SELECT NAME FROM zv_exec WHERE ID = ?", &key, &rows), 0);
    ASSERT_TRUE(rows && rows->Active());
    EXPECT_EQ(rows->Fields()->Fields(0)->AsString(), "x");

    // Two markers but one parameter: the statement must fail rather than run with a value missing.
    EXPECT_THROW(Conn->Execute("INSERT INTO zv_exec (ID, NAME) VALUES (?, ?)", &key), Db::EDatabaseError);
}

TEST_P(SQLConnectionTest, StatementsAndListsBringTheConnectionUp) {
    auto c = MakeConnection();
    Rtl::TStringList names;
    // Asking for a list on a closed connection opens it, and after the Close below a plain
    // statement does the same.
    c->GetTableNames(names);
    EXPECT_TRUE(c->Connected());
    c->Close();
    EXPECT_EQ(c->ExecuteDirect("CREATE TABLE zv_up (ID INT)"), 0);
    EXPECT_TRUE(c->Connected());
    c->ExecuteDirect("DROP TABLE zv_up");
}

TEST_P(SQLConnectionTest, CatalogNames) {
    CreateTable("zv_cat", "ID INT NOT NULL PRIMARY KEY, NAME VARCHAR(20), CODE INT");
    Conn->ExecuteDirect("CREATE INDEX zv_cat_code ON zv_cat (CODE)");
    Rtl::TStringList tables, fields, indexes;
    Conn->GetTableNames(tables);
    // Stored gives a name as the server's catalog keeps it; Firebird, for one, turns unquoted
    // names into upper case.
    EXPECT_GE(tables.IndexOf(Stored("zv_cat")), 0);
    // The same list is filled again and must lose zv_cat, so the call replaces the earlier
    // contents instead of adding to them.
    Conn->GetTableNames(tables, true);
    EXPECT_LT(tables.IndexOf(Stored("zv_cat")), 0) << "system tables only";
    Conn->GetFieldNames(Stored("zv_cat"), fields);
    EXPECT_EQ(fields.ToVector(), (std::vector<std::string>{Stored("ID"), Stored("NAME"), Stored("CODE")}));
    Conn->GetIndexNames(Stored("zv_cat"), indexes);
    // One index stands behind the primary key and the other is zv_cat_code.
    EXPECT_EQ(indexes.Count(), 2);
    EXPECT_GE(indexes.IndexOf(Stored("zv_cat_code")), 0);
}

TEST_P(SQLConnectionTest, MetadataCommandsListIndexesAndTheirColumns) {
    // The primary key spans two columns, so that the order of columns within an index can be
    // checked, and the unique index on C is the one that is not primary.
    CreateTable("zv_md", "A INT NOT NULL, B INT NOT NULL, C INT, PRIMARY KEY (A, B)");
    Conn->ExecuteDirect("CREATE UNIQUE INDEX zv_md_c ON zv_md (C)");
    auto command = Conn->DBXConnection()->CreateCommand();
    command->SetCommandType(DbxMetaDataCommand);
    // The text of a metadata command is a request word followed by the names it is about,
    // separated by spaces.
    command->SetText("GetIndexes " + Stored("zv_md"));
    auto indexes = command->ExecuteQuery();
    ASSERT_EQ(indexes->ColumnCount(), 8);
    EXPECT_EQ(indexes->ColumnName(5), "IsPrimary");
    int primaries = 0, uniques = 0;
    // The order of the indexes is left open: each row is sorted by its IsPrimary column, and the
    // counts after the loop show that neither index was missing or listed twice.
    while (indexes->Next()) {
        if (!indexes->GetBoolean(5)) {
            EXPECT_EQ(indexes->GetString(3), Stored("zv_md_c"));
            EXPECT_TRUE(indexes->GetBoolean(6));
            ++uniques;
            continue;
        }
        ++primaries;
        // A second command while the first reader stays open.
        auto columnsCommand = Conn->DBXConnection()->CreateCommand();
        columnsCommand->SetCommandType(DbxMetaDataCommand);
        // The primary key's index name is taken from the row being read, because the table
        // definition gives it none and the server picks one.
        columnsCommand->SetText("GetIndexColumns " + Stored("zv_md") + " " + indexes->GetString(3));
        auto columns = columnsCommand->ExecuteQuery();
        ASSERT_EQ(columns->ColumnCount(), 7);
        std::vector<std::string> names;
        while (columns->Next()) names.push_back(columns->GetString(4));
        // The columns must come in key order, A before B.
        EXPECT_EQ(names, (std::vector<std::string>{Stored("A"), Stored("B")}));
    }
    EXPECT_EQ(primaries, 1);
    EXPECT_EQ(uniques, 1);

    // The index name may come quoted, and the table with its schema.
    command->SetText("GetIndexColumns " + Stored("zv_md") + " \"" + Stored("zv_md_c") + "\"");
    auto quoted = command->ExecuteQuery();
    ASSERT_TRUE(quoted->Next());
    EXPECT_EQ(quoted->GetString(4), Stored("C"));
    // Positions within an index count from 1, so the single column C stands at 1.
    EXPECT_EQ(quoted->GetInt32(5), 1);

    command->SetText("NoSuchRequest zv_md");
    // An unknown request is refused when the command runs; setting its text raises nothing.
    EXPECT_THROW(command->ExecuteQuery(), Db::EDatabaseError);
    // A command outlives its connection object only to refuse to run.
    Conn->Close();
    command->SetText("GetIndexes " + Stored("zv_md"));
    EXPECT_THROW(command->ExecuteQuery(), Db::EDatabaseError);
    // Opened again, so that the test leaves the fixture's connection as it found it.
    Conn->Open();
}

TEST_P(SQLConnectionTest, ClosingClosesItsDataSetsAndDestroyingDetachesThem) {
    auto c = MakeConnection();
    // Both queries have no owner and are declared after the connection, but they outlive it below,
    // when it is reset.
    TSQLQuery q1(nullptr), q2(nullptr);
    q1.SetSQLConnection(c.get());
    q2.SetSQLConnection(c.get());
    // Firebird's SELECT needs a FROM clause, and RDB$DATABASE is its system table with exactly one
    // row.
    q1.SQL()->SetText(GetParam().Driver == "Firebird" ? "SELECT 1 FROM RDB$DATABASE" : "SELECT 1");
    q2.SQL()->SetText(q1.SQL()->Text());
    q1.Open();  // opens the connection
    EXPECT_TRUE(c->Connected());
    q2.Open();
    ASSERT_EQ(c->DataSetCount(), 2);
    EXPECT_EQ(c->SQLDataSets(0), &q1);
    // This closes the datasets and leaves the connection up, unlike Close below, which also takes
    // away their prepared statements.
    c->CloseDataSets();
    EXPECT_FALSE(q1.Active());
    EXPECT_FALSE(q2.Active());
    EXPECT_TRUE(c->Connected());
    q1.Open();
    c->Close();
    EXPECT_FALSE(q1.Active());
    EXPECT_FALSE(q1.Prepared());
    // Opening the query brings the connection back up, so the destruction that follows meets an
    // active dataset.
    q1.Open();
    c.reset();
    EXPECT_FALSE(q1.Active());
    EXPECT_EQ(q1.SQLConnection(), nullptr);
    // q2 was closed at that moment and is detached all the same; otherwise it would keep a pointer
    // to a destroyed connection.
    EXPECT_EQ(q2.SQLConnection(), nullptr);
    EXPECT_THROW(q1.Open(), Db::EDatabaseError);
}

// The platform's own configuration file does not depend on the driver.
TEST(SQLConnectionConfigTest, LoadsNamedConnectionsOnConnect) {
    // A plain TEST without the SqlTest fixture, so it registers the one driver it needs itself.
    Drivers::RegisterSqliteDriver();
    Zavolant::Testing::TempDir dir;
    const std::string file = dir.File("dbxconnections.ini");
    // A section's name is the connection's name, and its lines become the connection's parameters,
    // the driver's name among them.
    const std::string text = "[Mine]\nDriverName=Sqlite\nCreateDatabase=True\nDatabase=" + dir.File("mine.db") + "\n";
    Zavolant::Testing::WriteWholeFile(file, text + "[Empty]\n");
    SetDbxConnectionsFileName(file);

    TSQLConnection c(nullptr);
    c.SetLoginPrompt(false);
    c.SetLoadParamsOnConnect(true);
    try {
        // Parameters are to be loaded on connect but no connection name says which section, so
        // Open fails before it reaches a driver.
        c.Open();
        FAIL();
    } catch (const Db::EDatabaseError& e) {
        EXPECT_EQ(e.Message(), SConnectionNameMissing);
    }
    c.SetConnectionName("Mine");
    c.Open();
    EXPECT_TRUE(c.Connected());
    // The test never sets a driver name, so this one can only have come from the file.
    EXPECT_EQ(c.DriverName(), "Sqlite");
    EXPECT_TRUE(c.ParamsLoaded());
    c.Close();
    // The section exists in the file but holds no lines, and it is reported just like a name that
    // is not there.
    c.SetConnectionName("Empty");
    try {
        c.Open();
        FAIL();
    } catch (const Db::EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Unknown connection name Empty");
    }
    SetDbxConnectionsFileName(dir.File("missing.ini"));
    // Setting a name marks the parameters as not loaded, so the next Open goes back to the file,
    // finds it missing and names its path in the error.
    c.SetConnectionName("Mine");
    try {
        c.Open();
        FAIL();
    } catch (const Db::EDatabaseError& e) {
        EXPECT_EQ(e.Message(), Rtl::Format(SMissingDriverRegFile, {dir.File("missing.ini")}));
    }
    // The file name is a setting of the whole process, so the path into this test's temporary
    // directory must not stay behind for later tests.
    SetDbxConnectionsFileName("");
}

}  // namespace
}  // namespace Zavolant::Dbx::Testing
