// The Data Pump program: registers the drivers this build has, sets the
// application title and runs the wizard window until it closes.
#include <QApplication>

#include "FAboutDataPump.h"
#include "FWizardPump.h"
#include "Drivers.h"
#include "gui/Help.h"
#include "gui/SqlWaitCursor.h"
#include "gui/VersionInfo.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    Zavolant::Dbx::Drivers::RegisterAllDrivers();
    Zavolant::SetApplicationTitle(
        QString("Zavolant Data pump tool %1").arg(QString::fromStdString(Zavolant::Gui::ProgramVersion().BuildTag)));
    Zavolant::Gui::InstallSQLWaitCursor();
    Zavolant::Gui::InstallHelpKey();
    Zavolant::TfmWizardPump fmWizardPump;
    fmWizardPump.show();
    return app.exec();
}
