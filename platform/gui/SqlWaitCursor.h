#pragma once
// The screen-cursor hook of the dataset framework (Db::ScreenCursorProc)
// shown as Qt's busy cursor. The tools call InstallSQLWaitCursor once at
// start-up, after the QApplication exists.
namespace Zavolant::Gui {

// Sets Db::ScreenCursorProc: crSQLWait and crHourGlass put the busy (wait)
// cursor over the whole application, crDefault takes it away again. Repeated
// busy values do not stack, so one crDefault always restores the cursor.
void InstallSQLWaitCursor();
// Clears the hook and takes away a busy cursor it had set.
void RemoveSQLWaitCursor();

// Sets the screen cursor to the hourglass for its lifetime, through the same
// hook (the tools' "busy while listing" steps); restores the default after.
class TBusyCursor {
public:
    TBusyCursor();
    ~TBusyCursor();
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

}  // namespace Zavolant::Gui
