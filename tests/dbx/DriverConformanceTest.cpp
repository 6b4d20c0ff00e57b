// One suite over every driver: what differs between servers is in a small
// record per driver, not in forked tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "dbx/Driver.h"
#include "dbx/drivers/Drivers.h"
#include "SqlBackends.h"
#include "fixtures/Servers.h"
#include "rtl/SysUtils.h"

namespace Zavolant::Dbx {
namespace {

using Rtl::Variant;

using Testing::Backend;

// The comma expression registers the drivers while the program starts and then yields true. SetUp
// asserts the flag, so each test depends on it visibly.
const bool Registered = (Drivers::RegisterAllDrivers(), true);

Rtl::TDateTime Stamp(int y, int m, int d, int h = 0, int n = 0, int s = 0, int ms = 0) {
    return Rtl::EncodeDateTime(y, m, d, h, n, s, ms);
}

// Gives a repeatable pattern of values from 0 to 250. As 131 and 251 share no factor, it repeats
// only after 251 bytes, so a lost or shifted piece of a long blob shows up. Bytes(5, 7) is 7, 0,
// 18, 149, 29, the 0 being the one set afterwards.
Rtl::TBytes Bytes(std::size_t size, unsigned seed) {
    Rtl::TBytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 131 + seed) % 251);
    if (size > 2) bytes[1] = 0;  // NUL bytes travel as any other
    return bytes;
}

// The shared fixture's scratch database and connection; the cases speak to
// the connection's driver directly. Tables made with CreateTable are dropped
// at the end as there.
class DriverTest : public Testing::SqlTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(Registered);
        SqlTest::SetUp();
        // A failed ASSERT in the base SetUp leaves only that function, so without this test the
        // lines below would go on with a connection that may not be there.
        if (HasFatalFailure()) return;
        FParams = Databases()[GetParam().Driver]->Params();
        // Borrowed from the fixture's connection: it is not deleted here and must not be used once
        // Conn has closed.
        C = Conn->DriverConnection();
        ASSERT_NE(C, nullptr);
    }

    // Runs a query and returns the first column of its first row. It uses EXPECT, because an
    // ASSERT leaves by a plain return, which a function with a result cannot do.
    Variant Scalar(const std::string& Sql) {
        auto s = C->Prepare(Sql);
        s->Execute();
        EXPECT_TRUE(s->Fetch()) << Sql;
        return s->Value(0);
    }

    // The parameters of the scratch database, for further connections.
    TDriverParams FParams;
    TDriverConnection* C = nullptr;
};

// --- values

struct TypedRow {
    // The order of the fields is that of the columns after ID and of the kinds array: the test
    // walks them by index from I32. A new field has to be added in all these places, along with
    // the counts of 10 and 11.
    Variant I32, I64, Dbl, Dec, Str, Memo, Date, Time, Stamp, Blob;
};

