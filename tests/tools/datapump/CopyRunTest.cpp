// The Data Pump end to end: a SQLite source and a target on SQLite, Firebird
// or MariaDB, the wizard driven page by page, tables chosen, mappings
// inspected and changed, the copy run, the target's rows compared value by
// value with the source, the report rows of deliberate failures, the saved
// report loaded back, Stop and closing during a run.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "DMetaData.h"
#include "FAboutDataPump.h"
#include "FWizardPump.h"
#include "src/DbTablesFixture.h"

using namespace Zavolant;
using namespace Zavolant::Gui;
using Testing::ExecEach;

namespace {

// Every row of Table on Database (ordered by ID), fields joined by '|'.
QStringList RowsOf(const std::string& DatabaseName, const std::string& Table) {
    TZAVOQuery q(nullptr);
    q.SetDatabaseName(DatabaseName);
    q.SQL()->SetText("select ID, NAME, QTY from " + Table + " order by ID");
    q.Open();
    QStringList rows;
    for (; !q.Eof(); q.Next()) {
        QStringList cells;
        for (int i = 0; i < q.FieldCount(); ++i) cells << QString::fromStdString(q.Fields()->Fields(i)->AsString());
        rows << cells.join('|');
    }
    return rows;
}

QStringList ReportRows(DataSnap::TClientDataSet& Report) {
    QStringList rows;
    for (Report.First(); !Report.Eof(); Report.Next())
        rows << QString::fromStdString(Report.FieldByName("OBJECT")->AsString() + " " +
                                       Report.FieldByName("OPERATION")->AsString());
    return rows;
}

}  // namespace

class CopyRunTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Testing::ScopedConfigHome> FHome;
    std::unique_ptr<Testing::TempDir> FDir;
    TScriptedDialogs* FDialogs = nullptr;
    std::string FDriver;

    // Source (SQLite): PEOPLE 1..5, DUPS 1..3, LONGS with a long name, NOTARGET.
    // Target (the driver's scratch database): the same tables, empty, except
    // DUPS holding ID 2, LONGS with a short NAME, and no NOTARGET.
    void MakeDatabases() {
        Testing::ServerParams(FDriver);  // fails early when the servers are not running
        const std::string text = "[Source]\nDriverName=Sqlite\nDatabase=" + FDir->File("source.db") +
                                 "\nCreateDatabase=True\n" + Testing::ScratchAliasSection("Target", FDriver);
        ZAVODbTablesFinalize();
        Testing::WriteWholeFile(FDir->File("connections.ini"), text);
        SetCustomConfigFileName(FDir->File("connections.ini"));
        TZAVODatabase source(nullptr);
        source.SetName("PrepSource");
        source.SetAliasName("Source");
        source.SetDatabaseName("PrepSource");
        source.Open();
        TZAVODatabase target(nullptr);
        target.SetName("PrepTarget");
        target.SetAliasName("Target");
        target.SetDatabaseName("PrepTarget");
        target.Open();
        ExecEach(target, {"DROP TABLE PEOPLE", "DROP TABLE DUPS", "DROP TABLE LONGS", "DROP TABLE NOTARGET"});
        for (TZAVODatabase* db : {&source, &target}) {
            ExecEach(*db, {"CREATE TABLE PEOPLE (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), QTY INTEGER)",
                           "CREATE TABLE DUPS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), QTY INTEGER)"});
        }
        ExecEach(source, {"CREATE TABLE LONGS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40), QTY INTEGER)",
                          "CREATE TABLE NOTARGET (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), QTY INTEGER)"});
        ExecEach(target, {"CREATE TABLE LONGS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(5), QTY INTEGER)"});
        for (int i = 1; i <= 5; ++i)
            Testing::Exec(source, "INSERT INTO PEOPLE VALUES (" + std::to_string(i) + ", 'name " + std::to_string(i) +
                                      "', " + std::to_string(i * 10) + ")");
        for (int i = 1; i <= 3; ++i)
            Testing::Exec(source, "INSERT INTO DUPS VALUES (" + std::to_string(i) + ", 'd', " + std::to_string(i) + ")");
        Testing::Exec(target, "INSERT INTO DUPS VALUES (2, 'there', 0)");
        Testing::Exec(source, "INSERT INTO LONGS VALUES (1, 'ok', 1)");
        Testing::Exec(source, "INSERT INTO LONGS VALUES (2, 'much too long for five', 2)");
        Testing::Exec(source, "INSERT INTO NOTARGET VALUES (1, 'x', 1)");
        source.Close();
        target.Close();
    }

    // Drives the wizard to the mapping page with Tables chosen.
    void ToMappings(TfmWizardPump& W, const QStringList& Tables) {
        W.show();
        QCOMPARE(W.lbAlias->count(), 2);
        W.lbAlias->setCurrentRow(0);  // Source
        W.NextPage();
        QCOMPARE(W.PageControl->currentWidget(), W.tsTargetAlias);
        W.lbDest->setCurrentRow(1);  // Target
        W.NextPage();
        QCOMPARE(W.PageControl->currentWidget(), W.tsTables);
        for (const QString& t : Tables) {
            const auto found = W.lbSourceTables->findItems(t, Qt::MatchExactly);
            QVERIFY2(found.size() == 1, qPrintable(t));
            found[0]->setSelected(true);
        }
        W.ActionList->UpdateActions();
        W.AddTableAction->trigger();
        W.NextPage();
        QCOMPARE(W.PageControl->currentWidget(), W.tsMappings);
    }

    void Shot(QWidget* W, const QString& Name) {
        const QByteArray dir = qgetenv("ZAVOLANT_SHOTS_DIR");
        if (!dir.isEmpty()) W->grab().save(QString::fromUtf8(dir) + "/" + Name + ".png");
    }

    void Drivers() {
        QTest::addColumn<QString>("driver");
        for (const char* d : {"Sqlite", "Firebird", "MySQL"}) QTest::newRow(d) << QString(d);
    }

