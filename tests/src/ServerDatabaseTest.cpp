// Database components on each driver (SQLite, Firebird, MariaDB) through an
// alias of the connections file: connecting and listing tables, sharing one
// connection by name, transactions seen from a second connection, and the
// isolation word of the alias's driver.
#include <gtest/gtest.h>

#include <map>
#include <tuple>
#include <vector>

#include "DbTablesFixture.h"
#include "fixtures/Servers.h"

using namespace Zavolant;
using namespace Zavolant::Testing;

namespace {

// SetUp drops and creates this table anew, so a test starts with no rows in it, even when an
// interrupted run left some on the server.
const char* const Table = "ZV_TX";

class ServerDatabaseTest : public ServerAliasTest {
protected:

    // The connections file comes first, because the components that Make builds look up the alias
    // Srv in it. The set-up component is gone when SetUp returns, so the test opens its own.
    void SetUp() override {
        UseServerConnections(ScratchAliasSection("Srv", Driver()));
        auto db = Make("Setup", "Setup");
        db->Open();
        // Without this drop, a table left from an earlier run would make the CREATE fail.
        DropTable(*db);
        Exec(*db, std::string("CREATE TABLE ") + Table + " (ID INTEGER)");
    }

    void TearDown() override {
        {
            // The inner scope destroys this component before the finalization below. The
            // components of the test itself are locals of its body and are already gone when
            // TearDown runs.
            auto db = Make("Cleanup", "Cleanup");
            db->Open();
            DropTable(*db);
        }
        ZAVODbTablesFinalize();
    }

    static void DropTable(TZAVODatabase& Db) { ExecEach(Db, {std::string("DROP TABLE ") + Table}); }

    // The component has no owner, so the returned pointer alone frees it, and it comes back
    // unopened. Components with the same DatabaseName, whatever the case, meet on one connection,
    // while different names get separate ones. Name is only the component's own name.
    std::unique_ptr<TZAVODatabase> Make(const std::string& Name, const std::string& DatabaseName,
                                        bool Shared = false) {
        auto db = std::make_unique<TZAVODatabase>(nullptr);
        db->SetName(Name);
        db->SetAliasName("Srv");
        db->SetDatabaseName(DatabaseName);
        db->SetHandleShared(Shared);
        return db;
    }

    static int Rows(TZAVODatabase& Db) { return CountOf(Db, std::string("SELECT COUNT(*) FROM ") + Table); }
    // With no transaction open on Db the row is committed at once. Inside one it waits for Commit
    // and is lost on Rollback or Close.
    static void Insert(TZAVODatabase& Db, int Id) {
        Exec(Db, std::string("INSERT INTO ") + Table + " (ID) VALUES (" + std::to_string(Id) + ")");
    }

};

TEST_P(ServerDatabaseTest, ConnectsByAliasAndListsTables) {
    auto db = Make("Db", "Main");
    Rtl::TStringList tables;
    // Nothing has called Open: asking for the tables is what connects the component, as the next
    // check shows.
    db->GetTableNames(tables);
    EXPECT_TRUE(db->Connected());
    // IndexOf gives -1 for a missing entry. The list is not compared as a whole, since a server
    // database may hold other tables.
    EXPECT_GE(tables.IndexOf(Table), 0);
    EXPECT_EQ(db->SQLConnection()->DriverName(), Driver());
    EXPECT_EQ(ZAVOSession()->GetAliasDriverName("Srv"), Driver());
}

TEST_P(ServerDatabaseTest, ARowOfATransactionIsSeenElsewhereOnlyAfterCommit) {
    auto writer = Make("Writer", "Writer");
    auto reader = Make("Reader", "Reader");  // another name: another connection
    writer->Open();
    reader->Open();
    ASSERT_NE(writer->SQLConnection(), reader->SQLConnection());

    writer->StartTransaction();
    Insert(*writer, 1);
    EXPECT_EQ(Rows(*writer), 1);
    // The reader has no transaction of its own, so each count sees what is committed at that
    // moment: 0 here and 1 after the Commit.
    EXPECT_EQ(Rows(*reader), 0);
    writer->Commit();
    EXPECT_EQ(Rows(*reader), 1);

    writer->StartTransaction();
    Insert(*writer, 2);
    writer->Rollback();
    EXPECT_FALSE(writer->InTransaction());
    // Only row 2 is undone. Row 1 was committed by the previous transaction, so the count stays 1
    // on both connections.
    EXPECT_EQ(Rows(*writer), 1);
    EXPECT_EQ(Rows(*reader), 1);

    // Disconnecting ends the open transaction by rolling it back.
    writer->StartTransaction();
    Insert(*writer, 3);
    writer->Close();
    EXPECT_EQ(Rows(*reader), 1);
}

TEST_P(ServerDatabaseTest, ComponentsOfOneNameShareTheConnectionWhenAllAllowIt) {
    auto first = Make("First", "Shared", true);
    auto second = Make("Second", "SHARED", true);
    first->Open();
    second->Open();
    ASSERT_EQ(first->SQLConnection(), second->SQLConnection());
    first->StartTransaction();
    Insert(*first, 1);
    EXPECT_EQ(Rows(*second), 1) << "one connection, one transaction";
    // InTransaction answers for the component, not for the connection. That is why it is false
    // here although the count above already includes the uncommitted row.
    EXPECT_FALSE(second->InTransaction()) << "the transaction is the first component's";
    EXPECT_THROW(second->StartTransaction(), Db::EDatabaseError) << "the connection has one open";
    // This rolls back row 1 but leaves the connection open, since the second component still uses
    // it.
    first->Close();
    EXPECT_TRUE(second->SQLConnection()->Connected());
    EXPECT_EQ(Rows(*second), 0) << "rolled back when its component disconnected";
    second->StartTransaction();
    // Row 2 is committed so that the count of 1 at the end shows that the refused component
    // disturbed nothing.
    Insert(*second, 2);
    second->Commit();

    // Both components already on the name allow sharing; the newcomer's refusal alone is enough
    // for the error.
    auto lone = Make("Lone", "Shared", false);
    EXPECT_EQ(ErrorOf([&] { lone->Open(); }), "Name not unique in this context");
    EXPECT_FALSE(lone->Connected());
    EXPECT_TRUE(second->Connected());
    EXPECT_EQ(Rows(*second), 1);
}

// Without HandleShared on either side the second component of the name is
// refused, and the first one's connection and transaction go on untouched.
TEST_P(ServerDatabaseTest, ASecondComponentOfTheNameWithoutHandleSharedIsRefused) {
    const struct {
        // The pair true and true is absent because there the open succeeds. One false on either
        // side is enough to refuse the second component.
        bool First, Second;
    } cases[] = {{true, false}, {false, true}, {false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.First) + "/" + std::to_string(c.Second));
        auto first = Make("First", "Shared", c.First);
        auto second = Make("Second", "Shared", c.Second);
        first->Open();
        first->StartTransaction();
        Insert(*first, 1);
        EXPECT_EQ(ErrorOf([&] { second->Open(); }), "Name not unique in this context");
        EXPECT_FALSE(second->Connected());
        EXPECT_TRUE(first->Connected());
        EXPECT_TRUE(first->InTransaction());
        EXPECT_EQ(Rows(*first), 1);
        // The table must be empty again for the next case, whose count after its insert is also
        // expected to be 1.
        first->Rollback();
        EXPECT_EQ(Rows(*first), 0);
    }
}

