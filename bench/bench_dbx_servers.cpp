// The SQL layer against the servers' own client APIs, measured in the same
// run: Firebird through its object-oriented API (firebird/Interface.h) and
// MariaDB through Connector/C prepared statements. For each server a prepared
// insert loop in one transaction, and a forward read of (integer,
// varchar(40), double, timestamp) rows, through TSQLQuery and written
// directly against the client library. The servers come from
// scripts/servers.sh (bench/run.sh starts them); each ratio (our rows/s
// divided by the raw rows/s) is printed on its own line.
#include <benchmark/benchmark.h>
#include <firebird/Interface.h>
#include <mysql.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "BenchRatio.h"
#include "BenchFirebird.h"
#include "BenchServers.h"
#include "dbx/drivers/Drivers.h"

using namespace Zavolant;

namespace {

// Insert loops on both sides use this count, and SetItemsProcessed turns it into rows per second,
// so one value must serve them all.
constexpr int InsertRows = 20000;
// Both readers check their work against the sum of the IDs 0 to ReadRows - 1, here 100,000 *
// 99,999 / 2 = 4,999,950,000. That is past 32 bits, hence the std::int64_t in the comparisons.
constexpr int ReadRows = 100000;

using ZavolantBench::TScratch;
using ZavolantBench::Name;
using ZavolantBench::StampParts;
using ZavolantBench::TStampParts;

// --- one server: where it is, its table, and a scratch database on it

struct TServer {
    std::string Driver;       // our driver's name
    Dbx::TDriverParams Params;  // connects to the scratch database
    std::string TableSql;     // CREATE TABLE for both the insert and the read table
};

// Puts Table in place of the first "%T" of the server's TableSql, so "rd" gives "CREATE TABLE rd
// (ID BIGINT, ...". A TableSql without the mark makes find return npos, and replace then throws
// std::out_of_range.
std::string CreateTable(const TServer& Server, const char* Table) {
    std::string sql = Server.TableSql;
    sql.replace(sql.find("%T"), 2, Table);
    return sql;
}

// Hands back an open connection that the caller owns. The driver parameters go in as "name=value"
// lines before Open, which needs them to reach the scratch database.
std::unique_ptr<Dbx::TSQLConnection> Connect(const TServer& Server) {
    auto c = std::make_unique<Dbx::TSQLConnection>(nullptr);
    c->SetDriverName(Server.Driver);
    c->SetLoginPrompt(false);
    for (const auto& [name, value] : Server.Params.Items()) c->Params()->Add(name + "=" + value);
    c->Open();
    return c;
}

// Leaves an empty table of the server's layout. The drop fails when the table is not there yet, so
// its database error is swallowed; if the drop failed for another reason, the table still stands
// and the CREATE below reports it.
void Recreate(Dbx::TSQLConnection& C, const TServer& Server, const char* Table) {
    try {
        C.ExecuteDirect(std::string("DROP TABLE ") + Table);
    } catch (const Db::EDatabaseError&) {
    }
    C.ExecuteDirect(CreateTable(Server, Table));
}

// Works on a table of its own, ins_ours, so that the raw side's rows in ins_raw never mix with
// these. Server is only borrowed and must live until the benchmarks have run.
void BM_InsertSQLQuery(benchmark::State& State, const TServer* Server) {
    auto c = Connect(*Server);
    Recreate(*c, *Server, "ins_ours");
    ZavolantBench::TimeQueryInserts(State, *c, "ins_ours", InsertRows);
}

void BM_ReadSQLQuery(benchmark::State& State, const TServer* Server) {
    auto c = Connect(*Server);
    Dbx::TSQLQuery q(nullptr);
    q.SetSQLConnection(c.get());
    q.SQL()->SetText("SELECT ID, NAME, AMOUNT, STAMP FROM rd");
    // Each pass must read every row: the ID sum is compared with the expected one, and a mismatch
    // marks the benchmark as failed instead of giving a figure for a short read.
    for (auto _ : State)
        if (ZavolantBench::ReadThroughFields(q) != std::int64_t{ReadRows} * (ReadRows - 1) / 2)
            State.SkipWithError("wrong rows");
    State.SetItemsProcessed(State.iterations() * ReadRows);
}

// --- Firebird, raw

namespace fb = ::Firebird;

// An ISC date counts days from the first of these dates and a date-time value from the second, so
// subtracting the delta converts one to the other: 1900-01-01 is ISC day 15020, less 15018 gives
// 2.
constexpr std::int64_t IscDateDelta = 15018;  // 1858-11-17 to 1899-12-30 in days

// The raw Firebird side. The attachment, status and utility objects and the message helpers come
// from the base class; Insert and Read each run in one transaction that they start and commit
// themselves.
class TFbRaw : public ZavolantBench::TFbClient {
public:
    explicit TFbRaw(const TServer& Server) : TFbClient(Server.Params) {}

