#pragma once
// The Administrator's About box: the program's icon and title, the version
// line from the program's version record and file date, and a line naming
// the maker that opens the maker's web site.
#include <QDialog>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QLabel;

namespace Zavolant::Admin {

// The application title set at start-up ("Zavolant Administrator" and the build tag).
QString ApplicationTitle();
void SetApplicationTitle(const QString& Value);

inline const char* const MakerText = "Zavolant developers";
inline const char* const MakerAddress = "https://zavolant.org/";

class TfmAboutNolt : public QDialog {
    Q_OBJECT
public:
    explicit TfmAboutNolt(QWidget* AOwner = nullptr);

    // Opens the maker's address; QDesktopServices::openUrl unless replaced.
    static std::function<bool(const QUrl&)>& Opener();

    void HyperLinkClick();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void FormCreate();
    void RefreshInfo();
    void FillInfo();

    QLabel* lbCopyright;
    QLabel* lbAppName;
    QLabel* lbVersion;
    QLabel* Icona;
};

// Creates an instance of the dialog class without owner, shows it modally and frees it.
template <class TForm>
int ShowModalForm() {
    std::unique_ptr<TForm> form(new TForm(nullptr));
    return form->exec();
}

}  // namespace Zavolant::Admin
