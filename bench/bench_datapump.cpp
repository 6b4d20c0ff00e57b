// A Data Pump run of 100,000 rows SQLite to SQLite (commit count 100),
// through the wizard window on the offscreen platform, against the batch
// move alone on the same data with the same source query and destination
// table. The window must not slow the copy: it handles messages once per
// table. Prints datapump_run_ratio = run time / batch move time (best of
// three each, wall time, alternating). Then the peak memory of a run of
// 1,000,000 rows against that of 100,000 rows, each run in a process of its
// own: a run holds a bounded number of rows whatever the table's size.
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "BenchPeakMemory.h"
#include "DMetaData.h"
#include "FAboutDataPump.h"
#include "FWizardPump.h"
#include "ZAVODbTables.h"
#include "dbtables/BatchMove.h"
#include "dbx/drivers/Drivers.h"
#include "gui/Dialogs.h"
#include "BenchPump.h"

using namespace Zavolant;
using namespace ZavolantBench;

namespace {

constexpr int RowCount = 100000;

void EmptyTarget() { Exec("Target", {"DELETE FROM ROWS"}); }

// The batch move alone: the same query and table the run makes.
void BatchMoveAlone() {
    TZAVODatabase source(nullptr), target(nullptr);
    source.SetName("AloneSource");
    source.SetAliasName("Source");
    source.SetDatabaseName("AloneSource");
    target.SetName("AloneTarget");
    target.SetAliasName("Target");
    target.SetDatabaseName("AloneTarget");
    source.Open();
    target.Open();
    TZAVOQuery query(nullptr);
    query.SetDatabaseName("AloneSource");
    query.SQL()->SetText("select * from ROWS");
    TZAVOTable table(nullptr);
    table.SetDatabaseName("AloneTarget");
    table.SetTableName("ROWS");
    table.SetUpdateMode(Db::upWhereKeyOnly);
    table.SetPacketRecords(0);
    table.Open();
    TZAVOBatchMove move(nullptr);
    move.SetSource(&query);
    move.SetDestination(&table);
    move.SetCommitCount(100);
    move.SetMode(batAppendUpdate);
    Rtl::TStringList mappings;
    mappings.SetText("ID=ID\r\nNAME=NAME\r\nAMOUNT=AMOUNT\r\n");
    move.SetMappings(mappings);
    move.Execute();
    table.Close();
    source.Close();
    target.Close();
}

// Rows source rows, an empty target.
void MakeTables(int Rows) {
    const std::string create = "CREATE TABLE ROWS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40), AMOUNT DOUBLE PRECISION)";
    Exec("Source", {"DROP TABLE ROWS", create,
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(Rows) +
                        ") INSERT INTO ROWS SELECT i, 'name ' || i, i * 1.5 FROM n"});
    Exec("Target", {"DROP TABLE ROWS", create});
}

// One run of the wizard over the source table: its seconds, or a negative
// figure when it reported failures.
double RunPump() {
    TfmWizardPump w;
    ToMappingPage(w);
    const double seconds = Seconds([&] { w.RunUpsize(); });
    if (w.cdsMappings->RecordCount() != 1 || w.cdsReport->RecordCount() != 0) {
        std::fprintf(stderr, "the run reported %d failures\n", w.cdsReport->RecordCount());
        return -1;
    }
    w.CloseDatabases();
    w.PageControl->setCurrentIndex(0);  // closes without the question
    return seconds;
}

constexpr const char* PeakFolderVariable = "ZV_BENCH_PEAK_DIR";

}  // namespace

int main(int argc, char* argv[]) {
    std::string peakCase;
    int peakRows = 0;
    const bool peakChild = ZavolantBench::IsPeakChild(argc, argv, peakCase, peakRows);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Dbx::Drivers::RegisterAllDrivers();
    SetApplicationTitle("Zavolant Data pump tool bench");
    if (peakChild) {
        // One run over the tables the parent made.
        const char* dir = std::getenv(PeakFolderVariable);
        if (!dir) return 1;
        UseSqliteAliases(dir);
        const double base = ZavolantBench::ResidentKB();
        if (RunPump() < 0) return 1;
        ZavolantBench::PrintPeak(base);
        return 0;
    }
    const auto dir = MakeSqliteAliases("zavolant-pump-bench");
    MakeTables(RowCount);

    double alone = 1e9, run = 1e9;
    for (int round = 0; round < 3; ++round) {
        EmptyTarget();
        alone = std::min(alone, Seconds(BatchMoveAlone));
        EmptyTarget();
        const double seconds = RunPump();
        if (seconds < 0) return 1;
        run = std::min(run, seconds);
    }
    std::printf("datapump: %d rows in %.3f s; batch move alone %.3f s\n", RowCount, run, alone);
    ZAVODbTablesFinalize();

    ::setenv(PeakFolderVariable, dir.c_str(), 1);
    ZavolantBench::TPeak peaks[2];
    const int sizes[2] = {100000, 1000000};
    for (int i = 0; i < 2; ++i) {
        UseSqliteAliases(dir);  // the finalization forgets the connections file
        MakeTables(sizes[i]);
        ZAVODbTablesFinalize();
        peaks[i] = ZavolantBench::MeasurePeak("datapump", sizes[i]);
        std::printf("datapump run of %d rows: peak resident %.1f MB, %.1f MB above the start\n", sizes[i],
                    peaks[i].PeakKB / 1024, peaks[i].GrowthKB() / 1024);
    }
    std::printf("datapump_run_ratio %.2f\n", run / alone);
    std::printf("datapump_peak_memory_1m_vs_100k %.2f\n", ZavolantBench::PeakRatio(peaks[1], peaks[0]));
    std::printf("datapump_peak_growth_1m_vs_100k %.2f\n",
                peaks[0].GrowthKB() > 0 ? peaks[1].GrowthKB() / peaks[0].GrowthKB() : 0);
    std::filesystem::remove_all(dir);
    return 0;
}
