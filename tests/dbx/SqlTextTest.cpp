// The SQL text unit on each server's dialect: which names a statement writes
// unquoted, how a table name as written reaches a statement, the statement
// builders and the lexer. The dialects are the drivers' own, asked without a
// connection.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "db/SqlText.h"
#include "dbx/Driver.h"
#include "dbx/drivers/Drivers.h"

namespace Zavolant::Dbx::Testing {
namespace {

// The three dialects, in the order of the expectations below.
const char* const Drivers[] = {"Sqlite", "Firebird", "MySQL"};

std::unique_ptr<TDriverConnection> DialectOf(const char* Driver) {
    Drivers::RegisterAllDrivers();
    return FindDriver(Driver)->CreateConnection();
}

struct TextCase {
    const char* Name;
    const char* Expected[3];  // SQLite, Firebird, MariaDB
};

// Write(dialect, name) against each case's text for each dialect.
template <std::size_t N, typename F>
void ExpectOnEachDialect(const TextCase (&Cases)[N], F Write) {
    for (int d = 0; d < 3; ++d) {
        const auto dialect = DialectOf(Drivers[d]);
        for (const TextCase& c : Cases) EXPECT_EQ(Write(*dialect, c.Name), c.Expected[d]) << Drivers[d] << " " << c.Name;
    }
}

TEST(SqlTextTest, NamesAreQuotedWhereTheServerWouldNotReadThemBackAsStored) {
    const TextCase cases[] = {
        {"NAME", {"NAME", "NAME", "NAME"}},
        {"X$1", {"X$1", "X$1", "X$1"}},
        // Mixed and lower case: Firebird folds unquoted names to capitals.
        {"camelName", {"camelName", "\"camelName\"", "camelName"}},
        {"name", {"name", "\"name\"", "name"}},
        // Reserved words, whatever their case.
        {"ORDER", {"\"ORDER\"", "\"ORDER\"", "`ORDER`"}},
        {"select", {"\"select\"", "\"select\"", "`select`"}},
        {"User", {"\"User\"", "\"User\"", "`User`"}},
        // Not plain: a leading '$' or digit, blanks, quotes, semicolons, other letters.
        {"$x", {"\"$x\"", "\"$x\"", "`$x`"}},
        {"1st", {"\"1st\"", "\"1st\"", "`1st`"}},
        {"first name", {"\"first name\"", "\"first name\"", "`first name`"}},
        {"o\"x", {"\"o\"\"x\"", "\"o\"\"x\"", "`o\"x`"}},
        {"a`b", {"\"a`b\"", "\"a`b\"", "`a``b`"}},
        {"a;b", {"\"a;b\"", "\"a;b\"", "`a;b`"}},
        {"gr\xC3\xB6\xC3\x9F" "e", {"\"gr\xC3\xB6\xC3\x9F" "e\"", "\"gr\xC3\xB6\xC3\x9F" "e\"", "`gr\xC3\xB6\xC3\x9F" "e`"}},
    };
    ExpectOnEachDialect(cases, [](const TDriverConnection& D, const char* Name) { return D.WriteName(Name); });
}

TEST(SqlTextTest, TableNamesAsWrittenReachTheStatementUnchangedOrQuoted) {
    const TextCase cases[] = {
        {"orders", {"orders", "orders", "orders"}},
        {"sch.orders", {"sch.orders", "sch.orders", "sch.orders"}},
        // A reserved word is quoted as the server stores it when unquoted.
        {"order", {"\"order\"", "\"ORDER\"", "`order`"}},
        {"sch.select", {"sch.\"select\"", "sch.\"SELECT\"", "sch.`select`"}},
        // A part already quoted keeps its case; double quotation marks count
        // as quotes on every server.
        {"\"Mixed T\"", {"\"Mixed T\"", "\"Mixed T\"", "`Mixed T`"}},
        {"sch.\"it\"\"s\"", {"sch.\"it\"\"s\"", "sch.\"it\"\"s\"", "sch.`it\"s`"}},
        // Anything else is a name, never SQL of its own.
        {"my table", {"\"my table\"", "\"my table\"", "`my table`"}},
        {"$x", {"\"$x\"", "\"$x\"", "`$x`"}},
        {"t;drop table t", {"\"t;drop table t\"", "\"t;drop table t\"", "`t;drop table t`"}},
        {"\"a\"b", {"\"\"\"a\"\"b\"", "\"\"\"a\"\"b\"", "`\"a\"b`"}},
        {"a.", {"\"a.\"", "\"a.\"", "`a.`"}},
    };
    ExpectOnEachDialect(cases, [](const TDriverConnection& D, const char* Name) { return D.WriteTableName(Name); });
}

TEST(SqlTextTest, StatementBuildersAndTheMillisecondRule) {
    for (const char* driver : Drivers) {
        SCOPED_TRACE(driver);
        const auto dialect = DialectOf(driver);
        const std::string table = dialect->WriteTableName("order");
        const std::string id = dialect->WriteName("ID"), at = dialect->WriteName("Stamp"),
                          name = dialect->WriteName("first name");
        int markers = 0;
        const auto marker = [&](bool Upper) { return std::string(Upper ? ":UP" : ":V") + std::to_string(++markers); };
        Db::TSqlWhere where;
        where.AddMatch(id, Db::ftInteger, marker);
        where.AddIsNull(name);
        where.AddMatch(at, Db::ftDateTime, marker);
        EXPECT_EQ(where.Text(), id + " = :V1 and " + name + " is null and " + at + " >= :V2 and " + at + " < :UP3");
        Db::TSqlList columns, values;
        columns.Add(id).Add(name);
        values.Add("?").Add("?");
        EXPECT_EQ(Db::SqlInsert(table, columns.Text(), values.Text()),
                  "insert into " + table + " (" + id + ", " + name + ") values (?, ?)");
        EXPECT_EQ(Db::SqlUpdate(table, name + " = ?", where.Text()),
                  "update " + table + " set " + name + " = ? where " + where.Text());
        EXPECT_EQ(Db::SqlDelete(table, where.Text()), "delete from " + table + " where " + where.Text());
        EXPECT_EQ(Db::SqlDelete(table), "delete from " + table);
        EXPECT_EQ(Db::SqlSelect("*", table), "select * from " + table);
        EXPECT_EQ(Db::SqlSelect(columns.Text(), table, where.Text()),
                  "select " + columns.Text() + " from " + table + " where " + where.Text());
    }
}

TEST(SqlTextTest, TheLexerStepsOverQuotedTextAndComments) {
    const std::string text = "'it\\'s' x";
    EXPECT_EQ(Db::SkipSqlQuoted(text, 0, false), 5u);
    EXPECT_EQ(Db::SkipSqlQuoted(text, 0, true), 7u);
    EXPECT_EQ(Db::SkipSqlQuoted("`a\\`b", 0, true), 4u) << "a backslash escapes nothing in a quoted name";
    EXPECT_EQ(Db::SkipSqlQuoted("'a''b' c", 0), 6u);
    EXPECT_EQ(Db::SkipSqlQuoted("[a]]b] c", 0), 6u);
    EXPECT_EQ(Db::SkipSqlQuoted("'open", 0), 5u);
    EXPECT_EQ(Db::SkipSqlComment("-- c\nx", 0), 4u);
    EXPECT_EQ(Db::SkipSqlComment("/* a */x", 0), 7u);
    EXPECT_EQ(Db::SkipSqlComment("x", 0), 0u);
    EXPECT_EQ(Db::UnquoteSQLName("\"a\"\"b\""), "a\"b");
}

}  // namespace
}  // namespace Zavolant::Dbx::Testing
