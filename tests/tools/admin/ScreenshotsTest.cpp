// Pictures of the Administrator's windows for looking at them: with
// ZAVOADMIN_SHOTS set to a folder, each page, both dialogs and the About box
// are saved there as PNG files (run under a real display server, e.g. Xvfb).
// Without it the test is skipped.
#include <QAction>
#include <QCheckBox>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <memory>

#include "AdminStrings.h"
#include "AdminTestSupport.h"
#include "FAboutNolt.h"
#include "FDBXAdmin.h"
#include "FSelectOption.h"
#include "ZAVODbTables.h"
#include "dbx/drivers/Drivers.h"
#include "gui/DataGrid.h"
#include "gui/Dialogs.h"
#include "gui/Help.h"

using namespace Zavolant;
using namespace Zavolant::Admin;

// Drives the main window through one fixed script and saves a picture at each stop. The single
// test slot first writes a driver list and a connections file into a program folder, then fills a
// small Sqlite database through the Archive alias, and then builds the window. Later steps build
// on earlier ones: the data pictures need the open database, and the last window needs the first
// one gone. Modal dialogs block their caller, so a handler is queued with WhenModal before the
// step that opens one.
class ScreenshotsTest : public QObject {
    Q_OBJECT

    QString FDir;
    void Save(QWidget* W, const QString& Name) {
        QApplication::processEvents();
        QTest::qWait(100);
        // grab() renders the widget alone, without the frame and title a window manager adds.
        // save() creates no folder and returns false when it cannot write, which fails the test.
        // QVERIFY returns from Save but not from its caller, so the script still goes on.
        QVERIFY(W->grab().save(FDir + "/" + Name + ".png"));
    }
    // The whole screen, window frames and titles included (where a window
    // manager draws them), when ImageMagick's import is at hand.
    void SaveScreen(const QString& Name) {
        QApplication::processEvents();
        QTest::qWait(300);
        // execute() waits for the program to end, so the picture is finished before the next step
        // changes the screen. If import cannot be started, the call returns an error code and the
        // script goes on.
        QProcess::execute("import", {"-window", "root", FDir + "/" + Name + ".png"});
    }
    static void Pick(QListWidget* List, const QString& Text) {
        // The match is exact. A text that is not in the list leaves the current row as it was, and
        // of two equal entries the later one ends up current.
        for (int i = 0; i < List->count(); ++i)
            if (List->item(i)->text() == Text) List->setCurrentRow(i);
    }

private slots:
    void windows() {
        FDir = qEnvironmentVariable("ZAVOADMIN_SHOTS");
        // QSKIP leaves the slot here, before a file is written or a setting changed.
        if (FDir.isEmpty()) QSKIP("ZAVOADMIN_SHOTS not set");
        InstallProgramIcon();
        SetApplicationTitle("Zavolant Administrator 0.1.0");
        Testing::ScopedConfigHome home;
        AdminTest::ProgramDir program;
        Testing::WriteWholeFile(program.File(SDriversFileName),
                                Testing::ReadWholeFile(ZAVOADMIN_SOURCE_DIR "/ZAVODrivers5.ini"));
        const std::string archive = program.File("archive.db");
        // The sections serve different pictures: Sales is selected but not opened, Archive is the
        // one opened, the long name fills the rename title, and Twice holds one key in two letter
        // cases.
        Testing::WriteWholeFile(program.File(SConnectionsFileName),
                                "[Sales]\nDriverName=Firebird\nHostName=localhost\nDatabase=/srv/sales.fdb\n"
                                "User_Name=SYSDBA\nPassword=masterkey\nFirebird TransIsolation=readcommitted\n"
                                "[Archive]\nDriverName=Sqlite\nCreateDatabase=True\nDatabase=" + archive + "\n"
                                "[Customer_Orders_Archive_Northern_Region]\nDriverName=Sqlite\nDatabase=/tmp/n.db\n"
                                "[Twice]\nDriverName=Sqlite\nDatabase=/tmp/first.db\nDATABASE=/tmp/second.db\n");
        Dbx::Drivers::RegisterAllDrivers();
        GetConfigFileName(true, "");
        // Must come before the setup block, which looks up the alias Archive.
        SetConfigFileNameInRegistry(program.File(SConnectionsFileName));
        {
            TZAVODatabase setup(nullptr);
            setup.SetName("Setup");
            setup.SetAliasName("Archive");
            setup.SetDatabaseName("Setup");
            setup.Open();
            // CUSTOMER gets an index and two rows, with IDs 1 and 2, so the index and data pages
            // have something to show. The row typed later starts with 3.
            for (const char* sql : {"CREATE TABLE CUSTOMER (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40), CITY VARCHAR(30))",
                                    "CREATE INDEX CUSTOMER_CITY ON CUSTOMER (CITY)",
                                    "CREATE TABLE ORDERS (ID INTEGER NOT NULL PRIMARY KEY, CUSTOMER INTEGER, TOTAL NUMERIC(10,2))",
                                    "INSERT INTO CUSTOMER VALUES (1, 'Rossi', 'Verona')",
                                    "INSERT INTO CUSTOMER VALUES (2, 'Bianchi', 'Padova')"})
                setup.SQLConnection()->ExecuteDirect(sql);
            setup.Close();
        }
        ZAVODbTablesFinalize();
        auto w = std::make_unique<TfmDBXAdmin>(QString::fromStdString(program.Folder()));
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        Pick(w->findChild<QListWidget*>("lbAlias"), "Sales");
        // Called by hand after a selection changes, so that the actions match the new row before a
        // picture or a trigger. Qt ignores trigger() on an action that is explicitly disabled.
        w->UpdateActions();
        Save(w.get(), "1-databases");
        auto* left = w->findChild<QTabWidget*>("pcDatabases");
        left->setCurrentIndex(1);
        Pick(w->findChild<QListWidget*>("lbDrivers"), "MySQL");
        w->UpdateActions();
        Save(w.get(), "2-configuration");
        left->setCurrentIndex(0);
        Pick(w->findChild<QListWidget*>("lbAlias"), "Archive");
        w->UpdateActions();
        w->findChild<QAction*>("acOpenDB")->trigger();
        w->UpdateActions();
        w->findChild<QCheckBox*>("cbShowDetails")->click();
        auto* right = w->findChild<QTabWidget*>("pcConfiguration");
        right->setCurrentIndex(1);
        w->findChild<Gui::TDBGrid*>("dgTabelle")->Model()->SetCurrentRow(0);
        Save(w.get(), "3-data-structure");
        w->findChild<QTabWidget*>("pcStruttura")->setCurrentIndex(1);
        Save(w.get(), "3b-indexes");
        w->findChild<QTabWidget*>("pcStruttura")->setCurrentIndex(2);
        Save(w.get(), "3c-data");
        // A row appended below the last one, being typed; then a deletion
        // asked for, and not confirmed.
        auto* data = w->findChild<Gui::TDBGrid*>("dgData");
        data->setFocus();
        // With the two CUSTOMER rows, rowCount() - 1 is 1, the last row. Down has to start there
        // to reach a new row, and column 0 is the cell that receives the 3.
        data->setCurrentIndex(data->model()->index(data->model()->rowCount() - 1, 0));
        QTest::keyClick(data, Qt::Key_Down);
        QTest::keyClick(data, Qt::Key_3);
        Save(w.get(), "3d-data-append");
        // The first Escape goes to the cell editor, a child of the viewport, and the second to the
        // grid itself, so the half-typed row is given up before the deletion is asked for.
        QTest::keyClick(data->viewport()->findChild<QWidget*>(), Qt::Key_Escape);
        QTest::keyClick(data, Qt::Key_Escape);
        AdminTest::WhenModal([this](QWidget* d) {
            Save(d, "3e-delete-confirm");
            QTest::keyClick(d, Qt::Key_Escape);
        });
        QTest::keyClick(data, Qt::Key_Delete, Qt::ControlModifier);
        w->findChild<QAction*>("acCloseDB")->trigger();
        w->UpdateActions();

        // A long alias name in the rename prompt's title.
        Pick(w->findChild<QListWidget*>("lbAlias"), "Customer_Orders_Archive_Northern_Region");
        w->UpdateActions();
        AdminTest::WhenModal([this](QWidget* d) {
            // Taken while the prompt is still open, because the title under test lies in the
            // window frame, which Save leaves out.
            SaveScreen("6-rename-prompt-screen");
            Save(d, "6-rename-prompt");
            QTest::keyClick(d, Qt::Key_Escape);
        });
        w->findChild<QAction*>("actnRename")->trigger();
        // A key written twice: the note in the status bar.
        Pick(w->findChild<QListWidget*>("lbAlias"), "Twice");
        w->UpdateActions();
        Save(w.get(), "7-duplicate-note");
        // Help with no program to show it.
        Gui::ApplicationHelp().Opener = [](const QUrl&) { return false; };
        Gui::ApplicationHelp().SetHelpFile(QString::fromStdString(program.File("ZAVOAdmin.html")));
        // The file exists by the time Contents is triggered, so it is the Opener returning false
        // that brings up the message.
        Testing::WriteWholeFile(program.File("ZAVOAdmin.html"), "<html></html>");
        AdminTest::WhenModal([this](QWidget* d) {
            Save(d, "8-help-message");
            QTest::keyClick(d, Qt::Key_Return);
        });
        w->findChild<QAction*>("actnContents")->trigger();
        // The help object outlives this step, so the replacement must not stay in it.
        Gui::ApplicationHelp().Opener = nullptr;

        AdminTest::WhenModal([this](QWidget* d) {
            Save(d, "4-select-option");
            d->findChild<QPushButton*>("bbCancel")->click();
        });
        SelectOption("Firebird\nInterbase\nMySQL\nSqlite", w->font(), SSelectDriverForNewAlias);
        AdminTest::WhenModal([this](QWidget* d) {
            Save(d, "5-about");
            d->close();
        });
        ShowModalForm<TfmAboutNolt>();
        w.reset();

        // The recorded connections file cannot be read.
        ZAVODbTablesFinalize();
        const std::string bad = program.File("bad.ini");
        // The zero byte is added as a char, because inside the literal it would end the text
        // early. The file holds 16 bytes, with the zero right after the "a".
        Testing::WriteWholeFile(bad, std::string("[X]\nDatabase=a") + '\0' + "\n");
        SetConfigFileNameInRegistry(bad);
        // Queued before the window is built, so the message is met whether the constructor or
        // show() raises it.
        AdminTest::WhenModal([this](QWidget* d) {
            Save(d, "9-unreadable-error");
            QTest::keyClick(d, Qt::Key_Return);
        });
        w = std::make_unique<TfmDBXAdmin>(QString::fromStdString(program.Folder()));
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->UpdateActions();
        Save(w.get(), "9b-no-connections");
        w.reset();
    }
};

QTEST_MAIN(ScreenshotsTest)
#include "ScreenshotsTest.moc"
