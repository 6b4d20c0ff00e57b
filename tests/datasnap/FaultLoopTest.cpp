// Fault loops on each driver, as SQLite's own tests run them: a driver
// wrapper fails the Nth call of one kind, N = 1, 2, ... until the operation
// completes without the fault firing. After every failure the server (read
// through a second, unwrapped connection) holds exactly what was committed,
// the client's change log holds exactly what was not applied, no transaction
// is left open, and the same operation without the fault works.
#include <map>
#include <sstream>

#include "ProviderFixture.h"
#include "fixtures/FaultDriver.h"

namespace Zavolant::DataSnap {
namespace {

using namespace Db;
using Dbx::Testing::Backends;
using Dbx::Testing::BackendName;
using Rtl::Variant;
using Zavolant::Testing::FaultKindName;
using Zavolant::Testing::TFaultKind;
using Zavolant::Testing::TFaultPlan;

constexpr int MaxRuns = 200;  // a loop that never completes is a fault of its own

class FaultLoopTest : public Testing::ProviderFixture<Dbx::TSQLQuery> {
protected:
    void SetUp() override {
        SqlTest::SetUp();
        Plan = Zavolant::Testing::RegisterFaultDriver("Fault" + GetParam().Driver, GetParam().Driver);
        SetUpChain("FAULT_ITEMS");
        Faulty = MakeConnection();
        Faulty->SetName("Faulty");
        Faulty->SetDriverName("Fault" + GetParam().Driver);
        Source->SetSQLConnection(Faulty.get());
        Source->SQL()->SetText("select ID, NAME, AMOUNT from FAULT_ITEMS order by ID");
        Source->AfterOpen = MarkIdAsKey;
    }
    void TearDown() override {
        Client.reset();
        Provider.reset();
        Source.reset();
        Faulty.reset();
        ProviderFixture::TearDown();
    }

    // The table back to rows 1a..4d, through the unwrapped connection.
    void ResetServer() {
        Conn->ExecuteDirect("delete from FAULT_ITEMS");
        for (int id = 1; id <= 4; ++id) Insert(id, std::string(1, static_cast<char>('a' + id - 1)));
    }

    static std::string Describe(TFaultKind Kind, int N) {
        return std::string("fault on ") + FaultKindName(Kind) + " call " + std::to_string(N);
    }

    std::shared_ptr<TFaultPlan> Plan;
    std::unique_ptr<Dbx::TSQLConnection> Faulty;  // the chain's connection, through the fault driver
};

INSTANTIATE_TEST_SUITE_P(Drivers, FaultLoopTest, ::testing::ValuesIn(Backends()), BackendName);

// The outcome of one armed run.
struct TRun {
    bool Fired = false;
    bool Threw = false;
    std::string Error;
};

template <class Operation>
TRun RunArmed(TFaultPlan& Plan, Operation&& Op) {
    TRun run;
    try {
        Op();
    } catch (const Rtl::Exception& E) {
        run.Threw = true;
        run.Error = E.Message();
    }
    run.Fired = Plan.Fired();
    Plan.Disarm();
    return run;
}

// Opening a client dataset over the provider and reading every row, the
// connection closed at the start so that connecting is part of it. A failure
// surfaces as the driver's error, never as a shorter result.
TEST_P(FaultLoopTest, OpeningADataSet) {
    ResetServer();
    Insert(5, "e");
    const std::string rows = "1a,2b,3c,4d,5e";
    Client->SetPacketRecords(2);  // several fetch rounds
    auto open = [&] {
        Client->Open();
        Client->Last();
    };
    for (TFaultKind kind : {TFaultKind::Connect, TFaultKind::Prepare, TFaultKind::Execute, TFaultKind::Fetch}) {
        int n = 1;
        for (; n <= MaxRuns; ++n) {
            SCOPED_TRACE(Describe(kind, n));
            Client->Close();
            Faulty->Close();
            Plan->Arm(kind, n);
            const TRun run = RunArmed(*Plan, open);
            if (!run.Fired) {
                ASSERT_FALSE(run.Threw) << run.Error;
                EXPECT_EQ(rows, ClientRows());
                break;
            }
            EXPECT_TRUE(run.Threw) << "the failed call was not reported";
            EXPECT_NE(std::string::npos, run.Error.find("Injected fault")) << run.Error;
            EXPECT_FALSE(Faulty->InTransaction());
            EXPECT_EQ(rows, ServerRows());
            // The next open works and reads every row once.
            Client->Close();
            ASSERT_NO_THROW(open());
            EXPECT_EQ(rows, ClientRows());
        }
        EXPECT_GT(n, 1) << FaultKindName(kind) << ": the operation made no such call";
        EXPECT_LE(n, MaxRuns) << FaultKindName(kind);
    }
}

// Five changes in the client's log, applied with a fault: each change is
// either on the server (and out of the log) or still in the log (and not on
// the server), never both nor neither.
struct TChange {
    int Id;
    const char* Before;  // NAME on the server before (nullptr: no row)
    const char* After;   // NAME once applied (nullptr: deleted)
};
constexpr TChange Changes[] = {{5, nullptr, "e"}, {2, "b", "b2"}, {3, "c", nullptr}, {6, nullptr, "f"}, {4, "d", "d2"}};
const char* const AllApplied = "1a,2b2,4d2,5e,6f";

class ApplyFaultLoopTest : public FaultLoopTest {
protected:
    void MakeChanges() {
        Client->AppendRecord({5, "e", 5.0});
        ASSERT_TRUE(Client->Locate("ID", 2, {}));
        Client->Edit();
        Client->FieldByName("NAME")->SetAsString("b2");
        Client->Post();
        ASSERT_TRUE(Client->Locate("ID", 3, {}));
        Client->Delete();
        Client->AppendRecord({6, "f", 6.0});
        ASSERT_TRUE(Client->Locate("ID", 4, {}));
        Client->Edit();
        Client->FieldByName("NAME")->SetAsString("d2");
        Client->Post();
        ASSERT_EQ(5, Client->ChangeCount());
    }