// Writes four rows through one prepared insert and reads them back, checking the description of
// the columns, the kind of each value and the value itself. The rows hold the low ends, the high
// ends, ordinary and long values, and nulls.
TEST_P(DriverTest, ValuesRoundTripExactly) {
    const auto& p = GetParam();
    CreateTable("zv_types", "ID INT NOT NULL PRIMARY KEY, I32 INT, I64 BIGINT, DBL " + p.DoubleType +
                                ", NUM DECIMAL(18,4), STR VARCHAR(100), MEMO " + p.MemoType + ", DT DATE, TM " +
                                p.TimeType + ", TS " + p.TimeStampType + ", BL " + p.BlobType);
    // The blob of 65536 bytes and the memo of 70000 characters are longer than a 16-bit length can
    // tell. One millisecond past midnight and one before it are the times that rounding would lose
    // or push into the next day.
    const TypedRow rows[] = {
        {Variant(INT32_MIN), Variant(INT64_MIN), Variant(-1.5e-300), Variant(Rtl::TBcd::FromString("-" + p.BigDecimal)),
         Variant("O'Brien \"quoted\" \\ back"), Variant("ünïcödé 日本語 🎉"), Variant(Stamp(1900, 1, 1)),
         Variant(Rtl::EncodeTime(0, 0, 0, 1)), Variant(Stamp(1900, 1, 1, 0, 0, 0, 1)), Variant(Bytes(5, 7))},
        {Variant(INT32_MAX), Variant(INT64_MAX), Variant(1.7976931348623157e308),
         Variant(Rtl::TBcd::FromString(p.BigDecimal)), Variant(""), Variant(""), Variant(Stamp(2024, 2, 29)),
         Variant(Rtl::EncodeTime(23, 59, 59, 999)), Variant(Stamp(2024, 2, 29, 23, 59, 59, 999)),
         Variant(Bytes(65536, 1))},
        {Variant(0), Variant(std::int64_t{0}), Variant(0.1), Variant(Rtl::TBcd::FromString("0.0001")),
         Variant(std::string(100, 'x')), Variant(std::string(70000, 'm')), Variant(Stamp(9999, 12, 31)),
         Variant(Rtl::EncodeTime(12, 0, 0, 0)), Variant(Stamp(2000, 1, 1, 12, 30, 45, 500)),
         Variant(Bytes((1 << 20) + 7, 3))},  // past 1 MB: long bytes travel apart from the statement
        {Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(),
         Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null()},
    };
    // The kind is told with each value, since a null carries no type of its own and dates, times
    // and time stamps are all the same kind of variant. The same array then serves as the expected
    // column types.
    const TColumnType kinds[] = {TColumnType::Int32, TColumnType::Int64, TColumnType::Double, TColumnType::Bcd,
                                 TColumnType::String, TColumnType::Memo, TColumnType::Date, TColumnType::Time,
                                 TColumnType::TimeStamp, TColumnType::Blob};

    auto insert = C->Prepare("INSERT INTO zv_types VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    ASSERT_EQ(insert->ParamCount(), 11);
    int id = 0;
    for (const auto& row : rows) {
        const Variant* values = &row.I32;
        // IDs rise with the rows, so ORDER BY ID returns them in the order of the array.
        insert->Bind(0, Variant(++id));
        for (int i = 0; i < 10; ++i) insert->Bind(i + 1, values[i], kinds[i]);
        insert->Execute();
        EXPECT_EQ(insert->RowsAffected(), 1);
    }

    auto select = C->Prepare("SELECT I32, I64, DBL, NUM, STR, MEMO, DT, TM, TS, BL FROM zv_types ORDER BY ID");
    // The columns are described right after Prepare, before the statement has run.
    ASSERT_EQ(select->ColumnCount(), 10);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(select->Column(i).Type, kinds[i]) << "column " << i;
    EXPECT_EQ(select->Column(3).Scale, 4);
    EXPECT_EQ(select->Column(3).Precision, 18);
    EXPECT_EQ(select->Column(4).Size, 100);
    select->Execute();
    int n = 0;
    for (const auto& row : rows) {
        // An ASSERT, as the values of a row that was not fetched could not be read.
        ASSERT_TRUE(select->Fetch()) << "row " << n;
        const Variant* expected = &row.I32;
        for (int i = 0; i < 10; ++i) {
            const Variant actual = select->Value(i);
            SCOPED_TRACE("row " + std::to_string(n) + " column " + select->Column(i).Name);
            // Where the driver reads the value as a cell, it is the same value of the same kind.
            if (TCellRef cell; select->ValueRef(i, cell)) {
                const Variant fromCell = cell.ToVariant();
                EXPECT_EQ(fromCell.Type(), actual.Type());
                EXPECT_TRUE(fromCell == actual);
            }
            if (expected[i].IsNull()) {
                EXPECT_TRUE(actual.IsNull());
                continue;
            }
            ASSERT_FALSE(actual.IsNull());
            switch (kinds[i]) {
                case TColumnType::Int32: EXPECT_EQ(actual.Type(), Rtl::TVarType::Integer); break;
                case TColumnType::Int64: EXPECT_EQ(actual.Type(), Rtl::TVarType::Int64); break;
                case TColumnType::Bcd:
                    ASSERT_EQ(actual.Type(), Rtl::TVarType::Bcd);
                    // The column has four decimals, so the expected value is brought to that scale
                    // before the texts are compared; otherwise two equal numbers could differ in
                    // their trailing zeros.
                    EXPECT_EQ(actual.AsBcd().ToString(), expected[i].AsBcd().Rescaled(4).ToString());
                    break;
                case TColumnType::Date:
                case TColumnType::Time:
                case TColumnType::TimeStamp:
                    ASSERT_EQ(actual.Type(), Rtl::TVarType::Date);
                    // A date is a count of days with the time as a fraction, and most milliseconds
                    // have no exact fraction. Both sides are therefore compared as whole
                    // milliseconds, and the exact comparison at the end of the loop is skipped.
                    EXPECT_EQ(Rtl::DateTimeToMSecsSince1899(actual.AsDateTime()),
                              Rtl::DateTimeToMSecsSince1899(expected[i].AsDateTime()));
                    continue;
                case TColumnType::Blob:
                    ASSERT_EQ(actual.Type(), Rtl::TVarType::Bytes);
                    // The length is compared on its own, so that a cut blob reports two numbers;
                    // the comparison of the bytes further down can only say false.
                    EXPECT_EQ(actual.AsBytes().size(), expected[i].AsBytes().size());
                    break;
                default: break;
            }
            EXPECT_TRUE(actual == expected[i]);
        }
        ++n;
    }
    // Four rows went in, so a fifth fetch must find nothing.
    EXPECT_FALSE(select->Fetch());
    // The empty string is a value, not a null.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM zv_types WHERE STR = ''").AsInteger(), 1);
    // The second row holds the empty text and the last one the null, so each of the two counts is
    // 1.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM zv_types WHERE STR IS NULL").AsInteger(), 1);
}

TEST_P(DriverTest, EmptyIsNotNullAndTextFillsItsWidthInCharacters) {
    const auto& p = GetParam();
    CreateTable("zv_empty", "ID INT NOT NULL PRIMARY KEY, STR VARCHAR(10), MEMO " + p.MemoType + ", BL " + p.BlobType);
    // Ten characters of one to four bytes each: the width counts characters.
    const std::string wide = "日本語ǅ🎉üñ€ßж";
    // The wide text has ten characters but 26 bytes in UTF-8. A VARCHAR(10) that counted bytes
    // would cut or refuse it.
    const struct {
        Variant Str, Memo, Blob;
    } rows[] = {
        {Variant(""), Variant(""), Variant(Rtl::TBytes{})},
        {Variant::Null(), Variant::Null(), Variant::Null()},
        {Variant(wide), Variant(wide), Variant(Rtl::TBytes(wide.begin(), wide.end()))},
    };
    auto insert = C->Prepare("INSERT INTO zv_empty VALUES (?, ?, ?, ?)");
    int id = 0;
    for (const auto& row : rows) {
        insert->Bind(0, Variant(++id));
        insert->Bind(1, row.Str, TColumnType::String);
        insert->Bind(2, row.Memo, TColumnType::Memo);
        insert->Bind(3, row.Blob, TColumnType::Blob);
        insert->Execute();
    }
    auto select = C->Prepare("SELECT STR, MEMO, BL FROM zv_empty ORDER BY ID");
    select->Execute();
    for (const auto& row : rows) {
        ASSERT_TRUE(select->Fetch());
        const Variant* expected = &row.Str;
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE("row " + std::to_string(&row - rows) + " column " + std::to_string(i));
            const Variant actual = select->Value(i);
            // An ASSERT, so that a null returned for an empty value is reported as just that.
            ASSERT_EQ(actual.IsNull(), expected[i].IsNull());
            EXPECT_TRUE(actual == expected[i]);
        }
    }
    // Asks the server as well: a driver that stored an empty value as null and turned it back
    // while reading would pass the loop above, but not these counts.
    const std::pair<const char*, int> counts[] = {
        {"SELECT COUNT(*) FROM zv_empty WHERE STR IS NULL", 1},
        {"SELECT COUNT(*) FROM zv_empty WHERE BL IS NULL", 1},
        {"SELECT COUNT(*) FROM zv_empty WHERE STR = ''", 1},
    };
    for (const auto& [sql, n] : counts) EXPECT_EQ(Scalar(sql).AsInteger(), n) << sql;
}

// Bind has to keep the value, not a reference to it, and Execute must not clear it. The time stamp
// is bound once and expected in all four rows.
TEST_P(DriverTest, BindingsStayUntilRebound) {
    CreateTable("zv_bind", "ID INT NOT NULL PRIMARY KEY, NAME VARCHAR(40), TS " + GetParam().TimeStampType);
    auto insert = C->Prepare("INSERT INTO zv_bind VALUES (?, ?, ?)");
    {
        // The values bound here are gone before the statement runs.
        Variant name(std::string(30, 'n'));
        insert->Bind(1, name, TColumnType::String);
        insert->Bind(2, Variant(Stamp(2021, 3, 4, 5, 6, 7, 890)), TColumnType::TimeStamp);
    }
    for (int i = 1; i <= 3; ++i) {
        insert->Bind(0, Variant(i));  // only the key changes
        insert->Execute();
    }
    // The fourth row must read "short" and nothing more, with no rest of the thirty letters bound
    // before.
    insert->Bind(1, Variant("short"), TColumnType::String);  // a shorter text in the same place
    insert->Bind(0, Variant(4));
    insert->Execute();
    auto select = C->Prepare("SELECT NAME, TS FROM zv_bind ORDER BY ID");
    select->Execute();
    for (int i = 1; i <= 4; ++i) {
        ASSERT_TRUE(select->Fetch());
        EXPECT_EQ(select->Value(0).AsString(), i < 4 ? std::string(30, 'n') : "short");
        EXPECT_EQ(Rtl::DateTimeToMSecsSince1899(select->Value(1).AsDateTime()),
                  Rtl::DateTimeToMSecsSince1899(Stamp(2021, 3, 4, 5, 6, 7, 890)));
    }
}

