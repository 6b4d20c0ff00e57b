/*
 * Builds labels and a separator line at fixed pixel positions for a dialog and fills in its
 * version text. Each widget is created as a child of Box, so Qt deletes it along with the box and
 * callers must not outlive it with their pointers. The version label first holds a format, which a
 * later call replaces with the finished line.
 */
#include "gui/AboutParts.h"

#include <QFrame>
#include <QLabel>

#include "gui/VersionInfo.h"

namespace Zavolant::Gui {

QFont AboutFont(int PixelSize, bool Bold) {
    QFont font("Segoe UI");
    font.setPixelSize(PixelSize);
    font.setBold(Bold);
    return font;
}

QLabel* NewLinkLabel(const QString& Text, const QRect& Geometry, QWidget* Box) {
    auto* label = new QLabel(Text, Box);
    label->setObjectName("lbCopyright");
    label->setGeometry(Geometry);
    label->setCursor(Qt::PointingHandCursor);
    QFont link = Box->font();
    link.setUnderline(true);
    label->setFont(link);
    label->setStyleSheet("color: navy;");
    label->installEventFilter(Box);
    return label;
}

QFrame* NewBevel(QWidget* Box) {
    auto* bevel = new QFrame(Box);
    bevel->setObjectName("Bevel");
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setGeometry(8, 104, 332, 2);
    return bevel;
}

QLabel* NewAppNameLabel(int Width, QWidget* Box) {
    auto* label = new QLabel("Application Title", Box);
    label->setObjectName("lbAppName");
    label->setGeometry(42, 5, Width, 32);
    label->setWordWrap(true);
    label->setFont(AboutFont(13, true));
    return label;
}

QLabel* NewVersionLabel(QWidget* Box) {
    auto* label = new QLabel("Version %d.%d (Build %d.%d) of %s", Box);
    label->setObjectName("lbVersion");
    label->setGeometry(4, 43, 300, 13);
    return label;
}

// The format is read from the label's own text and overwritten by the result, so a second call no
// longer finds it.
void FillVersionLine(QLabel* Label) {
    const Rtl::TDateTime date = GetFileDate(ProgramFileName());
    Label->setText(QString::fromStdString(FormatVersionLine(Label->text().toStdString(), ProgramVersion(), date)));
}

}  // namespace Zavolant::Gui
