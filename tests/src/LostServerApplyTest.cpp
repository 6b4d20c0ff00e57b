// Cached updates against a server of the test's own (MariaDB, Firebird) that
// goes away during TZAVODatabase.ApplyUpdates: a commit whose answer is lost
// is reported as of unknown outcome, never as failed, with both change logs
// kept; and after a server killed in the middle of an apply and started again
// the same component applies the pending changes, each row once, without
// being closed.
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "EditFixture.h"
#include "fixtures/FaultDriver.h"
#include "fixtures/PrivateServer.h"

using namespace Zavolant;
using namespace Zavolant::Testing;

namespace {

constexpr int RowsPerTable = 10;
const char* const Tables[] = {"ZV_LOST1", "ZV_LOST2"};

class LostServerApplyTest : public ServerAliasTest {
protected:
    void SetUp() override {
        auto started = Dbx::Testing::StartPrivateServer(GetParam(), "zvapply");
        Server = std::move(started.Server);
        Params = started.Params;
        // A server that stops answering ends a request after two seconds.
        if (!GetParam().ReadTimeoutParam.empty()) Params.Set(GetParam().ReadTimeoutParam, "2");
        Dbx::Drivers::RegisterAllDrivers();
        Plan = RegisterFaultDriver("Fault" + Driver(), Driver());
        Dbx::TDriverParams create = Params;
        create.Set("CreateDatabase", "True");
        auto c = ConnectWhenUp(create);
        // No key: an insert sent twice lands twice.
        for (const char* table : Tables) c->ExecuteDirect(std::string("CREATE TABLE ") + table + " (ID INTEGER)");
        std::string section = "[Priv]\nDriverName=Fault" + Driver() + "\n";
        for (const auto& [name, value] : Params.Items()) section += name + "=" + value + "\n";
        UseServerConnections(section);
        Db = OpenDatabase("Priv");
        for (const char* table : Tables) {
            DataSets.push_back(MakeEditDataSet("Priv", table, true));
            DataSets.back()->Open();
            for (int id = 1; id <= RowsPerTable; ++id) {
                DataSets.back()->Append();
                DataSets.back()->FieldByName("ID")->SetAsInteger(id);
                DataSets.back()->Post();
            }
        }
    }
    // Also after a SetUp that failed part way (a server that did not start).
    void TearDown() override {
        if (Plan) {
            Plan->OnCall = nullptr;
            Plan->AfterCommit = nullptr;
        }
        DataSets.clear();
        Db.reset();
        Server.reset();
    }

    std::unique_ptr<Dbx::TDriverConnection> ConnectWhenUp(const Dbx::TDriverParams& P) {
        return Testing::ConnectWhenUp(Driver(), P);
    }
    void RestartServer() {
        Server->Start();
        ConnectWhenUp(Params);
    }

    // Rows per table on the server, and how many distinct ids among them,
    // read on a connection of the test's own: "10/10 10/10".
    std::string Held() {
        auto c = ConnectWhenUp(Params);
        std::string out;
        for (const char* table : Tables) {
            auto rows = c->Prepare(std::string("SELECT COUNT(*), COUNT(DISTINCT ID) FROM ") + table);
            rows->Execute();
            EXPECT_TRUE(rows->Fetch());
            out += (out.empty() ? "" : " ") + Rtl::VarToStr(rows->Value(0)) + "/" + Rtl::VarToStr(rows->Value(1));
        }
        return out;
    }

    void Apply() {
        std::vector<TZAVODBDataSet*> list;
        for (auto& d : DataSets) list.push_back(d.get());
        Db->ApplyUpdates(list);
    }

    // How Apply fails: the kind of its error ("" when it does not) and the
    // message.
    std::pair<Db::TDBErrorKind, std::string> ApplyFailure() {
        try {
            Apply();
        } catch (const Db::EDatabaseError& E) {
            return {E.Kind(), E.Message()};
        }
        return {Db::TDBErrorKind::Other, ""};
    }

    void ExpectLogsFull() {
        for (auto& d : DataSets) EXPECT_EQ(d->ChangeCount(), RowsPerTable) << d->Name();
    }

    const std::string& ProbeSql() const { return GetParam().ProbeSql; }

    std::unique_ptr<TPrivateServer> Server;
    Dbx::TDriverParams Params;
    std::shared_ptr<TFaultPlan> Plan;
    std::unique_ptr<TZAVODatabase> Db;
    std::vector<std::unique_ptr<TEditDataSet>> DataSets;
};

INSTANTIATE_TEST_SUITE_P(Drivers, LostServerApplyTest, ::testing::ValuesIn(BackendsWith(&Backend::Server)), BackendName);

// The server commits and dies before its answer leaves: the client meets a
// lost connection where the answer should be. Nobody can tell the outcome,
// so the error says so in a kind of its own, and the logs stay for the
// program to check against the server.
TEST_P(LostServerApplyTest, ACommitWhoseAnswerIsLostHasAnUnknownOutcome) {
    Plan->AfterCommit = [&](Dbx::TDriverConnection& Inner) {
        Plan->AfterCommit = nullptr;
        Server->Kill();
        Inner.ExecuteDirect(ProbeSql());  // raises the real lost-connection error
    };
    const auto [kind, message] = ApplyFailure();
    EXPECT_EQ(kind, Db::TDBErrorKind::CommitOutcomeUnknown) << message;
    EXPECT_NE(message.find("may have committed"), std::string::npos) << message;
    EXPECT_FALSE(Db->InTransaction());
    ExpectLogsFull();
    RestartServer();
    EXPECT_EQ(Held(), "10/10 10/10");
}

// A commit that reaches a server that has stopped answering (MariaDB, which
// ends a request after ReadTimeout): the server holds the commit and may
// carry it out when it goes on, all or nothing.
TEST_P(LostServerApplyTest, ACommitToAStoppedServerHasAnUnknownOutcome) {
    if (GetParam().ReadTimeoutParam.empty()) GTEST_SKIP() << "the client waits without bound once connected";
    Plan->OnCall = [&](TFaultKind Kind) {
        if (Kind == TFaultKind::Commit) Server->Pause();
    };
    const auto [kind, message] = ApplyFailure();
    Plan->OnCall = nullptr;
    Server->Resume();
    EXPECT_EQ(kind, Db::TDBErrorKind::CommitOutcomeUnknown) << message;
    ExpectLogsFull();
    const std::string held = Held();
    EXPECT_TRUE(held == "10/10 10/10" || held == "0/0 0/0") << held;
}

// A server killed in the middle of the apply and started again: the
// transaction went with it, the logs are whole, and the same component
// (never closed) applies them, each row once.
TEST_P(LostServerApplyTest, AnApplyCutByAKilledServerIsAppliedAgainOnceItIsBack) {
    Plan->OnCall = [&](TFaultKind Kind) {
        if (Kind == TFaultKind::Execute && Plan->Calls(TFaultKind::Execute) == RowsPerTable + 3) Server->Kill();
    };
    const auto [kind, message] = ApplyFailure();
    Plan->OnCall = nullptr;
    EXPECT_EQ(kind, Db::TDBErrorKind::ConnectionLost) << message;
    EXPECT_FALSE(Db->InTransaction());
    ExpectLogsFull();
    RestartServer();
    EXPECT_EQ(Held(), "0/0 0/0");
    EXPECT_TRUE(Db->Connected());
    ASSERT_NO_THROW(Apply());
    for (auto& d : DataSets) EXPECT_FALSE(d->UpdatesPending()) << d->Name();
    EXPECT_EQ(Held(), "10/10 10/10");
}

}  // namespace