    // Counted: also asks for the rows affected after each execute, as
    // ExecSQL does to return them (the client asks the server for them).
    void Insert(const char* Table, int Rows, bool Counted = false) {
        fb::ITransaction* tra = Start();
        const std::string sql = std::string("INSERT INTO ") + Table + " VALUES (?, ?, ?, ?)";
        // Prepared once for all rows. The length 0 tells the client that the text ends at its null
        // character, and 3 is the SQL dialect.
        fb::IStatement* st = FAttachment->prepare(&FStatus, tra, 0, sql.c_str(), 3, 0);
        // BIGINT, VARCHAR(40), DOUBLE, TIMESTAMP.
        std::vector<unsigned> off;
        // Describes one input row as a single block of memory; off receives the position of each
        // of the four values in it, which the copies below rely on.
        fb::IMessageMetadata* meta = InputMessage({SQL_INT64, SQL_VARYING, SQL_DOUBLE, SQL_TIMESTAMP}, {8, 40, 8, 8}, off);
        std::vector<unsigned char> msg(meta->getMessageLength(&FStatus), 0);
        // The null flags are cleared once, before the loop, because no row holds a null and the
        // same buffer serves every execute.
        ClearNulls(meta, msg);
        for (int i = 0; i < Rows; ++i) {
            const std::string name = Name(i);
            const TStampParts p = StampParts(i);
            const std::int64_t id = i;
            const double amount = i * 0.5;
            const ISC_USHORT len = static_cast<ISC_USHORT>(name.size());
            // The time part of an ISC timestamp counts ten-thousandths of a second, so
            // milliseconds are multiplied by 10: 250 ms becomes 2500.
            const ISC_TIMESTAMP ts{
                FUtil->encodeDate(static_cast<unsigned>(p.Year), static_cast<unsigned>(p.Month),
                                  static_cast<unsigned>(p.Day)),
                FUtil->encodeTime(static_cast<unsigned>(p.Hour), static_cast<unsigned>(p.Minute),
                                  static_cast<unsigned>(p.Second), static_cast<unsigned>(p.MSec) * 10)};
            std::memcpy(&msg[off[0]], &id, 8);
            // A VARCHAR in a message is a two-byte length followed by the characters, with no
            // terminator. The name must fit the 40 bytes declared in the metadata, or the copy
            // runs into the next value.
            std::memcpy(&msg[off[1]], &len, 2);
            std::memcpy(&msg[off[1] + 2], name.data(), len);
            std::memcpy(&msg[off[2]], &amount, 8);
            std::memcpy(&msg[off[3]], &ts, sizeof ts);
            st->execute(&FStatus, tra, meta, msg.data(), nullptr, nullptr);
            if (Counted) benchmark::DoNotOptimize(st->getAffectedRecords(&FStatus));
        }
        // The metadata is reference counted and needs its own release, whereas a successful free
        // or commit gives up the statement or transaction interface itself.
        meta->release();
        st->free(&FStatus);
        tra->commit(&FStatus);
    }

