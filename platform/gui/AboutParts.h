#pragma once
// The parts the programs' About boxes have in common. Each box keeps its own
// texts, object names and places; these make the pieces that look and behave
// the same in both.
#include <QFont>
#include <QRect>
#include <QString>

class QFrame;
class QLabel;
class QWidget;

namespace Zavolant::Gui {

// The boxes' typeface at PixelSize pixels.
QFont AboutFont(int PixelSize, bool Bold = false);

// "lbCopyright", a label of Box that reads as a link: Box's font
// underlined, navy, a pointing hand. Box's event filter sees its events, so the box decides what
// a click opens.
QLabel* NewLinkLabel(const QString& Text, const QRect& Geometry, QWidget* Box);

// The sunken horizontal line "Bevel" above the box's button.
QFrame* NewBevel(QWidget* Box);

// "lbAppName": the application title, bold and larger, wrapped, right of
// the icon; Width as the box lays it out.
QLabel* NewAppNameLabel(int Width, QWidget* Box);

// "lbVersion": the designed version format, filled in by FillVersionLine.
QLabel* NewVersionLabel(QWidget* Box);

// Label's designed format ("Version %d.%d (Build %d.%d) of %s") filled in
// from the running program's version record and file date.
void FillVersionLine(QLabel* Label);

}  // namespace Zavolant::Gui
