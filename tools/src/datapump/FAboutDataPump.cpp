#include "FAboutDataPump.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>
#include <memory>

#include "gui/VersionInfo.h"

namespace Zavolant {

const char* const TfmAboutDataPump::MakerUrl = "https://zavolant.org";

TfmAboutDataPump::TfmAboutDataPump(QWidget* Parent) : QDialog(Parent) {
    setObjectName("fmAboutDataPump");
    setWindowTitle("Information");
    setFixedSize(350, 165);
    QFont font("Segoe UI");
    font.setPixelSize(11);
    setFont(font);

    OKButton = new QPushButton("OK", this);
    OKButton->setObjectName("OKButton");
    OKButton->setGeometry(268, 129, 74, 28);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    lbCopyright = new QLabel("Copyright \u00a9 the Zavolant developers", this);
    lbCopyright->setObjectName("lbCopyright");
    lbCopyright->setGeometry(4, 76, 220, 13);
    lbCopyright->setCursor(Qt::PointingHandCursor);
    QFont link = font;
    link.setUnderline(true);
    lbCopyright->setFont(link);
    lbCopyright->setStyleSheet("color: navy;");
    lbCopyright->installEventFilter(this);

    auto* bevel = new QFrame(this);
    bevel->setObjectName("Bevel");
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setGeometry(8, 104, 332, 2);

    lbAppName = new QLabel("Application Title", this);
    lbAppName->setObjectName("lbAppName");
    lbAppName->setGeometry(42, 5, 298, 32);
    lbAppName->setWordWrap(true);
    QFont title("Segoe UI");
    title.setPixelSize(13);
    title.setBold(true);
    lbAppName->setFont(title);

    lbVersion = new QLabel("Version %d.%d (Build %d.%d) of %s", this);
    lbVersion->setObjectName("lbVersion");
    lbVersion->setGeometry(4, 43, 300, 13);

    Icon = new QLabel(this);
    Icon->setObjectName("Icon");
    Icon->setGeometry(4, 5, 32, 32);

    OKButton->setFocus();
    // FormCreate: the captions, then the program's icon.
    RefreshInfo();
    Icon->setPixmap(QApplication::windowIcon().pixmap(32, 32));
}

void TfmAboutDataPump::FillInfo() {
    const Rtl::TDateTime d = Gui::GetFileDate(Gui::ProgramFileName());
    lbAppName->setText(ApplicationTitle());
    lbVersion->setText(QString::fromStdString(
        Gui::FormatVersionLine(lbVersion->text().toStdString(), Gui::ProgramVersion(), d)));
}

void TfmAboutDataPump::HyperLinkClick() { QDesktopServices::openUrl(QUrl(MakerUrl)); }

bool TfmAboutDataPump::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == lbCopyright && Event->type() == QEvent::MouseButtonRelease) {
        HyperLinkClick();
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

QString ApplicationTitle() {
    const QVariant title = qApp ? qApp->property("ApplicationTitle") : QVariant();
    return title.isValid() ? title.toString() : QCoreApplication::applicationName();
}

void SetApplicationTitle(const QString& Value) { qApp->setProperty("ApplicationTitle", Value); }

void ShowModalForm(const std::function<QDialog*()>& Create) {
    std::unique_ptr<QDialog> form(Create());
    form->exec();
}

}  // namespace Zavolant
