// Batch move speed: copying rows of (integer key, varchar(40), decimal(12,2),
// double, timestamp, 200-byte blob) from one SQLite file to another with the
// Data Pump's settings (a query as source, a table without update object as
// destination, opened with no rows, error handlers assigned), against a raw
// sqlite3 loop that reads the source with a prepared select and writes with a
// prepared insert, committing at the same points. The copy runs in a folder
// on disk and in a memory-backed one (/dev/shm), where the disk hides none of
// the CPU cost. Rows per second for several commit counts, and the cost per
// record beyond the raw loop at 10,000 and 1,000,000 rows, show whether the
// cost per row stays flat. The peak memory of a copy of 1,000,000 rows, each
// copy in a process of its own, against that of 100,000 rows shows whether
// what the copy holds stays bounded. Each ratio is printed on its own line.
//   bench_batchmove [rows [large-rows]]   (default 100000 and 1000000)
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "BatchMoveSource.h"
#include "BenchPeakMemory.h"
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
    Check(sqlite3_prepare_v2(dst, "insert into T (ID, NAME, PRICE, AMOUNT, STAMP, DATA) values (?, ?, ?, ?, ?, ?)", -1,
                             &ins, nullptr),
          dst, "prepare");
    bool open = false;
    const int rows = ReadSource(
        Source, CommitCount,
        [&](sqlite3_stmt* Sel) {
            if (!open) {
                Exec(dst, "begin");
                open = true;
            }
            sqlite3_bind_int64(ins, 1, sqlite3_column_int64(Sel, ColId));
            sqlite3_bind_text(ins, 2, reinterpret_cast<const char*>(sqlite3_column_text(Sel, ColName)),
                              sqlite3_column_bytes(Sel, ColName), SQLITE_TRANSIENT);
            // The decimal as stored (a number): the copy keeps its storage class.
            sqlite3_bind_value(ins, 3, sqlite3_column_value(Sel, ColPrice));
            sqlite3_bind_double(ins, 4, sqlite3_column_double(Sel, ColAmount));
            sqlite3_bind_text(ins, 5, reinterpret_cast<const char*>(sqlite3_column_text(Sel, ColStamp)),
                              sqlite3_column_bytes(Sel, ColStamp), SQLITE_TRANSIENT);
            sqlite3_bind_blob(ins, 6, sqlite3_column_blob(Sel, ColData), sqlite3_column_bytes(Sel, ColData),
                              SQLITE_TRANSIENT);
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

// One folder's source and destination files, and the connections file whose
// aliases "S" and "D" name them.
struct TFolder {
    std::filesystem::path Dir;
    std::string Source, Destination, Connections;

    explicit TFolder(const std::filesystem::path& Where)
        : Dir(Where / ("zv_bench_bm_" + std::to_string(::getpid()))),
          Source((Dir / "src.db").string()),
          Destination((Dir / "dst.db").string()),
          Connections((Dir / "connections.ini").string()) {
        std::filesystem::create_directories(Dir);
        Rtl::TMemIniFile ini(Connections);
        ini.WriteString("S", "DriverName", "Sqlite");
        ini.WriteString("S", "Database", Source);
        ini.WriteString("D", "DriverName", "Sqlite");
        ini.WriteString("D", "Database", Destination);
        for (const char* alias : {"S", "D"}) ini.WriteString(alias, "CreateDatabase", "True");
        ini.UpdateFile();
    }
    ~TFolder() { std::filesystem::remove_all(Dir); }
};

struct TPair {
    double Raw = 0, Ours = 0;  // rows per second
    double Ratio() const { return Raw > 0 ? Ours / Raw : 0; }
    // Microseconds per record the batch move spends beyond the raw loop.
    double ExtraMicroseconds() const { return Raw > 0 && Ours > 0 ? 1e6 / Ours - 1e6 / Raw : 0; }
};

// Both sides on Rows rows in Folder with commit count 100, best of each,
// taken in turns, so that a busy spell of the machine does not fall on one
// side of the ratio only.
TPair Compare(const TFolder& Folder, int Rows) {
    MakeSource(Folder.Source, Rows);
    ConnectionsFile = Folder.Connections;
    TPair best;
    for (int i = 0; i < Repeats; ++i) {
        best.Raw = std::max(best.Raw, RawCopy(Folder.Source, Folder.Destination, 100));
        best.Ours = std::max(best.Ours, BatchCopy(Folder.Destination, 100));
    }
    return best;
}

// The folder of the peak-memory copies, handed to each child.
constexpr const char* PeakFolderVariable = "ZV_BENCH_PEAK_DIR";

std::string PeakSource(const TFolder& Folder, int Rows) {
    return (Folder.Dir / ("src-" + std::to_string(Rows) + ".db")).string();
}

// The child: one copy of Rows rows from the source made for it; its peak.
int PeakChild(int Rows) {
    const char* dir = std::getenv(PeakFolderVariable);
    if (!dir) return 1;
    const std::filesystem::path folder(dir);
    const std::string connections = (folder / ("connections-" + std::to_string(Rows) + ".ini")).string();
    const std::string destination = (folder / "dst.db").string();
    Dbx::Drivers::RegisterSqliteDriver();
    const double base = ZavolantBench::ResidentKB();
    BatchMoveBench::BatchCopy(connections, 100, [&] { MakeEmptyDestination(destination); });
    ZavolantBench::PrintPeak(base);
    return 0;
}

// The peaks of copies of Small and Large rows (commit count 100) into an
// empty table, each in a child of its own.
std::pair<ZavolantBench::TPeak, ZavolantBench::TPeak> PeakMemory(const TFolder& Folder, int Small, int Large) {
    ::setenv(PeakFolderVariable, Folder.Dir.c_str(), 1);
    std::pair<ZavolantBench::TPeak, ZavolantBench::TPeak> peaks;
    for (auto [n, peak] : {std::pair{Small, &peaks.first}, std::pair{Large, &peaks.second}}) {
        const std::string source = PeakSource(Folder, n);
        MakeSource(source, n);
        Rtl::TMemIniFile ini((Folder.Dir / ("connections-" + std::to_string(n) + ".ini")).string());
        ini.WriteString("S", "DriverName", "Sqlite");
        ini.WriteString("S", "Database", source);
        ini.WriteString("D", "DriverName", "Sqlite");
        ini.WriteString("D", "Database", (Folder.Dir / "dst.db").string());
        ini.UpdateFile();
        *peak = ZavolantBench::MeasurePeak("batchmove", n);
        std::filesystem::remove(source);
    }
    return peaks;
}

}  // namespace

int main(int argc, char** argv) {
    std::string peakCase;
    int peakRows = 0;
    if (ZavolantBench::IsPeakChild(argc, argv, peakCase, peakRows)) return PeakChild(peakRows);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int largeRows = argc > 2 ? std::atoi(argv[2]) : 1000000;
    const TFolder disk(std::filesystem::temp_directory_path());
    // A memory-backed folder: the copy's cost without the disk's.
    const TFolder memory(std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path());
    ::setenv("XDG_CONFIG_HOME", disk.Dir.string().c_str(), 1);
    Dbx::Drivers::RegisterSqliteDriver();

    const TPair onDisk = Compare(disk, rows);
    std::printf("%d rows, commit count 100, on disk: raw sqlite3 %.0f rows/s, batch move %.0f rows/s\n", rows,
                onDisk.Raw, onDisk.Ours);
    const TPair inMemory = Compare(memory, rows);
    std::printf("%d rows, commit count 100, in %s: raw sqlite3 %.0f rows/s, batch move %.0f rows/s\n", rows,
                memory.Dir.parent_path().c_str(), inMemory.Raw, inMemory.Ours);

    std::printf("rows per second by commit count (%d rows, on disk):", rows);
    ConnectionsFile = disk.Connections;
    for (int commitCount : {1, 100, 1000, 0}) {
        // Commit count 1 is fsync-bound: a tenth of the rows tells as much.
        const int n = commitCount == 1 ? std::max(1, rows / 10) : rows;
        MakeSource(disk.Source, n);
        std::printf(" %d: %.0f", commitCount, Best([&] { return BatchCopy(disk.Destination, commitCount); }));
    }
    std::printf("\n");

    // The cost per record where the disk does not hide it, small and large.
    const int smallRows = 10000;
    const TPair small = Compare(memory, smallRows);
    const TPair large = Compare(memory, largeRows);
    for (const auto& [n, pair] : {std::pair{smallRows, small}, std::pair{largeRows, large}})
        std::printf("%d rows in memory: raw %.0f rows/s, batch move %.0f rows/s, %.2f us per record beyond raw\n", n,
                    pair.Raw, pair.Ours, pair.ExtraMicroseconds());
    ZAVODbTablesFinalize();

    const auto [peakSmall, peakLarge] = PeakMemory(disk, rows, largeRows);
    for (const auto& [n, peak] : {std::pair{rows, peakSmall}, std::pair{largeRows, peakLarge}})
        std::printf("%d rows copied: peak resident %.1f MB, %.1f MB above the start\n", n, peak.PeakKB / 1024,
                    peak.GrowthKB() / 1024);
    std::printf("batchmove_sqlite_vs_raw %.2f\n", onDisk.Ratio());
    std::printf("batchmove_sqlite_memory_vs_raw %.2f\n", inMemory.Ratio());
    std::printf("batchmove_sqlite_memory_10k_vs_raw %.2f\n", small.Ratio());
    std::printf("batchmove_sqlite_memory_1m_vs_raw %.2f\n", large.Ratio());
    std::printf("batchmove_extra_us_per_record_10k %.2f\n", small.ExtraMicroseconds());
    std::printf("batchmove_extra_us_per_record_1m %.2f\n", large.ExtraMicroseconds());
    std::printf("batchmove_flat_rows_100x %.2f\n", small.Ours > 0 ? large.Ours / small.Ours : 0);
    std::printf("batchmove_peak_memory_1m_vs_100k %.2f\n", ZavolantBench::PeakRatio(peakLarge, peakSmall));
    std::printf("batchmove_peak_growth_1m_vs_100k %.2f\n",
                peakSmall.GrowthKB() > 0 ? peakLarge.GrowthKB() / peakSmall.GrowthKB() : 0);
    return 0;
}
