/*
 * Checks what the drivers share and what needs no server: the registry of drivers by name, the
 * connection parameter list, the masking of a secret in error texts, and the statement that serves
 * rows from memory. The registry is one table for the whole process, so tests that look a real
 * driver up register it first, and a test that removes one puts it back. The other tests build
 * their own objects and can run in whatever order.
 */
#include <gtest/gtest.h>

#include "dbx/Driver.h"
#include "dbx/MemoryStatement.h"
#include "dbx/drivers/Drivers.h"

namespace Zavolant::Dbx {
namespace {

TEST(DriverRegistry, FindsRegisteredDriversIgnoringCase) {
    Drivers::RegisterAllDrivers();
    for (const char* name : {"Sqlite", "Firebird", "Interbase", "MySQL", "mysql", "SQLITE"}) {
        EXPECT_TRUE(DriverRegistered(name)) << name;
        EXPECT_NE(FindDriver(name), nullptr) << name;
    }
    // The driver answers with its own spelling, not the caller's, so "interbase" yields
    // "Interbase".
    EXPECT_EQ(FindDriver("interbase")->Name(), "Interbase");
}

TEST(DriverRegistry, UnknownDriverIsNamedInTheError) {
    try {
        FindDriver("NoSuchDriver");
        FAIL() << "no error";
    } catch (const Db::EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Unknown driver: NoSuchDriver");
    }
}

TEST(DriverRegistry, UnregisteredDriverIsGone) {
    Drivers::RegisterSqliteDriver();
    UnregisterDriver("sqlite");
    EXPECT_FALSE(DriverRegistered("Sqlite"));
    EXPECT_THROW(FindDriver("Sqlite"), Db::EDatabaseError);
    // Registered again because the table outlives this test and a later one in the same process
    // may ask for SQLite.
    Drivers::RegisterSqliteDriver();
    EXPECT_TRUE(DriverRegistered("Sqlite"));
}

TEST(DriverParams, FirstMatchIgnoringCaseWins) {
    // A line is split at its first equals sign, so "X=a=b" gives X the value "a=b". A line without
    // one is present with an empty value.
    auto params = TDriverParams::FromLines({"Database=/tmp/a.db", "user_name=alice", "User_Name=bob", "Flag", "X=a=b"});
    EXPECT_EQ(params.Value("DATABASE"), "/tmp/a.db");
    EXPECT_EQ(params.Value("User_Name"), "alice");
    EXPECT_TRUE(params.Has("Flag"));
    EXPECT_EQ(params.Value("Flag"), "");
    EXPECT_EQ(params.Value("X"), "a=b");
    EXPECT_EQ(params.Value("Missing", "dflt"), "dflt");
    // Set changes the entry a lookup finds, whatever its case, so carol takes the place of alice.
    params.Set("USER_NAME", "carol");
    EXPECT_EQ(params.Value("User_Name"), "carol");
}

TEST(DriverParams, IsolationWordsMapToTheEnumeration) {
    // A word that is unknown or empty falls back to ReadCommitted instead of raising an error.
    const std::pair<const char*, TIsolationLevel> cases[] = {
        {"dirtyread", TIsolationLevel::DirtyRead},         {"DIRTYREAD", TIsolationLevel::DirtyRead},
        {"RepeatableRead", TIsolationLevel::RepeatableRead}, {"readcommitted", TIsolationLevel::ReadCommitted},
        {"", TIsolationLevel::ReadCommitted},              {"read committed'; drop", TIsolationLevel::ReadCommitted},
    };
    for (const auto& [word, level] : cases) EXPECT_EQ(IsolationFromWord(word), level) << word;
}

TEST(DriverParams, SecretsAreHidden) {
    // Twelve letters with a secret of six hold two copies, hence two masks of three stars. An
    // empty secret masks nothing.
    struct Case {
        const char* Text;
        const char* Secret;
        const char* Shown;
    } cases[] = {
        {"login pw failed for pw", "pw", "login *** failed for ***"},
        {"nothing here", "", "nothing here"},
        // A short secret inside other words leaves them whole.
        {"Access denied for user 'admin' (using password: YES)", "a", "Access denied for user 'admin' (using password: YES)"},
        {"cannot open pwd; password 'pw' refused", "pw", "cannot open pwd; password '***' refused"},
        {"user=pw@127.0.0.1", "pw", "user=***@127.0.0.1"},
        // A secret with signs at its edges counts as a word where the signs stand.
        {"key=!x! and a!x!b", "!x!", "key=*** and a***b"},
        // A long secret is masked even glued to other letters.
        {"tokenS3cr3tPasstail and S3cr3tPass", "S3cr3tPass", "token***tail and ***"},
        // The mask never re-reveals: overlapping or repeated copies.
        {"aaaaaaaaaaaa", "aaaaaa", "******"},
    };
    for (const auto& c : cases) EXPECT_EQ(HideSecret(c.Text, c.Secret), c.Shown) << c.Text;
}

TEST(MemoryStatement, ReadsItsRowsForwardOnce) {
    TMemoryStatement s(SchemaColumns(TSchemaKind::Tables));
    ASSERT_EQ(s.ColumnCount(), 4);
    EXPECT_EQ(s.Column(2).Name, "TABLE_NAME");
    s.AddRow({Rtl::Variant::Null(), Rtl::Variant("main"), Rtl::Variant("t1"), Rtl::Variant("TABLE")});
    s.AddRow({Rtl::Variant::Null(), Rtl::Variant("main"), Rtl::Variant("t2")});
    s.Execute();
    ASSERT_TRUE(s.Fetch());
    EXPECT_EQ(s.Value(2).AsString(), "t1");
    ASSERT_TRUE(s.Fetch());
    EXPECT_TRUE(s.Value(3).IsNull());  // short rows are filled with nulls
    EXPECT_FALSE(s.Fetch());
    // Once Fetch has returned false there is no current row, so reading a value raises an error
    // instead of repeating t2.
    EXPECT_THROW(s.Value(0), EDriverError);
}

}  // namespace
}  // namespace Zavolant::Dbx
