// Fault loops over the library's components, as SQLite's own tests run them:
// the database component's connection goes through a driver wrapper that
// fails the Nth call of one kind, N = 1, 2, ... until the operation completes
// without the fault firing. After every failure the server (read through a
// second, unwrapped component) holds exactly what was committed, every change
// not committed is still where the program can send it again, no transaction
// is left open, and the same operation without the fault completes. The
// sanitizer build checks that no failure path leaks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EditFixture.h"
#include "fixtures/FaultDriver.h"

using namespace Zavolant;
using namespace Zavolant::Testing;
using Rtl::Variant;

namespace {

constexpr int MaxRuns = 200;  // a loop that never ends is a fault of its own

// The alias section of Driver's scratch database under Alias, reached through
// the fault driver over Driver.
std::string FaultAliasSection(const std::string& Alias, const std::string& Driver) {
    std::string section = ScratchAliasSection(Alias, Driver);
    const std::string line = "DriverName=" + Driver + "\n";
    section.replace(section.find(line), line.size(), "DriverName=Fault" + Driver + "\n");
    return section;
}

class DbTablesFaultLoopTest : public ScratchTablesTest {
protected:
    void SetUp() override {
        Plan = RegisterFaultDriver("Fault" + Driver(), Driver());
        UseServerConnections(ScratchAliasSection("Srv", Driver()) + FaultAliasSection("Faulty", Driver()));
        Db = OpenDatabase("Srv");
        Faulty = OpenDatabase("Faulty");
    }
    void TearDown() override {
        Plan->Disarm();
        // First the connection that used the tables: Firebird waits to drop
        // a table another connection has in use.
        Faulty.reset();
        ScratchTablesTest::TearDown();
    }
    std::string Server(const std::string& Table) { return Dump(*Db, "select ID, NAME from " + Table + " order by ID"); }

    static std::string Describe(TFaultKind Kind, int N) {
        return std::string("fault on ") + FaultKindName(Kind) + " call " + std::to_string(N);
    }

