// The Administrator: edits the connections and drivers files and records
// for the user which connections file is used.
#include <QApplication>

#include "AdminStrings.h"
#include "FAboutNolt.h"
#include "FDBXAdmin.h"
#include "dbx/drivers/Drivers.h"
#include "gui/SqlWaitCursor.h"
#include "gui/VersionInfo.h"

int main(int argc, char* argv[]) {
    using namespace Zavolant;
    QApplication app(argc, argv);
    Admin::SetApplicationTitle(QString(Admin::SApplicationName) + " " +
                               QString::fromStdString(Gui::ProgramVersion().BuildTag));
    Admin::InstallProgramIcon();
    Dbx::Drivers::RegisterAllDrivers();
    Gui::InstallSQLWaitCursor();
    Admin::TfmDBXAdmin window;
    window.show();
    return app.exec();
}
