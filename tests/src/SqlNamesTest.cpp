// Tables and columns whose names a statement must quote (reserved words, a
// mixed-case name on a server that folds case, a leading '$', a semicolon,
// a blank) on every server: live edits and cached updates of the table
// component, and a batch move into a table named by a reserved word, with
// the record-value list it reports.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "EditFixture.h"

using namespace Zavolant;
using namespace Zavolant::Testing;
using Rtl::Variant;

namespace {

// The text columns after ID, as the catalog stores them.
const char* const Columns[] = {"camelName", "Order", "$x", "a;b", "first name"};

class SqlNamesTest : public EditServerTest {
protected:
    void SetUp() override {
        EditServerTest::SetUp();
        Source = TableAsStored("select");
        Target = TableAsStored("order");
        for (const std::string& table : {Source, Target}) {
            std::string columns = "ID INTEGER NOT NULL PRIMARY KEY";
            for (const char* c : Columns) columns += ", " + Q(c) + " VARCHAR(20)";
            CreateTable(table, columns);
        }
        for (const char* row : {"1, 'c1', 'o1', 'x1', 's1', 'f1'", "2, 'c2', 'o2', 'x2', 's2', 'f2'"})
            Exec(*Db, "INSERT INTO " + Source + " VALUES (" + std::string(row) + ")");
    }

    // A table named by Written (unquoted, as an application writes it), as
    // the server stores it, quoted.
    std::string TableAsStored(const std::string& Written) const {
        const Dbx::TDriverConnection& dialect = *Db->SQLConnection()->DriverConnection();
        return dialect.QuoteIdentifier(dialect.StoredNameParts(Written).back());
    }

    std::unique_ptr<TZAVOTable> OpenTable(const std::string& Name, bool Cached) {
        auto table = std::make_unique<TZAVOTable>(nullptr);
        table->SetName("T");
        table->SetDatabaseName("Srv");
        table->SetTableName(Name);
        table->SetCachedUpdates(Cached);
        table->Open();
        return table;
    }

    // Changes row 1, adds row 3 and deletes row 2.
    static void Change(TZAVOTable& Table) {
        ASSERT_TRUE(Table.Locate("ID", Variant(1), {}));
        Table.Edit();
        for (const char* c : Columns) Table.FieldByName(c)->SetAsString(std::string("e") + c);
        Table.Post();
        Table.Append();
        Table.FieldByName("ID")->SetAsInteger(3);
        for (const char* c : Columns) Table.FieldByName(c)->SetAsString(std::string("n") + c);
        Table.Post();
        ASSERT_TRUE(Table.Locate("ID", Variant(2), {}));
        Table.Delete();
    }

    std::string Rows(const std::string& Table) { return Dump(*Other, "select * from " + Table + " order by ID"); }

    std::string Source, Target;
};

INSTANTIATE_TEST_SUITE_P(Drivers, SqlNamesTest, ::testing::ValuesIn(Backends()), BackendName);

const char* const Changed = "1,ecamelName,eOrder,e$x,ea;b,efirst name|3,ncamelName,nOrder,n$x,na;b,nfirst name";

TEST_P(SqlNamesTest, LiveEditsReachTheServer) {
    auto table = OpenTable("select", false);
    Change(*table);
    EXPECT_EQ(Rows(Source), Changed);
    EXPECT_FALSE(table->UpdatesPending());
}

// The generated statements alone, on a table of a plain name: a name the
// server would fold to another case, or with a leading '$', is quoted.
TEST_P(SqlNamesTest, LiveStatementsQuoteFoldedAndDollarNames) {
    CreateTable("ZV_NAMES", "ID INTEGER NOT NULL PRIMARY KEY, " + Q("camelName") + " VARCHAR(20), " + Q("$x") +
                                " VARCHAR(20)");
    Exec(*Db, "INSERT INTO ZV_NAMES VALUES (1, 'c1', 'x1')");
    auto ds = MakeEditDataSet("Srv", "ZV_NAMES");
    ds->Open();
    ds->Edit();
    ds->FieldByName("camelName")->SetAsString("c2");
    ds->FieldByName("$x")->SetAsString("x2");
    ds->Post();
    ds->Append();
    ds->FieldByName("ID")->SetAsInteger(2);
    ds->FieldByName("camelName")->SetAsString("c3");
    ds->FieldByName("$x")->SetAsString("x3");
    ds->Post();
    EXPECT_EQ(Rows("ZV_NAMES"), "1,c2,x2|2,c3,x3");
}

TEST_P(SqlNamesTest, CachedUpdatesApply) {
    auto table = OpenTable("select", true);
    Change(*table);
    EXPECT_EQ(Rows(Source), "1,c1,o1,x1,s1,f1|2,c2,o2,x2,s2,f2");
    table->ApplyUpdates();
    EXPECT_EQ(Rows(Source), Changed);
}

TEST_P(SqlNamesTest, ABatchMoveIntoAReservedWordAndItsRecordValues) {
    TZAVOQuery source(nullptr);
    source.SetName("Src");
    source.SetDatabaseName("Srv");
    source.SQL()->SetText("select * from " + Source + " order by ID");
    auto target = OpenTable("order", false);
    TZAVOBatchMove move(nullptr);
    move.SetName("BM");
    move.SetSource(&source);
    move.SetDestination(target.get());
    move.Execute();
    EXPECT_EQ(move.MovedCount(), 2);
    EXPECT_EQ(Rows(Target), "1,c1,o1,x1,s1,f1|2,c2,o2,x2,s2,f2");
    // The list reads the same on every server: standard quotes where a
    // statement needs them.
    EXPECT_EQ(move.RecordValueList()->ToVector(),
              (std::vector<std::string>{"ID: 2", "camelName: c2", "\"Order\": o2", "\"$x\": x2", "\"a;b\": s2",
                                        "\"first name\": f2"}));
}

}  // namespace
