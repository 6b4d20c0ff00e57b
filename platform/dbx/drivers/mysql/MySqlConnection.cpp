#include "MySqlDriver.h"

#include <errmsg.h>
#include <mysqld_error.h>

#include <cstdint>
#include <cstdlib>
#include <utility>

#include "dbx/drivers/DriverUtil.h"
#include "dbx/drivers/Drivers.h"
#include "rtl/SysUtils.h"

namespace Zavolant::Dbx::MySql {

namespace {

class TMySqlDriver : public TDriver {
public:
    using TDriver::TDriver;
    std::unique_ptr<TDriverConnection> CreateConnection() const override {
        return std::make_unique<TMySqlConnection>(Name());
    }
};

}  // namespace

TMySqlConnection::~TMySqlConnection() { Disconnect(); }

MYSQL* TMySqlConnection::Handle() const {
    if (!FMySql) throw EDriverError(DriverName() + ": not connected");
    return FMySql;
}

namespace {

// The connection is gone, and with it the session and its transaction.
bool ConnectionLost(unsigned Code) {
    return Code == CR_SERVER_GONE_ERROR || Code == CR_SERVER_LOST || Code == CR_SERVER_LOST_EXTENDED ||
           Code == ER_CONNECTION_KILLED || Code == ER_SERVER_SHUTDOWN;
}

Db::TDBErrorKind KindOf(unsigned Code) {
    using Db::TDBErrorKind;
    if (ConnectionLost(Code)) return TDBErrorKind::ConnectionLost;
    switch (Code) {
        case ER_DUP_ENTRY:
        case ER_DUP_KEY:
        case ER_NO_REFERENCED_ROW:
        case ER_NO_REFERENCED_ROW_2:
        case ER_ROW_IS_REFERENCED:
        case ER_ROW_IS_REFERENCED_2:
        case ER_BAD_NULL_ERROR:
        case ER_CONSTRAINT_FAILED: return TDBErrorKind::ConstraintViolation;
        case ER_LOCK_DEADLOCK: return TDBErrorKind::TransactionEnded;
        case ER_LOCK_WAIT_TIMEOUT:
        case ER_STATEMENT_TIMEOUT: return TDBErrorKind::Timeout;
        case ER_NO_SUCH_TABLE:
        case ER_BAD_TABLE_ERROR:
        case ER_BAD_FIELD_ERROR:
        case ER_BAD_DB_ERROR:
        case ER_SP_DOES_NOT_EXIST: return TDBErrorKind::NotFound;
        case ER_PARSE_ERROR:
        case ER_SYNTAX_ERROR: return TDBErrorKind::Syntax;
        default: return TDBErrorKind::Other;
    }
}

}  // namespace

EDriverError TMySqlConnection::Error(const char* Text, unsigned Code) const {
    if (ConnectionLost(Code)) FLost = true;
    return EDriverError(HideSecret(Text, FPassword), static_cast<int>(Code), KindOf(Code));
}

// The server ends a transaction by itself on some errors: a deadlock victim
// is rolled back, a lock wait timeout too with innodb_rollback_on_timeout, a
// lost connection takes it along. An error packet carries no status flags,
// so after an error inside a transaction of ours the flags are refreshed by
// a statement that does nothing, and InTransaction answers from them.
void TMySqlConnection::Raise(const EDriverError& Error) const {
    if (FWatch.Open()) {
        if (!FLost && mysql_real_query(FMySql, "DO 0", 4) != 0) {
            if (ConnectionLost(mysql_errno(FMySql))) FLost = true;
            // Not asked (a result still being read): a deadlock is known to
            // end the transaction, other errors are taken to leave it.
            else if (Error.ErrorCode() == ER_LOCK_DEADLOCK) FWatch.Ended(Error);
        }
        if (FWatch.Open() && !InTransaction()) FWatch.Ended(Error);
    }
    throw Error;
}

void TMySqlConnection::RaiseError() const { Raise(Error(mysql_error(FMySql), mysql_errno(FMySql))); }

void TMySqlConnection::RaiseError(MYSQL_STMT* Stmt) const {
    Raise(Error(mysql_stmt_error(Stmt), mysql_stmt_errno(Stmt)));
}

void TMySqlConnection::Connect(const TDriverParams& Params) {
    Disconnect();
    ReadCommonParams(Params);
    FPassword = Params.Value("Password");
    TMySqlHandle m(mysql_init(nullptr));
    if (!m) throw EDriverError(DriverName() + ": out of memory");
    mysql_options(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // Seconds to wait for the server: to connect and greet, to answer a
    // request, to take one. Unset, the client waits as long as the socket
    // lives, and a server that stops answering without closing its socket (a
    // stopped process, a lost network) holds the program forever.
    for (const auto& [name, option] : {std::pair{"ConnectTimeout", MYSQL_OPT_CONNECT_TIMEOUT},
                                       std::pair{"ReadTimeout", MYSQL_OPT_READ_TIMEOUT},
                                       std::pair{"WriteTimeout", MYSQL_OPT_WRITE_TIMEOUT}}) {
        const int seconds = Rtl::StrToIntDef(Params.Value(name), 0);
        if (seconds <= 0) continue;
        const unsigned value = static_cast<unsigned>(seconds);
        mysql_options(m, option, &value);
    }
    const std::string host = Params.Value("HostName", "localhost");
    const std::string user = Params.Value("User_Name");
    const std::string database = Params.Value("Database");
    const std::string socket = Params.Value("Socket");
    const unsigned port =
        static_cast<unsigned>(Rtl::StrToIntDef(Params.Value("Port", Params.Value("Server Port", "0")), 0));
    // Found rows: an update that matches a row counts it even when the
    // values were already equal, as the other servers count.
    const unsigned long flags = CLIENT_FOUND_ROWS | CLIENT_MULTI_RESULTS;
    // "CreateDatabase=True" makes the database first (as UTF-8) and then uses it.
    const bool create = Rtl::SameText(Params.Value("CreateDatabase"), "True") && !database.empty();
    const DriverUtil::TConnectTimer timer(Params);
    if (!mysql_real_connect(m, host.c_str(), user.c_str(), FPassword.c_str(),
                            database.empty() || create ? nullptr : database.c_str(), port,
                            socket.empty() ? nullptr : socket.c_str(), flags)) {
        throw timer.Reword(DriverName(), EDriverError(HideSecret(mysql_error(m), FPassword),
                                                      static_cast<int>(mysql_errno(m)), KindOf(mysql_errno(m))));
    }
    FMySql = std::move(m);
    FLost = false;
    FPacketLimit = 0;
    if (create) {
        ExecuteDirect("CREATE DATABASE IF NOT EXISTS " + QuoteIdentifier(database) + " CHARACTER SET utf8mb4");
        if (mysql_select_db(FMySql, database.c_str()) != 0) RaiseError();
    }
}

void TMySqlConnection::DropDatabase() {
    auto current = Prepare("SELECT DATABASE()");
    current->Execute();
    std::string name = current->Fetch() ? current->Value(0).AsString() : "";
    current.reset();
    if (name.empty()) throw EDriverError(DriverName() + ": no database is in use");
    ExecuteDirect("DROP DATABASE " + QuoteIdentifier(name));
    Disconnect();
}

void TMySqlConnection::Disconnect() {
    FWatch.Forget();
    FLost = false;
    FMySql.Reset();
}

std::string TMySqlConnection::ServerVersion() const { return FMySql ? mysql_get_server_info(FMySql) : ""; }

void TMySqlConnection::Query(const char* Sql) {
    if (mysql_query(Handle(), Sql) != 0) RaiseError();
}

std::uint64_t TMySqlConnection::PacketLimit() {
    if (FPacketLimit != 0) return FPacketLimit;
    Query("SELECT @@max_allowed_packet");
    TResultHandle result(mysql_store_result(FMySql));
    if (!result) RaiseError();
    MYSQL_ROW row = mysql_fetch_row(result);
    FPacketLimit = row && row[0] ? std::strtoull(row[0], nullptr, 10) : 0;
    if (FPacketLimit == 0) FPacketLimit = UINT64_MAX;  // not told: no check
    return FPacketLimit;
}

void TMySqlConnection::StartTransaction(TIsolationLevel Level) {
    if (InTransaction()) throw EDriverError(DriverName() + ": a transaction is already active");
    Query(Level == TIsolationLevel::DirtyRead        ? "SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED"
          : Level == TIsolationLevel::RepeatableRead ? "SET TRANSACTION ISOLATION LEVEL REPEATABLE READ"
                                                     : "SET TRANSACTION ISOLATION LEVEL READ COMMITTED");
    Query("START TRANSACTION");
    FWatch.Started();
}

void TMySqlConnection::Commit() {
    FWatch.RaiseAbort();
    FWatch.Forget();
    if (mysql_commit(Handle()) != 0) {
        EDriverError error = Error(mysql_error(FMySql), mysql_errno(FMySql));
        if (InTransaction()) FWatch.Resume();
        throw error;
    }
}

void TMySqlConnection::Rollback() {
    if (FWatch.Forget()) return;  // the server already rolled it back
    if (mysql_rollback(Handle()) != 0) RaiseError();
}

// The server's own flag: a DDL statement ends a transaction implicitly. It
// comes with each reply that is not an error; see Raise for errors.
bool TMySqlConnection::InTransaction() const {
    if (!FMySql || FLost || FWatch.Aborted()) return false;
    unsigned int status = 0;
    mariadb_get_infov(FMySql, MARIADB_CONNECTION_SERVER_STATUS, &status);
    return (status & SERVER_STATUS_IN_TRANS) != 0;
}

std::unique_ptr<TDriverStatement> TMySqlConnection::CreateStatement() {
    Handle();
    return std::make_unique<TMySqlStatement>(*this);
}

// A call yields its result sets, and outputs only through variables: the
// same text serves both uses. A "?" cannot take a value back, so an
// input/output parameter is a variable set just before the call.
TDriverConnection::TProcedureCall TMySqlConnection::ProcedureCall(std::string_view Procedure,
                                                                  const std::vector<TParamDirection>& Params,
                                                                  TProcedureUse) {
    TProcedureCall call;
    std::string args;
    int outputs = 0;
    for (TParamDirection direction : Params) {
        if (!args.empty()) args += ", ";
        if (direction == TParamDirection::Input) {
            args += "?";
            continue;
        }
        const std::string variable = "@zv_out_" + std::to_string(++outputs);
        args += variable;
        call.OutputQuery += (call.OutputQuery.empty() ? "SELECT " : ", ") + variable;
        if (direction == TParamDirection::InputOutput)
            call.InputQuery += (call.InputQuery.empty() ? "SET " : ", ") + variable + " = ?";
    }
    call.Text = "CALL " + QuoteTableName(Procedure) + "(" + args + ")";
    return call;
}

}  // namespace Zavolant::Dbx::MySql

namespace Zavolant::Dbx::Drivers {

void RegisterMySqlDriver() { RegisterDriver(std::make_shared<MySql::TMySqlDriver>("MySQL")); }

}  // namespace Zavolant::Dbx::Drivers
