// Fault loops on each driver, as SQLite's own tests run them: a driver
// wrapper fails the Nth call of one kind, N = 1, 2, ... until the operation
// completes without the fault firing. After every failure the server (read
// through a second, unwrapped connection) holds exactly what was committed,
// the client's change log holds exactly what was not applied, no transaction
// is left open, and the same operation without the fault works.
#include <algorithm>
#include <chrono>
#include <map>
#include <sstream>
#include <thread>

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


// The server ends the apply's transaction by itself at the third of four
// changes: a deadlock whose victim is the apply, a trigger that rolls the
// transaction back, the apply's connection killed. The table has no key, so
// a row written twice shows twice. The apply stops at once and raises the
// server's own error (never "No transaction is active"); the records before
// the failure were rolled back with the transaction, so the server holds
// nothing of the apply and every change stays in the log; the next apply
// writes each row once.
enum class TEnding { Deadlock, TriggerRollback, Killed };

struct TEndingCase {
    const char* Driver;
    TEnding Ending;
    int MaxErrors;
    std::vector<int> Codes;  // the server's codes the error raised may carry
};

const TEndingCase EndingCases[] = {
    {"MySQL", TEnding::Deadlock, -1, {1213 /* ER_LOCK_DEADLOCK */}},
    {"MySQL", TEnding::Deadlock, 0, {1213}},
    // Killed while idle between two records: the next statement finds the
    // connection gone, in whichever of these words the client reports it.
    {"MySQL", TEnding::Killed, -1, {1927 /* ER_CONNECTION_KILLED */, 2006, 2013, 2055 /* CR_SERVER_* */}},
    {"MySQL", TEnding::Killed, 0, {1927, 2006, 2013, 2055}},
    {"Sqlite", TEnding::TriggerRollback, -1, {1811 /* SQLITE_CONSTRAINT_TRIGGER */}},
    {"Sqlite", TEnding::TriggerRollback, 0, {1811}},
};

const char* EndingName(TEnding Ending) {
    switch (Ending) {
        case TEnding::Deadlock: return "deadlock";
        case TEnding::TriggerRollback: return "trigger rollback";
        default: return "connection killed";
    }
}

class ServerEndsTransactionTest : public FaultLoopTest {
protected:
    void SetUp() override {
        FaultLoopTest::SetUp();
        CreateTable("ENDED_ITEMS", "ID INTEGER, NAME VARCHAR(20)");
        // Row locks by index, so that the two sides of the deadlock lock
        // only the rows they name.
        if (GetParam().Driver == "MySQL") Conn->ExecuteDirect("CREATE INDEX ENDED_ITEMS_ID ON ENDED_ITEMS (ID)");
        if (GetParam().Driver == "Sqlite") {
            CreateTable("ENDED_ARMED", "ON_ INTEGER");
            Conn->ExecuteDirect(
                "CREATE TRIGGER ENDED_ITEMS_END BEFORE UPDATE ON ENDED_ITEMS "
                "WHEN NEW.NAME = 'b2' AND EXISTS (SELECT 1 FROM ENDED_ARMED) "
                "BEGIN SELECT RAISE(ROLLBACK, 'the trigger ended the transaction'); END");
        }
        if (GetParam().Driver == "MySQL") CreateTable("ENDED_FILLER", "N INTEGER");
        Source->SQL()->SetText("select ID, NAME from ENDED_ITEMS order by ID");
    }

    std::string Rows() {
        auto q = Query("select ID, NAME from ENDED_ITEMS order by ID, NAME");
        q->Open();
        std::string out;
        for (; !q->Eof(); q->Next())
            out += (out.empty() ? "" : ",") + q->Fields()->Fields(0)->AsString() + q->Fields()->Fields(1)->AsString();
        return out;
    }

    // Four changes; the third (row 2) is where the server ends the transaction.
    void MakeChanges() {
        Client->AppendRecord({10, "x"});
        for (auto [id, name] : {std::pair{1, "a2"}, std::pair{2, "b2"}}) {
            ASSERT_TRUE(Client->Locate("ID", id, {}));
            Client->Edit();
            Client->FieldByName("NAME")->SetAsString(name);
            Client->Post();
        }
        Client->AppendRecord({11, "y"});
        ASSERT_EQ(4, Client->ChangeCount());
    }

    std::string FaultyQuery(const std::string& Sql) {
        Dbx::TSQLQuery q(nullptr);
        q.SetSQLConnection(Faulty.get());
        q.SQL()->SetText(Sql);
        q.Open();
        return q.Fields()->Fields(0)->AsString();
    }

