#pragma once
// What the Data Pump's end-to-end tests share: a SQLite source and a target
// alias on the driver under test, with tables made for the run's cases, the
// scripted dialogs, and the wizard driven to the mapping page.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QTabWidget>
#include <QTest>

#include "DMetaData.h"
#include "FAboutDataPump.h"
#include "FWizardPump.h"
#include "gui/Dialogs.h"
#include "src/DbTablesFixture.h"

namespace PumpTesting {

using namespace Zavolant;
using namespace Zavolant::Gui;
using Testing::ExecEach;


// Every row of Table on Database (ordered by ID), fields joined by '|'.
inline QStringList RowsOf(const std::string& DatabaseName, const std::string& Table) {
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

inline QStringList ReportRows(DataSnap::TClientDataSet& Report) {
    QStringList rows;
    for (Report.First(); !Report.Eof(); Report.Next())
        rows << QString::fromStdString(Report.FieldByName("OBJECT")->AsString() + " " +
                                       Report.FieldByName("OPERATION")->AsString());
    return rows;
}


class PumpFixture : public QObject {
protected:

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
        Shot(&W, "page1");
        W.NextPage();
        QCOMPARE(W.PageControl->currentWidget(), W.tsTables);
        for (const QString& t : Tables) {
            const auto found = W.lbSourceTables->findItems(t, Qt::MatchExactly);
            QVERIFY2(found.size() == 1, qPrintable(t));
            found[0]->setSelected(true);
        }
        W.ActionList->UpdateActions();
        W.AddTableAction->trigger();
        if (W.lbSourceTables->count() > 0) W.lbSourceTables->item(0)->setSelected(true);
        Shot(&W, "page2");
        W.NextPage();
        Shot(&W, "page3");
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

    // Around each test: a per-user store and a folder of the test's own, the
    // scripted dialogs, and the program's title for the test.
    void Begin() {
        FHome = std::make_unique<Testing::ScopedConfigHome>();
        FDir = std::make_unique<Testing::TempDir>();
        auto dialogs = std::make_unique<TScriptedDialogs>();
        FDialogs = dialogs.get();
        SetDialogs(std::move(dialogs));
        SetApplicationTitle("Zavolant Data pump tool test");
    }
    void End() {
        SetDialogs(nullptr);
        ZAVODbTablesFinalize();
        FDir.reset();
        FHome.reset();
    }
    // After the last test: the servers' scratch databases dropped.
    static void EndSuite() {
        ZAVODbTablesFinalize();
        Testing::ScratchDatabases().clear();
    }
};

}  // namespace PumpTesting