    std::int64_t Read(const char* Table) {
        fb::ITransaction* tra = Start();
        const std::string sql = std::string("SELECT ID, NAME, AMOUNT, STAMP FROM ") + Table;
        // The prefetch flag brings the column descriptions along with the prepare, so that
        // getOutputMetadata needs no further trip to the server.
        fb::IStatement* st = FAttachment->prepare(&FStatus, tra, 0, sql.c_str(), 3,
                                                  fb::IStatement::PREPARE_PREFETCH_METADATA);
        fb::IMessageMetadata* meta = st->getOutputMetadata(&FStatus);
        std::vector<unsigned char> row(meta->getMessageLength(&FStatus));
        // Offsets are the same for every row, so they are looked up once here and not inside the
        // timed fetch loop.
        unsigned off[4], nul[4];
        for (unsigned i = 0; i < 4; ++i) {
            off[i] = meta->getOffset(&FStatus, i);
            nul[i] = meta->getNullOffset(&FStatus, i);
        }
        fb::IResultSet* rs = st->openCursor(&FStatus, tra, nullptr, nullptr, meta, 0);
        std::int64_t sum = 0;
        double total = 0;
        std::string name;
        // Each column has a two-byte null flag in the row buffer, and anything but 0 means null.
        auto isNull = [&](int i) { return *reinterpret_cast<const short*>(&row[nul[i]]) != 0; };
        while (rs->fetchNext(&FStatus, row.data()) == fb::IStatus::RESULT_OK) {
            std::int64_t id = 0;
            if (!isNull(0)) std::memcpy(&id, &row[off[0]], 8);
            sum += id;
            // The length stays 0 for a null, which makes the text empty whatever bytes the buffer
            // still holds.
            ISC_USHORT len = 0;
            if (!isNull(1)) std::memcpy(&len, &row[off[1]], 2);
            name.assign(reinterpret_cast<const char*>(&row[off[1] + 2]), len);
            benchmark::DoNotOptimize(name);
            double amount = 0;
            if (!isNull(2)) std::memcpy(&amount, &row[off[2]], 8);
            ISC_TIMESTAMP ts{};
            if (!isNull(3)) std::memcpy(&ts, &row[off[3]], sizeof ts);
            // Days make up the whole part and the time of day the fraction. A day has 86,400 *
            // 10,000 = 864,000,000 time units, so noon, 432,000,000, adds 0.5.
            total += amount + static_cast<double>(ts.timestamp_date - IscDateDelta) +
                     static_cast<double>(ts.timestamp_time) / 864000000.0;
        }
        benchmark::DoNotOptimize(total);
        rs->close(&FStatus);
        meta->release();
        st->free(&FStatus);
        tra->commit(&FStatus);
        return sum;
    }
};

// --- MariaDB, raw

// The row's buffers and the binds that point into them: BIGINT, text, DOUBLE,
// DATETIME, each with its null flag.
struct TMyRow {
    long long Id = 0;
    // Forty characters of utf8mb4 take at most 40 * 4 = 160 bytes, so any value of the VARCHAR(40)
    // column fits.
    char Name[161] = {};
    unsigned long NameLength = 0;
    double Amount = 0;
    MYSQL_TIME Stamp{};
    my_bool IsNull[4] = {};
    MYSQL_BIND Binds[4] = {};

