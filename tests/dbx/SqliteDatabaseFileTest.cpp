// An SQLite database file is made only on request, as a server database is:
// a mistyped path fails with an error that names the file and the parameter
// that would make it, and leaves nothing behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "dbx/Driver.h"
#include "dbx/drivers/Drivers.h"
#include "fixtures/TempDir.h"

namespace {

using namespace Zavolant;

class SqliteDatabaseFileTest : public ::testing::Test {
protected:
    void SetUp() override { Dbx::Drivers::RegisterAllDrivers(); }
    std::unique_ptr<Dbx::TDriverConnection> Connect(const std::string& Database, const std::string& Create) {
        Dbx::TDriverParams params{{"Database", Database}};
        if (!Create.empty()) params.Set("CreateDatabase", Create);
        return Dbx::FindDriver("Sqlite")->Connect(params);
    }
    Testing::TempDir Dir;
};

TEST_F(SqliteDatabaseFileTest, AMissingFileFailsUnlessCreationIsAskedFor) {
    const std::string file = Dir.File("typo.db");
    for (const char* create : {"", "False", "0", "no"}) {
        try {
            Connect(file, create);
            FAIL() << "connected to a missing file with CreateDatabase=" << create;
        } catch (const Dbx::EDriverError& e) {
            EXPECT_EQ(e.Message(), "Sqlite: the database file \"" + file +
                                       "\" does not exist (CreateDatabase=True makes a new one)");
        }
        EXPECT_FALSE(std::filesystem::exists(file));
    }
    for (const char* create : {"True", "true", "1"}) {
        Connect(file, create)->ExecuteDirect("CREATE TABLE T (A INTEGER)");
        EXPECT_TRUE(std::filesystem::exists(file));
        // An existing file opens whatever the parameter says.
        Connect(file, "False")->ExecuteDirect("INSERT INTO T VALUES (1)");
        std::filesystem::remove(file);
    }
}

TEST_F(SqliteDatabaseFileTest, AFileInAMissingFolderKeepsSQLitesOwnReasonWhenCreating) {
    EXPECT_THROW(Connect(Dir.File("no/such/folder.db"), "True"), Dbx::EDriverError);
    EXPECT_FALSE(std::filesystem::exists(Dir.File("no")));
}

TEST_F(SqliteDatabaseFileTest, AnInMemoryDatabaseNeedsNoFile) {
    auto conn = Connect(":memory:", "");
    conn->ExecuteDirect("CREATE TABLE T (A INTEGER)");
    EXPECT_EQ(conn->ExecuteDirect("INSERT INTO T VALUES (1)"), 1);
}

}  // namespace