// Each of the three conditions picks a row by a value of another type: the name finds 2, the
// amount 3 and the day 5. The names contain a quote, which a bound value carries without any
// escaping.
TEST_P(DriverTest, ParametersFilterAndCompareTyped) {
    CreateTable("zv_params", "ID INT NOT NULL PRIMARY KEY, NAME VARCHAR(40), AMOUNT DECIMAL(18,4), ON_DAY DATE");
    auto insert = C->Prepare("INSERT INTO zv_params VALUES (?, ?, ?, ?)");
    for (int i = 1; i <= 5; ++i) {
        insert->Bind(0, Variant(i));
        insert->Bind(1, Variant("name'" + std::to_string(i)));
        // Scaled by four places, so for i = 3 the number 30003 is stored as 3.0003, the amount
        // looked for below.
        insert->Bind(2, Variant(Rtl::TBcd::FromScaled(i * 10001, 4)));
        insert->Bind(3, Variant(Stamp(2020, 1, i)), TColumnType::Date);
        insert->Execute();
    }
    auto select = C->Prepare("SELECT ID FROM zv_params WHERE NAME = ? OR AMOUNT = ? OR ON_DAY = ? ORDER BY ID");
    select->Bind(0, Variant("name'2"));
    select->Bind(1, Variant(Rtl::TBcd::FromString("3.0003")));
    select->Bind(2, Variant(Stamp(2020, 1, 5)), TColumnType::Date);
    select->Execute();
    std::vector<int> ids;
    while (select->Fetch()) ids.push_back(select->Value(0).AsInteger());
    EXPECT_EQ(ids, (std::vector<int>{2, 3, 5}));
    // Rebinding one parameter and executing again reuses the statement.
    select->Bind(0, Variant("name'1"));
    // Only the name was bound again, so the amount and the day still find 3 and 5, and the new
    // name brings 1 in place of 2.
    select->Execute();
    ids.clear();
    while (select->Fetch()) ids.push_back(select->Value(0).AsInteger());
    EXPECT_EQ(ids, (std::vector<int>{1, 3, 5}));
}

TEST_P(DriverTest, PreparedOnceExecutedMany) {
    CreateTable("zv_many", "ID INT NOT NULL PRIMARY KEY, VAL BIGINT");
    auto insert = C->Prepare("INSERT INTO zv_many (ID, VAL) VALUES (?, ?)");
    // The statement was prepared before the transaction and must stay usable inside it. One commit
    // then covers all 500 rows.
    C->StartTransaction();
    for (int i = 1; i <= 500; ++i) {
        insert->Bind(0, Variant(i));
        insert->Bind(1, Variant(std::int64_t{i} * 1000000000LL));
        insert->Execute();
    }
    C->Commit();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM zv_many").AsInteger(), 500);
    // The numbers 1 to 500 add up to 125250, times 1000000000 gives 125250000000000, which has 15
    // digits. Reading a decimal and cutting the text there accepts whatever type the server gives
    // a sum, with or without decimals.
    EXPECT_EQ(Scalar("SELECT SUM(VAL) FROM zv_many").AsBcd().ToString().substr(0, 15), "125250000000000");
}

// The steps run in order on the same table and each count depends on the ones before: three rows
// are inserted, so the update without a condition matches 3 and the delete of IDs above 1 takes 2.
// Statements that change the schema count 0.
TEST_P(DriverTest, RowsAffectedCountsMatchedRows) {
    CreateTable("zv_rows", "ID INT NOT NULL PRIMARY KEY, VAL INT");
    struct Step {
        const char* Sql;
        std::int64_t Rows;
    };
    const Step steps[] = {
        {"INSERT INTO zv_rows VALUES (1, 10)", 1},
        {"INSERT INTO zv_rows VALUES (2, 20)", 1},
        {"INSERT INTO zv_rows VALUES (3, 30)", 1},
        {"UPDATE zv_rows SET VAL = 10 WHERE ID = 1", 1},  // same value: still one matched row
        {"UPDATE zv_rows SET VAL = VAL + 1", 3},
        {"UPDATE zv_rows SET VAL = 0 WHERE ID = 99", 0},
        {"DELETE FROM zv_rows WHERE ID > 1", 2},
        {"CREATE TABLE zv_rows2 (ID INT)", 0},
        {"DROP TABLE zv_rows2", 0},
    };
    for (const auto& step : steps) EXPECT_EQ(C->ExecuteDirect(step.Sql), step.Rows) << step.Sql;
}

TEST_P(DriverTest, TransactionsCommitAndRollBack) {
    CreateTable("zv_tx", "ID INT NOT NULL PRIMARY KEY");
    EXPECT_FALSE(C->InTransaction());
    C->StartTransaction(TIsolationLevel::ReadCommitted);
    EXPECT_TRUE(C->InTransaction());
    C->ExecuteDirect("INSERT INTO zv_tx VALUES (1)");
    C->Rollback();
    EXPECT_FALSE(C->InTransaction());
    // Read outside a transaction, so it shows what the rollback left in the table.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM zv_tx").AsInteger(), 0);

    C->StartTransaction(TIsolationLevel::RepeatableRead);
    C->ExecuteDirect("INSERT INTO zv_tx VALUES (2)");
    C->Commit();
    EXPECT_FALSE(C->InTransaction());
    // Another connection sees what was committed.
    auto other = FindDriver(GetParam().Driver)->Connect(FParams);
    // The count is 1, not 2: the first row was rolled back. A commit that never reached the
    // database would give 0 here, though the connection that wrote the row might still see it.
    auto count = other->Prepare("SELECT COUNT(*) FROM zv_tx");
    count->Execute();
    ASSERT_TRUE(count->Fetch());
    EXPECT_EQ(count->Value(0).AsInteger(), 1);
}

TEST_P(DriverTest, UncommittedRowsStayInvisibleToOthers) {
    CreateTable("zv_iso", "ID INT NOT NULL PRIMARY KEY");
    auto other = FindDriver(GetParam().Driver)->Connect(FParams);
    C->StartTransaction(TIsolationLevel::ReadCommitted);
    C->ExecuteDirect("INSERT INTO zv_iso VALUES (1)");
    auto count = other->Prepare("SELECT COUNT(*) FROM zv_iso");
    count->Execute();
    ASSERT_TRUE(count->Fetch());
    EXPECT_EQ(count->Value(0).AsInteger(), 0);
    // Ends the other connection's read before the commit. An open read can hold a lock that stands
    // in the way, or keep an older view of the table.
    count->Close();
    C->Commit();
    // The same prepared statement runs again and must see the new row.
    count->Execute();
    ASSERT_TRUE(count->Fetch());
    EXPECT_EQ(count->Value(0).AsInteger(), 1);
}

