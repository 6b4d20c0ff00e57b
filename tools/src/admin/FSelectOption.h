#pragma once
// A small modal dialog that offers a list of options as radio buttons and
// answers the position of the chosen one. The Administrator asks with it for
// the driver of a new alias.
#include <QDialog>
#include <QFont>
#include <QString>
#include <QStringList>

#include "rtl/Exceptions.h"

class QButtonGroup;
class QGroupBox;
class QPushButton;

namespace Zavolant::Admin {

// The platform's integer-overflow error.
class EIntOverflow : public Rtl::Exception {
public:
    using Rtl::Exception::Exception;
};

class TfmSelectOption : public QDialog {
    Q_OBJECT
public:
    // NewWidth and NewHeight 0 keep the designed size (292 x 273).
    TfmSelectOption(QWidget* AOwner, const QFont& NewFont, const QStringList& Opzioni, const QString& Titolo,
                    int NewWidth, int NewHeight);
    static TfmSelectOption* CreateSelectOption(QWidget* AOwner, const QFont& NewFont, const QStringList& Opzioni,
                                               const QString& Titolo, int NewWidth, int NewHeight) {
        return new TfmSelectOption(AOwner, NewFont, Opzioni, Titolo, NewWidth, NewHeight);
    }

    // The radio group's selection: -1 when nothing is chosen.
    int ItemIndex() const;
    void SetItemIndex(int Value);
    int ItemCount() const;
    QStringList Items() const;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void FormShow();

    QGroupBox* gb;
    QButtonGroup* FGroup;
};

// Options one per line; the result is the chosen position or -1 (not confirmed).
// The dialog's height is 20 per option plus 100; a count whose height does
// not fit a 32-bit integer raises EIntOverflow before any dialog is made.
int SelectOption(const QString& Options, const QFont& Font, const QString& Title);
// The height the dialog gets for Count options.
int SelectOptionHeight(long long Count);

}  // namespace Zavolant::Admin
