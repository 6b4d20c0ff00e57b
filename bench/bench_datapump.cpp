// A Data Pump run of 100,000 rows SQLite to SQLite (commit count 100),
// through the wizard window on the offscreen platform, against the batch
// move alone on the same data with the same source query and destination
// table. The window must not slow the copy: it handles messages once per
// table. Prints datapump_run_ratio = run time / batch move time (best of
// three each, wall time, alternating).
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

}  // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Dbx::Drivers::RegisterAllDrivers();
    SetApplicationTitle("Zavolant Data pump tool bench");
    const auto dir = MakeSqliteAliases("zavolant-pump-bench");
    const std::string create = "CREATE TABLE ROWS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40), AMOUNT DOUBLE PRECISION)";
    Exec("Source", {create, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                                std::to_string(RowCount) +
                                ") INSERT INTO ROWS SELECT i, 'name ' || i, i * 1.5 FROM n"});
    Exec("Target", {create});

    double alone = 1e9, run = 1e9;
    for (int round = 0; round < 3; ++round) {
        EmptyTarget();
        alone = std::min(alone, Seconds(BatchMoveAlone));
        EmptyTarget();
        TfmWizardPump w;
        ToMappingPage(w);
        run = std::min(run, Seconds([&] { w.RunUpsize(); }));
        if (w.cdsMappings->RecordCount() != 1 || w.cdsReport->RecordCount() != 0) {
            std::fprintf(stderr, "the run reported %d failures\n", w.cdsReport->RecordCount());
            return 1;
        }
        w.CloseDatabases();
        w.PageControl->setCurrentIndex(0);  // closes without the question
    }
    std::printf("datapump: %d rows in %.3f s; batch move alone %.3f s\n", RowCount, run, alone);
    std::printf("datapump_run_ratio %.2f\n", run / alone);
    ZAVODbTablesFinalize();
    std::filesystem::remove_all(dir);
    return 0;
}