// The words are read ignoring case, and "serializable" is not taken as a level of its own: it
// falls back to ReadCommitted.
TEST_P(DriverTest, DefaultIsolationComesFromTheParameter) {
    const std::pair<const char*, TIsolationLevel> words[] = {{"DirtyRead", TIsolationLevel::DirtyRead},
                                                            {"repeatableread", TIsolationLevel::RepeatableRead},
                                                            {"ReadCommitted", TIsolationLevel::ReadCommitted},
                                                            {"serializable", TIsolationLevel::ReadCommitted}};
    for (const auto& [word, level] : words) {
        auto params = FParams;
        // The parameter's name starts with the driver's, as in "MySQL TransIsolation". It is set
        // on a copy, so each word starts from the same parameters.
        params.Set(GetParam().Driver + " TransIsolation", word);
        auto c = FindDriver(GetParam().Driver)->Connect(params);
        EXPECT_EQ(c->DefaultIsolation(), level) << word;
        // Started without a level, so the default just checked is the one used.
        c->StartTransaction();
        EXPECT_TRUE(c->InTransaction());
        c->Rollback();
    }
}

TEST_P(DriverTest, LastGeneratedKeyIsReported) {
    const auto& p = GetParam();
    ASSERT_TRUE(C->SupportsLastGeneratedKey());
    CreateTable("zv_keys", p.AutoKey + ", NAME VARCHAR(10)");
    // The clause is empty on servers that report the key by themselves, so one text serves both
    // ways.
    auto insert = C->Prepare("INSERT INTO zv_keys (NAME) VALUES (?)" + C->ReturningClause("ID"));
    std::set<std::int64_t> keys;
    for (const char* name : {"a", "b", "c"}) {
        insert->Bind(0, Variant(name));
        insert->Execute();
        // Closed before the key is asked for: the key has to outlast the statement, also where it
        // came back as a returned row.
        insert->Close();
        const std::int64_t key = C->LastGeneratedKey();
        // Finds the row by the reported key; the name in it proves that the key belongs to this
        // insert.
        auto check = C->Prepare("SELECT NAME FROM zv_keys WHERE ID = ?");
        check->Bind(0, Variant(key));
        check->Execute();
        ASSERT_TRUE(check->Fetch()) << key;
        EXPECT_EQ(check->Value(0).AsString(), name);
        keys.insert(key);
    }
    EXPECT_EQ(keys.size(), 3u);
}

// An insert the way the provider generates one: it leaves the key to the
// server and carries the clause the dialect asks for. The key reported after
// it is its own, each time; where a key comes only through the clause, an
// insert without it leaves none rather than the one before.
TEST_P(DriverTest, GeneratedKeyBelongsToItsInsert) {
    const auto& p = GetParam();
    CreateTable("zv_genkey", p.AutoKey + ", NAME VARCHAR(10)");
    const std::string table = C->QuoteTableName("zv_genkey");
    auto keyOf = C->Prepare("SELECT ID FROM " + table + " WHERE NAME = ?");
    // Quoting keeps the server from folding a name, so the column names are first brought to the
    // form in which they are stored.
    auto generated = C->Prepare("insert into " + table + " (" + C->QuoteIdentifier(Stored("NAME")) +
                                ") values (?)" + C->ReturningClause(Stored("ID")));
    // Keeps the explicit IDs away from the generated ones. The first is 100 and the next lies 100
    // above the last generated key. A counter that follows the highest ID would give 101, then 202
    // after 201; one that runs by itself would give 1 and 2 beside 100 and 101.
    std::int64_t previous = 0;
    for (const char* name : {"first", "second"}) {
        // Another insert with a key of its own comes between.
        C->ExecuteDirect("INSERT INTO zv_genkey (ID, NAME) VALUES (" + std::to_string(previous + 100) + ", 'x" +
                         name + "')");
        generated->Bind(0, Variant(name));
        generated->Execute();
        generated->Close();
        const std::int64_t key = C->LastGeneratedKey();
        // Looked up by name, so the expected key comes from the table and not from the driver.
        keyOf->Bind(0, Variant(name));
        keyOf->Execute();
        ASSERT_TRUE(keyOf->Fetch()) << name;
        EXPECT_EQ(key, keyOf->Value(0).AsInt64()) << name;
        keyOf->Close();
        EXPECT_NE(key, previous) << name;
        previous = key;
    }
    if (C->GeneratedKeyStyle() == TGeneratedKeyStyle::Returning) {
        C->ExecuteDirect("INSERT INTO zv_genkey (NAME) VALUES ('none')");
        EXPECT_EQ(C->LastGeneratedKey(), 0) << "an insert that asked for no key has none";
    }
}

// What each driver's dialect says, as a test must expect it: "|" in a
// written name and in an expected text stands for the server's quote
// character.
struct DialectExpected {
    char Quote;
    TNameCase Folding;
    TGeneratedKeyStyle Keys;
};

// A driver that is not in the map makes at() throw, so a new driver needs its entry here before
// the dialect test can run. The map is static, so the returned reference stays valid.
const DialectExpected& ExpectedDialect(const std::string& Driver) {
    static const std::map<std::string, DialectExpected> expected{
        {"Sqlite", {'"', TNameCase::AsWritten, TGeneratedKeyStyle::Reported}},
        {"Firebird", {'"', TNameCase::Upper, TGeneratedKeyStyle::Returning}},
        {"MySQL", {'`', TNameCase::AsWritten, TGeneratedKeyStyle::Reported}},
    };
    return expected.at(Driver);
}

// Lets one table of names serve each server: "|a||b|" becomes "a""b" with double quotes and `a``b`
// with backticks.
std::string WithQuote(std::string Text, char Quote) {
    std::replace(Text.begin(), Text.end(), '|', Quote);
    return Text;
}