    std::shared_ptr<TFaultPlan> Plan;
    std::unique_ptr<TZAVODatabase> Faulty;
    int Survived = 0;  // failures injected and checked, for the test's record
};

void Rename(TZAVODBDataSet& DataSet, int Id, const std::string& Name) {
    ASSERT_TRUE(DataSet.Locate("ID", Variant(Id), {}));
    DataSet.Edit();
    DataSet.FieldByName("NAME")->SetAsString(Name);
    DataSet.Post();
}
void Add(TZAVODBDataSet& DataSet, int Id, const std::string& Name) {
    DataSet.Append();
    DataSet.FieldByName("ID")->SetAsInteger(Id);
    DataSet.FieldByName("NAME")->SetAsString(Name);
    DataSet.Post();
}

const char* const Start = "1,one|2,two|3,three";

// TZAVODatabase.ApplyUpdates with two datasets: one transaction for both, so
// that a fault anywhere (preparing or running a statement, the commit, or
// the rollback after a failed statement) leaves the server as it was and both
// change logs whole, and the next apply sends everything once.
TEST_P(DbTablesFaultLoopTest, DatabaseApplyUpdatesOfTwoDataSets) {
    CreateTable("ZV_FAULT1", "ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20)");
    CreateTable("ZV_FAULT2", "ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20)");
    const char* const applied1 = "1,uno|2,two|4,four";
    const char* const applied2 = "1,one|2,due|3,three|5,five";
    const struct {
        TFaultKind Kind;
        bool FailAnExecute;  // an execute fails too, so that the rollback runs
    } cases[] = {{TFaultKind::Prepare, false},
                 {TFaultKind::Execute, false},
                 {TFaultKind::Commit, false},
                 {TFaultKind::Rollback, true}};
    int looped = 0;
    for (const auto& c : cases) {
        int n = 1;
        for (; n <= MaxRuns; ++n) {
            SCOPED_TRACE(Describe(c.Kind, n));
            for (const char* table : {"ZV_FAULT1", "ZV_FAULT2"}) {
                Exec(*Db, std::string("DELETE FROM ") + table);
                for (const char* row : {"1, 'one'", "2, 'two'", "3, 'three'"})
                    Exec(*Db, std::string("INSERT INTO ") + table + " VALUES (" + row + ")");
            }
            // A fresh connection, so that every statement is prepared anew.
            Faulty->Close();
            auto first = MakeEditDataSet("Faulty", "ZV_FAULT1", true);
            auto second = MakeEditDataSet("Faulty", "ZV_FAULT2", true);
            first->Open();
            second->Open();
            Rename(*first, 1, "uno");
            ASSERT_TRUE(first->Locate("ID", Variant(3), {}));
            first->Delete();
            Add(*first, 4, "four");
            Rename(*second, 2, "due");
            Add(*second, 5, "five");

            if (c.FailAnExecute) {
                Plan->Arm(TFaultKind::Execute, n);
                Plan->AlsoFail(TFaultKind::Rollback, 1);
            } else {
                Plan->Arm(c.Kind, n);
            }
            const std::string error = ErrorOf([&] { Faulty->ApplyUpdates({first.get(), second.get()}); });
            const bool fired = Plan->Fired();
            Plan->Disarm();
            ++looped;
            if (c.FailAnExecute && !error.empty()) {
                // The rollback failed as well: the transaction is the
                // program's to end, and ending it works.
                if (Faulty->InTransaction()) Faulty->Rollback();
            }
            EXPECT_FALSE(Faulty->InTransaction()) << "a transaction was left open";
            if (error.empty()) {
                EXPECT_FALSE(fired) << "a failed call was not reported";
                EXPECT_EQ(Server("ZV_FAULT1"), applied1);
                EXPECT_EQ(Server("ZV_FAULT2"), applied2);
                EXPECT_FALSE(first->UpdatesPending());
                EXPECT_FALSE(second->UpdatesPending());
                break;
            }
            ++Survived;
            EXPECT_NE(error.find("Injected fault"), std::string::npos) << error;
            EXPECT_EQ(Server("ZV_FAULT1"), Start) << "nothing of a failed apply is committed";
            EXPECT_EQ(Server("ZV_FAULT2"), Start);
            EXPECT_EQ(first->ChangeCount(), 3) << "every change stays in its log";
            EXPECT_EQ(second->ChangeCount(), 2);
            EXPECT_EQ(DumpFields(*first, {"ID", "NAME"}), applied1);
            EXPECT_EQ(DumpFields(*second, {"ID", "NAME"}), applied2);
            // The next apply completes and sends each change once.
            EXPECT_EQ(ErrorOf([&] { Faulty->ApplyUpdates({first.get(), second.get()}); }), "");
            EXPECT_EQ(Server("ZV_FAULT1"), applied1);
            EXPECT_EQ(Server("ZV_FAULT2"), applied2);
            EXPECT_FALSE(first->UpdatesPending());
            EXPECT_FALSE(second->UpdatesPending());
            if (::testing::Test::HasFailure()) return;
        }
        EXPECT_GT(n, 1) << FaultKindName(c.Kind) << ": the apply made no such call";
        EXPECT_LE(n, MaxRuns) << FaultKindName(c.Kind);
    }
    RecordProperty("runs", looped);
    RecordProperty("faults", Survived);
    std::printf("[ figures  ] %s: %d runs, %d faults survived\n", Driver().c_str(), looped, Survived);
}

// A live insert into a table whose key the server generates: the insert and
// the reading of the new key are one unit, so a fault at any of their calls
// leaves no row on the server and the record still being inserted, and
// posting it again inserts it once. With AutoRefresh the row is read back
// after the commit: a fault there is reported, and the record is posted
// (once, with its key). Either way the record shows the key the server gave.
TEST_P(DbTablesFaultLoopTest, LiveInsertWithKeyRefresh) {
    CreateTable("ZV_FAUTO", GetParam().AutoKey + ", NAME VARCHAR(20)");
    Exec(*Db, "INSERT INTO ZV_FAUTO (NAME) VALUES ('seed')");
    int looped = 0;
    for (TFaultKind kind : {TFaultKind::Prepare, TFaultKind::Execute, TFaultKind::Fetch, TFaultKind::Commit}) {
        for (bool refresh : {false, true}) {
            int n = 1;
            for (; n <= MaxRuns; ++n) {
                SCOPED_TRACE(Describe(kind, n) + (refresh ? ", AutoRefresh" : ""));
                Exec(*Db, "DELETE FROM ZV_FAUTO WHERE NAME <> 'seed'");
                Faulty->Close();
                TZAVOTable table(nullptr);
                table.SetDatabaseName("Faulty");
                table.SetTableName("ZV_FAUTO");
                table.SetAutoRefresh(refresh);
                table.Open();
                table.Append();
                table.FieldByName("NAME")->SetAsString("new");
                Plan->Arm(kind, n);
                const std::string error = ErrorOf([&] { table.Post(); });
                const bool fired = Plan->Fired();
                Plan->Disarm();
                ++looped;
                EXPECT_FALSE(Faulty->InTransaction()) << "a transaction was left open";
                if (error.empty()) {
                    EXPECT_FALSE(fired) << "a failed call was not reported";
                    EXPECT_EQ(CountOf(*Db, "SELECT COUNT(*) FROM ZV_FAUTO WHERE NAME = 'new'"), 1);
                    EXPECT_EQ(Dump(*Db, "select ID from ZV_FAUTO where NAME = 'new'"),
                              table.FieldByName("ID")->AsString());
                    break;
                }
                ++Survived;
                EXPECT_NE(error.find("Injected fault"), std::string::npos) << error;
                const int rows = CountOf(*Db, "SELECT COUNT(*) FROM ZV_FAUTO WHERE NAME = 'new'");
                if (table.State() == Db::dsInsert) {
                    // The insert failed: nothing of it is on the server, and
                    // posting again inserts the row once.
                    EXPECT_EQ(rows, 0) << "a failed post left its row on the server";
                    EXPECT_EQ(table.FieldByName("NAME")->AsString(), "new");
                    EXPECT_EQ(ErrorOf([&] { table.Post(); }), "");
                } else {
                    // The insert was committed and what failed came after it
                    // (reading the row back): the record is posted, once.
                    EXPECT_EQ(table.State(), Db::dsBrowse);
                    EXPECT_TRUE(refresh) << "only the refresh runs after the insert's commit";
                    EXPECT_EQ(rows, 1);
                }
                EXPECT_EQ(CountOf(*Db, "SELECT COUNT(*) FROM ZV_FAUTO WHERE NAME = 'new'"), 1);
                EXPECT_FALSE(table.FieldByName("ID")->IsNull());
                EXPECT_EQ(Dump(*Db, "select ID from ZV_FAUTO where NAME = 'new'"),
                          table.FieldByName("ID")->AsString());
                EXPECT_EQ(table.FieldByName("NAME")->AsString(), "new");
                EXPECT_EQ(CountOf(*Db, "SELECT COUNT(*) FROM ZV_FAUTO WHERE NAME = 'seed'"), 1);
                if (::testing::Test::HasFailure()) return;
            }
            EXPECT_LE(n, MaxRuns) << FaultKindName(kind);
        }
    }
    RecordProperty("runs", looped);
    RecordProperty("faults", Survived);
    std::printf("[ figures  ] %s: %d runs, %d faults survived\n", Driver().c_str(), looped, Survived);
}

INSTANTIATE_TEST_SUITE_P(Drivers, DbTablesFaultLoopTest, ::testing::ValuesIn(Backends()), BackendName);

}  // namespace
