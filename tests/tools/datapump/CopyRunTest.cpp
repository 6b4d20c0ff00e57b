// The Data Pump end to end: a SQLite source and a target on SQLite, Firebird
// or MariaDB, the wizard driven to the mapping page, mappings changed, the
// copy run, the target's rows compared value by value with the source, the
// report rows of deliberate failures, the saved report loaded back, Stop and
// closing during a run.
#include <QTimer>

#include "PumpFixture.h"

using namespace PumpTesting;

class CopyRunTest : public PumpFixture {
    Q_OBJECT

private slots:
    void cleanupTestCase() { EndSuite(); }
    void init() { Begin(); }
    void cleanup() { End(); }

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
        QCOMPARE(QString::fromStdString(w.cdsMappings->FieldByName("FIELDSMAPPING")->AsString()),
                 QString("ID=ID\r\nNAME=NAME\r\nQTY=ID\r\n"));
        w.ActionList->UpdateActions();
        QVERIFY(w.UpsizeAction->isEnabled());
        // DUPS appends only: its row 2, on the target already, is a duplicate key.
        QVERIFY(w.cdsMappings->Locate("TABLENAME", Rtl::Variant(std::string("DUPS")), {}));
        w.rgBatchMode->Choose(0);
        w.RunUpsize();
        QCOMPARE(w.PageControl->currentWidget(), w.tsReport);
        QVERIFY(w.ProgressBar->isHidden());
        QVERIFY(!w.InProcess());
        Shot(&w, "page4-" + driver);

        QCOMPARE(RowsOf("DbxTarget", "PEOPLE"),
                 (QStringList{"1|name 1|1", "2|name 2|2", "3|name 3|3", "4|name 4|4", "5|name 5|5"}));
        QCOMPARE(RowsOf("DbxTarget", "DUPS"), (QStringList{"1|d|1", "2|there|0", "3|d|3"}));
        // LONGS' long name does not fit the target's column: its row is
        // reported, never written cut short.
        QCOMPARE(RowsOf("DbxTarget", "LONGS"), (QStringList{"1|ok|1"}));
        const QStringList expected{"DUPS BATCH", "LONGS BATCH"};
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

    // The source query names the table as a name, whatever it holds.
    void aTableWhoseNameHoldsABlankIsCopied_data() { Drivers(); }
    void aTableWhoseNameHoldsABlankIsCopied() {
        QFETCH(QString, driver);
        FDriver = driver.toStdString();
        MakeDatabases();
        const std::string table = "ORDER ITEMS";
        for (const char* alias : {"Source", "Target"}) {
            TZAVODatabase db(nullptr);
            db.SetName(std::string("Prep") + alias);
            db.SetAliasName(alias);
            db.SetDatabaseName(std::string("Prep") + alias);
            db.Open();
            const std::string quoted = db.SQLConnection()->DriverConnection()->QuoteIdentifier(table);
            ExecEach(db, {"DROP TABLE " + quoted});
            Testing::Exec(db, "CREATE TABLE " + quoted + " (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), QTY INTEGER)");
            if (std::string(alias) == "Source") Testing::Exec(db, "INSERT INTO " + quoted + " VALUES (1, 'one', 10)");
        }
        TfmWizardPump w;
        ToMappings(w, {QString::fromStdString(table)});
        w.RunUpsize();
        QCOMPARE(w.cdsReport->RecordCount(), 0);
        QCOMPARE(RowsOf("DbxTarget", Dbx::FindDriver(FDriver)->CreateConnection()->QuoteIdentifier(table)),
                 (QStringList{"1|one|10"}));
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

    // Only Update into an empty target finds no row: each record is
    // reported, none is appended.
    void theUpdateModeIsReportedAsSuch() {
        FDriver = "Sqlite";
        MakeDatabases();
        TfmWizardPump w;
        ToMappings(w, {"PEOPLE"});
        w.rgBatchMode->Choose(1);
        w.RunUpsize();
        QCOMPARE(ReportRows(*w.cdsReport), QStringList(5, "PEOPLE UPDATE"));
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
