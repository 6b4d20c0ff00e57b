// A server killed (SIGKILL) while a connection holds a transaction, on a
// private MariaDB or Firebird server (the shared ones serve other tests):
// the next statement fails, the transaction counts as ended by the server,
// Commit raises the error that ended it and Rollback forgets it, the dead
// connection closes quietly, and once the server is back a new connection
// finds nothing of the transaction.
#include <unistd.h>

#include <gtest/gtest.h>

#include "SqlBackends.h"
#include "dbx/Driver.h"
#include "dbx/drivers/Drivers.h"
#include "fixtures/PrivateServer.h"

namespace {

using namespace Zavolant;
using Dbx::TDriverParams;

class LostConnectionTest : public ::testing::TestWithParam<Dbx::Testing::Backend> {
protected:
    void SetUp() override {
        Dbx::Drivers::RegisterAllDrivers();
        auto started = Dbx::Testing::StartPrivateServer(GetParam(), "zvlost");
        Server = std::move(started.Server);
        Params = started.Params;
        TDriverParams create = Params;
        create.Set("CreateDatabase", "True");
        ConnectWhenUp(create)->ExecuteDirect("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY)");
    }

    std::unique_ptr<Dbx::TDriverConnection> ConnectWhenUp(const TDriverParams& P) {
        return Testing::ConnectWhenUp(GetParam().Driver, P);
    }

    std::unique_ptr<Testing::TPrivateServer> Server;
    TDriverParams Params;
};

INSTANTIATE_TEST_SUITE_P(Drivers, LostConnectionTest,
                         ::testing::ValuesIn(Dbx::Testing::BackendsWith(&Dbx::Testing::Backend::Server)),
                         Dbx::Testing::BackendName);

TEST_P(LostConnectionTest, AKilledServerEndsTheTransaction) {
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "ended by Commit" : "ended by Rollback");
        auto c = ConnectWhenUp(Params);
        c->StartTransaction();
        c->ExecuteDirect("INSERT INTO T VALUES (1)");
        Server->Kill();
        EXPECT_THROW(c->ExecuteDirect("INSERT INTO T VALUES (2)"), Dbx::EDriverError);
        EXPECT_FALSE(c->InTransaction());
        EXPECT_TRUE(c->TransactionAborted());
        if (commit)
            EXPECT_THROW(c->Commit(), Dbx::EDriverError);
        else
            EXPECT_NO_THROW(c->Rollback());
        EXPECT_FALSE(c->TransactionAborted());
        EXPECT_NO_THROW(c->Disconnect());

        Server->Start();
        auto again = ConnectWhenUp(Params);
        auto rows = again->Prepare("SELECT COUNT(*) FROM T");
        rows->Execute();
        ASSERT_TRUE(rows->Fetch());
        EXPECT_EQ(rows->Value(0).AsInteger(), 0);
    }
}

}  // namespace
