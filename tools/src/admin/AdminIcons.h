#pragma once
// Pictures of the Administrator's commands that the style has none of:
// the edit commands and Rename. Each is drawn for 16 and 32 pixels, with a
// disabled form of its own (grey and faded), so that a disabled button
// never looks like an enabled one.
#include <QIcon>

namespace Zavolant::Admin {

enum class TCommandPicture { Cut, Copy, Paste, SelectAll, Undo, Rename };

QIcon CommandIcon(TCommandPicture Picture);

}  // namespace Zavolant::Admin
