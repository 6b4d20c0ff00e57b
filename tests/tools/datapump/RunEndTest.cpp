// The Data Pump's run beyond single failing records: the update modes find
// the target's rows by its primary key (and refuse a table without one),
// Stop is heard between the records of a table whose report keeps growing,
// what ended a run is in the report and in the saved file, and a value too
// long for its column is reported as the source holds it.
#include <QPushButton>
#include <QTimer>

#include "PumpFixture.h"

using namespace PumpTesting;

namespace {

// Runs SQL on the fixture's source and target databases.
void OnBoth(const std::vector<std::string>& Source, const std::vector<std::string>& Target) {
    for (const auto& [alias, sqls] : {std::pair{"Source", &Source}, std::pair{"Target", &Target}}) {
        TZAVODatabase db(nullptr);
        db.SetName(std::string("Prep") + alias);
        db.SetAliasName(alias);
        db.SetDatabaseName(std::string("Prep") + alias);
        db.Open();
        ExecEach(db, *sqls);
        db.Close();
    }
}

QStringList OperationsOf(DataSnap::TClientDataSet& Report, const QString& Operation) {
    QStringList texts;
    for (Report.First(); !Report.Eof(); Report.Next())
        if (QString::fromStdString(Report.FieldByName("OPERATION")->AsString()) == Operation)
            texts << QString::fromStdString(Report.FieldByName("OBJECT")->AsString() + ": " +
                                            Report.FieldByName("ERROR")->AsString());
    return texts;
}

}  // namespace

class RunEndTest : public PumpFixture {
    Q_OBJECT

    // The mapping row of Table gets batch mode Mode, chosen on the page.
    void ChooseMode(TfmWizardPump& W, const QString& Table, int Mode) {
        QVERIFY(W.cdsMappings->Locate("TABLENAME", Rtl::Variant(Table.toStdString()), {}));
        W.rgBatchMode->Choose(Mode);
    }

private slots:
    void cleanupTestCase() { EndSuite(); }
    void init() { Begin(); }
    void cleanup() { End(); }

    // DUPS has a key (the target holds ID 2 already), NOKEY has none (the
    // target holds its ID 2 already). Per mode: the rows on the target after
    // the run, and the report rows.
    void theUpdateModesFindTargetRowsByTheKey_data() {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("dups");
        QTest::addColumn<QStringList>("report");
        const QStringList refused{"NOKEY UPDATE"};
        for (const char* d : {"Sqlite", "Firebird", "MySQL"}) {
            QTest::addRow("%s update/append", d)
                << QString(d) << 2 << QStringList{"1|d|1", "2|d|2", "3|d|3"} << refused;
            // Records without a target row are reported, not appended.
            QTest::addRow("%s only update", d)
                << QString(d) << 1 << QStringList{"2|d|2"} << QStringList{"DUPS UPDATE", "DUPS UPDATE", "NOKEY UPDATE"};
        }
    }
    void theUpdateModesFindTargetRowsByTheKey() {
        QFETCH(QString, driver);
        QFETCH(int, mode);
        QFETCH(QStringList, dups);
        QFETCH(QStringList, report);
        FDriver = driver.toStdString();
        MakeDatabases();
        const std::string create = "CREATE TABLE NOKEY (ID INTEGER, NAME VARCHAR(20), QTY INTEGER)";
        OnBoth({create, "INSERT INTO NOKEY VALUES (1, 'k', 1)", "INSERT INTO NOKEY VALUES (2, 'k', 2)"},
               {"DROP TABLE NOKEY", create, "INSERT INTO NOKEY VALUES (2, 'there', 0)"});
        TfmWizardPump w;
        ToMappings(w, {"DUPS", "NOKEY"});
        ChooseMode(w, "DUPS", mode);
        ChooseMode(w, "NOKEY", mode);
        w.RunUpsize();
        Shot(&w, "report-update-mode" + QString::number(mode) + "-" + driver);
        QCOMPARE(RowsOf("DbxTarget", "DUPS"), dups);
        QCOMPARE(ReportRows(*w.cdsReport), report);
        // A table without key is refused before any of its rows is written.
        QCOMPARE(RowsOf("DbxTarget", "NOKEY"), QStringList{"2|there|0"});
        const QString why = OperationsOf(*w.cdsReport, "UPDATE").last();
        QVERIFY2(why.contains("NOKEY") && why.contains("primary key"), qPrintable(why));
        if (mode == 1) QVERIFY2(OperationsOf(*w.cdsReport, "UPDATE").first().contains("ID: 1"), "the record not found");
    }