    // One set of binds serves both directions: Insert passes it as parameters, Read as result
    // columns.
    TMyRow() {
        Stamp.time_type = MYSQL_TIMESTAMP_DATETIME;
        Binds[0].buffer_type = MYSQL_TYPE_LONGLONG;
        Binds[0].buffer = &Id;
        Binds[1].buffer_type = MYSQL_TYPE_STRING;
        Binds[1].buffer = Name;
        Binds[1].buffer_length = sizeof Name;
        // On insert the client reads the text's length from here; on a fetch it writes the length
        // of the value there.
        Binds[1].length = &NameLength;
        Binds[2].buffer_type = MYSQL_TYPE_DOUBLE;
        Binds[2].buffer = &Amount;
        Binds[3].buffer_type = MYSQL_TYPE_DATETIME;
        Binds[3].buffer = &Stamp;
        for (int i = 0; i < 4; ++i) Binds[i].is_null = &IsNull[i];
    }
    // A copy would carry binds that still point into the original's buffers, so copying is ruled
    // out.
    TMyRow(const TMyRow&) = delete;
    TMyRow& operator=(const TMyRow&) = delete;
};

// Owns one client connection for its lifetime. Errors do not come back to the caller: Fail prints
// the message and ends the process.
class TMyRaw {
public:
    explicit TMyRaw(const TServer& Server) : FMy(mysql_init(nullptr)) {
        // Options take effect only when set between mysql_init and the connect.
        mysql_options(FMy, MYSQL_SET_CHARSET_NAME, "utf8mb4");
        if (!mysql_real_connect(FMy, Server.Params.Value("HostName").c_str(), Server.Params.Value("User_Name").c_str(),
                                Server.Params.Value("Password").c_str(), Server.Params.Value("Database").c_str(),
                                static_cast<unsigned>(std::stoi(Server.Params.Value("Port"))), nullptr,
                                CLIENT_FOUND_ROWS | CLIENT_MULTI_RESULTS))
            Fail();
    }
    ~TMyRaw() { mysql_close(FMy); }

    void Insert(const char* Table, int Rows) {
        // Without SESSION or GLOBAL this applies to the next transaction only, so it has to come
        // just before START TRANSACTION.
        Query("SET TRANSACTION ISOLATION LEVEL READ COMMITTED");
        Query("START TRANSACTION");
        MYSQL_STMT* st = mysql_stmt_init(FMy);
        const std::string sql = std::string("INSERT INTO ") + Table + " VALUES (?, ?, ?, ?)";
        if (mysql_stmt_prepare(st, sql.data(), sql.size()) != 0) Fail(st);
        TMyRow row;
        MYSQL_TIME& stamp = row.Stamp;
        // Binding once is enough: the binds hold addresses, and each execute picks up what the
        // loop has just written to row.
        if (mysql_stmt_bind_param(st, row.Binds) != 0) Fail(st);
        for (int i = 0; i < Rows; ++i) {
            const std::string n = Name(i);
            const TStampParts p = StampParts(i);
            row.Id = i;
            std::memcpy(row.Name, n.data(), n.size());
            row.NameLength = static_cast<unsigned long>(n.size());
            row.Amount = i * 0.5;
            stamp.year = static_cast<unsigned>(p.Year);
            stamp.month = static_cast<unsigned>(p.Month);
            stamp.day = static_cast<unsigned>(p.Day);
            stamp.hour = static_cast<unsigned>(p.Hour);
            stamp.minute = static_cast<unsigned>(p.Minute);
            stamp.second = static_cast<unsigned>(p.Second);
            // second_part is in microseconds: 250 ms becomes 250,000.
            stamp.second_part = static_cast<unsigned long>(p.MSec) * 1000;
            if (mysql_stmt_execute(st) != 0) Fail(st);
        }
        mysql_stmt_close(st);
        if (mysql_commit(FMy) != 0) Fail();
    }

