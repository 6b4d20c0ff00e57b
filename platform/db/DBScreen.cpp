/*
 * Remembers one program-wide screen cursor and passes each change to the installed hook, if any.
 */
#include "db/DBScreen.h"

namespace Zavolant::Db {

std::function<void(int Cursor)> ScreenCursorProc;

void TDBScreen::SetCursor(int Value) {
    FCursor = Value;
    if (ScreenCursorProc) ScreenCursorProc(Value);
}

TDBScreen& DBScreen() {
    static TDBScreen screen;
    return screen;
}

}  // namespace Zavolant::Db
