// Bad inputs for the library, one table per kind: connections files with
// binary junk, huge lines and duplicate sections; aliases with an unknown
// driver or missing parameters; table and field names with quotes,
// semicolons, blanks and non-ASCII letters; values at the limits of their
// types. Each gives a clear error or works, and never changes data it should
// not.
#include <gtest/gtest.h>

#include <cfloat>
#include <filesystem>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "EditFixture.h"

using namespace Zavolant;
using namespace Zavolant::Testing;
using Rtl::Variant;

namespace {

// --- connections files and aliases

class BadConnectionsTest : public ConnectionsFileTest {};

TEST_F(BadConnectionsTest, EachFileWorksOrSaysWhy) {
    const std::string good = "DriverName=Sqlite\nDatabase=" + Dir.File("a.db") + "\nCreateDatabase=True\n";
    const std::string other = "DriverName=Sqlite\nDatabase=" + Dir.File("b.db") + "\nCreateDatabase=True\n";
    const struct {
        const char* Name;
        std::string File;
        std::string Error;  // "" when the alias opens; else a part of the message
        const char* Database = nullptr;  // the file it must have opened
    } cases[] = {
        {"plain", "[A]\n" + good, "", "a.db"},
        {"binary junk", "[A]\n" + good + std::string("\x01\x02\xff\x00\xfe", 5), "is not a text file"},
        {"junk lines without NUL bytes", "\xff\xfe\x80\n[A]\n" + good + "\x9b\x1b[2J\x7f\n", "", "a.db"},
        {"a huge line", "[A]\n" + good + "Note=" + std::string(4 << 20, 'x') + "\n", "", "a.db"},
        {"a huge section name", "[" + std::string(1 << 20, 'A') + "]\n" + other + "[A]\n" + good, "", "a.db"},
        {"duplicate sections: the first line of a key wins", "[A]\n" + good + "[a]\n" + other, "", "a.db"},
        {"an unknown driver", "[A]\nDriverName=NoSuchDriver\nDatabase=x\n", "NoSuchDriver"},
        {"no driver name", "[A]\nDatabase=" + Dir.File("a.db") + "\n", "river"},
        {"an empty section", "[A]\n", "A"},
        {"no such alias", "[B]\n" + good, "A"},
        {"a driver name of blanks and controls", "[A]\nDriverName= \t\x01\nDatabase=x\n", "river"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        UseConnectionsFile("");
        WriteWholeFile(File, c.File);
        auto db = std::make_unique<TZAVODatabase>(nullptr);
        db->SetName("Db");
        db->SetAliasName("A");
        db->SetDatabaseName("Bad");
        const std::string error = ErrorOf([&] { db->Open(); });
        if (c.Error.empty()) {
            EXPECT_EQ(error, "");
            EXPECT_TRUE(db->Connected());
            if (c.Database) {
                Exec(*db, "CREATE TABLE ZV_WHICH (N INTEGER)");
                EXPECT_TRUE(std::filesystem::exists(Dir.File(c.Database)));
                Exec(*db, "DROP TABLE ZV_WHICH");
            }
        } else {
            EXPECT_NE(error.find(c.Error), std::string::npos) << error;
            EXPECT_FALSE(db->Connected());
            // A message a person can read: one line, no binary bytes.
            EXPECT_LT(error.size(), 400u) << error;
            for (char ch : error) EXPECT_TRUE(static_cast<unsigned char>(ch) >= 0x20 || ch == '\n') << error;
        }
        db.reset();
        ZAVODbTablesFinalize();
    }
}

// --- names and values on the servers

class BadNamesAndValuesTest : public EditServerTest {
protected:
    void SetUp() override {
        EditServerTest::SetUp();
        CreateTable("ZV_VICTIM", "ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20)");
        Exec(*Db, "INSERT INTO ZV_VICTIM VALUES (1, 'keep')");
    }
    void TearDown() override {
        EXPECT_EQ(Dump(*Db, "select ID, NAME from ZV_VICTIM"), "1,keep") << "another table was changed";
        EditServerTest::TearDown();
    }
};

// A table and its fields with names no plain identifier allows: the table
// component opens it by name, edits, inserts and deletes rows, and orders by
// such a field; its statements address only that table.
TEST_P(BadNamesAndValuesTest, NamesWithQuotesSemicolonsBlanksAndNonAsciiLetters) {
    const std::vector<std::string> tables = {"ZV ODD \"Q\"; T", "ZV_\xc3\x84\xc3\x96\xc3\x9c", "ZV_VICTIM; DROP TABLE ZV_VICTIM"};
    const std::vector<std::string> fields = {"A B", "Q\"T", "S;C", "\xc3\x89T\xc3\x89"};
    for (const std::string& name : tables) {
        SCOPED_TRACE(name);
        std::string columns = "ID INTEGER NOT NULL PRIMARY KEY";
        std::string list = "ID", values = "1";
        for (const std::string& f : fields) {
            columns += ", " + Q(f) + " VARCHAR(20)";
            list += ", " + Q(f);
            values += ", 'a'";
        }
        CreateTable(Q(name), columns);
        Exec(*Db, "INSERT INTO " + Q(name) + " (" + list + ") VALUES (" + values + ")");
        const std::string all = "select " + list + " from " + Q(name) + " order by ID";

        TZAVOTable table(nullptr);
        table.SetDatabaseName("Srv");
        table.SetTableName(name);
        table.SetIndexFieldNames("A B");
        ASSERT_EQ(ErrorOf([&] { table.Open(); }), "");
        EXPECT_EQ(table.RecordCount(), 1);
        for (const std::string& f : fields) {
            ASSERT_NE(table.FindField(f), nullptr) << f;
            EXPECT_EQ(table.FieldByName(f)->AsString(), "a");
        }
        table.Edit();
        for (const std::string& f : fields) table.FieldByName(f)->SetAsString("b");
        EXPECT_EQ(ErrorOf([&] { table.Post(); }), "");
        table.Append();
        table.FieldByName("ID")->SetAsInteger(2);
        for (const std::string& f : fields) table.FieldByName(f)->SetAsString("c");
        EXPECT_EQ(ErrorOf([&] { table.Post(); }), "");
        EXPECT_EQ(Dump(*Db, all), "1,b,b,b,b|2,c,c,c,c");
        ASSERT_TRUE(table.Locate("ID", Variant(1), {}));
        EXPECT_EQ(ErrorOf([&] { table.Delete(); }), "");
        EXPECT_EQ(Dump(*Db, all), "2,c,c,c,c");
    }
}

// Values at the limits of their column types, written through the table
// component: each is stored and reads back the same, or is refused with a
// clear error and the row stays as it was.
TEST_P(BadNamesAndValuesTest, ValuesAtTheLimitsOfTheirTypes) {
    CreateTable("ZV_LIMITS",
                "ID INTEGER NOT NULL PRIMARY KEY, I INTEGER, B BIGINT, D DOUBLE PRECISION, S VARCHAR(10), "
                "N NUMERIC(18, 4)");
    Exec(*Db, "INSERT INTO ZV_LIMITS (ID) VALUES (1)");
    const struct {
        const char* Field;
        Variant Value;
        bool MayFail;  // a server may refuse it (never write something else)
        bool OnSqlite = true;
    } cases[] = {
        {"I", Variant(std::int32_t{INT32_MAX}), false},
        {"I", Variant(std::int32_t{INT32_MIN}), false},
        {"B", Variant(std::int64_t{INT64_MAX}), false},
        {"B", Variant(std::int64_t{INT64_MIN}), false},
        {"D", Variant(DBL_MAX), false},
        {"D", Variant(-DBL_MAX), false},
        {"D", Variant(DBL_MIN), false},
        {"D", Variant(0.0), false},
        {"S", Variant(std::string(10, 'x')), false},
        {"S", Variant(std::string("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9")), false},
        {"S", Variant(std::string("")), false},
        {"S", Variant(std::string(11, 'y')), true},
        {"S", Variant(std::string("it's; \"x\" --")), false},
        // Eighteen digits: SQLite keeps NUMERIC columns as 8-byte floats
        // (about 15 digits), so there the extremes are Firebird's and
        // MariaDB's alone.
        {"N", Variant(std::string("99999999999999.9999")), false, false},
        {"N", Variant(std::string("-99999999999999.9999")), false, false},
        {"N", Variant(std::string("99999999999.9999")), false},
        {"N", Variant(std::string("0.0001")), false},
        {"I", Variant(std::int64_t{INT64_C(2147483648)}), true},
    };
    for (const auto& c : cases) {
        if (!GetParam().ExactNumerics && !c.OnSqlite) continue;
        SCOPED_TRACE(std::string(c.Field) + " = " + c.Value.AsString());
        const std::string before = Dump(*Db, "select ID, I, B, D, S, N from ZV_LIMITS order by ID");
        TZAVOTable table(nullptr);
        table.SetDatabaseName("Srv");
        table.SetTableName("ZV_LIMITS");
        table.Open();
        table.Edit();
        const std::string error = ErrorOf([&] {
            table.FieldByName(c.Field)->SetValue(c.Value);
            table.Post();
        });
        const std::string after = Dump(*Db, "select ID, I, B, D, S, N from ZV_LIMITS order by ID");
        if (!error.empty()) {
            EXPECT_TRUE(c.MayFail) << error;
            EXPECT_EQ(after, before) << "a refused value changed the row";
            EXPECT_LT(error.size(), 400u) << error;
            if (table.State() == Db::dsEdit) table.Cancel();
            continue;
        }
        // Stored: the server holds what the field shows.
        TZAVOTable again(nullptr);
        again.SetDatabaseName("Srv");
        again.SetTableName("ZV_LIMITS");
        again.Open();
        EXPECT_EQ(again.FieldByName(c.Field)->AsString(), table.FieldByName(c.Field)->AsString());
        if (!c.MayFail) {
            EXPECT_EQ(again.FieldByName(c.Field)->Value(), table.FieldByName(c.Field)->Value());
        }
    }
    EXPECT_EQ(CountOf(*Db, "SELECT COUNT(*) FROM ZV_LIMITS"), 1);
}

INSTANTIATE_TEST_SUITE_P(Drivers, BadNamesAndValuesTest, ::testing::ValuesIn(Backends()), BackendName);

}  // namespace
