// The SQL layer against the sqlite3 C API on the same file, measured in the
// same run: a prepared insert loop in one transaction through TSQLQuery, and
// a forward read of 1,000,000 rows of (integer, varchar(40), double,
// timestamp) through TSQLQuery's fields. Each ratio (our rows/s divided by
// the raw rows/s) is printed on its own line after the Google Benchmark table;
// the driver statement alone is measured too, to tell the driver's share from
// the dataset's.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "BenchRatio.h"
#include "BenchSqlite.h"
#include "dbx/drivers/Drivers.h"

using namespace Zavolant;
using ZavolantBench::Check;
using ZavolantBench::Exec;

namespace {

constexpr int InsertRows = 100000;
constexpr int ReadRows = 1000000;

std::string Folder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/zavolant-bench-dbx.XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made) std::abort();
        return std::string(made);
    }();
    return folder;
}

sqlite3* OpenRaw(const std::string& File) {
    // The flags the driver opens with, so that both sides pay the same.
    sqlite3* db = nullptr;
    Check(sqlite3_open_v2(File.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr),
          db);
    return db;
}

std::unique_ptr<Dbx::TSQLConnection> Connect(const std::string& File) {
    auto c = std::make_unique<Dbx::TSQLConnection>(nullptr);
    c->SetDriverName("Sqlite");
    c->SetLoginPrompt(false);
    c->Params()->Add("Database=" + File);
    c->Params()->Add("CreateDatabase=True");
    c->Open();
    return c;
}

const char* const Table = "CREATE TABLE t (ID INTEGER, NAME VARCHAR(40), AMOUNT DOUBLE, STAMP TIMESTAMP)";

using ZavolantBench::Name;

// The time stamp as the driver stores it: "YYYY-MM-DD HH:MM:SS.mmm".
std::string StampText(int I) {
    const ZavolantBench::TStampParts p = ZavolantBench::StampParts(I);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", p.Year, p.Month, p.Day, p.Hour, p.Minute,
                  p.Second, p.MSec);
    return buf;
}

// What a raw reader does with the text to get a date-time value.
double ParseStamp(const unsigned char* T) {
    auto n = [&](int Pos, int Len) {
        int v = 0;
        for (int i = 0; i < Len; ++i) v = v * 10 + (T[Pos + i] - '0');
        return v;
    };
    return Rtl::EncodeDateTime(n(0, 4), n(5, 2), n(8, 2), n(11, 2), n(14, 2), n(17, 2), n(20, 3)).Value;
}

