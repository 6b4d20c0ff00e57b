// The kind each driver gives its servers' errors, so that callers decide on
// the kind: one table of failing statements, the same on every server; and
// on MariaDB a value over the server's packet limit refused before it is
// sent, the connection kept.
#include "SqlBackends.h"

namespace Zavolant::Dbx::Testing {
namespace {

using Db::TDBErrorKind;

class ErrorKindsTest : public SqlTest {};

INSTANTIATE_TEST_SUITE_P(Drivers, ErrorKindsTest, ::testing::ValuesIn(Backends()), BackendName);

TDBErrorKind KindOfRunning(TSQLConnection& Connection, const std::string& Sql) {
    try {
        Connection.ExecuteDirect(Sql);
    } catch (const Db::EDatabaseError& E) {
        return E.Kind();
    }
    ADD_FAILURE() << Sql << " did not fail";
    return TDBErrorKind::Other;
}

TEST_P(ErrorKindsTest, EachDriverTellsTheKindOfItsServersErrors) {
    CreateTable("ZV_KINDS", "ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(10) NOT NULL");
    Conn->ExecuteDirect("INSERT INTO ZV_KINDS VALUES (1, 'one')");
    const struct {
        const char* Sql;
        TDBErrorKind Kind;
    } cases[] = {
        {"INSERT INTO ZV_KINDS VALUES (1, 'again')", TDBErrorKind::ConstraintViolation},
        {"INSERT INTO ZV_KINDS VALUES (2, NULL)", TDBErrorKind::ConstraintViolation},
        {"SELECT * FROM ZV_NO_SUCH_TABLE", TDBErrorKind::NotFound},
        {"SELECT NO_SUCH_COLUMN FROM ZV_KINDS", TDBErrorKind::NotFound},
        {"SELEC 1 FROM ZV_KINDS", TDBErrorKind::Syntax},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Sql);
        EXPECT_EQ(KindOfRunning(*Conn, c.Sql), c.Kind);
    }
}

// A statement whose values cannot fit in one packet would make the server
// drop the connection: it is refused before it is sent, and the connection
// goes on.
TEST_P(ErrorKindsTest, AValueOverTheServersPacketLimitIsRefusedBeforeItIsSent) {
    if (GetParam().Driver != "MySQL") GTEST_SKIP() << "only MariaDB drops a connection on a large packet";
    CreateTable("ZV_BIG", "ID INTEGER NOT NULL PRIMARY KEY, DATA LONGBLOB");
    auto limit = Query("SELECT @@max_allowed_packet");
    limit->Open();
    const auto bytes = static_cast<std::size_t>(limit->Fields()->Fields(0)->AsLargeInt()) + 1;
    limit->Close();
    Db::TParams params;
    params.CreateParam(Db::ftInteger, "ID", Db::ptInput)->SetAsInteger(1);
    params.CreateParam(Db::ftBlob, "DATA", Db::ptInput)->SetValue(Rtl::Variant(Rtl::TBytes(bytes, 0x5A)));
    std::string message;
    try {
        Conn->Execute("INSERT INTO ZV_BIG VALUES (?, ?)", &params);
    } catch (const Db::EDatabaseError& E) {
        message = E.Message();
    }
    EXPECT_NE(message.find("packet limit"), std::string::npos) << message;
    EXPECT_FALSE(Conn->DriverConnection()->Lost());
    auto count = Query("SELECT COUNT(*) FROM ZV_BIG");
    count->Open();
    EXPECT_EQ(count->Fields()->Fields(0)->AsInteger(), 0);
}

}  // namespace
}  // namespace Zavolant::Dbx::Testing