    std::map<int, std::string> ServerMap() {
        std::map<int, std::string> out;
        auto q = Query("select ID, NAME from FAULT_ITEMS order by ID");
        q->Open();
        for (; !q->Eof(); q->Next()) out[q->Fields()->Fields(0)->AsInteger()] = q->Fields()->Fields(1)->AsString();
        return out;
    }

    // Checks the rule above; returns how many changes reached the server.
    int CheckEachChangeOnceSomewhere() {
        const auto server = ServerMap();
        int applied = 0, pendingVisible = 0;
        bool deleteApplied = false;
        for (const TChange& c : Changes) {
            auto it = server.find(c.Id);
            const bool before = c.Before ? it != server.end() && it->second == c.Before : it == server.end();
            const bool after = c.After ? it != server.end() && it->second == c.After : it == server.end();
            EXPECT_TRUE(before || after) << "row " << c.Id << " holds neither its old nor its new value";
            applied += after;
            if (!c.After) {
                deleteApplied = after;
                continue;
            }
            // The client shows the new value either way; pending while not applied.
            EXPECT_TRUE(Client->Locate("ID", c.Id, {})) << c.Id;
            EXPECT_EQ(c.After, Client->FieldByName("NAME")->AsString()) << c.Id;
            const bool pending = Client->UpdateStatus() != usUnmodified;
            EXPECT_NE(after, pending) << "row " << c.Id << (after ? " applied and still pending" : " lost");
            pendingVisible += pending;
        }
        EXPECT_EQ(pendingVisible + (deleteApplied ? 0 : 1), Client->ChangeCount()) << "the delete of row 3";
        EXPECT_EQ("1a", server.count(1) ? "1" + server.at(1) : "") << "row 1 was not among the changes";
        EXPECT_EQ(AllApplied, ClientRows());
        return applied;
    }
};

INSTANTIATE_TEST_SUITE_P(Drivers, ApplyFaultLoopTest, ::testing::ValuesIn(Backends()), BackendName);

TEST_P(ApplyFaultLoopTest, ApplyUpdatesWithFiveChanges) {
    const struct {
        TFaultKind Kind;
        int MaxErrors;
        // A record that fails besides the looped fault (its execute call),
        // so that the provider's rollback runs; 0: none.
        int FailingExecute;
    } cases[] = {
        {TFaultKind::Prepare, 0, 0},  {TFaultKind::Prepare, -1, 0}, {TFaultKind::Execute, 0, 0},
        {TFaultKind::Execute, -1, 0}, {TFaultKind::Commit, 0, 0},   {TFaultKind::Commit, -1, 0},
        {TFaultKind::Rollback, 0, 2},
    };
    for (const auto& c : cases) {
        int n = 1;
        for (; n <= MaxRuns; ++n) {
            SCOPED_TRACE(Describe(c.Kind, n) + ", MaxErrors " + std::to_string(c.MaxErrors));
            Client->Close();
            Faulty->Close();  // and with it the statements it keeps prepared
            ResetServer();
            Client->Open();
            MakeChanges();
            Plan->Arm(c.Kind, n);
            if (c.FailingExecute) Plan->AlsoFail(TFaultKind::Execute, c.FailingExecute);
            int errors = -1;
            const TRun run = RunArmed(*Plan, [&] { errors = Client->ApplyUpdates(c.MaxErrors); });
            EXPECT_FALSE(Faulty->InTransaction()) << "a transaction was left open";
            const int applied = CheckEachChangeOnceSomewhere();
            // With MaxErrors 0 the delta goes in one transaction: all or nothing.
            if (c.MaxErrors == 0 || run.Threw) {
                EXPECT_TRUE(applied == 0 || applied == 5) << applied;
            }
            if (!run.Fired && !c.FailingExecute) {
                EXPECT_FALSE(run.Threw) << run.Error;
                EXPECT_EQ(0, errors);
                EXPECT_EQ(5, applied);
                break;
            }
            if (run.Threw) {
                EXPECT_NE(std::string::npos, run.Error.find("Injected fault")) << run.Error;
            } else {
                // Without MaxErrors every change not applied is an error; with
                // MaxErrors 0 the first error rolls the others back.
                EXPECT_EQ(c.MaxErrors < 0 ? 5 - applied : applied == 5 ? 0 : 1, errors);
            }
            // The same apply without the fault takes the rest.
            int retryErrors = -1;
            ASSERT_NO_THROW(retryErrors = Client->ApplyUpdates(c.MaxErrors));
            EXPECT_EQ(0, retryErrors);
            EXPECT_EQ(0, Client->ChangeCount());
            EXPECT_EQ(AllApplied, ServerRows());
            if (!run.Fired) break;
        }
        EXPECT_GT(n, 1) << FaultKindName(c.Kind) << ": the operation made no such call";
        EXPECT_LE(n, MaxRuns) << FaultKindName(c.Kind);
    }
}

// A transaction on the SQL connection: start, three statements (one through
// the connection's kept prepared statements), commit. On an error the
// program rolls back, as a program would.
TEST_P(FaultLoopTest, ATransactionOnTheConnection) {
    const char* const committed = "1a,2b2,4d,5e";
    auto work = [&](Dbx::TDBXTransaction*& Tr) {
        Tr = Faulty->BeginTransaction();
        TParams params;
        params.CreateParam(ftInteger, "ID", ptInput)->SetAsInteger(5);
        params.CreateParam(ftString, "NAME", ptInput)->SetAsString("e");
        Faulty->Execute("insert into FAULT_ITEMS (ID, NAME) values (?, ?)", &params);
        Faulty->ExecuteDirect("update FAULT_ITEMS set NAME = 'b2' where ID = 2");
        Faulty->ExecuteDirect("delete from FAULT_ITEMS where ID = 3");
        Faulty->CommitFreeAndNil(Tr);
    };
    const struct {
        TFaultKind Kind;
        int FailingExecute;  // as above: so that the program's rollback runs
    } cases[] = {{TFaultKind::Prepare, 0}, {TFaultKind::Execute, 0}, {TFaultKind::Commit, 0}, {TFaultKind::Rollback, 2}};
    for (const auto& c : cases) {
        int n = 1;
        for (; n <= MaxRuns; ++n) {
            SCOPED_TRACE(Describe(c.Kind, n));
            ResetServer();
            Faulty->Close();  // so that the kept prepared statement is prepared again
            Faulty->Open();
            Plan->Arm(c.Kind, n);
            if (c.FailingExecute) Plan->AlsoFail(TFaultKind::Execute, c.FailingExecute);
            Dbx::TDBXTransaction* tr = nullptr;
            bool rollbackFailed = false;
            const TRun run = RunArmed(*Plan, [&] {
                try {
                    work(tr);
                } catch (const Rtl::Exception&) {
                    try {
                        Faulty->RollbackFreeAndNil(tr);
                    } catch (const Rtl::Exception&) {
                        rollbackFailed = true;
                    }
                    throw;
                }
            });
            if (rollbackFailed) {
                // The transaction is still the program's to end.
                EXPECT_NE(nullptr, tr) << "a failed rollback dropped the transaction";
                EXPECT_NO_THROW(Faulty->RollbackFreeAndNil(tr));
            }
            EXPECT_FALSE(Faulty->InTransaction()) << "a transaction was left open";
            EXPECT_EQ(nullptr, tr);
            if (!run.Threw) {
                EXPECT_EQ(committed, ServerRows());
                EXPECT_FALSE(run.Fired);
                break;
            }
            EXPECT_NE(std::string::npos, run.Error.find("Injected fault")) << run.Error;
            EXPECT_EQ("1a,2b,3c,4d", ServerRows()) << "nothing of a failed transaction is committed";
            // The same work without the fault.
            ASSERT_NO_THROW(work(tr));
            EXPECT_EQ(committed, ServerRows());
            if (!run.Fired) break;
        }
        EXPECT_GT(n, 1) << FaultKindName(c.Kind) << ": the operation made no such call";
        EXPECT_LE(n, MaxRuns) << FaultKindName(c.Kind);
    }
}

}  // namespace
}  // namespace Zavolant::DataSnap
