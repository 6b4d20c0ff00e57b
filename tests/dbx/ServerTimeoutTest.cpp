// How long the network drivers wait for a server that does not answer: a
// peer that takes the TCP connection and says nothing, and a MariaDB server
// stopped in the middle of a transaction (a private one: the shared servers
// serve other tests). With the timeout parameters each ends in an error
// instead of holding the program.
#include <unistd.h>

#include <gtest/gtest.h>

#include "dbx/Driver.h"
#include "dbx/drivers/Drivers.h"
#include "fixtures/PrivateServer.h"
#include "fixtures/Servers.h"
#include "fixtures/SilentPeer.h"

namespace {

using namespace Zavolant;
using Dbx::TDriverParams;

using Testing::TSilentPeer;

class ServerTimeoutTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { Dbx::Drivers::RegisterAllDrivers(); }
};

INSTANTIATE_TEST_SUITE_P(Drivers, ServerTimeoutTest, ::testing::Values("Firebird", "MySQL"),
                         [](const auto& Info) { return Info.param; });

TEST_P(ServerTimeoutTest, AConnectionToAPeerThatNeverAnswersEndsAfterConnectTimeout) {
    TSilentPeer peer;
    TDriverParams params;
    params.Set("HostName", "127.0.0.1");
    params.Set("Port", std::to_string(peer.Port()));
    params.Set("User_Name", "nobody");
    params.Set("Password", "secret");
    params.Set("Database", GetParam() == "MySQL" ? "nothing" : "/nothing.fdb");
    params.Set("ConnectTimeout", "1");
    try {
        Dbx::FindDriver(GetParam())->Connect(params);
        FAIL() << "connected to a peer that never answers";
    } catch (const Dbx::EDriverError& e) {
        // The error says what happened, in words a user can act on.
        EXPECT_NE(e.Message().find("did not answer within 1 second "), std::string::npos) << e.Message();
        EXPECT_NE(e.Message().find("127.0.0.1"), std::string::npos) << e.Message();
    }
}

// MariaDB: a commit to a server that has stopped answering fails after
// ReadTimeout, the connection counts as lost with its transaction, and the
// server takes new connections once it goes on. (Firebird's client has no
// such bound once connected: see the driver.)
TEST(ServerTimeout, ACommitToAStoppedMariaDBEndsAfterReadTimeout) {
    Dbx::Drivers::RegisterAllDrivers();
    const std::string password = "zvt" + std::to_string(::getpid());
    Testing::TPrivateServer server("mariadb", password);
    TDriverParams params;
    params.Set("HostName", "127.0.0.1");
    params.Set("Port", std::to_string(server.Port()));
    params.Set("User_Name", "zavolant");
    params.Set("Password", password);
    params.Set("Database", "zvtimeout");
    params.Set("ReadTimeout", "2");
    params.Set("WriteTimeout", "2");
    {
        TDriverParams create = params;
        create.Set("CreateDatabase", "True");
        auto c = Dbx::FindDriver("MySQL")->Connect(create);
        c->ExecuteDirect("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY)");
    }
    auto c = Dbx::FindDriver("MySQL")->Connect(params);
    c->StartTransaction();
    c->ExecuteDirect("INSERT INTO T VALUES (1)");
    server.Pause();
    EXPECT_THROW(c->Commit(), Dbx::EDriverError);
    EXPECT_FALSE(c->InTransaction());
    server.Resume();
    c.reset();
    auto again = Dbx::FindDriver("MySQL")->Connect(params);
    auto rows = again->Prepare("SELECT COUNT(*) FROM T");
    rows->Execute();
    // Whether the commit took place is not known to the client: the server
    // had the request before it stopped and may finish it when it goes on.
    EXPECT_TRUE(rows->Fetch());
}

}  // namespace
