// Firebird array columns read through the driver and the SQL datasets: a
// table whose arrays hold values stays readable, an array arrives as a
// read-only field of its own type holding the elements' bytes (or null), and
// the other columns of the same rows read as usual.
#include <map>
#include <optional>

#include "FirebirdArrays.h"
#include "db/FieldClasses.h"

namespace Zavolant::Dbx::Testing {
namespace {

using Rtl::TBytes;

class FirebirdArrayTest : public SqlTest {
protected:
    struct Row {
        const char* Name;
        std::optional<TBytes> Nums, Grid;
    };

    void SetUp() override {
        SqlTest::SetUp();
        CreateTable("FBARR", FirebirdArrays::Columns);
        FRows = {
            {1, {"one", FirebirdArrays::Ints({10, -20, 30, INT32_MAX}),
                 FirebirdArrays::Texts({"ab", "c", "", "defgh", "\xC3\xA9", "x y"})}},
            {2, {"two", std::nullopt, FirebirdArrays::Texts({"a", "b", "c", "d", "e", "f"})}},
            {3, {"three", std::nullopt, std::nullopt}},
        };
        for (const auto& [id, row] : FRows) {
            Conn->ExecuteDirect("INSERT INTO FBARR (ID, NAME) VALUES (" + std::to_string(id) + ", '" + row.Name + "')");
            if (row.Nums) FirebirdArrays::Put(*Conn, id, "NUMS", *row.Nums);
            if (row.Grid) FirebirdArrays::Put(*Conn, id, "GRID", *row.Grid);
        }
    }

    // Every row of an open dataset against what was written.
    void ExpectRows(Db::TDataSet& D) {
        for (const char* name : {"NUMS", "GRID"}) {
            Db::TField* f = D.FieldByName(name);
            EXPECT_EQ(f->DataType(), Db::ftArray) << name;
            EXPECT_NE(dynamic_cast<Db::TArrayField*>(f), nullptr) << name;
            EXPECT_TRUE(f->ReadOnly()) << name;
        }
        std::size_t seen = 0;
        for (; !D.Eof(); D.Next(), ++seen) {
            const int id = D.FieldByName("ID")->AsInteger();
            SCOPED_TRACE("ID " + std::to_string(id));
            ASSERT_TRUE(FRows.count(id));
            const Row& row = FRows.at(id);
            EXPECT_EQ(D.FieldByName("NAME")->AsString(), row.Name);
            for (const auto& [name, expected] : {std::pair{"NUMS", row.Nums}, std::pair{"GRID", row.Grid}}) {
                Db::TField* f = D.FieldByName(name);
                ASSERT_EQ(f->IsNull(), !expected) << name;
                if (!expected) continue;
                ASSERT_EQ(f->Value().Type(), Rtl::TVarType::Bytes) << name;
                EXPECT_EQ(f->Value().AsBytes(), *expected) << name;
            }
        }
        EXPECT_EQ(seen, FRows.size());
    }

