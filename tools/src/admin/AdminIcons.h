#pragma once
// Pictures of the Administrator's commands that the style has none of:
// the edit commands and Rename. Each is drawn for 16 and 32 pixels, with a
// disabled form of its own (grey and faded), so that a disabled button
// never looks like an enabled one; the style's pictures get the same form.
#include <QIcon>

namespace Zavolant::Admin {

enum class TCommandPicture { Cut, Copy, Paste, SelectAll, Undo, Rename };

QIcon CommandIcon(TCommandPicture Picture);
// Icon with the same disabled form as the drawn pictures: the style's own
// disabled pictures keep their full contrast and look enabled.
QIcon WithDisabledForm(const QIcon& Icon);

}  // namespace Zavolant::Admin