TEST_P(DriverTest, DialectQuotesAndFoldsNames) {
    const DialectExpected& d = ExpectedDialect(GetParam().Driver);
    EXPECT_EQ(C->QuoteChar(), d.Quote);
    EXPECT_EQ(C->UnquotedNameCase(), d.Folding);
    EXPECT_EQ(C->GeneratedKeyStyle(), d.Keys);
    EXPECT_EQ(C->SupportsLastGeneratedKey(), d.Keys != TGeneratedKeyStyle::None);
    // The clause starts with a space, so it can be put straight after an insert.
    EXPECT_EQ(C->ReturningClause("ID"), d.Keys == TGeneratedKeyStyle::Returning ? WithQuote(" RETURNING |ID|", d.Quote) : "");

    // An identifier is quoted as stored: embedded quote characters doubled.
    const std::pair<const char*, const char*> identifiers[] = {
        {"ID", "|ID|"}, {"o'name", "|o'name|"}, {"a|b", "|a||b|"}, {"||", "||||||"}, {"Mixed Case", "|Mixed Case|"},
    };
    // For a name of two quote characters both are doubled and the pair around them added, which
    // makes the six of the fourth entry.
    for (const auto& [name, quoted] : identifiers)
        EXPECT_EQ(C->QuoteIdentifier(WithQuote(name, d.Quote)), WithQuote(quoted, d.Quote)) << name;

    // A name as written in SQL: unquoted parts folded, quoted parts kept.
    const struct {
        const char* Written;
        const char* AsWritten;  // quoted, on a server that keeps unquoted names as written
        const char* Upper;      // on one that stores them in capitals
    } names[] = {
        {"zv_t", "|zv_t|", "|ZV_T|"},
        {"Sch.zv_t", "|Sch|.|zv_t|", "|SCH|.|ZV_T|"},
        {"|Mixed T|", "|Mixed T|", "|Mixed T|"},
        {"|a.b|.c", "|a.b|.|c|", "|a.b|.|C|"},
        {"sch.|it||s|", "|sch|.|it||s|", "|SCH|.|it||s|"},
        {"o'x", "|o'x|", "|O'X|"},
    };
    // A dot separates the parts only outside quotes, so "|a.b|.c" has two parts, not three, and
    // only the unquoted c is folded.
    for (const auto& n : names) {
        const std::string written = WithQuote(n.Written, d.Quote);
        const std::string expected = WithQuote(d.Folding == TNameCase::Upper ? n.Upper : n.AsWritten, d.Quote);
        EXPECT_EQ(C->QuoteTableName(written), expected) << n.Written;
    }
    // The parts come back as stored: folded where unquoted, without the outer quotes and with a
    // doubled quote made single again.
    const std::vector<std::string> parts = C->StoredNameParts(WithQuote("Sch.|Zv ||t|", d.Quote));
    EXPECT_EQ(parts, (std::vector<std::string>{d.Folding == TNameCase::Upper ? "SCH" : "Sch",
                                               WithQuote("Zv |t", d.Quote)}));

    // The rule holds on the server: a table created under a quoted name that
    // needs quoting is found again through QuoteTableName.
    CreateTable(C->QuoteIdentifier("zv it's"), "ID INT NOT NULL PRIMARY KEY");
    // The name handed over is quoted already; QuoteTableName must keep it and not quote it a
    // second time.
    C->ExecuteDirect("INSERT INTO " + C->QuoteTableName(C->QuoteIdentifier("zv it's")) + " VALUES (1)");
    // Created without quotes, so the server folds the name itself. QuoteTableName has to reach the
    // same form, ZV_FOLDED where capitals are stored, or the insert finds no table.
    CreateTable("zv_Folded", "ID INT NOT NULL PRIMARY KEY");
    C->ExecuteDirect("INSERT INTO " + C->QuoteTableName("zv_Folded") + " VALUES (2)");
    EXPECT_EQ(Scalar("SELECT ID FROM zv_Folded").AsInteger(), 2);
}

// The call text of a procedure and its parameters, per server and use (run
// once for its outputs, or read for its rows); a server without procedures
// says so.
TEST_P(DriverTest, ProcedureCallFitsTheServer) {
    using Use = TDriverConnection::TProcedureUse;
    const auto& p = GetParam();
    const std::vector<TParamDirection> inOut{TParamDirection::Input, TParamDirection::Output};
    if (!p.Procedures) {
        EXPECT_THROW(C->ProcedureCall("zv_twice", inOut, Use::Execute), EDriverError);
        return;
    }
    const std::vector<std::string> drops{"PROCEDURE zv_twice", "PROCEDURE zv_upto", "PROCEDURE zv_bump"};
    // Removes what an earlier run may have left, and again at the end what this one made. A
    // procedure that is not there makes DROP fail, and no server here has all three, so these
    // errors are ignored.
    auto drop = [&] {
        for (const auto& what : drops) {
            try {
                C->ExecuteDirect("DROP " + what);
            } catch (const EDriverError&) {
            }
        }
    };
    drop();
    const bool firebird = p.Driver == "Firebird";  // its procedure language differs
    struct Case {
        std::string Procedure;
        std::vector<TParamDirection> Params;
        Use For;
        std::string Text, OutputQuery, InputQuery;
    };
    std::vector<Case> cases;
    if (firebird) {
        // The procedures must exist before the texts are compared: zv_twice and zv_upto get
        // different texts for rows although their parameters are the same, so the answer depends
        // on the procedure itself.
        C->ExecuteDirect("CREATE PROCEDURE zv_twice (A INTEGER) RETURNS (B INTEGER) AS BEGIN B = A * 2; END");
        C->ExecuteDirect("CREATE PROCEDURE zv_upto (N INTEGER) RETURNS (I INTEGER) AS BEGIN I = 1; "
                         "WHILE (I <= N) DO BEGIN SUSPEND; I = I + 1; END END");
        // Only reading rows selects, and only from a procedure that suspends:
        // selecting from one that returns nothing fails.
        cases = {
            {"zv_twice", inOut, Use::Execute, "EXECUTE PROCEDURE \"ZV_TWICE\"(?)", "", ""},
            {"zv_twice", inOut, Use::Rows, "EXECUTE PROCEDURE \"ZV_TWICE\"(?)", "", ""},
            {"zv_upto", inOut, Use::Rows, "SELECT * FROM \"ZV_UPTO\"(?)", "", ""},
            {"zv_upto", inOut, Use::Execute, "EXECUTE PROCEDURE \"ZV_UPTO\"(?)", "", ""},
            {"zv_twice", {TParamDirection::Output}, Use::Execute, "EXECUTE PROCEDURE \"ZV_TWICE\"", "", ""},
        };
    } else {
        C->ExecuteDirect("CREATE PROCEDURE zv_twice (IN A INTEGER, OUT B INTEGER) BEGIN SET B = A * 2; END");
        C->ExecuteDirect("CREATE PROCEDURE zv_bump (IN D INTEGER, INOUT X INTEGER, OUT OLD INTEGER) "
                         "BEGIN SET OLD = X; SET X = X + D; END");
        // Outputs travel in variables numbered among the outputs, not by place in the call: in
        // zv_twice the second parameter is @zv_out_1. A use for rows gives the same text as a
        // single run here.
        cases = {
            {"zv_twice", inOut, Use::Execute, "CALL `zv_twice`(?, @zv_out_1)", "SELECT @zv_out_1", ""},
            {"zv_twice", inOut, Use::Rows, "CALL `zv_twice`(?, @zv_out_1)", "SELECT @zv_out_1", ""},
            // An input/output parameter is a variable set before the call.
            {"sch.zv_p",
             {TParamDirection::Output, TParamDirection::InputOutput, TParamDirection::Output},
             Use::Execute,
             "CALL `sch`.`zv_p`(@zv_out_1, @zv_out_2, @zv_out_3)",
             "SELECT @zv_out_1, @zv_out_2, @zv_out_3",
             "SET @zv_out_2 = ?"},
            {"zv_twice", {}, Use::Execute, "CALL `zv_twice`()", "", ""},
        };
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Procedure + (c.For == Use::Rows ? " for rows" : " run"));
        const auto call = C->ProcedureCall(c.Procedure, c.Params, c.For);
        EXPECT_EQ(call.Text, c.Text);
        EXPECT_EQ(call.OutputQuery, c.OutputQuery);
        EXPECT_EQ(call.InputQuery, c.InputQuery);
    }
    // A call runs: the input query first, its outputs come back as the call's
    // row or through the output query.
    auto run = [&](const std::string& Procedure, const std::vector<TParamDirection>& Directions,
                   const std::vector<int>& Inputs, const std::vector<int>& InOuts) {
        const auto call = C->ProcedureCall(Procedure, Directions, Use::Execute);
        // Gives the input/output variables their values. MySQL keeps such variables per session,
        // so this, the call and the output query must all use the same connection.
        if (!call.InputQuery.empty()) {
            auto setup = C->Prepare(call.InputQuery);
            for (std::size_t i = 0; i < InOuts.size(); ++i) setup->Bind(static_cast<int>(i), Variant(InOuts[i]));
            setup->Execute();
        }
        auto statement = C->Prepare(call.Text);
        // Plain inputs are the only markers left in the call text; the values of input/output
        // parameters went into the query above.
        for (std::size_t i = 0; i < Inputs.size(); ++i) statement->Bind(static_cast<int>(i), Variant(Inputs[i]));
        statement->Execute();
        if (!call.OutputQuery.empty()) {
            // The call is closed before another statement takes its place, so no result of it is
            // still open on the connection.
            statement->Close();
            statement = C->Prepare(call.OutputQuery);
            statement->Execute();
        }
        std::vector<int> outputs;
        // Without a row the list stays empty, and the comparison with the expected outputs fails.
        if (statement->Fetch())
            for (int i = 0; i < statement->ColumnCount(); ++i) outputs.push_back(statement->Value(i).AsInteger());
        return outputs;
    };
    EXPECT_EQ(run("zv_twice", inOut, {21}, {}), std::vector<int>{42});
    if (firebird) {
        // Run once, a procedure that suspends gives its first row.
        EXPECT_EQ(run("zv_upto", inOut, {3}, {}), std::vector<int>{1});
    } else {
        const std::vector<TParamDirection> bump{TParamDirection::Input, TParamDirection::InputOutput,
                                                TParamDirection::Output};
        // With D = 2 and X = 40 the procedure saves 40 in OLD and raises X to 42. The outputs
        // follow the order of the parameters, X before OLD.
        EXPECT_EQ(run("zv_bump", bump, {2}, {40}), (std::vector<int>{42, 40}));
    }
    drop();
}