    // Another connection holds row 2 and has written many rows, so that the
    // deadlock detector takes the apply, the lighter side, as its victim.
    // Armed returns the handler that, at row 2, has the other side wait for
    // row 1 (held by the apply) and returns once it waits: the apply's
    // update of row 2 then closes the cycle.
    void PrepareDeadlock() {
        Other = MakeConnection();
        Other->Open();
        Other->ExecuteDirect("SET SESSION innodb_lock_wait_timeout = 20");
        Other->StartTransaction(Dbx::TTransactionDesc{});
        Other->ExecuteDirect("UPDATE ENDED_ITEMS SET NAME = NAME WHERE ID = 2");
        std::string values;
        for (int i = 1; i <= 300; ++i) values += (i > 1 ? ",(" : "(") + std::to_string(i) + ")";
        Other->ExecuteDirect("INSERT INTO ENDED_FILLER (N) VALUES " + values);
        FaultyQuery("SELECT 1");  // connected
        Faulty->ExecuteDirect("SET SESSION innodb_lock_wait_timeout = 20");
    }
    void OtherWaitsForRowOne() {
        Waiter = std::jthread([this] {
            try {
                Other->ExecuteDirect("UPDATE ENDED_ITEMS SET NAME = NAME WHERE ID = 1");
            } catch (const Rtl::Exception& E) {
                OtherError = E.Message();
            }
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < deadline) {
            auto q = Query("SELECT COUNT(*) FROM information_schema.INNODB_TRX WHERE trx_state = 'LOCK WAIT'");
            q->Open();
            if (q->Fields()->Fields(0)->AsInteger() > 0) return;
            // The server refreshes this list only when it was not read for 0.1 s.
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        ADD_FAILURE() << "the other connection never waited for row 1";
    }

    std::unique_ptr<Dbx::TSQLConnection> Other;  // the other side of a deadlock
    std::jthread Waiter;
    std::string OtherError;
};

// Firebird keeps its transaction over every statement error: no case.
std::vector<Dbx::Testing::Backend> EndingBackends() {
    std::vector<Dbx::Testing::Backend> out;
    for (const auto& b : Backends())
        if (std::any_of(std::begin(EndingCases), std::end(EndingCases),
                        [&](const TEndingCase& c) { return b.Driver == c.Driver; }))
            out.push_back(b);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Drivers, ServerEndsTransactionTest, ::testing::ValuesIn(EndingBackends()), BackendName);

TEST_P(ServerEndsTransactionTest, ApplyStopsAndRaisesTheServersError) {
    for (const TEndingCase& c : EndingCases) {
        if (GetParam().Driver != c.Driver) continue;
        SCOPED_TRACE(std::string(EndingName(c.Ending)) + ", MaxErrors " + std::to_string(c.MaxErrors));
        Client->Close();
        Faulty->Close();
        Conn->ExecuteDirect("DELETE FROM ENDED_ITEMS");
        Conn->ExecuteDirect("INSERT INTO ENDED_ITEMS (ID, NAME) VALUES (1, 'a')");
        Conn->ExecuteDirect("INSERT INTO ENDED_ITEMS (ID, NAME) VALUES (2, 'b')");
        if (c.Ending == TEnding::TriggerRollback) Conn->ExecuteDirect("INSERT INTO ENDED_ARMED (ON_) VALUES (1)");
        Client->Open();
        MakeChanges();
        if (c.Ending == TEnding::Deadlock) PrepareDeadlock();
        std::string connectionId;
        if (c.Ending == TEnding::Killed) connectionId = FaultyQuery("SELECT CONNECTION_ID()");
        bool provoked = false;
        Provider->BeforeUpdateRecord = [&](Rtl::TObject*, TDataSet*, TCustomClientDataSet* Delta, TUpdateKind Kind,
                                           bool&) {
            if (provoked || Kind != ukModify || Delta->FieldByName("ID")->AsInteger() != 2) return;
            provoked = true;
            if (c.Ending == TEnding::Deadlock) OtherWaitsForRowOne();
            if (c.Ending == TEnding::Killed) Conn->ExecuteDirect("KILL CONNECTION " + connectionId);
        };
        std::vector<int> seenByHandler;
        Provider->OnUpdateError = [&](Rtl::TObject*, TCustomClientDataSet* Delta, EUpdateError&, TUpdateKind,
                                      TResolverResponse&) {
            seenByHandler.push_back(Delta->FieldByName("ID")->AsInteger());
        };

        bool threw = false;
        int code = 0;
        std::string error;
        try {
            Client->ApplyUpdates(c.MaxErrors);
        } catch (const Rtl::Exception& E) {
            threw = true;
            error = E.Message();
            if (auto* driverError = dynamic_cast<const Dbx::EDriverError*>(&E)) code = driverError->ErrorCode();
        }
        if (Waiter.joinable()) Waiter.join();
        if (Other) {
            EXPECT_EQ("", OtherError) << "the other side was the deadlock's victim";
            Other->Rollback(Dbx::TTransactionDesc{});
            Other.reset();
            Conn->ExecuteDirect("DELETE FROM ENDED_FILLER");
        }
        Provider->BeforeUpdateRecord = nullptr;
        Provider->OnUpdateError = nullptr;
        EXPECT_TRUE(provoked);
        EXPECT_TRUE(threw) << "the apply went on after the server ended its transaction";
        EXPECT_NE(c.Codes.end(), std::find(c.Codes.begin(), c.Codes.end(), code)) << code << ": " << error;
        EXPECT_EQ(std::string::npos, error.find("No transaction is active")) << error;
        EXPECT_TRUE(seenByHandler.empty()) << "the apply is over: no record is offered for a retry";
        EXPECT_FALSE(Faulty->InTransaction());
        EXPECT_EQ("1a,2b", Rows()) << "nothing of the apply is on the server";
        EXPECT_EQ(4, Client->ChangeCount()) << "every change stays in the log";
        EXPECT_EQ("1a2,2b2,10x,11y", ClientRows());

        if (c.Ending == TEnding::TriggerRollback) Conn->ExecuteDirect("DELETE FROM ENDED_ARMED");
        if (c.Ending == TEnding::Killed) Faulty->Close();  // the next apply connects afresh
        int errors = -1;
        ASSERT_NO_THROW(errors = Client->ApplyUpdates(c.MaxErrors));
        EXPECT_EQ(0, errors);
        EXPECT_EQ(0, Client->ChangeCount());
        EXPECT_EQ("1a2,2b2,10x,11y", Rows()) << "each row once";
    }
}

}  // namespace
}  // namespace Zavolant::DataSnap
