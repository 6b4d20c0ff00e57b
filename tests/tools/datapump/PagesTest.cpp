// The wizard's pages over real connections: the source and target opened
// by Next, the source's tables listed, the mapping rows built from the
// source's columns, and the moves back, home and forward again, on a target
// of each server.
#include "PumpFixture.h"

using namespace PumpTesting;

class PagesTest : public PumpFixture {
    Q_OBJECT

private slots:
    void cleanupTestCase() { EndSuite(); }
    void init() { Begin(); }
    void cleanup() { End(); }

    void nextOpensBothSidesAndBuildsTheMappings_data() { Drivers(); }
    void nextOpensBothSidesAndBuildsTheMappings() {
        QFETCH(QString, driver);
        FDriver = driver.toStdString();
        MakeDatabases();
        TfmWizardPump w;
        ToMappings(w, {"PEOPLE", "DUPS", "LONGS"});
        QVERIFY(w.dmMetaData->SQLMetaData->Connected());
        QVERIFY(w.dmMetaData->SQLTargetDB->Connected());
        QCOMPARE(w.windowTitle(), QString("Zavolant Data pump tool test - Inspect or Modify Items"));
        QStringList rows;
        for (w.cdsMappings->First(); !w.cdsMappings->Eof(); w.cdsMappings->Next())
            rows << QString::fromStdString(w.cdsMappings->FieldByName("TABLENAME")->AsString() + ":" +
                                           w.cdsMappings->FieldByName("FIELDSMAPPING")->AsString() + ":" +
                                           w.cdsMappings->FieldByName("BATCHMODEDESC")->AsString());
        const QString pairs = "ID=ID\r\nNAME=NAME\r\nQTY=QTY\r\n";
        QCOMPARE(rows, (QStringList{"DUPS:" + pairs + ":Update/Append", "LONGS:" + pairs + ":Update/Append",
                                    "PEOPLE:" + pairs + ":Update/Append"}));
        w.cdsMappings->First();
        QCOMPARE(w.MemoFieldMappings->toPlainText(), QString("ID=ID\nNAME=NAME\nQTY=QTY\n"));
        QCOMPARE(w.DBGrid1->Model()->rowCount(), 3);
        // The lists of the data module are closed again after the build.
        QVERIFY(!w.dmMetaData->tbTables->Active());
        QVERIFY(!w.dmMetaData->ShowMetaDetails());
        w.ActionList->UpdateActions();
        QVERIFY(w.UpsizeAction->isEnabled() && !w.NextAction->isEnabled());

        // Back keeps the rows; Back to page 1 and Next again rebuilds the tables, none chosen.
        w.rgBatchMode->Choose(0);
        w.PriorPage();
        QCOMPARE(w.lbTargetTables->count(), 3);
        w.PriorPage();
        w.NextPage();
        QCOMPARE(w.lbTargetTables->count(), 0);
        QCOMPARE(w.lbSourceTables->count(), 4);
        // Next with no table chosen: no mapping rows, Upsize stays disabled.
        w.NextPage();
        QVERIFY(w.cdsMappings->Active());
        QCOMPARE(w.cdsMappings->RecordCount(), 0);
        w.ActionList->UpdateActions();
        QVERIFY(!w.UpsizeAction->isEnabled());
        // Home closes both connections and keeps the alias choice.
        w.HomeAction->trigger();
        QCOMPARE(w.PageControl->currentIndex(), 0);
        QVERIFY(!w.dmMetaData->SQLMetaData->Connected());
        QVERIFY(!w.dmMetaData->SQLTargetDB->Connected());
        QCOMPARE(QString::fromStdString(w.GetSelectedSourceAlias()), QString("Source"));
        FDialogs->Answer(mrYes);
        w.PageControl->setCurrentIndex(1);
        QVERIFY(w.close());
    }

    // A selected table that the source does not list gets no row; one the
    // source lists with no columns gets an empty mapping.
    void aTableTheSourceDoesNotListGetsNoRow() {
        FDriver = "Sqlite";
        MakeDatabases();
        TfmWizardPump w;
        ToMappings(w, {"PEOPLE"});
        w.PriorPage();
        AddSorted(w.lbTargetTables, "people");  // another letter case: no exact match
        w.NextPage();
        QCOMPARE(w.cdsMappings->RecordCount(), 1);
    }

    void noAliasAtAllIsRefusedByTheLibrary() {
        FDriver = "Sqlite";
        MakeDatabases();
        TfmWizardPump w;
        w.show();
        w.lbAlias->clear();
        QVERIFY_THROWS_EXCEPTION(std::exception, w.NextPage());
        QCOMPARE(w.PageControl->currentIndex(), 0);
    }
};

QTEST_MAIN(PagesTest)
#include "PagesTest.moc"
