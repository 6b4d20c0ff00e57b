/*
 * Shows the dataset framework's cursor numbers as Qt's application-wide override cursor. The
 * installed hook leads to ShowCursor, which keeps at most one entry on Qt's cursor stack and
 * records it in GBusyShown.
 */
#include "gui/SqlWaitCursor.h"

#include <QCursor>
#include <QGuiApplication>

#include "db/DBScreen.h"

namespace Zavolant::Gui {

namespace {

// Whether our override cursor is on the application's stack.
bool GBusyShown = false;

void ShowCursor(int Cursor) {
    if (!QGuiApplication::instance()) return;
    const bool busy = Cursor == Db::crSQLWait || Cursor == Db::crHourGlass;
    if (busy) {
        const Qt::CursorShape shape = Cursor == Db::crSQLWait ? Qt::BusyCursor : Qt::WaitCursor;
        // Changing replaces the entry already on the stack; setting again would push a second one,
        // which the single restore below would leave behind.
        if (GBusyShown)
            QGuiApplication::changeOverrideCursor(QCursor(shape));
        else
            QGuiApplication::setOverrideCursor(QCursor(shape));
        GBusyShown = true;
    } else if (GBusyShown) {
        QGuiApplication::restoreOverrideCursor();
        GBusyShown = false;
    }
}

}  // namespace

void InstallSQLWaitCursor() { Db::ScreenCursorProc = ShowCursor; }

void RemoveSQLWaitCursor() {
    ShowCursor(Db::crDefault);
    Db::ScreenCursorProc = nullptr;
}

TBusyCursor::TBusyCursor() { Db::DBScreen().SetCursor(Db::crHourGlass); }
TBusyCursor::~TBusyCursor() { Db::DBScreen().SetCursor(Db::crDefault); }

}  // namespace Zavolant::Gui
