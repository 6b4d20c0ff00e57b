/*
 * Shows the About box and keeps the application title that other windows also read. The
 * constructor builds the controls and ends with FormCreate, which fills in title, version and
 * icon. A left click on the maker's line goes through eventFilter to HyperLinkClick and from there
 * to the replaceable Opener.
 */
#include "FAboutNolt.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include "AdminStrings.h"
#include "gui/AboutParts.h"

namespace Zavolant::Admin {

namespace {
// A local static is made on first use, so the title can be set or read before this file's other
// statics would be ready.
QString& Title() {
    static QString title;
    return title;
}
}  // namespace

QString ApplicationTitle() { return Title(); }
void SetApplicationTitle(const QString& Value) {
    Title() = Value;
    QApplication::setApplicationName(Value);
}

// Returned by reference so that a caller can put another function in its place; an empty one makes
// a click do nothing.
std::function<bool(const QUrl&)>& TfmAboutNolt::Opener() {
    static std::function<bool(const QUrl&)> opener = [](const QUrl& Url) { return QDesktopServices::openUrl(Url); };
    return opener;
}

TfmAboutNolt::TfmAboutNolt(QWidget* AOwner) : QDialog(AOwner) {
    setObjectName("fmAboutNolt");
    setWindowTitle("Informations");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(Gui::AboutFont(11));
    setFixedSize(350, 165);

    lbCopyright = Gui::NewLinkLabel(MakerText, QRect(4, 76, 151, 13), this);
    lbAppName = Gui::NewAppNameLabel(292, this);
    lbVersion = Gui::NewVersionLabel(this);

    Icona = new QLabel(this);
    Icona->setObjectName("Icona");
    Icona->setGeometry(4, 5, 32, 32);

    Gui::NewBevel(this);

    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("OKButton");
    ok->setGeometry(270, 129, 74, 28);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    ok->setFocus();

    // Comes last because it writes to the labels made above.
    FormCreate();
}

void TfmAboutNolt::FormCreate() {
    RefreshInfo();
    // Takes the application-wide icon, so that one has to be set before the box opens.
    Icona->setPixmap(QApplication::windowIcon().pixmap(32, 32));
}

void TfmAboutNolt::RefreshInfo() { FillInfo(); }

void TfmAboutNolt::FillInfo() {
    setWindowTitle(QString::fromUtf8(SInformation) + " " + ApplicationTitle());
    lbAppName->setText(ApplicationTitle());
    Gui::FillVersionLine(lbVersion);
}

void TfmAboutNolt::HyperLinkClick() {
    // Whether the address could be opened is not reported.
    if (Opener()) Opener()(QUrl(MakerAddress));
}

bool TfmAboutNolt::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == lbCopyright && Event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
        HyperLinkClick();
        // Returning true ends the handling of this release; other events go on to the base class.
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

}  // namespace Zavolant::Admin