TEST_P(ServerDatabaseTest, EveryComponentOfTheNameFollowsAnAliasChange) {
    // The text is appended to what the file holds, so the Srv alias stays usable for the two opens
    // below.
    WriteWholeFile(File, ReadWholeFile(File) + "[Local]\nDriverName=Sqlite\nDatabase=" + Dir.File("local.db") +
                             "\nCreateDatabase=True\n");
    auto first = Make("First", "Shared", true);
    auto second = Make("Second", "Shared", true);
    first->Open();
    second->Open();
    // Only the second component is given the new alias, yet both are closed, and the first then
    // reopens on Local as well.
    second->SetAliasName("Local");
    EXPECT_FALSE(first->Connected());
    EXPECT_FALSE(second->Connected());
    first->Open();
    EXPECT_EQ(first->SQLConnection()->DriverName(), "Sqlite");
    Rtl::TStringList tables;
    first->GetTableNames(tables);
    // When the suite runs on SQLite the driver name is the same before and after the change, so
    // the missing table is what proves that the database is another one.
    EXPECT_EQ(tables.IndexOf(Table), -1);
}

// The isolation word of the component's Params reaches the driver: a
// transaction sees a row committed after its first read only under read
// committed. SQLite transactions are serializable whatever the word says, so
// there only the word is checked.
TEST_P(ServerDatabaseTest, IsolationWordOfTheComponentsParams) {
    // The last member is how many of the writer's new rows the reader sees inside its open
    // transaction: 1 under read committed, 0 under repeatable read. The second word is in capitals
    // and must still be recognised.
    for (const auto& [word, expected, seen] :
         std::vector<std::tuple<std::string, TTransIsolation, int>>{{"ReadCommitted", tiReadCommitted, 1},
                                                                     {"REPEATABLEREAD", tiRepeatableRead, 0}}) {
        SCOPED_TRACE(word);
        auto reader = Make("Reader", "Reader");
        auto writer = Make("Writer", "Writer");
        // The key is the driver's name, a space and TransIsolation, and it is set before Open so
        // that the connection starts with it.
        reader->Params()->SetValues(Driver() + " TransIsolation", word);
        reader->Open();
        writer->Open();
        EXPECT_EQ(reader->TransIsolation(), expected);
        if (!GetParam().ConcurrentWriters) continue;
        reader->StartTransaction();
        // This first read fixes the view of a repeatable read transaction. With 0 rows before, the
        // count after the insert is still 0 there, and becomes 1 once the reader commits.
        const int before = Rows(*reader);
        Insert(*writer, 1);  // committed at once
        EXPECT_EQ(Rows(*reader) - before, seen);
        reader->Commit();
        EXPECT_EQ(Rows(*reader) - before, 1);
        // Removes the row for the next word. Rounds that leave at the continue above have inserted
        // nothing.
        Exec(*writer, std::string("DELETE FROM ") + Table);
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, ServerDatabaseTest, ::testing::ValuesIn(Backends()), BackendName);

}  // namespace