    std::map<int, Row> FRows;
};

INSTANTIATE_TEST_SUITE_P(Firebird, FirebirdArrayTest, ::testing::ValuesIn(FirebirdOnly()), BackendName);

// Each way of reading the table, outside and inside a transaction (the array
// is read in the reading transaction, its bounds looked up beside it).
TEST_P(FirebirdArrayTest, RowsWithArraysStayReadable) {
    const struct {
        const char* Way;
        TSQLCommandType Type;
        const char* Command;
    } ways[] = {
        {"query", ctQuery, "SELECT * FROM FBARR ORDER BY ID"},
        {"table", ctTable, "FBARR"},
        {"columns named", ctQuery, "SELECT GRID, NAME, ID, NUMS FROM FBARR"},
    };
    for (const auto& way : ways)
        for (bool inTransaction : {false, true}) {
            SCOPED_TRACE(std::string(way.Way) + (inTransaction ? " in a transaction" : ""));
            if (inTransaction) Conn->DriverConnection()->StartTransaction();
            TSQLDataSet d(nullptr);
            d.SetSQLConnection(Conn.get());
            d.SetCommandType(way.Type);
            d.SetCommandText(way.Command);
            d.Open();
            ExpectRows(d);
            d.Close();
            if (inTransaction) Conn->DriverConnection()->Commit();
        }
}

// The driver describes the column as an array in a statement and in the
// catalog's column list, and the bytes lie in subscript order: the last
// subscript varies fastest, from each dimension's own lower bound.
TEST_P(FirebirdArrayTest, ElementsLieInSubscriptOrder) {
    auto s = Conn->DriverConnection()->Prepare(
        "SELECT NUMS, GRID, NUMS[2], NUMS[4], GRID[0, 3], GRID[1, 1], GRID[1, 3] FROM FBARR WHERE ID = 1");
    EXPECT_EQ(s->Column(0).Type, TColumnType::Array);
    EXPECT_EQ(s->Column(1).Type, TColumnType::Array);
    EXPECT_STREQ(ColumnTypeName(s->Column(0).Type), "Array");
    s->Execute();
    ASSERT_TRUE(s->Fetch());
    const TBytes nums = s->Value(0).AsBytes(), grid = s->Value(1).AsBytes();
    ASSERT_EQ(nums.size(), 16u);
    ASSERT_EQ(grid.size(), 6 * FirebirdArrays::GridElement);
    auto integer = [&](std::size_t Subscript) {  // from 1
        std::int32_t v;
        std::memcpy(&v, nums.data() + 4 * (Subscript - 1), 4);
        return v;
    };
    auto text = [&](int First, int Second) {  // [0:1, 1:3]
        const std::size_t at = (static_cast<std::size_t>(First) * 3 + static_cast<std::size_t>(Second - 1)) *
                               FirebirdArrays::GridElement;
        std::string t(grid.begin() + static_cast<std::ptrdiff_t>(at),
                      grid.begin() + static_cast<std::ptrdiff_t>(at + FirebirdArrays::GridElement));
        return t.substr(0, t.find_last_not_of(' ') + 1);
    };
    EXPECT_EQ(s->Value(2).AsInteger(), integer(2));
    EXPECT_EQ(s->Value(3).AsInteger(), integer(4));
    EXPECT_EQ(integer(4), INT32_MAX);
    for (const auto& [column, first, second, expected] :
         {std::tuple{4, 0, 3, ""}, std::tuple{5, 1, 1, "defgh"}, std::tuple{6, 1, 3, "x y"}}) {
        SCOPED_TRACE(column);
        EXPECT_EQ(Rtl::Trim(s->Value(column).AsString()), text(first, second));
        EXPECT_EQ(text(first, second), expected);
    }
    EXPECT_FALSE(s->Fetch());

    auto list = Conn->DriverConnection()->OpenSchema(TSchemaKind::Columns, "", "FBARR", "");
    std::map<std::string, std::pair<int, std::string>> types;
    while (list->Fetch()) types[list->Value(3).AsString()] = {list->Value(6).AsInteger(), list->Value(5).AsString()};
    EXPECT_EQ(types["NUMS"].first, static_cast<int>(TColumnType::Array));
    EXPECT_EQ(types["NUMS"].second, "ARRAY OF INTEGER");
    EXPECT_EQ(types["GRID"].first, static_cast<int>(TColumnType::Array));
    EXPECT_EQ(types["NAME"].first, static_cast<int>(TColumnType::String));
}

// Through a view, under another name, the array reads the same.
TEST_P(FirebirdArrayTest, ArrayReadsThroughAView) {
    Drop("VIEW FBARRV");
    Conn->ExecuteDirect("CREATE VIEW FBARRV (K, N) AS SELECT ID, NUMS FROM FBARR");
    auto q = Query("SELECT K, N AS VALS FROM FBARRV WHERE K = 1");
    q->Open();
    EXPECT_EQ(q->FieldByName("VALS")->DataType(), Db::ftArray);
    EXPECT_EQ(q->FieldByName("VALS")->Value().AsBytes(), *FRows.at(1).Nums);
    q->Close();
    q.reset();
    Drop("VIEW FBARRV");
}

}  // namespace
}  // namespace Zavolant::Dbx::Testing