// The inner query runs between two fetches of the outer one, so the driver must not let the second
// statement disturb the rows still to be read from the first.
TEST_P(DriverTest, AnotherStatementRunsWhileOneIsRead) {
    CreateTable("zv_two", "ID INT NOT NULL PRIMARY KEY");
    for (int i = 1; i <= 3; ++i) C->ExecuteDirect("INSERT INTO zv_two VALUES (" + std::to_string(i) + ")");
    auto outer = C->Prepare("SELECT ID FROM zv_two ORDER BY ID");
    auto inner = C->Prepare("SELECT COUNT(*) FROM zv_two WHERE ID <= ?");
    outer->Execute();
    int rows = 0;
    while (outer->Fetch()) {
        inner->Bind(0, outer->Value(0));
        inner->Execute();
        ASSERT_TRUE(inner->Fetch());
        // The IDs are 1 to 3 without a gap, so the number of IDs up to the current one equals the
        // number of rows read so far.
        EXPECT_EQ(inner->Value(0).AsInteger(), ++rows);
        inner->Close();
    }
    EXPECT_EQ(rows, 3);
}

// --- schema

std::vector<std::string> Column(TDriverStatement& s, const char* name) {
    int index = -1;
    for (int i = 0; i < s.ColumnCount(); ++i)
        if (s.Column(i).Name == name) index = i;
    EXPECT_GE(index, 0) << name;
    std::vector<std::string> values;
    // Executes the statement anew on each call, which is why the tests can ask one schema
    // statement for several columns in turn.
    s.Execute();
    while (s.Fetch()) values.push_back(s.Value(index).AsString());
    return values;
}

TEST_P(DriverTest, SchemaListsBindTheirNames) {
    // A quote in the name and the pattern: pasted into SQL it would break the query.
    const std::string table = "zv_it's";
    // Created under a quoted name, so it is stored exactly as written and looked up that way
    // below. The names created without quotes go through Stored to match the server's folding.
    CreateTable(C->QuoteIdentifier(table),
                "ID INT NOT NULL PRIMARY KEY, " + C->QuoteIdentifier("o'name") + " VARCHAR(30) NOT NULL, AMOUNT DECIMAL(10,2)");
    CreateTable("zv_other", "ID INT");
    C->ExecuteDirect("CREATE INDEX zv_amount_ix ON " + C->QuoteIdentifier(table) + " (AMOUNT)");

    auto tables = C->OpenSchema(TSchemaKind::Tables, "", "", "zv_it's%");
    EXPECT_EQ(Column(*tables, "TABLE_NAME"), std::vector<std::string>{table});
    auto all = C->OpenSchema(TSchemaKind::Tables, "", "", "");
    const auto names = Column(*all, "TABLE_NAME");
    // Looked for in the list rather than compared with it, since the scratch database may hold
    // other tables; the count also catches a table listed twice.
    EXPECT_TRUE(std::count(names.begin(), names.end(), Stored("zv_other")) == 1);
    auto system = C->OpenSchema(TSchemaKind::SysTables, "", "", "");
    EXPECT_FALSE(Column(*system, "TABLE_NAME").empty());
    // Pasted into the query, this pattern would make its condition true for all tables. Bound, it
    // is a plain text that fits no name.
    auto none = C->OpenSchema(TSchemaKind::Tables, "", "", "x' OR '1'='1");
    EXPECT_TRUE(Column(*none, "TABLE_NAME").empty());

    auto columns = C->OpenSchema(TSchemaKind::Columns, "", table, "");
    EXPECT_EQ(Column(*columns, "COLUMN_NAME"), (std::vector<std::string>{Stored("ID"), "o'name", Stored("AMOUNT")}));
    EXPECT_EQ(Column(*columns, "COLUMN_POSITION"), (std::vector<std::string>{"1", "2", "3"}));
    // Only AMOUNT was declared without NOT NULL, so only it reads "1".
    EXPECT_EQ(Column(*columns, "COLUMN_NULLABLE"), (std::vector<std::string>{"0", "0", "1"}));
    const auto types = Column(*columns, "COLUMN_DATATYPE");
    // The type is given as the number of the TColumnType value, read here as text like the other
    // columns.
    EXPECT_EQ(types, (std::vector<std::string>{std::to_string(int(TColumnType::Int32)),
                                               std::to_string(int(TColumnType::String)),
                                               std::to_string(int(TColumnType::Bcd))}));
    EXPECT_EQ(Column(*columns, "COLUMN_SCALE").back(), "2");
    auto oneColumn = C->OpenSchema(TSchemaKind::Columns, "", table, "o'na%");
    EXPECT_EQ(Column(*oneColumn, "COLUMN_NAME"), std::vector<std::string>{"o'name"});

    auto indexes = C->OpenSchema(TSchemaKind::Indexes, "", table, "");
    const auto indexNames = Column(*indexes, "INDEX_NAME");
    const auto indexColumns = Column(*indexes, "COLUMN_NAME");
    const auto indexTypes = Column(*indexes, "INDEX_TYPE");
    // Two entries are expected, one for the primary key and one for zv_amount_ix, each over a
    // single column. Servers may list them in either order, so the loop tells them apart by their
    // type.
    ASSERT_EQ(indexNames.size(), 2u);
    bool primary = false, amount = false;
    for (std::size_t i = 0; i < indexNames.size(); ++i) {
        // The type is a set of flags. The primary one is tested by its bit, because such an index
        // may carry others as well, whereas the plain index must have exactly itNonUnique.
        if (Rtl::StrToInt(indexTypes[i]) & itPrimary) {
            primary = true;
            EXPECT_EQ(indexColumns[i], Stored("ID"));
        } else {
            amount = true;
            EXPECT_EQ(indexNames[i], Stored("zv_amount_ix"));
            EXPECT_EQ(indexColumns[i], Stored("AMOUNT"));
            EXPECT_EQ(indexTypes[i], std::to_string(itNonUnique));
        }
    }
    // Two entries of the same kind would get through the loop unnoticed; these two checks require
    // one of each.
    EXPECT_TRUE(primary);
    EXPECT_TRUE(amount);
}

