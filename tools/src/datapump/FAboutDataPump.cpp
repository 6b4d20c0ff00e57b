#include "FAboutDataPump.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>
#include <memory>

#include "gui/AboutParts.h"

namespace Zavolant {

const char* const TfmAboutDataPump::MakerUrl = "https://zavolant.org";

TfmAboutDataPump::TfmAboutDataPump(QWidget* Parent) : QDialog(Parent) {
    setObjectName("fmAboutDataPump");
    setWindowTitle("Information");
    setFixedSize(350, 165);
    setFont(Gui::AboutFont(11));

    OKButton = new QPushButton("OK", this);
    OKButton->setObjectName("OKButton");
    OKButton->setGeometry(268, 129, 74, 28);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    lbCopyright = Gui::NewLinkLabel("Copyright \u00a9 the Zavolant developers", QRect(4, 76, 220, 13), this);
    Gui::NewBevel(this);
    lbAppName = Gui::NewAppNameLabel(298, this);
    lbVersion = Gui::NewVersionLabel(this);

    Icon = new QLabel(this);
    Icon->setObjectName("Icon");
    Icon->setGeometry(4, 5, 32, 32);

    OKButton->setFocus();
    // FormCreate: the captions, then the program's icon.
    RefreshInfo();
    Icon->setPixmap(QApplication::windowIcon().pixmap(32, 32));
}

void TfmAboutDataPump::FillInfo() {
    lbAppName->setText(ApplicationTitle());
    Gui::FillVersionLine(lbVersion);
}

void TfmAboutDataPump::HyperLinkClick() { QDesktopServices::openUrl(QUrl(MakerUrl)); }

bool TfmAboutDataPump::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == lbCopyright && Event->type() == QEvent::MouseButtonRelease) {
        HyperLinkClick();
        // The click is used up here; other events go on to the base class.
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

QString ApplicationTitle() { return QCoreApplication::applicationName(); }

void SetApplicationTitle(const QString& Value) { QCoreApplication::setApplicationName(Value); }

// Create hands over ownership: the dialog is deleted on return, also when exec throws and also
// when it has a parent widget.
void ShowModalForm(const std::function<QDialog*()>& Create) {
    std::unique_ptr<QDialog> form(Create());
    form->exec();
}

}  // namespace Zavolant