private slots:
    void initTestCase() { SetApplicationTitle("Zavolant Data pump tool test"); }
    void cleanupTestCase() {
        ZAVODbTablesFinalize();
        Testing::ScratchDatabases().clear();
    }
    void init() {
        FHome = std::make_unique<Testing::ScopedConfigHome>();
        FDir = std::make_unique<Testing::TempDir>();
        auto dialogs = std::make_unique<TScriptedDialogs>();
        FDialogs = dialogs.get();
        SetDialogs(std::move(dialogs));
    }
    void cleanup() {
        SetDialogs(nullptr);
        ZAVODbTablesFinalize();
        FDir.reset();
        FHome.reset();
    }

    void copiesTheChosenTablesAndReportsEachFailure_data() { Drivers(); }
    void copiesTheChosenTablesAndReportsEachFailure() {
        QFETCH(QString, driver);
        FDriver = driver.toStdString();
        MakeDatabases();
        TfmWizardPump w;
        Shot(&w, "page0-" + driver);
        ToMappings(w, {"PEOPLE", "DUPS", "LONGS"});
        Shot(&w, "page3-" + driver);
        // One row per table, in the selected list's order, as built.
        QStringList built;
        for (w.cdsMappings->First(); !w.cdsMappings->Eof(); w.cdsMappings->Next())
            built << QString::fromStdString(w.cdsMappings->FieldByName("TABLENAME")->AsString() + " " +
                                            w.cdsMappings->FieldByName("FIELDSSTATUS")->AsString() + " " +
                                            w.cdsMappings->FieldByName("BATCHMODEDESC")->AsString());
        QCOMPARE(built, (QStringList{"DUPS Unchanged Update/Append", "LONGS Unchanged Update/Append",
                                     "PEOPLE Unchanged Update/Append"}));
        w.cdsMappings->Last();
        QCOMPARE(QString::fromStdString(w.cdsMappings->FieldByName("FIELDSMAPPING")->AsString()),
                 QString("ID=ID\r\nNAME=NAME\r\nQTY=QTY\r\n"));
        // Change PEOPLE's pairs: the target's QTY takes the source's ID.
        w.MemoFieldMappings->setPlainText("ID=ID\nNAME=NAME\nQTY=ID\n");
        w.ActionList->UpdateActions();
        QVERIFY(w.UpsizeAction->isEnabled());
        w.RunUpsize();
        QCOMPARE(w.PageControl->currentWidget(), w.tsReport);
        QVERIFY(w.ProgressBar->isHidden());
        QVERIFY(!w.InProcess());
        Shot(&w, "page4-" + driver);

        QCOMPARE(RowsOf("DbxTarget", "PEOPLE"),
                 (QStringList{"1|name 1|1", "2|name 2|2", "3|name 3|3", "4|name 4|4", "5|name 5|5"}));
        QCOMPARE(RowsOf("DbxTarget", "DUPS"), (QStringList{"1|d|1", "2|there|0", "3|d|3"}));
        QStringList expected{"DUPS BATCH"};
        if (FDriver != "Sqlite") expected << "LONGS BATCH";  // SQLite does not hold a text to its declared size
        QCOMPARE(ReportRows(*w.cdsReport), expected);
        w.cdsReport->First();
        const QString error = QString::fromStdString(w.cdsReport->FieldByName("ERROR")->AsString());
        QVERIFY2(error.contains("\r\n") && error.contains("2"), qPrintable(error));

        // The report saved and loaded back.
        const std::string file = FDir->File("report.xml");
        FDialogs->Answer(mrOk, QString::fromStdString(file));
        w.ActionList->UpdateActions();
        w.SaveReportAction->trigger();
        DataSnap::TClientDataSet back(nullptr);
        back.LoadFromFile(file);
        QCOMPARE(ReportRows(back), expected);
        back.First();
        QCOMPARE(QString::fromStdString(back.FieldByName("ERROR")->AsString()), error);

        // A second run replaces the report and starts again at the first row.
        w.PriorPage();
        w.RunUpsize();
        QVERIFY(w.cdsReport->RecordCount() >= 3);  // every row is on the target now
        QCOMPARE(RowsOf("DbxTarget", "PEOPLE").size(), 5);
    }

    void aMissingTargetTableEndsTheRunOnTheReportPage() {
        FDriver = "Sqlite";
        MakeDatabases();
        TfmWizardPump w;
        ToMappings(w, {"NOTARGET", "PEOPLE"});
        QVERIFY_THROWS_EXCEPTION(std::exception, w.RunUpsize());
        QCOMPARE(w.PageControl->currentWidget(), w.tsReport);
        QVERIFY(!w.InProcess());
        QCOMPARE(RowsOf("DbxTarget", "PEOPLE").size(), 0);  // the run ended before it
    }

    void aCommitCountThatIsNoNumberCopiesNothing() {
        FDriver = "Sqlite";
        MakeDatabases();
        TfmWizardPump w;
        ToMappings(w, {"PEOPLE"});
        w.edCommitCount->setText("x");
        QVERIFY_THROWS_EXCEPTION(std::exception, w.RunUpsize());
        QCOMPARE(w.PageControl->currentWidget(), w.tsReport);
        QCOMPARE(w.cdsReport->RecordCount(), 0);
        QCOMPARE(RowsOf("DbxTarget", "PEOPLE").size(), 0);
    }

    // The update mode has no way to find a target row: the report says so
    // rather than counting the table as moved.
    void theUpdateModeIsReportedAsSuch() {
        FDriver = "Sqlite";
        MakeDatabases();
        TfmWizardPump w;
        ToMappings(w, {"PEOPLE"});
        w.rgBatchMode->Choose(1);
        w.RunUpsize();
        QCOMPARE(ReportRows(*w.cdsReport), (QStringList{"PEOPLE UPDATE"}));
        QCOMPARE(RowsOf("DbxTarget", "PEOPLE").size(), 0);
    }

    void stopEndsTheRunBeforeTheNextTable() {
        FDriver = "Sqlite";
        MakeDatabases();
        TfmWizardPump w;
        ToMappings(w, {"DUPS", "PEOPLE"});
        QVERIFY(w.DBGrid1->isEnabled());
        bool sawDisabled = false;
        // Stop chosen while DUPS is copied: the batch move's first record
        // failure is a moment inside that table.
        w.cdsMappings->AfterScroll = [&](Db::TDataSet*) {
            if (w.InProcess() && w.cdsMappings->RecNo() == 2) {
                sawDisabled = !w.DBGrid1->isEnabled() && !w.rgBatchMode->isEnabled() && !w.edCommitCount->isEnabled();
                QVERIFY(w.StopAction->isEnabled() && !w.ExitAction->isEnabled());
                QTimer::singleShot(0, w.StopAction, &QAction::trigger);
            }
        };
        FDialogs->Answer(mrOk);
        w.RunUpsize();
        w.cdsMappings->AfterScroll = nullptr;
        QVERIFY(sawDisabled);
        QCOMPARE(FDialogs->Questions().back().Text, QString("Upsize process stopped!"));
        QCOMPARE(w.PageControl->currentWidget(), w.tsReport);
        QCOMPARE(RowsOf("DbxTarget", "DUPS").size(), 3);
        QCOMPARE(RowsOf("DbxTarget", "PEOPLE").size(), 0);
        QVERIFY(w.DBGrid1->isEnabled());
    }

    void closingDuringARunStopsItAndClosesAfterwards() {
        FDriver = "Sqlite";
        MakeDatabases();
        TfmWizardPump w;
        ToMappings(w, {"DUPS", "PEOPLE"});
        w.cdsMappings->AfterScroll = [&](Db::TDataSet*) {
            if (w.InProcess() && w.cdsMappings->RecNo() == 2) QTimer::singleShot(0, &w, &QWidget::close);
        };
        FDialogs->Answer(mrYes);  // "Are you sure you want to exit the Data Pump?"
        w.RunUpsize();
        w.cdsMappings->AfterScroll = nullptr;
        QCOMPARE(FDialogs->Questions().back().Text, QString("Are you sure you want to exit the Data Pump?"));
        QTRY_VERIFY(!w.isVisible());
        QCOMPARE(RowsOf("DbxTarget", "PEOPLE").size(), 0);
        QVERIFY(!w.dmMetaData->SQLMetaData->Connected());
    }

    void theAboutBoxLooksAsDesigned() {
        TfmAboutDataPump about;
        about.show();
        Shot(&about, "about");
        QCOMPARE(about.windowTitle(), QString("Information"));
    }
};

QTEST_MAIN(CopyRunTest)
#include "CopyRunTest.moc"
