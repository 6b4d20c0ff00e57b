// Pictures of the Administrator's windows for looking at them: with
// ZAVOADMIN_SHOTS set to a folder, each page, both dialogs and the About box
// are saved there as PNG files (run under a real display server, e.g. Xvfb).
// Without it the test is skipped.
#include <QAction>
#include <QCheckBox>
#include <QListWidget>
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

using namespace Zavolant;
using namespace Zavolant::Admin;

class ScreenshotsTest : public QObject {
    Q_OBJECT

    QString FDir;
    void Save(QWidget* W, const QString& Name) {
        QApplication::processEvents();
        QTest::qWait(100);
        QVERIFY(W->grab().save(FDir + "/" + Name + ".png"));
    }
    static void Pick(QListWidget* List, const QString& Text) {
        for (int i = 0; i < List->count(); ++i)
            if (List->item(i)->text() == Text) List->setCurrentRow(i);
    }

private slots:
    void windows() {
        FDir = qEnvironmentVariable("ZAVOADMIN_SHOTS");
        if (FDir.isEmpty()) QSKIP("ZAVOADMIN_SHOTS not set");
        InstallProgramIcon();
        SetApplicationTitle("Zavolant Administrator 0.1.0");
        Testing::ScopedConfigHome home;
        AdminTest::ProgramDir program;
        Testing::WriteWholeFile(program.File(SDriversFileName),
                                Testing::ReadWholeFile(ZAVOADMIN_SOURCE_DIR "/ZAVODrivers5.ini"));
        const std::string archive = program.File("archive.db");
        Testing::WriteWholeFile(program.File(SConnectionsFileName),
                                "[Sales]\nDriverName=Firebird\nHostName=localhost\nDatabase=/srv/sales.fdb\n"
                                "User_Name=SYSDBA\nPassword=masterkey\nFirebird TransIsolation=readcommitted\n"
                                "[Archive]\nDriverName=Sqlite\nCreateDatabase=True\nDatabase=" + archive + "\n");
        Dbx::Drivers::RegisterAllDrivers();
        GetConfigFileName(true, "");
        SetConfigFileNameInRegistry(program.File(SConnectionsFileName));
        {
            TZAVODatabase setup(nullptr);
            setup.SetName("Setup");
            setup.SetAliasName("Archive");
            setup.SetDatabaseName("Setup");
            setup.Open();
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
        w->findChild<QAction*>("acCloseDB")->trigger();
        w->UpdateActions();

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
    }
};

QTEST_MAIN(ScreenshotsTest)
#include "ScreenshotsTest.moc"
