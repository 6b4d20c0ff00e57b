// Client dataset speed and memory against plain code over the same rows:
// opening 1,000,000 SQLite rows through provider and SQL dataset vs a raw
// sqlite3 loop into a vector of structs; the dataset's memory vs that
// vector's; walking every row and field with Next vs a vector walk; Locate
// on an indexed key; applying 100,000 inserts vs a raw prepared insert loop.
// Each ratio is printed on its own line.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "datasnap/DBClient.h"
#include "dbx/SqlExpr.h"
#include "dbx/drivers/Drivers.h"

using namespace Zavolant;
using Clock = std::chrono::steady_clock;

namespace {

struct Row {
    std::int64_t Id;
    std::string Name;
    double Amount;
    double Stamp;
};

double Seconds(Clock::time_point Start) { return std::chrono::duration<double>(Clock::now() - Start).count(); }

void Check(int Rc, sqlite3* Db, const char* What) {
    if (Rc != SQLITE_OK && Rc != SQLITE_DONE && Rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", What, sqlite3_errmsg(Db));
        std::exit(1);
    }
}

void Exec(sqlite3* Db, const char* Sql) { Check(sqlite3_exec(Db, Sql, nullptr, nullptr, nullptr), Db, Sql); }

std::unique_ptr<Dbx::TSQLConnection> Connect(const std::string& File) {
    auto c = std::make_unique<Dbx::TSQLConnection>(nullptr);
    c->SetDriverName("Sqlite");
    c->SetLoginPrompt(false);
    c->Params()->Add("Database=" + File);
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

    // --- open: raw loop into a vector vs client dataset with PacketRecords -1
    std::vector<Row> raw;
    auto t0 = Clock::now();
    {
        sqlite3_stmt* st = nullptr;
        Check(sqlite3_prepare_v2(db, "select ID, NAME, AMOUNT, STAMP from T", -1, &st, nullptr), db, "select");
        while (sqlite3_step(st) == SQLITE_ROW) {
            const char* stamp = reinterpret_cast<const char*>(sqlite3_column_text(st, 3));
            raw.push_back({sqlite3_column_int64(st, 0), reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                           sqlite3_column_double(st, 2), stamp ? 45418.0 : 0.0});
        }
        sqlite3_finalize(st);
    }
    const double rawOpen = Seconds(t0);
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
    t0 = Clock::now();
    cds.Open();
    const double cdsOpen = Seconds(t0);

    // --- walk every row and field
    t0 = Clock::now();
    std::int64_t sumId = 0;
    std::size_t sumLen = 0;
    double sumAmount = 0, sumStamp = 0;
    for (const Row& r : raw) {
        sumId += r.Id;
        sumLen += r.Name.size();
        sumAmount += r.Amount;
        sumStamp += r.Stamp;
    }
    const double rawWalk = Seconds(t0);
    Db::TField* fId = cds.Fields()->Fields(0);
    Db::TField* fName = cds.Fields()->Fields(1);
    Db::TField* fAmount = cds.Fields()->Fields(2);
    Db::TField* fStamp = cds.Fields()->Fields(3);
    t0 = Clock::now();
    std::int64_t cId = 0;
    std::size_t cLen = 0;
    double cAmount = 0, cStamp = 0;
    for (cds.First(); !cds.Eof(); cds.Next()) {
        cId += fId->AsLargeInt();
        cLen += fName->AsString().size();
        cAmount += fAmount->AsFloat();
        cStamp += fStamp->AsDateTime().Value;
    }
    const double cdsWalk = Seconds(t0);
    if (cId != sumId || cLen != sumLen || cAmount != sumAmount) std::fprintf(stderr, "walk sums differ\n");

    // --- Locate on an indexed unique key
    cds.SetIndexFieldNames("ID");
    const int locates = 10000;
    t0 = Clock::now();
    int found = 0;
    for (int i = 0; i < locates; ++i) found += cds.Locate("ID", (i * 7919) % rows, {}) ? 1 : 0;
    const double locateEach = Seconds(t0) / locates;

    // --- applying inserts: raw prepared loop vs provider, one transaction each
    t0 = Clock::now();
    {
        Exec(db, "begin");
        sqlite3_stmt* st = nullptr;
        Check(sqlite3_prepare_v2(db, "insert into R (ID, NAME, AMOUNT, STAMP) values (?, ?, ?, ?)", -1, &st, nullptr),
              db, "prepare");
        for (int i = 0; i < inserts; ++i) {
            std::string name = "new " + std::to_string(i);
            sqlite3_bind_int64(st, 1, i);
            sqlite3_bind_text(st, 2, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_double(st, 3, i * 0.5);
            sqlite3_bind_double(st, 4, 45418.5);
            Check(sqlite3_step(st), db, "insert");
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        Exec(db, "commit");
    }
    const double rawInsert = Seconds(t0);

    Dbx::TSQLDataSet target(nullptr);
    target.SetSQLConnection(conn.get());
    target.SetCommandText("select ID, NAME, AMOUNT, STAMP from U");
    DataSnap::TDataSetProvider targetProvider(nullptr);
    targetProvider.SetDataSet(&target);
    DataSnap::TClientDataSet pending(nullptr);
    pending.SetProvider(&targetProvider);
    pending.SetPacketRecords(0);
    pending.Open();
    for (int i = 0; i < inserts; ++i)
        pending.AppendRecord({i, "new " + std::to_string(i), i * 0.5, Rtl::TDateTime(45418.5)});
    t0 = Clock::now();
    int errors = pending.ApplyUpdates(-1);
    const double cdsInsert = Seconds(t0);

    std::printf("rows: %d, inserts: %d\n", rows, inserts);
    std::printf("raw open %.3f s, client dataset open %.3f s\n", rawOpen, cdsOpen);
    std::printf("raw vector %.1f MB, client dataset %.1f MB\n", rawMemory / 1e6, cds.MemoryUsage() / 1e6);
    std::printf("vector walk %.4f s, client dataset walk %.4f s\n", rawWalk, cdsWalk);
    std::printf("Locate on indexed ID: %.2f us each (%d found)\n", locateEach * 1e6, found);
    std::printf("raw insert loop %.3f s, provider apply %.3f s (%d errors)\n", rawInsert, cdsInsert, errors);
    std::printf("open ratio (client dataset / raw, target <= 3): %.2f\n", cdsOpen / rawOpen);
    std::printf("memory ratio (client dataset / vector, target <= 2.5): %.2f\n",
                static_cast<double>(cds.MemoryUsage()) / static_cast<double>(rawMemory));
    std::printf("walk ratio (client dataset / vector, target <= 3): %.2f\n", cdsWalk / rawWalk);
    std::printf("apply speed (provider / raw, target >= 0.40): %.2f\n", rawInsert / cdsInsert);

    cds.Close();
    pending.Close();
    sqlite3_close(db);
    std::filesystem::remove_all(dir);
    return 0;
}
