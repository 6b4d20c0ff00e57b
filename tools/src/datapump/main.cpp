// The Data Pump program: registers the drivers this build has, sets the
// application title and runs the wizard window until it closes.
#include <QApplication>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>

#include "FAboutDataPump.h"
#include "FWizardPump.h"
#include "Drivers.h"
#include "gui/Help.h"
#include "gui/SqlWaitCursor.h"
#include "gui/VersionInfo.h"

#include <cstdlib>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    app.setWindowIcon(app.style()->standardIcon(QStyle::SP_DriveNetIcon));
    Zavolant::Dbx::Drivers::RegisterAllDrivers();
    Zavolant::SetApplicationTitle(
        QString("Zavolant Data pump tool %1").arg(QString::fromStdString(Zavolant::Gui::ProgramVersion().BuildTag)));
    Zavolant::Gui::InstallSQLWaitCursor();
    Zavolant::Gui::InstallHelpKey();
    Zavolant::TfmWizardPump fmWizardPump;
    // A look at the window without anyone at the screen: with
    // ZAVODATAPUMP_SCREENSHOTS set to a folder, each page as it stands and
    // the About box are saved there as PNG files, and the program ends.
    const QString shots = qEnvironmentVariable("ZAVODATAPUMP_SCREENSHOTS");
    if (!shots.isEmpty()) {
        QTimer::singleShot(500, &fmWizardPump, [&] {
            for (int i = 0; i < fmWizardPump.PageControl->count(); ++i) {
                fmWizardPump.PageControl->setCurrentIndex(i);
                fmWizardPump.grab().save(QString("%1/page%2.png").arg(shots).arg(i));
            }
            Zavolant::TfmAboutDataPump about(&fmWizardPump);
            about.show();
            about.grab().save(shots + "/about.png");
            if (QWidget* modal = QApplication::activeModalWidget()) modal->grab().save(shots + "/message.png");
            std::exit(0);
        });
    }
    fmWizardPump.show();
    return app.exec();
}
