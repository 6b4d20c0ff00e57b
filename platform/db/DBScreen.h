#pragma once
// The screen-cursor hook: programs with a screen install ScreenCursorProc
// (the Qt tools set an override cursor); without one nothing happens.
#include <functional>

#include "db/FieldTypes.h"

namespace Zavolant::Db {

extern std::function<void(int Cursor)> ScreenCursorProc;

// The dataset framework's view of the screen cursor: remembers the cursor it
// was given and passes every change to ScreenCursorProc.
class TDBScreen {
public:
    int Cursor() const { return FCursor; }
    void SetCursor(int Value);

private:
    int FCursor = crDefault;
};

TDBScreen& DBScreen();

}  // namespace Zavolant::Db
