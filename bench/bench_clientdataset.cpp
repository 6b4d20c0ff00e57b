// Client dataset speed and memory against plain code over the same rows:
// opening 1,000,000 SQLite rows through provider and SQL dataset vs a raw
// sqlite3 loop into a vector of structs; the dataset's memory vs that
// vector's; walking every row and field with Next vs a vector walk; Locate
// on an indexed key; applying 100,000 inserts vs a raw prepared insert loop.
// Each ratio is printed on its own line.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSqlite.h"
#include "datasnap/DBClient.h"
#include "dbx/SqlExpr.h"
#include "dbx/drivers/Drivers.h"

using namespace Zavolant;
using namespace ZavolantBench;

namespace {

struct Row {
    std::int64_t Id;
    std::string Name;
    double Amount;
    double Stamp;
};

// Each figure is the best of several runs, so that a busy machine does not
// decide a ratio: opening is long, walking short.
constexpr int Repeats = 3;
constexpr int WalkRepeats = 7;

std::unique_ptr<Dbx::TSQLConnection> Connect(const std::string& File) {
    auto c = std::make_unique<Dbx::TSQLConnection>(nullptr);
    c->SetDriverName("Sqlite");
    c->SetLoginPrompt(false);
    c->Params()->Add("Database=" + File);
    c->Params()->Add("CreateDatabase=True");
    c->Open();
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int inserts = rows / 10;
    Dbx::Drivers::RegisterSqliteDriver();
    auto dir = std::filesystem::temp_directory_path() / ("zv_bench_cds_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "bench.db").string();

    sqlite3* db = nullptr;
    Check(sqlite3_open(file.c_str(), &db), db, "open");
    Exec(db, "create table T (ID integer primary key, NAME varchar(40), AMOUNT double, STAMP timestamp)");
    Exec(db, "create table U (ID integer primary key, NAME varchar(40), AMOUNT double, STAMP timestamp)");
    Exec(db, "create table R (ID integer primary key, NAME varchar(40), AMOUNT double, STAMP timestamp)");
    {
        Exec(db, "begin");
        sqlite3_stmt* st = nullptr;
        Check(sqlite3_prepare_v2(db, "insert into T values (?, ?, ?, ?)", -1, &st, nullptr), db, "prepare");
        for (int i = 0; i < rows; ++i) {
            std::string name = "customer name number " + std::to_string(i);
            sqlite3_bind_int64(st, 1, i);
            sqlite3_bind_text(st, 2, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_double(st, 3, i * 0.25);
            sqlite3_bind_text(st, 4, "2024-05-06 07:08:09.123", -1, SQLITE_STATIC);
            Check(sqlite3_step(st), db, "insert");
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        Exec(db, "commit");
    }

    // --- open: raw loop into a vector vs client dataset with PacketRecords -1.
    // The raw loop keeps the stamp's text unparsed (it only notes that one is
    // there), which favours the raw side.
    std::vector<Row> raw;
    double rawOpen = 1e9;
    for (int rep = 0; rep < Repeats; ++rep) {
        raw = {};
        auto t0 = Clock::now();
        sqlite3_stmt* st = nullptr;
        Check(sqlite3_prepare_v2(db, "select ID, NAME, AMOUNT, STAMP from T", -1, &st, nullptr), db, "select");
        while (sqlite3_step(st) == SQLITE_ROW) {
            const char* stamp = reinterpret_cast<const char*>(sqlite3_column_text(st, 3));
            raw.push_back({sqlite3_column_int64(st, 0), reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                           sqlite3_column_double(st, 2), stamp ? 45418.0 : 0.0});
        }
        sqlite3_finalize(st);
        rawOpen = std::min(rawOpen, Seconds(t0));
    }
    std::size_t rawMemory = raw.capacity() * sizeof(Row);
    for (const Row& r : raw)
        if (r.Name.capacity() > 15) rawMemory += r.Name.capacity() + 1;

    auto conn = Connect(file);
    Dbx::TSQLDataSet source(nullptr);
    source.SetSQLConnection(conn.get());
    source.SetCommandText("select ID, NAME, AMOUNT, STAMP from T");
    DataSnap::TDataSetProvider provider(nullptr);
    provider.SetDataSet(&source);
    DataSnap::TClientDataSet cds(nullptr);
    cds.SetProvider(&provider);
    cds.SetPacketRecords(-1);
    double cdsOpen = 1e9;
    for (int rep = 0; rep < Repeats; ++rep) {
        cds.Close();
        auto t0 = Clock::now();
        cds.Open();
        cdsOpen = std::min(cdsOpen, Seconds(t0));
    }

    // --- walk every row and field. Both sides do the same work per row: each
    // of the four values goes into a local of its own kind, the text copied
    // into a std::string (AsString hands out a copy, so the vector side makes
    // one too); the sums keep the compiler from dropping the reads.
    std::int64_t sumId = 0;
    std::size_t sumLen = 0;
    double sumAmount = 0, sumStamp = 0;
    double rawWalk = 1e9;
    for (int rep = 0; rep < WalkRepeats; ++rep) {
        sumId = 0, sumLen = 0, sumAmount = 0, sumStamp = 0;
        auto t0 = Clock::now();
        for (const Row& r : raw) {
            std::int64_t id = r.Id;
            std::string name = r.Name;
            double amount = r.Amount;
            double stamp = r.Stamp;
            sumId += id;
            sumLen += name.size();
            sumAmount += amount;
            sumStamp += stamp;
        }
        rawWalk = std::min(rawWalk, Seconds(t0));
    }
    Db::TField* fId = cds.Fields()->Fields(0);
    Db::TField* fName = cds.Fields()->Fields(1);
    Db::TField* fAmount = cds.Fields()->Fields(2);
    Db::TField* fStamp = cds.Fields()->Fields(3);
    std::int64_t cId = 0;
    std::size_t cLen = 0;
    double cAmount = 0, cStamp = 0;
    double cdsWalk = 1e9;
    for (int rep = 0; rep < WalkRepeats; ++rep) {
        cId = 0, cLen = 0, cAmount = 0, cStamp = 0;
        auto t0 = Clock::now();
        for (cds.First(); !cds.Eof(); cds.Next()) {
            std::int64_t id = fId->AsLargeInt();
            std::string name = fName->AsString();
            double amount = fAmount->AsFloat();
            double stamp = fStamp->AsDateTime().Value;
            cId += id;
            cLen += name.size();
            cAmount += amount;
            cStamp += stamp;
        }
        cdsWalk = std::min(cdsWalk, Seconds(t0));
    }
    if (cId != sumId || cLen != sumLen || cAmount != sumAmount) std::fprintf(stderr, "walk sums differ\n");

    // --- Locate on an indexed unique key
    cds.SetIndexFieldNames("ID");
    const int locates = 10000;
    auto t0 = Clock::now();
    int found = 0;
    for (int i = 0; i < locates; ++i) found += cds.Locate("ID", (i * 7919) % rows, {}) ? 1 : 0;
    const double locateEach = Seconds(t0) / locates;

    // --- applying inserts: raw prepared loop vs provider, one transaction
    // each, best of several rounds (the tables are emptied between rounds,
    // untimed). Both sides store the same rows: the driver writes a time
    // stamp as ISO text, so the raw loop binds that text too; the check
    // after the rounds compares the two tables row by row.
    const char* stampText = "2024-05-06 12:00:00.000";  // 45418.5
    Dbx::TSQLDataSet target(nullptr);
    target.SetSQLConnection(conn.get());
    target.SetCommandText("select ID, NAME, AMOUNT, STAMP from U");
    DataSnap::TDataSetProvider targetProvider(nullptr);
    targetProvider.SetDataSet(&target);
    DataSnap::TClientDataSet pending(nullptr);
    pending.SetProvider(&targetProvider);
    pending.SetPacketRecords(0);
    pending.Open();
    double rawInsert = 1e9, cdsInsert = 1e9;
    int errors = 0;
    for (int rep = 0; rep < Repeats; ++rep) {
        Exec(db, "delete from R");
        Exec(db, "delete from U");
        t0 = Clock::now();
        Exec(db, "begin");
        sqlite3_stmt* st = nullptr;
        Check(sqlite3_prepare_v2(db, "insert into R (ID, NAME, AMOUNT, STAMP) values (?, ?, ?, ?)", -1, &st, nullptr),
              db, "prepare");
        for (int i = 0; i < inserts; ++i) {
            std::string name = "new " + std::to_string(i);
            sqlite3_bind_int64(st, 1, i);
            sqlite3_bind_text(st, 2, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_double(st, 3, i * 0.5);
            sqlite3_bind_text(st, 4, stampText, -1, SQLITE_STATIC);
            Check(sqlite3_step(st), db, "insert");
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        Exec(db, "commit");
        rawInsert = std::min(rawInsert, Seconds(t0));

        for (int i = 0; i < inserts; ++i)
            pending.AppendRecord({i, "new " + std::to_string(i), i * 0.5, Rtl::TDateTime(45418.5)});
        t0 = Clock::now();
        errors += pending.ApplyUpdates(-1);
        cdsInsert = std::min(cdsInsert, Seconds(t0));
        pending.EmptyDataSet();
    }
    {
        sqlite3_stmt* st = nullptr;
        Check(sqlite3_prepare_v2(db,
                                 "select count(*) from R join U on U.ID = R.ID and U.NAME = R.NAME and "
                                 "U.AMOUNT = R.AMOUNT and U.STAMP = R.STAMP and typeof(U.STAMP) = typeof(R.STAMP)",
                                 -1, &st, nullptr),
              db, "compare");
        Check(sqlite3_step(st), db, "compare");
        if (sqlite3_column_int(st, 0) != inserts) std::fprintf(stderr, "the two sides stored different rows\n");
        sqlite3_finalize(st);
    }

    std::printf("rows: %d, inserts: %d\n", rows, inserts);
    std::printf("raw open %.3f s, client dataset open %.3f s\n", rawOpen, cdsOpen);
    std::printf("raw vector %.1f MB, client dataset %.1f MB\n", rawMemory / 1e6, cds.MemoryUsage() / 1e6);
    std::printf("vector walk %.4f s, client dataset walk %.4f s\n", rawWalk, cdsWalk);
    std::printf("Locate on indexed ID: %.2f us each (%d found)\n", locateEach * 1e6, found);
    std::printf("raw insert loop %.3f s, provider apply %.3f s (%d errors)\n", rawInsert, cdsInsert, errors);
    // The ratios, one per line: name and value. Targets: open <= 3, memory <= 2.5,
    // walk <= 3 (client dataset / raw each), apply >= 0.40 (raw / provider).
    std::printf("open_ratio %.2f\n", cdsOpen / rawOpen);
    std::printf("memory_ratio %.2f\n", static_cast<double>(cds.MemoryUsage()) / static_cast<double>(rawMemory));
    std::printf("walk_ratio %.2f\n", cdsWalk / rawWalk);
    std::printf("apply_ratio %.2f\n", rawInsert / cdsInsert);

    cds.Close();
    pending.Close();
    sqlite3_close(db);
    std::filesystem::remove_all(dir);
    return 0;
}
