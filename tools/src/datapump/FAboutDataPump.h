#pragma once
// Unit FAboutDataPump: the Data Pump's About box. It shows the program's
// icon, the application title, the version line made from the program's
// version record and file date, and the maker's line, which opens the
// maker's site with the desktop when clicked. Its caption stays
// "Information".
#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;

namespace Zavolant {

class TfmAboutDataPump : public QDialog {
    Q_OBJECT
public:
    explicit TfmAboutDataPump(QWidget* Parent = nullptr);  // FormCreate

    QLabel* lbCopyright;
    QLabel* lbAppName;
    QLabel* lbVersion;
    QLabel* Icon;
    QPushButton* OKButton;

    // The maker's site, opened by a click on lbCopyright.
    static const char* const MakerUrl;
    void HyperLinkClick();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void RefreshInfo() { FillInfo(); }
    void FillInfo();
};

// The application's title, set once at start-up. It is Qt's application
// name, which titles the message boxes that have no title of their own (not
// the display name, which the platform would add to every window caption).
QString ApplicationTitle();
void SetApplicationTitle(const QString& Value);

// Shows a fresh box modally and frees it afterwards.
void ShowModalForm(const std::function<QDialog*()>& Create);

}  // namespace Zavolant