// The raw side's insert of Rows rows through a prepared St, in one transaction.
void InsertRaw(sqlite3* Db, sqlite3_stmt* St, int Rows) {
    Exec(Db, "BEGIN");
    for (int i = 0; i < Rows; ++i) {
        const std::string name = Name(i), stamp = StampText(i);
        sqlite3_bind_int64(St, 1, i);
        sqlite3_bind_text(St, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(St, 3, i * 0.5);
        sqlite3_bind_text(St, 4, stamp.data(), static_cast<int>(stamp.size()), SQLITE_TRANSIENT);
        Check(sqlite3_step(St), Db);
        sqlite3_reset(St);
    }
    Exec(Db, "COMMIT");
}

// --- inserts

void BM_InsertRawSqlite(benchmark::State& State) {
    const std::string file = Folder() + "/insert-raw.db";
    sqlite3* db = OpenRaw(file);
    Exec(db, "DROP TABLE IF EXISTS t");
    Exec(db, Table);
    sqlite3_stmt* st = nullptr;
    Check(sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?, ?, ?)", -1, &st, nullptr), db);
    for (auto _ : State) {
        State.PauseTiming();
        Exec(db, "DELETE FROM t");
        State.ResumeTiming();
        InsertRaw(db, st, InsertRows);
    }
    State.SetItemsProcessed(State.iterations() * InsertRows);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

void BM_InsertSQLQuery(benchmark::State& State) {
    const std::string file = Folder() + "/insert-ours.db";
    auto c = Connect(file);
    try {
        c->ExecuteDirect("DROP TABLE t");
    } catch (const Db::EDatabaseError&) {
    }
    c->ExecuteDirect(Table);
    ZavolantBench::TimeQueryInserts(State, *c, "t", InsertRows);
}

// --- forward reads

const std::string& ReadFile() {
    static const std::string file = [] {
        const std::string f = Folder() + "/read.db";
        sqlite3* db = OpenRaw(f);
        Exec(db, Table);
        sqlite3_stmt* st = nullptr;
        Check(sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?, ?, ?)", -1, &st, nullptr), db);
        InsertRaw(db, st, ReadRows);
        sqlite3_finalize(st);
        sqlite3_close(db);
        return f;
    }();
    return file;
}

void BM_ReadRawSqlite(benchmark::State& State) {
    sqlite3* db = OpenRaw(ReadFile());
    sqlite3_stmt* st = nullptr;
    Check(sqlite3_prepare_v2(db, "SELECT ID, NAME, AMOUNT, STAMP FROM t", -1, &st, nullptr), db);
    for (auto _ : State) {
        std::int64_t sum = 0;
        double total = 0;
        std::string name;
        while (sqlite3_step(st) == SQLITE_ROW) {
            sum += sqlite3_column_int64(st, 0);
            name.assign(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), sqlite3_column_bytes(st, 1));
            total += sqlite3_column_double(st, 2) + ParseStamp(sqlite3_column_text(st, 3));
            benchmark::DoNotOptimize(name);
        }
        sqlite3_reset(st);
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(total);
    }
    State.SetItemsProcessed(State.iterations() * ReadRows);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

void BM_ReadSQLQuery(benchmark::State& State) {
    auto c = Connect(ReadFile());
    Dbx::TSQLQuery q(nullptr);
    q.SetSQLConnection(c.get());
    q.SQL()->SetText("SELECT ID, NAME, AMOUNT, STAMP FROM t");
    for (auto _ : State) benchmark::DoNotOptimize(ZavolantBench::ReadThroughFields(q));
    State.SetItemsProcessed(State.iterations() * ReadRows);
}

// The same read taking the text in place (AsStringView).
void BM_ReadSQLQueryViews(benchmark::State& State) {
    auto c = Connect(ReadFile());
    Dbx::TSQLQuery q(nullptr);
    q.SetSQLConnection(c.get());
    q.SQL()->SetText("SELECT ID, NAME, AMOUNT, STAMP FROM t");
    for (auto _ : State) benchmark::DoNotOptimize(ZavolantBench::ReadThroughFields(q, true));
    State.SetItemsProcessed(State.iterations() * ReadRows);
}

// The driver statement alone: what the dataset adds is the rest.
void BM_ReadDriverStatement(benchmark::State& State) {
    auto c = Connect(ReadFile());
    auto st = c->DriverConnection()->Prepare("SELECT ID, NAME, AMOUNT, STAMP FROM t");
    for (auto _ : State) {
        st->Execute();
        std::int64_t sum = 0;
        double total = 0;
        std::string text;
        while (st->Fetch()) {
            sum += st->Value(0).AsInt64();
            text = st->Value(1).AsString();
            total += st->Value(2).AsDouble() + st->Value(3).AsDateTime().Value;
            benchmark::DoNotOptimize(text);
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(total);
    }
    State.SetItemsProcessed(State.iterations() * ReadRows);
}

// Every figure is the best of five runs: see BenchRatio.h.
BENCHMARK(BM_InsertRawSqlite)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_InsertSQLQuery)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_ReadRawSqlite)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_ReadDriverStatement)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_ReadSQLQuery)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_ReadSQLQueryViews)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    Dbx::Drivers::RegisterSqliteDriver();
    ZavolantBench::Initialize(&argc, argv);
    ZavolantBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("sqlite: %d rows inserted per run, %d rows read per run; ratio = our rows/s / raw sqlite3 rows/s\n",
                InsertRows, ReadRows);
    reporter.PrintRatio("sqlite_insert_ratio", "BM_InsertSQLQuery", "BM_InsertRawSqlite");
    reporter.PrintRatio("sqlite_read_ratio", "BM_ReadSQLQuery", "BM_ReadRawSqlite");
    reporter.PrintRatio("sqlite_read_views_ratio", "BM_ReadSQLQueryViews", "BM_ReadRawSqlite");
    reporter.PrintRatio("sqlite_read_driver_ratio", "BM_ReadDriverStatement", "BM_ReadRawSqlite");
    std::filesystem::remove_all(Folder());
    return 0;
}
