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

using namespace Zavolant;

namespace {

constexpr int RowCount = 100000;

double Seconds(const std::function<void()>& Body) {
    const auto start = std::chrono::steady_clock::now();
    Body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Exec(const std::string& Alias, const std::vector<std::string>& Sqls) {
    TZAVODatabase db(nullptr);
    db.SetName("Bench" + Alias);
    db.SetAliasName(Alias);
    db.SetDatabaseName("Bench" + Alias);
    db.Open();
    for (const auto& sql : Sqls) {
        try {
            db.SQLConnection()->ExecuteDirect(sql);
        } catch (const Db::EDatabaseError&) {
        }
    }
    db.Close();
}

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
    const auto dir = std::filesystem::temp_directory_path() / ("zavolant-pump-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string ini = (dir / "connections.ini").string();
    std::ofstream(ini) << "[Source]\nDriverName=Sqlite\nDatabase=" << (dir / "source.db").string()
                       << "\nCreateDatabase=True\n[Target]\nDriverName=Sqlite\nDatabase=" << (dir / "target.db").string()
                       << "\nCreateDatabase=True\n";
    SetCustomConfigFileName(ini);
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
        w.show();
        w.lbAlias->setCurrentRow(0);
        w.NextPage();
        w.lbDest->setCurrentRow(1);
        w.NextPage();
        w.SelectTable(0);
        w.NextPage();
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