    // The whole result is fetched into the client first (mysql_stmt_store_result),
    // as our driver does so that other statements can run while it is read.
    std::int64_t Read(const char* Table) {
        MYSQL_STMT* st = mysql_stmt_init(FMy);
        const std::string sql = std::string("SELECT ID, NAME, AMOUNT, STAMP FROM ") + Table;
        if (mysql_stmt_prepare(st, sql.data(), sql.size()) != 0) Fail(st);
        if (mysql_stmt_execute(st) != 0 || mysql_stmt_store_result(st) != 0) Fail(st);
        TMyRow row;
        const MYSQL_TIME& stamp = row.Stamp;
        const my_bool* isNull = row.IsNull;
        // Fetch writes through these binds, so they must be in place before the loop starts.
        if (mysql_stmt_bind_result(st, row.Binds) != 0) Fail(st);
        std::int64_t sum = 0;
        double total = 0;
        std::string text;
        // Only 0 stands for a row here; any other result, the end of the data included, ends the
        // loop.
        while (mysql_stmt_fetch(st) == 0) {
            sum += isNull[0] ? 0 : row.Id;
            text.assign(row.Name, isNull[1] ? 0 : row.NameLength);
            benchmark::DoNotOptimize(text);
            total += (isNull[2] ? 0 : row.Amount) +
                     (isNull[3] ? 0
                                : Rtl::EncodeDateTime(static_cast<int>(stamp.year), static_cast<int>(stamp.month),
                                                      static_cast<int>(stamp.day), static_cast<int>(stamp.hour),
                                                      static_cast<int>(stamp.minute), static_cast<int>(stamp.second),
                                                      static_cast<int>(stamp.second_part / 1000))
                                      .Value);
        }
        benchmark::DoNotOptimize(total);
        mysql_stmt_close(st);
        return sum;
    }

private:
    void Query(const char* Sql) {
        if (mysql_query(FMy, Sql) != 0) Fail();
    }
    [[noreturn]] void Fail() {
        std::fprintf(stderr, "MariaDB: %s\n", mysql_error(FMy));
        std::exit(1);
    }
    // Statement errors are kept on the statement handle and not on the connection, hence a second
    // overload.
    [[noreturn]] static void Fail(MYSQL_STMT* St) {
        std::fprintf(stderr, "MariaDB: %s\n", mysql_stmt_error(St));
        std::exit(1);
    }
    MYSQL* FMy;
};

// Counted (Firebird only): with the rows-affected request after each execute.
template <typename TRaw, bool Counted = false>
void BM_InsertRaw(benchmark::State& State, const TServer* Server) {
    // This connection only prepares and empties the table; the timed inserts go through raw's own
    // connection.
    auto c = Connect(*Server);
    Recreate(*c, *Server, "ins_raw");
    TRaw raw(*Server);
    for (auto _ : State) {
        State.PauseTiming();
        // Emptied with the clock stopped, so every iteration fills an empty table and the delete
        // costs nothing in the figure.
        c->ExecuteDirect("DELETE FROM ins_raw");
        State.ResumeTiming();
        // The test must be if constexpr: TMyRaw::Insert takes no third argument, so the counted
        // call may not be compiled for it.
        if constexpr (Counted)
            raw.Insert("ins_raw", InsertRows, true);
        else
            raw.Insert("ins_raw", InsertRows);
    }
    State.SetItemsProcessed(State.iterations() * InsertRows);
}

template <typename TRaw>
void BM_ReadRaw(benchmark::State& State, const TServer* Server) {
    // Connecting happens before the loop and is not timed.
    TRaw raw(*Server);
    for (auto _ : State)
        if (raw.Read("rd") != std::int64_t{ReadRows} * (ReadRows - 1) / 2) State.SkipWithError("wrong rows");
    State.SetItemsProcessed(State.iterations() * ReadRows);
}

// --- setup

TServer FirebirdServer(const std::string& Database) {
    TServer s;
    s.Driver = "Firebird";
    s.Params = ZavolantBench::ServerParams(s.Driver, Database);
    s.TableSql = "CREATE TABLE %T (ID BIGINT, NAME VARCHAR(40), AMOUNT DOUBLE PRECISION, STAMP TIMESTAMP)";
    return s;
}

TServer MariaDbServer(const std::string& Database) {
    TServer s;
    s.Driver = "MySQL";
    s.Params = ZavolantBench::ServerParams(s.Driver, Database);
    // DATETIME(3) keeps the milliseconds, which a plain DATETIME drops, and InnoDB provides the
    // transactions that Insert uses.
    s.TableSql = "CREATE TABLE %T (ID BIGINT, NAME VARCHAR(40), AMOUNT DOUBLE, STAMP DATETIME(3)) ENGINE=InnoDB";
    return s;
}

// The names built here, such as "Firebird_ReadRaw", are the ones main gives to PrintRatio; change
// both together. All four benchmarks get the same settings, so each pair compares like with like.
template <typename TRaw>
void Register(const char* Prefix, const TServer* Server) {
    const std::string p = Prefix;
    auto opts = [](benchmark::internal::Benchmark* b) {
        b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();
    };
    opts(benchmark::RegisterBenchmark((p + "_InsertRaw").c_str(), BM_InsertRaw<TRaw>, Server));
    opts(benchmark::RegisterBenchmark((p + "_InsertSQLQuery").c_str(), BM_InsertSQLQuery, Server));
    opts(benchmark::RegisterBenchmark((p + "_ReadRaw").c_str(), BM_ReadRaw<TRaw>, Server));
    opts(benchmark::RegisterBenchmark((p + "_ReadSQLQuery").c_str(), BM_ReadSQLQuery, Server));
}

}  // namespace

