// The cost of a Data Pump report row as the report grows: runs through the
// wizard window (offscreen) in which every record fails (Only Append into a
// SQLite target that holds each key already), with 1,000, 10,000 and 100,000
// failing records. A report row must cost the same whatever the report
// holds: prints the cost per failing row at each size and
//   datapump_report_row_ratio_10k  = per-row cost at 10,000 / at 1,000
//   datapump_report_row_ratio_100k = per-row cost at 100,000 / at 1,000
// (best of three runs each, wall time). An optional argument caps the
// largest size, for measuring a build whose rows do not cost the same.
#include <QApplication>
#include <QListWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "DMetaData.h"
#include "FAboutDataPump.h"
#include "FWizardPump.h"
#include "ZAVODbTables.h"
#include "dbx/drivers/Drivers.h"
#include "gui/Dialogs.h"
#include "BenchPump.h"

using namespace Zavolant;
using namespace ZavolantBench;

namespace {

// Both databases hold the rows 1..Count: every record of the run fails.
void MakeRows(int Count) {
    const std::string fill = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                             std::to_string(Count) + ") INSERT INTO ROWS SELECT i, 'name ' || i FROM n";
    for (const char* alias : {"Source", "Target"})
        Exec(alias, {"DROP TABLE ROWS", "CREATE TABLE ROWS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40))", fill});
}

// One run, Only Append; its time, or a negative one when the report does
// not hold one row per record.
double OneRun(int Count) {
    TfmWizardPump w;
    ToMappingPage(w);
    w.rgBatchMode->Choose(0);
    const double seconds = Seconds([&] { w.RunUpsize(); });
    const int reported = w.cdsReport->RecordCount();
    w.CloseDatabases();
    w.PageControl->setCurrentIndex(0);  // closes without the question
    if (reported != Count) {
        std::fprintf(stderr, "%d records gave %d report rows\n", Count, reported);
        return -1;
    }
    return seconds;
}

}  // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const int largest = argc > 1 ? std::atoi(argv[1]) : 100000;
    QApplication app(argc, argv);
    Dbx::Drivers::RegisterAllDrivers();
    SetApplicationTitle("Zavolant Data pump tool bench");
    const auto dir = MakeSqliteAliases("zavolant-report-bench");

    std::vector<std::pair<int, double>> perRow;  // failures, seconds per failing row
    int status = 0;
    for (int count : {1000, 10000, 100000}) {
        if (count > largest) break;
        MakeRows(count);
        double best = 1e9;
        for (int round = 0; round < 3; ++round) {
            const double seconds = OneRun(count);
            if (seconds < 0) status = 1;
            best = std::min(best, seconds);
        }
        perRow.emplace_back(count, best / count);
        std::printf("datapump report: %d failing records in %.3f s, %.2f us per row\n", count, best,
                    best / count * 1e6);
        std::fflush(stdout);
    }
    for (std::size_t i = 1; i < perRow.size(); ++i)
        std::printf("datapump_report_row_ratio_%dk %.2f\n", perRow[i].first / 1000, perRow[i].second / perRow[0].second);
    ZAVODbTablesFinalize();
    std::filesystem::remove_all(dir);
    return status;
}
