// Pictures of the Administrator's windows for looking at them: with
// ZAVOADMIN_SHOTS set to a folder, each page, both dialogs and the About box
// are saved there as PNG files (run under a real display server, e.g. Xvfb).
// Without it the test is skipped.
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
        Testing::WriteWholeFile(program.File(SConnectionsFileName),
                                "[Sales]\nDriverName=Firebird\nHostName=localhost\nDatabase=/srv/sales.fdb\n"
                                "User_Name=SYSDBA\nPassword=masterkey\nFirebird TransIsolation=readcommitted\n"
                                "[Archive]\nDriverName=Sqlite\nDatabase=/srv/archive.db\n");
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
        auto* right = w->findChild<QTabWidget*>("pcConfiguration");
        right->setTabVisible(1, true);
        right->setCurrentIndex(1);
        Save(w.get(), "3-data-structure");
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