int main(int argc, char** argv) {
    Dbx::Drivers::RegisterFirebirdDriver();
    Dbx::Drivers::RegisterMySqlDriver();
    ZavolantBench::Initialize(&argc, argv);
    // The process id keeps runs at the same time on the same servers from sharing a scratch
    // database.
    const std::string name = "zvbench_" + std::to_string(getpid());
    // The registered benchmarks keep pointers to these two, so they must outlive
    // RunSpecifiedBenchmarks.
    const TServer firebird = FirebirdServer(name), mariadb = MariaDbServer(name);
    ZavolantBench::RatioReporter reporter;
    try {
        // The scratch objects live until the end of the try block, so filling, registering and
        // running all have to happen inside it.
        TScratch fbDb(firebird.Driver, firebird.Params), myDb(mariadb.Driver, mariadb.Params);
        // The table both readers read, filled once.
        for (const TServer* s : {&firebird, &mariadb}) {
            auto c = Connect(*s);
            Recreate(*c, *s, "rd");
        }
        // Filled through the raw clients with the IDs 0 to ReadRows - 1, the very rows whose sum
        // both readers check.
        TFbRaw(firebird).Insert("rd", ReadRows);
        TMyRaw(mariadb).Insert("rd", ReadRows);
        Register<TFbRaw>("Firebird", &firebird);
        benchmark::RegisterBenchmark("Firebird_InsertRawCounted", BM_InsertRaw<TFbRaw, true>, &firebird)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(5)
            ->UseRealTime();
        Register<TMyRaw>("MariaDB", &mariadb);
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } catch (...) {
        // A failure on either server ends the run here, before any ratio is printed.
        return ZavolantBench::ReportFailure();
    }
    benchmark::Shutdown();
    std::printf("servers: %d rows inserted per run, %d rows read per run; ratio = our rows/s / raw client rows/s\n",
                InsertRows, ReadRows);
    // Our benchmark is named first and the raw one second: 16,000 rows/s against 20,000 is a ratio
    // of 0.8, and above 1 our side is faster.
    reporter.PrintRatio("firebird_insert_ratio", "Firebird_InsertSQLQuery", "Firebird_InsertRaw");
    // The same loop with the rows-affected request each ExecSQL makes.
    reporter.PrintRatio("firebird_insert_counted_ratio", "Firebird_InsertSQLQuery", "Firebird_InsertRawCounted");
    reporter.PrintRatio("firebird_read_ratio", "Firebird_ReadSQLQuery", "Firebird_ReadRaw");
    reporter.PrintRatio("mariadb_insert_ratio", "MariaDB_InsertSQLQuery", "MariaDB_InsertRaw");
    reporter.PrintRatio("mariadb_read_ratio", "MariaDB_ReadSQLQuery", "MariaDB_ReadRaw");
    return 0;
}