TEST_P(DriverTest, ProceduresAreListedWithTheirParameters) {
    const auto& p = GetParam();
    if (!p.Procedures) {
        EXPECT_FALSE(C->SupportsStoredProcedures());
        auto list = C->OpenSchema(TSchemaKind::Procedures, "", "", "");
        EXPECT_TRUE(Column(*list, "PROC_NAME").empty());
        return;
    }
    ASSERT_TRUE(C->SupportsStoredProcedures());
    // Clears away a procedure left by an earlier run, as CREATE would fail on it; when there is
    // none, DROP's own error is ignored.
    try {
        C->ExecuteDirect("DROP PROCEDURE zv_twice");
    } catch (const EDriverError&) {
    }
    if (p.Driver == "Firebird")
        C->ExecuteDirect("CREATE PROCEDURE zv_twice (A INTEGER) RETURNS (B INTEGER) AS BEGIN B = A * 2; END");
    else
        C->ExecuteDirect("CREATE PROCEDURE zv_twice (IN A INTEGER, OUT B INTEGER) BEGIN SET B = A * 2; END");
    // The pattern is folded like the name, so that it fits ZV_TWICE where names are stored in
    // capitals.
    auto procs = C->OpenSchema(TSchemaKind::Procedures, "", "", Stored("zv_tw%"));
    EXPECT_EQ(Column(*procs, "PROC_NAME"), std::vector<std::string>{Stored("zv_twice")});
    EXPECT_EQ(Column(*procs, "IN_PARAMS"), std::vector<std::string>{"1"});
    EXPECT_EQ(Column(*procs, "OUT_PARAMS"), std::vector<std::string>{"1"});
    auto params = C->OpenSchema(TSchemaKind::ProcedureParams, "", Stored("zv_twice"), "");
    EXPECT_EQ(Column(*params, "PARAM_NAME"), (std::vector<std::string>{"A", "B"}));
    // A is the input and reads "1", B is the output and reads "2".
    EXPECT_EQ(Column(*params, "PARAM_TYPE"), (std::vector<std::string>{"1", "2"}));
    C->ExecuteDirect("DROP PROCEDURE zv_twice");
}

// --- errors

TEST_P(DriverTest, ServerErrorsCarryTextAndCode) {
    const auto& p = GetParam();
    CreateTable("zv_err", "ID INT NOT NULL PRIMARY KEY");
    C->ExecuteDirect("INSERT INTO zv_err VALUES (1)");
    auto insert = C->Prepare("INSERT INTO zv_err VALUES (?)");
    // Key 1 is already in the table, so running this statement is the duplicate case below.
    insert->Bind(0, Variant(1));
    const struct {
        std::string What;
        std::function<void()> Run;
        int Code;
        std::string Text;
    } cases[] = {
        {"syntax", [&] { C->ExecuteDirect("SELEC 1"); }, p.SyntaxErrorCode, ""},
        {"duplicate key", [&] { insert->Execute(); }, p.DuplicateKeyCode, p.DuplicateKeyText},
    };
    for (const auto& c : cases) {
        try {
            c.Run();
            ADD_FAILURE() << c.What << ": no error";
        } catch (const EDriverError& e) {
            EXPECT_EQ(e.ErrorCode(), c.Code) << c.What << ": " << e.Message();
            // An empty expected text is found in any message, so the syntax case checks the code
            // alone.
            EXPECT_NE(e.Message().find(c.Text), std::string::npos) << c.What << ": " << e.Message();
        }
    }
    // The failed statement is still usable with another value.
    insert->Bind(0, Variant(2));
    // An error must not leave the statement unusable: with a free key the same one inserts its
    // row.
    insert->Execute();
    EXPECT_EQ(insert->RowsAffected(), 1);
    try {
        C->Prepare("SELECT * FROM zv_no_such_table");
        FAIL() << "no error";
    } catch (const Db::EDatabaseError& e) {
        // Both sides are put in capitals because a server may report the name folded. Pos counts
        // from 1 and gives 0 when the text is not found.
        EXPECT_NE(Rtl::Pos(Rtl::UpperCase("zv_no_such_table"), Rtl::UpperCase(e.Message())), 0) << e.Message();
    }
}

