// Batch move speed: copying rows of (integer key, varchar(40), double,
// timestamp, 200-byte blob) from one SQLite file to another with the Data
// Pump's settings (a query as source, a table without update object as
// destination, opened with no rows, error handlers assigned), against a raw
// sqlite3 loop that reads the source with a prepared select and writes with a
// prepared insert, committing at the same points. Rows per second for
// several commit counts and row counts show whether the cost per row stays
// flat. Each ratio is printed on its own line.
//   bench_batchmove [rows]     (default 100000; the flatness runs go up to 10 x rows)
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "BatchMoveSource.h"
#include "dbx/drivers/Drivers.h"
#include "rtl/IniFiles.h"

using namespace Zavolant;
using namespace BatchMoveBench;

namespace {

void MakeEmptyDestination(const std::string& File) {
    for (const char* suffix : {"", "-journal"}) std::filesystem::remove(File + suffix);
    sqlite3* db = nullptr;
    Check(sqlite3_open(File.c_str(), &db), db, "open");
    Exec(db, TableSql);
    sqlite3_close(db);
}

// The raw loop: rows per second.
double RawCopy(const std::string& Source, const std::string& Destination, int CommitCount) {
    MakeEmptyDestination(Destination);
    sqlite3* dst = nullptr;
    Check(sqlite3_open(Destination.c_str(), &dst), dst, "open");
    const auto start = Clock::now();
    sqlite3_stmt* ins = nullptr;
    Check(sqlite3_prepare_v2(dst, "insert into T (ID, NAME, AMOUNT, STAMP, DATA) values (?, ?, ?, ?, ?)", -1, &ins,
                             nullptr),
          dst, "prepare");
    bool open = false;
    const int rows = ReadSource(
        Source, CommitCount,
        [&](sqlite3_stmt* Sel) {
            if (!open) {
                Exec(dst, "begin");
                open = true;
            }
            sqlite3_bind_int64(ins, 1, sqlite3_column_int64(Sel, 0));
            sqlite3_bind_text(ins, 2, reinterpret_cast<const char*>(sqlite3_column_text(Sel, 1)),
                              sqlite3_column_bytes(Sel, 1), SQLITE_TRANSIENT);
            sqlite3_bind_double(ins, 3, sqlite3_column_double(Sel, 2));
            sqlite3_bind_text(ins, 4, reinterpret_cast<const char*>(sqlite3_column_text(Sel, 3)),
                              sqlite3_column_bytes(Sel, 3), SQLITE_TRANSIENT);
            sqlite3_bind_blob(ins, 5, sqlite3_column_blob(Sel, 4), sqlite3_column_bytes(Sel, 4), SQLITE_TRANSIENT);
            Check(sqlite3_step(ins), dst, "insert");
            if (sqlite3_changes(dst) != 1) std::exit(1);
            sqlite3_reset(ins);
        },
        [&] {
            Exec(dst, "commit");
            open = false;
        });
    sqlite3_finalize(ins);
    const double seconds = Seconds(start);
    sqlite3_close(dst);
    return rows / seconds;
}

std::string ConnectionsFile;

double BatchCopy(const std::string& Destination, int CommitCount) {
    return BatchMoveBench::BatchCopy(ConnectionsFile, CommitCount, [&] { MakeEmptyDestination(Destination); });
}

}  // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const auto dir = std::filesystem::temp_directory_path() / ("zv_bench_bm_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ::setenv("XDG_CONFIG_HOME", dir.string().c_str(), 1);
    const std::string sourceFile = (dir / "src.db").string();
    const std::string destinationFile = (dir / "dst.db").string();
    {
        Rtl::TMemIniFile ini((dir / "connections.ini").string());
        ini.WriteString("S", "DriverName", "Sqlite");
        ini.WriteString("S", "Database", sourceFile);
        ini.WriteString("D", "DriverName", "Sqlite");
        ini.WriteString("D", "Database", destinationFile);
        for (const char* alias : {"S", "D"}) ini.WriteString(alias, "CreateDatabase", "True");
        ini.UpdateFile();
    }
    Dbx::Drivers::RegisterSqliteDriver();
    ConnectionsFile = (dir / "connections.ini").string();

    auto runSize = [&](int Rows, int CommitCount) {
        MakeSource(sourceFile, Rows);
        return Best([&] { return BatchCopy(destinationFile, CommitCount); });
    };

    MakeSource(sourceFile, rows);
    // Taken in turns, so that a busy spell of the disk does not fall on one
    // side of the ratio only.
    double raw = 0, ours = 0;
    for (int i = 0; i < Repeats; ++i) {
        raw = std::max(raw, RawCopy(sourceFile, destinationFile, 100));
        ours = std::max(ours, BatchCopy(destinationFile, 100));
    }
    std::printf("%d rows, commit count 100: raw sqlite3 %.0f rows/s, batch move %.0f rows/s\n", rows, raw, ours);

    std::printf("rows per second by commit count (%d rows):", rows);
    for (int commitCount : {1, 100, 1000, 0}) {
        // Commit count 1 is fsync-bound: a tenth of the rows tells as much.
        const int n = commitCount == 1 ? std::max(1, rows / 10) : rows;
        std::printf(" %d: %.0f", commitCount, runSize(n, commitCount));
    }
    std::printf("\nrows per second by row count (commit count 100):");
    double first = 0, last = 0;
    for (int n : {rows / 10, rows, rows * 10}) {
        const double perSecond = runSize(n, 100);
        if (first == 0) first = perSecond;
        last = perSecond;
        std::printf(" %d: %.0f", n, perSecond);
    }
    std::printf("\n");
    ZAVODbTablesFinalize();
    std::filesystem::remove_all(dir);
    std::printf("batchmove_sqlite_vs_raw %.2f\n", raw > 0 ? ours / raw : 0);
    std::printf("batchmove_flat_rows_100x %.2f\n", first > 0 ? last / first : 0);
    return 0;
}
