#include "FAboutNolt.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include "AdminStrings.h"
#include "gui/VersionInfo.h"

namespace Zavolant::Admin {

namespace {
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

std::function<bool(const QUrl&)>& TfmAboutNolt::Opener() {
    static std::function<bool(const QUrl&)> opener = [](const QUrl& Url) { return QDesktopServices::openUrl(Url); };
    return opener;
}

TfmAboutNolt::TfmAboutNolt(QWidget* AOwner) : QDialog(AOwner) {
    setObjectName("fmAboutNolt");
    setWindowTitle("Informations");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    QFont base("Segoe UI");
    base.setPixelSize(11);
    setFont(base);
    setFixedSize(350, 165);

    lbCopyright = new QLabel(MakerText, this);
    lbCopyright->setObjectName("lbCopyright");
    lbCopyright->setGeometry(4, 76, 151, 13);
    lbCopyright->setCursor(Qt::PointingHandCursor);
    QFont link = base;
    link.setUnderline(true);
    lbCopyright->setFont(link);
    lbCopyright->setStyleSheet("color: navy;");
    lbCopyright->installEventFilter(this);

    lbAppName = new QLabel("Application Title", this);
    lbAppName->setObjectName("lbAppName");
    lbAppName->setGeometry(42, 5, 292, 32);
    lbAppName->setWordWrap(true);
    QFont big = base;
    big.setPixelSize(13);
    big.setBold(true);
    lbAppName->setFont(big);

    lbVersion = new QLabel("Version %d.%d (Build %d.%d) of %s", this);
    lbVersion->setObjectName("lbVersion");
    lbVersion->setGeometry(4, 43, 300, 13);

    Icona = new QLabel(this);
    Icona->setObjectName("Icona");
    Icona->setGeometry(4, 5, 32, 32);

    auto* bevel = new QFrame(this);
    bevel->setObjectName("Bevel");
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setGeometry(8, 104, 332, 2);

    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("OKButton");
    ok->setGeometry(270, 129, 74, 28);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    ok->setFocus();

    FormCreate();
}

void TfmAboutNolt::FormCreate() {
    RefreshInfo();
    Icona->setPixmap(QApplication::windowIcon().pixmap(32, 32));
}

void TfmAboutNolt::RefreshInfo() { FillInfo(); }

void TfmAboutNolt::FillInfo() {
    const std::string exe = Gui::ProgramFileName();
    const Rtl::TDateTime d = Gui::GetFileDate(exe);
    setWindowTitle(QString::fromUtf8(SInformation) + " " + ApplicationTitle());
    lbAppName->setText(ApplicationTitle());
    lbVersion->setText(QString::fromStdString(
        Gui::FormatVersionLine(lbVersion->text().toStdString(), Gui::ProgramVersion(), d)));
}

void TfmAboutNolt::HyperLinkClick() {
    // Whether the address could be opened is not reported.
    if (Opener()) Opener()(QUrl(MakerAddress));
}

bool TfmAboutNolt::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == lbCopyright && Event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
        HyperLinkClick();
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

}  // namespace Zavolant::Admin
