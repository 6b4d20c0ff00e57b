/*
 * Checks how the path of the connections file is looked up, recorded and cached. A custom name
 * wins; otherwise the lookup reads a value under a registry key, and the caller's default steps in
 * when that value is absent or empty. The custom name and the loaded ini file are state of the
 * whole process, so ZAVODbTablesFinalize runs before and after each test. Recording a path raises
 * while the key is missing, so tests that record one first make the key through GetConfigFileName
 * with true. CheckConfigIniFile then loads the cache once, and it stays until finalization.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ZAVODbTables.h"
#include "fixtures/Process.h"
#include "fixtures/TempDir.h"
#include "rtl/Registry.h"

using namespace Zavolant;
using Rtl::ERegistryException;
using Zavolant::Testing::RunInChildProcess;
using Zavolant::Testing::ScopedConfigHome;
using Zavolant::Testing::TempDir;
using Zavolant::Testing::WriteWholeFile;

namespace {

// Expected from a failed lookup and from a failed recording alike. The key and value names are
// spelled out, not taken from the constants, so a change to either shows up here.
const std::string RegistryError = "Cannot read Windows registry parameter \"ConfigFileName5\" of key \"\\SOFTWARE\\Zavolant\"";

// The fixture is built anew for each test, so each starts with its own configuration home and
// without the registry key.
class ConfigFileTest : public ::testing::Test {
protected:
    void SetUp() override { ZAVODbTablesFinalize(); }
    void TearDown() override { ZAVODbTablesFinalize(); }

    // The file behind the registry class; overwriting it damages the store.
    std::string Store() const { return Home.Path() + "/Zavolant/registry"; }
    bool KeyExists() { return Rtl::TRegistry(Rtl::KEY_READ).KeyExists(ConfigRegistryKey); }
    // The true asks OpenKey to make a missing key. A failed ASSERT leaves only this helper, not
    // the calling test.
    void CreateKey() {
        Rtl::TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(ConfigRegistryKey, true));
    }
    // The message of the registry error that Call raises; "" when none.
    template <typename F>
    std::string RegistryErrorOf(F Call) {
        // Only registry errors are turned into text; another exception passes through and fails
        // the test.
        try {
            Call();
        } catch (const ERegistryException& e) {
            return e.Message();
        }
        return "";
    }

    // Members outlive TearDown, so the last finalization still runs with this home in place.
    ScopedConfigHome Home;
    TempDir Dir;
};

}  // namespace

TEST_F(ConfigFileTest, CustomNameWinsWithoutTouchingTheRegistry) {
    // A damaged store proves that nothing reads it.
    std::filesystem::create_directories(Home.Path() + "/Zavolant");
    WriteWholeFile(Store(), "not a store\n");
    // A relative name is not resolved and " x " is not trimmed: the override comes back exactly as
    // given.
    for (const std::string& custom : {std::string("/any/where.ini"), std::string("relative.ini"), std::string(" x ")}) {
        SetCustomConfigFileName(custom);
        for (bool create : {false, true}) {
            EXPECT_EQ(GetConfigFileName(create, "/default.ini"), custom);
            EXPECT_EQ(GetConfigFileName(create, ""), custom);
        }
    }
    // This spelling of the setter writes the same override as SetCustomConfigFileName.
    SetCustomConfigFieName("/second/name.ini");
    EXPECT_EQ(GetConfigFileName(false, ""), "/second/name.ini");
    SetCustomConfigFileName("");  // removes the override: the damaged store is read again
    EXPECT_THROW(GetConfigFileName(false, ""), ERegistryException);
}

TEST_F(ConfigFileTest, LookupWithoutKey) {
    struct Case {
        const char* What;
        bool Create;
        std::string Default;
        std::string Result;  // when no error
        bool Raises;
        bool KeyAfter;
    };
    std::vector<Case> cases = {
        {"read only: error", false, "/d.ini", "", true, false},
        {"read only, empty default: error", false, "", "", true, false},
        {"create: key made, default returned", true, "/d.ini", "/d.ini", false, true},
        {"create, empty default", true, "", "", false, true},
    };
    for (auto& c : cases) {
        // The create rows leave a key behind, so the whole branch is removed to give each row the
        // same start.
        Rtl::TRegistry(Rtl::KEY_ALL_ACCESS).DeleteKey("\\SOFTWARE");
        if (c.Raises) {
            EXPECT_EQ(RegistryErrorOf([&] { GetConfigFileName(c.Create, c.Default); }), RegistryError) << c.What;
        } else {
            EXPECT_EQ(GetConfigFileName(c.Create, c.Default), c.Result) << c.What;
        }
        // Also checked after an error: a read-only lookup must not leave a key.
        EXPECT_EQ(KeyExists(), c.KeyAfter) << c.What;
    }
}

// First start of the Administrator for a new user, then a program that
// connects: the key exists without value, so the lookup gives no path.
TEST_F(ConfigFileTest, KeyWithoutValueGivesTheDefault) {
    EXPECT_EQ(GetConfigFileName(true, "/home/u/ZAVOConnections5.ini"), "/home/u/ZAVOConnections5.ini");
    Rtl::TRegistry reg(Rtl::KEY_READ);
    ASSERT_TRUE(reg.OpenKeyReadOnly(ConfigRegistryKey));
    EXPECT_FALSE(reg.ValueExists(ConfigRegistryValue));
    // The default passed to the creating call was returned but not recorded. With the key present
    // and no value, the result is the caller's default, here empty, and not an error.
    EXPECT_EQ(GetConfigFileName(false, ""), "");
    EXPECT_EQ(GetConfigFileName(false, "/d.ini"), "/d.ini");
}

TEST_F(ConfigFileTest, RecordedPathIsFound) {
    EXPECT_EQ(RegistryErrorOf([] { SetConfigFileNameInRegistry("/x.ini"); }), RegistryError);
    EXPECT_FALSE(KeyExists());  // recording never creates the key

    // Makes the key, without which the recordings below would raise.
    GetConfigFileName(true, "");
    struct Case {
        std::string Recorded;
        std::string Default;
        std::string Result;
    };
    // A recorded "/other.ini" beats the default "/d.ini", while a recorded empty string counts as
    // no value and gives "/d.ini". Blanks and non-ASCII letters must survive the round trip.
    for (auto& c : {Case{"/data/conn.ini", "", "/data/conn.ini"}, Case{"/other.ini", "/d.ini", "/other.ini"},
                    Case{"", "/d.ini", "/d.ini"}, Case{"/with blank/ä.ini", "", "/with blank/ä.ini"}}) {
        SetConfigFileNameInRegistry(c.Recorded);
        EXPECT_EQ(GetConfigFileName(false, c.Default), c.Result) << c.Recorded;
        EXPECT_EQ(GetConfigFileName(true, c.Default), c.Result) << c.Recorded;
    }
}

TEST_F(ConfigFileTest, RegistryClassErrorsPassUnchanged) {
    CreateKey();
    {
        Rtl::TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(ConfigRegistryKey, false));
        // An integer where a string is expected makes the read itself fail, although key and value
        // both exist.
        reg.WriteInteger(ConfigRegistryValue, 5);
    }
    std::string message = RegistryErrorOf([] { GetConfigFileName(false, ""); });
    EXPECT_NE(message, "");
    // The registry class's own message must arrive, not the library's text for a missing key.
    EXPECT_NE(message, RegistryError);
    SetConfigFileNameInRegistry("/fixed.ini");  // a string value replaces it
    EXPECT_EQ(GetConfigFileName(false, ""), "/fixed.ini");
}

TEST_F(ConfigFileTest, FailedLookupCachesNothing) {
    EXPECT_EQ(ConfigIniFile(), nullptr);
    EXPECT_EQ(RegistryErrorOf([] { CheckConfigIniFile(); }), RegistryError);
    // A failed check leaves the cache null, so a later call can still load the file.
    EXPECT_EQ(ConfigIniFile(), nullptr);

    std::string file = Dir.File("conn.ini");
    WriteWholeFile(file, "[Alias1]\nDriverName=Sqlite\n");
    GetConfigFileName(true, "");
    SetConfigFileNameInRegistry(file);
    CheckConfigIniFile();  // the next query tries again
    ASSERT_NE(ConfigIniFile(), nullptr);
    EXPECT_EQ(ConfigIniFile()->FileName(), file);
    // Section and key are found in another letter case than the file uses.
    EXPECT_EQ(ConfigIniFile()->ReadString("ALIAS1", "drivername", ""), "Sqlite");
}

TEST_F(ConfigFileTest, CachedFileIsReadOnceAndNeverReplaced) {
    std::string file = Dir.File("later.ini");
    GetConfigFileName(true, "");
    // The path can be recorded before the file exists.
    SetConfigFileNameInRegistry(file);

    // An alias query before the file exists: an empty alias list...
    CheckConfigIniFile();
    Rtl::TMemIniFile* cached = ConfigIniFile();
    ASSERT_NE(cached, nullptr);
    Rtl::TStringList aliases;
    cached->ReadSections(aliases);
    EXPECT_EQ(aliases.Count(), 0);

    // ...that stays empty after the file is made, while a connect, which
    // resolves the path and reads the file anew, sees the alias.
    WriteWholeFile(file, "[NewAlias]\nDriverName=Sqlite\nDatabase=/tmp/x.db\n");
    // Even a changed path does not replace the loaded object; the same pointer must come back.
    SetCustomConfigFileName(Dir.File("elsewhere.ini"));
    CheckConfigIniFile();
    EXPECT_EQ(ConfigIniFile(), cached);
    cached->ReadSections(aliases);
    EXPECT_EQ(aliases.Count(), 0);
    SetCustomConfigFileName("");

    Rtl::TMemIniFile fresh(GetConfigFileName(false, ""));
    Rtl::TStringList params;
    fresh.ReadSectionValues("newalias", params);
    EXPECT_EQ(params.ToVector(), (std::vector<std::string>{"DriverName=Sqlite", "Database=/tmp/x.db"}));
}

TEST_F(ConfigFileTest, KeyWithoutValueCachesAnEmptyList) {
    GetConfigFileName(true, "");
    CheckConfigIniFile();
    // An empty path still yields an ini object, one without a file name, so alias queries get an
    // empty list instead of an error.
    ASSERT_NE(ConfigIniFile(), nullptr);
    EXPECT_EQ(ConfigIniFile()->FileName(), "");
    Rtl::TStringList aliases;
    ConfigIniFile()->ReadSections(aliases);
    EXPECT_EQ(aliases.Count(), 0);
}

TEST_F(ConfigFileTest, FinalizationOrderAndRepeat) {
    // Shared and captured by value because finalizers stay registered after they run: TearDown
    // calls them once more when this local is gone.
    auto log = std::make_shared<std::vector<std::string>>();
    RegisterDbTablesFinalizer([log] {
        log->push_back(std::string("first, cache ") + (ConfigIniFile() ? "alive" : "gone"));
    });
    RegisterDbTablesFinalizer([log] { log->push_back("second"); });

    SetCustomConfigFileName(Dir.File("custom.ini"));
    CheckConfigIniFile();
    ASSERT_NE(ConfigIniFile(), nullptr);
    ZAVODbTablesFinalize();
    // Finalizers run in reverse order of registration, and before the cache is released.
    EXPECT_EQ(*log, (std::vector<std::string>{"second", "first, cache alive"}));
    EXPECT_EQ(ConfigIniFile(), nullptr);
    EXPECT_EQ(DbTablesState().CustomConfigFileName, "");
    // The key must exist here, or the read-only lookup below would raise instead of giving its
    // default.
    GetConfigFileName(true, "");
    EXPECT_EQ(GetConfigFileName(false, "/d.ini"), "/d.ini");  // the custom name is gone

    log->clear();
    ZAVODbTablesFinalize();  // again: harmless
    EXPECT_EQ(*log, (std::vector<std::string>{"second", "first, cache gone"}));
}

// The Administrator records the path in one process; another program finds it.
TEST_F(ConfigFileTest, OneProcessRecordsAnotherFinds) {
    std::string file = Dir.File("ZAVOConnections5.ini");
    // The child's memory is separate, so the parent can learn the path only through the store.
    ASSERT_EQ(RunInChildProcess([&] {
                  GetConfigFileName(true, file);
                  SetConfigFileNameInRegistry(file);
                  return 0;
              }),
              0);
    EXPECT_EQ(GetConfigFileName(false, ""), file);
}
