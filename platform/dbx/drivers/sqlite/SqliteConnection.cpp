#include <cstdio>
#include <string_view>

#include "SqliteDriver.h"

#include "dbx/drivers/Drivers.h"
#include "rtl/SysUtils.h"

namespace Zavolant::Dbx::Sqlite {

namespace {

class TSqliteDriver : public TDriver {
public:
    using TDriver::TDriver;
    std::unique_ptr<TDriverConnection> CreateConnection() const override {
        return std::make_unique<TSqliteConnection>(Name());
    }
};

bool IsTrue(const std::string& Text) { return Rtl::SameText(Text, "True") || Text == "1"; }

}  // namespace

TSqliteConnection::~TSqliteConnection() { Disconnect(); }

void TSqliteConnection::Connect(const TDriverParams& Params) {
    Disconnect();
    ReadCommonParams(Params);
    const std::string database = Params.Value("Database");
    if (database.empty()) throw EDriverError("Sqlite: the Database parameter names no file");
    // A connection is used by one thread only, so SQLite's per-connection
    // lock (taken on every column read) is left out.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    // As with the servers, a database is made only on request: a mistyped
    // path must fail, not give an empty database.
    const bool create = IsTrue(Params.Value("CreateDatabase"));
    if (create) flags |= SQLITE_OPEN_CREATE;
    TDbHandle db;
    const int rc = sqlite3_open_v2(database.c_str(), db.Receive(), flags, nullptr);
    if (rc != SQLITE_OK) {
        if (!create && (rc & 0xff) == SQLITE_CANTOPEN && !Rtl::FileExists(database))
            throw EDriverError("Sqlite: the database file \"" + database +
                                   "\" does not exist (CreateDatabase=True makes a new one)",
                               rc);
        throw EDriverError(std::string(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)) + ": " + database, rc);
    }
    FDb = std::move(db);
    sqlite3_extended_result_codes(FDb, 1);
    // Another connection may hold the file briefly; wait instead of failing.
    sqlite3_busy_timeout(FDb, Rtl::StrToIntDef(Params.Value("BusyTimeout"), 10000));
    // Servers check foreign keys; so does this one, unless told otherwise.
    Exec(IsTrue(Params.Value("ForeignKeys", "True")) ? "PRAGMA foreign_keys = ON" : "PRAGMA foreign_keys = OFF");
}

void TSqliteConnection::Disconnect() {
    FWatch.Forget();
    FDb.Reset();
}

sqlite3* TSqliteConnection::Handle() const {
    if (!FDb) throw EDriverError("Sqlite: not connected");
    return FDb;
}

namespace {

// SQLite tells a missing object or a misread statement only by its text,
// under the one generic code.
Db::TDBErrorKind KindOf(int Code, std::string_view Text) {
    using Db::TDBErrorKind;
    switch (Code & 0xFF) {
        case SQLITE_CONSTRAINT: return TDBErrorKind::ConstraintViolation;
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return TDBErrorKind::Timeout;
        case SQLITE_ERROR:
            if (Text.starts_with("no such ")) return TDBErrorKind::NotFound;
            if (Text.find("syntax error") != std::string_view::npos) return TDBErrorKind::Syntax;
            return TDBErrorKind::Other;
        default: return TDBErrorKind::Other;
    }
}

}  // namespace

EDriverError TSqliteConnection::Error(int Code) const {
    const char* text = FDb ? sqlite3_errmsg(FDb) : sqlite3_errstr(Code);
    return EDriverError(text, Code, KindOf(Code, text));
}

// SQLite rolls a whole transaction back by itself on some errors (a full
// disk, an I/O error, a lock it could not get while spilling its cache, a
// trigger's RAISE(ROLLBACK)); sqlite3_get_autocommit tells when it did.
void TSqliteConnection::RaiseError(int Code) const {
    EDriverError error = Error(Code);
    if (FWatch.Open() && FDb && sqlite3_get_autocommit(FDb) != 0) {
        if (error.Kind() == Db::TDBErrorKind::Other) error.SetKind(Db::TDBErrorKind::TransactionEnded);
        FWatch.Ended(error);
    }
    throw error;
}

void TSqliteConnection::Exec(const char* Sql) {
    const int rc = sqlite3_exec(Handle(), Sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) RaiseError(rc);
}

// SQLite transactions are serializable whatever is asked; dirty reads exist
// only between connections sharing a cache, which this driver never opens.
void TSqliteConnection::StartTransaction(TIsolationLevel) {
    if (InTransaction()) throw EDriverError("Sqlite: a transaction is already active");
    Exec("BEGIN");
    FWatch.Started();
}

void TSqliteConnection::Commit() {
    FWatch.RaiseAbort();
    FWatch.Forget();
    try {
        Exec("COMMIT");
    } catch (const EDriverError&) {
        if (InTransaction()) FWatch.Resume();  // a busy commit leaves it open
        throw;
    }
}

void TSqliteConnection::Rollback() {
    if (FWatch.Forget()) return;  // SQLite already rolled it back
    Exec("ROLLBACK");
}

bool TSqliteConnection::InTransaction() const { return FDb && sqlite3_get_autocommit(FDb) == 0; }

std::unique_ptr<TDriverStatement> TSqliteConnection::CreateStatement() {
    Handle();
    return std::make_unique<TSqliteStatement>(*this);
}

void TSqliteConnection::DropDatabase() {
    const char* name = sqlite3_db_filename(Handle(), "main");
    const std::string file = name ? name : "";
    Disconnect();
    if (file.empty()) return;  // an in-memory database is gone with its connection
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) std::remove((file + suffix).c_str());
}

std::int64_t TSqliteConnection::LastGeneratedKey() { return sqlite3_last_insert_rowid(Handle()); }

}  // namespace Zavolant::Dbx::Sqlite

namespace Zavolant::Dbx::Drivers {

void RegisterSqliteDriver() { RegisterDriver(std::make_shared<Sqlite::TSqliteDriver>("Sqlite")); }

}  // namespace Zavolant::Dbx::Drivers