// A text runs as one statement or not at all: a second statement after the
// first is refused, never dropped (SQLite's parser stops after the first, so
// "delete from t; insert ..." once deleted and reported success). A
// terminating semicolon and trailing comments are no second statement.
TEST_P(DriverTest, ATextHoldsOneStatement) {
    CreateTable("zv_multi", "ID INT NOT NULL PRIMARY KEY");
    const std::string insert1 = "INSERT INTO zv_multi VALUES (1)", insert2 = "INSERT INTO zv_multi VALUES (2)";
    const std::string refused[] = {
        insert1 + "; " + insert2,
        insert1 + ";" + insert2 + ";",
        insert1 + "; /* c */ " + insert2,
        insert1 + "; DROP TABLE zv_multi",
    };
    for (const auto& text : refused) {
        EXPECT_THROW(C->ExecuteDirect(text), Db::EDatabaseError) << text;
        // Refused by Prepare as well, so the check cannot wait until the text is run.
        EXPECT_THROW(C->Prepare(text), Db::EDatabaseError) << text;
        // A count of 0 shows that the first statement did not run either, and that the table
        // survived the text with the DROP.
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM zv_multi").AsInteger(), 0) << text;
    }
    // Here the refusal is expected in known words; elsewhere the server words it. That Prepare
    // throws at all was checked in the loop above.
    if (GetParam().Driver == "Sqlite") {
        try {
            C->Prepare(refused[0]);
        } catch (const Db::EDatabaseError& e) {
            EXPECT_NE(e.Message().find("more than one statement"), std::string::npos) << e.Message();
        }
    }
    const std::string accepted[] = {
        insert1 + " -- trailing comment",
        "INSERT INTO zv_multi VALUES (2) /* trailing comment */  ",
    };
    int rows = 0;
    for (const auto& text : accepted) {
        EXPECT_EQ(C->ExecuteDirect(text), 1) << text;
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM zv_multi").AsInteger(), ++rows) << text;
    }
    // Has its own handler, so a refusal is reported with the server's message. The two accepted
    // texts left two rows, and this one makes three.
    const std::string terminated = "INSERT INTO zv_multi VALUES (3);";
    try {
        C->ExecuteDirect(terminated);
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM zv_multi").AsInteger(), 3);
    } catch (const Db::EDatabaseError& e) {
        ADD_FAILURE() << "terminated: " << e.Message();
    }
}

// A column whose type only the bound value gives ("select ?") reads that
// value, on the servers that accept such a column at all.
TEST_P(DriverTest, AColumnTypedByItsParameterReadsTheValue) {
    // Declared outside the try block, because the loop after it goes on using the statement.
    std::unique_ptr<TDriverStatement> s;
    try {
        s = C->Prepare("SELECT ? AS Y");
    } catch (const Db::EDatabaseError& e) {
        GTEST_SKIP() << "the server needs a type for such a column: " << e.Message();
    }
    // The same statement gets an integer, a text and a float in turn, so the column must follow
    // the value bound last and not keep the first type. The comparison is by text, because servers
    // may choose different types for it.
    for (const Variant& v : {Variant(7), Variant(std::string("seven")), Variant(2.5)}) {
        s->Bind(0, v);
        s->Execute();
        ASSERT_TRUE(s->Fetch());
        EXPECT_EQ(s->Value(0).AsString(), v.AsString()) << ColumnTypeName(s->Column(0).Type);
        s->Close();
    }
}

// Another connection's view of a transaction's work, per isolation level.
TEST_P(DriverTest, IsolationLevelsDecideWhatIsSeen) {
    const auto& p = GetParam();
    CreateTable("zv_isol", "ID INT NOT NULL PRIMARY KEY");
    auto otherParams = FParams;
    otherParams.Set("BusyTimeout", "0");  // SQLite: refuse at once instead of waiting
    auto other = FindDriver(p.Driver)->Connect(otherParams);
    auto count = C->Prepare("SELECT COUNT(*) FROM zv_isol");
    // Closes the count after each read, so that the next one runs afresh and no open result gets
    // between the two connections.
    auto read = [&] {
        count->Execute();
        EXPECT_TRUE(count->Fetch());
        const int n = count->Value(0).AsInteger();
        count->Close();
        return n;
    };
    int next = 0;
    // The number goes up before the insert is tried, so a refused insert uses one up and the next
    // attempt cannot meet the same key.
    auto insertByOther = [&] { other->ExecuteDirect("INSERT INTO zv_isol VALUES (" + std::to_string(++next) + ")"); };

    if (!p.ConcurrentWriters) {
        // One writer at a time over the whole file: every level is serializable.
        C->StartTransaction(TIsolationLevel::ReadCommitted);
        EXPECT_EQ(read(), 0);
        // The open transaction keeps the other connection from writing, and with a wait of 0 it
        // fails at once. After the commit the same kind of insert goes through.
        EXPECT_THROW(insertByOther(), EDriverError);
        C->Commit();
        insertByOther();
        EXPECT_EQ(read(), 1);
        return;
    }
    // Read committed: a commit of the other connection shows at the next read.
    C->StartTransaction(TIsolationLevel::ReadCommitted);
    EXPECT_EQ(read(), 0);
    insertByOther();
    EXPECT_EQ(read(), 1);
    C->Commit();

    // Repeatable read: the transaction keeps reading its first snapshot.
    C->StartTransaction(TIsolationLevel::RepeatableRead);
    // This read has to come before the other insert. A server may take its snapshot at the first
    // read and not at the start, and would then show both rows from the beginning.
    EXPECT_EQ(read(), 1);
    insertByOther();
    EXPECT_EQ(read(), 1);
    C->Commit();
    // With the transaction over, the row that was hidden from it appears.
    EXPECT_EQ(read(), 2);

    // Dirty read: uncommitted rows of the other connection, where the server has them.
    other->StartTransaction(TIsolationLevel::ReadCommitted);
    insertByOther();
    C->StartTransaction(TIsolationLevel::DirtyRead);
    // Two rows are committed and a third is pending. A server with dirty reads shows 3, one
    // without them stays at 2; after the rollback both show 2.
    EXPECT_EQ(read(), p.DirtyReads ? 3 : 2);
    C->Commit();
    other->Rollback();
    EXPECT_EQ(read(), 2);
}

TEST_P(DriverTest, BadPasswordErrorHidesThePassword) {
    auto params = FParams;
    // The process number makes the password unlikely to turn up in a message by chance.
    const std::string secret = "Wr0ng-Secret-" + std::to_string(getpid());
    params.Set("Password", secret);
    if (!GetParam().Server) {
        // SQLite has no passwords: a file that cannot be opened fails instead.
        params.Set("Database", params.Value("Database") + ".missing");
    }
    try {
        FindDriver(GetParam().Driver)->Connect(params);
        FAIL() << "connected with a wrong password";
    } catch (const EDriverError& e) {
        // An empty message would pass the search below without proving anything. The password is
        // among the parameters for SQLite too, so a message that listed them would be caught there
        // as well.
        EXPECT_FALSE(e.Message().empty());
        EXPECT_EQ(e.Message().find(secret), std::string::npos) << e.Message();
    }
}

// Each test above runs once for each record that Backends() returns, and the record's name becomes
// part of the test's name.
INSTANTIATE_TEST_SUITE_P(AllDrivers, DriverTest, ::testing::ValuesIn(Testing::Backends()), Testing::BackendName);

}  // namespace
}  // namespace Zavolant::Dbx