    // A table whose every record fails: Stop pressed while its report grows
    // ends the run between two of its records, and the table after it is
    // not copied.
    void stopIsHeardBetweenTheRecordsOfAGrowingReport() {
        FDriver = "Sqlite";
        MakeDatabases();
        constexpr int Records = 5000;
        const std::string create = "CREATE TABLE MANY (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))";
        const std::string fill = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                                 std::to_string(Records) + ") INSERT INTO MANY SELECT i, 'm' FROM n";
        OnBoth({create, fill}, {"DROP TABLE MANY", create, fill});
        TfmWizardPump w;
        ToMappings(w, {"MANY", "PEOPLE"});
        ChooseMode(w, "MANY", 0);  // every record a duplicate key
        bool clicked = false;
        w.cdsReport->AfterPost = [&](Db::TDataSet*) {
            if (clicked || w.cdsReport->RecordCount() < 10) return;
            clicked = true;
            QTimer::singleShot(0, w.StopButton, [&w] { QTest::mouseClick(w.StopButton, Qt::LeftButton); });
        };
        FDialogs->Answer(mrOk);
        w.RunUpsize();
        w.cdsReport->AfterPost = nullptr;
        QVERIFY(clicked);
        QCOMPARE(FDialogs->Questions().back().Text, QString("Upsize process stopped!"));
        Shot(&w, "report-stopped");
        const int failures = OperationsOf(*w.cdsReport, "BATCH").size();
        QVERIFY2(failures >= 10 && failures < Records, qPrintable(QString::number(failures)));
        QCOMPARE(OperationsOf(*w.cdsReport, "RUN ENDED"), QStringList{"MANY: Upsize process stopped!\r\n"});
        QCOMPARE(OperationsOf(*w.cdsReport, "NOT COPIED").size(), 1);
        QVERIFY(OperationsOf(*w.cdsReport, "NOT COPIED").first().startsWith("PEOPLE: "));
        QCOMPARE(RowsOf("DbxTarget", "PEOPLE").size(), 0);
        QCOMPARE(w.PageControl->currentWidget(), w.tsReport);
        QVERIFY(!w.InProcess());
    }

    // A missing target table ends the run: the dialog says which table of
    // which alias, and the report (also as saved) keeps the error and the
    // tables not copied.
    void whatEndedARunIsInTheReport() {
        FDriver = "Sqlite";
        MakeDatabases();
        TfmWizardPump w;
        ToMappings(w, {"NOTARGET", "PEOPLE"});
        w.ActionList->UpdateActions();
        FDialogs->Answer(mrOk);
        w.UpsizeAction->trigger();  // as the button does: the error in a dialog
        const QString shown = FDialogs->Questions().back().Text;
        QCOMPARE(shown, QString("Table \"NOTARGET\" does not exist in the database of alias \"Target\""));
        Shot(&w, "report-run-ended");
        const QStringList expected{"NOTARGET RUN ENDED", "NOTARGET NOT COPIED", "PEOPLE NOT COPIED"};
        QCOMPARE(ReportRows(*w.cdsReport), expected);
        QCOMPARE(OperationsOf(*w.cdsReport, "RUN ENDED"), QStringList{"NOTARGET: " + shown + "\r\n"});
        QCOMPARE(RowsOf("DbxTarget", "PEOPLE").size(), 0);

        const std::string file = FDir->File("ended.xml");
        w.SaveReport(file);
        DataSnap::TClientDataSet back(nullptr);
        back.LoadFromFile(file);
        QCOMPARE(ReportRows(back), expected);
        QCOMPARE(OperationsOf(back, "NOT COPIED").last(),
                 QString("PEOPLE: Table PEOPLE was not copied: the run ended before it\r\n"));
    }

    // The report row of a value too long for the target's column shows the
    // source's value, not the part the column would keep.
    void aValueTooLongIsReportedAsTheSourceHoldsIt_data() { Drivers(); }
    void aValueTooLongIsReportedAsTheSourceHoldsIt() {
        QFETCH(QString, driver);
        FDriver = driver.toStdString();
        MakeDatabases();
        TfmWizardPump w;
        ToMappings(w, {"LONGS"});
        w.RunUpsize();
        Shot(&w, "report-too-long-" + driver);
        const QStringList rows = OperationsOf(*w.cdsReport, "BATCH");
        QCOMPARE(rows.size(), 1);
        QVERIFY2(rows[0].contains("NAME: much too long for five\r\n"), qPrintable(rows[0]));
    }
};

QTEST_MAIN(RunEndTest)
#include "RunEndTest.moc"
