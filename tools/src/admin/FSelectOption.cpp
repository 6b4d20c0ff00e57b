/*
 * Asks the user to pick one line of a text through a modal dialog of radio buttons. SelectOption
 * splits the text into options, has SelectOptionHeight work out the dialog's height, runs the
 * dialog and answers the position of the checked button, or -1 when the dialog was not accepted.
 * Inside the dialog a button's id in FGroup is its position in the list, and the item methods all
 * work through that id.
 */
#include "FSelectOption.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include <limits>
#include <memory>

namespace Zavolant::Admin {

TfmSelectOption::TfmSelectOption(QWidget* AOwner, const QFont& NewFont, const QStringList& Opzioni,
                                 const QString& Titolo, int NewWidth, int NewHeight)
    : QDialog(AOwner) {
    setObjectName("fmSelectOption");
    setWindowTitle("Select driver");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    gb = new QGroupBox("DbExpress Drivers", this);
    gb->setObjectName("gb");
    gb->setFocusPolicy(Qt::StrongFocus);
    auto* radios = new QVBoxLayout(gb);
    radios->setSpacing(2);
    FGroup = new QButtonGroup(this);
    FGroup->setExclusive(true);

    auto* paBottom = new QFrame(this);
    paBottom->setObjectName("paBottom");
    paBottom->setFixedHeight(37);
    auto* bottom = new QHBoxLayout(paBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addStretch();
    auto* paButtons = new QFrame(paBottom);
    paButtons->setObjectName("paButtons");
    paButtons->setFrameShape(QFrame::Panel);
    paButtons->setFrameShadow(QFrame::Sunken);
    paButtons->setFixedWidth(171);
    bottom->addWidget(paButtons);
    auto* bbOK = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), "Select", paButtons);
    bbOK->setObjectName("bbOK");
    bbOK->setGeometry(3, 3, 81, 29);
    bbOK->setDefault(true);
    auto* bbCancel = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), "Exit", paButtons);
    bbCancel->setObjectName("bbCancel");
    bbCancel->setGeometry(87, 3, 80, 29);
    connect(bbOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(bbCancel, &QPushButton::clicked, this, &QDialog::reject);

    // paBottom comes first in the tab order, the group after it.
    outer->addWidget(gb, 1);
    outer->addWidget(paBottom);
    setTabOrder(bbOK, bbCancel);
    setTabOrder(bbCancel, gb);

    setFont(NewFont);
    const int width = NewWidth != 0 ? NewWidth : 292;
    const int height = NewHeight != 0 ? NewHeight : 273;
    setFixedSize(width, height);

    for (int i = 0; i < Opzioni.size(); ++i) {
        auto* button = new QRadioButton(Opzioni[i], gb);
        button->setObjectName(QString("gbItem%1").arg(i));
        radios->addWidget(button);
        // The id is the option's position, so checkedId answers the choice directly and Items can
        // walk the ids from 0 without gaps.
        FGroup->addButton(button, i);
    }
    radios->addStretch();
    // The first option starts out checked. With no options SetItemIndex finds no button, and
    // ItemIndex stays -1.
    SetItemIndex(0);
    setWindowTitle(Titolo);
}

int TfmSelectOption::ItemIndex() const { return FGroup->checkedId(); }

// A value that has no button, such as one past the last option, leaves the current choice as it
// is.
void TfmSelectOption::SetItemIndex(int Value) {
    if (QAbstractButton* b = FGroup->button(Value)) b->setChecked(true);
}

int TfmSelectOption::ItemCount() const { return static_cast<int>(FGroup->buttons().size()); }

QStringList TfmSelectOption::Items() const {
    QStringList items;
    for (int i = 0; i < ItemCount(); ++i) items << FGroup->button(i)->text();
    return items;
}

void TfmSelectOption::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    FormShow();
}

void TfmSelectOption::FormShow() {
    // The group takes the focus through its checked button.
    if (QAbstractButton* b = FGroup->checkedButton())
        b->setFocus();
    else if (gb->isEnabled())
        gb->setFocus();
}

// Works in 64 bits so that a result too big for an int is seen before the cast. Three options give
// 60 + 100 = 160, and none give 100. For 107374178 options the product 2147483560 still fits, but
// the sum 2147483660 does not, hence the second test.
int SelectOptionHeight(long long Count) {
    constexpr long long max = std::numeric_limits<int>::max();
    constexpr long long min = std::numeric_limits<int>::min();
    const long long product = 20 * Count;
    if (product > max || product < min) throw EIntOverflow("Integer overflow");
    const long long sum = product + 100;
    if (sum > max) throw EIntOverflow("Integer overflow");
    return static_cast<int>(sum);
}

int SelectOption(const QString& Options, const QFont& Font, const QString& Title) {
    // One item per line, as a string list reads a text: a final line break
    // adds no empty item, an empty text gives none.
    QStringList list = Options.split('\n');
    for (QString& s : list)
        if (s.endsWith('\r')) s.chop(1);
    // Only one empty item is dropped: A followed by two line breaks still gives A and one empty
    // option.
    if (!list.isEmpty() && list.last().isEmpty()) list.removeLast();
    const int height = SelectOptionHeight(list.size());
    // The dialog gets no parent, so the unique_ptr is its only owner. Width 0 selects the default
    // 292, while the height is at least 100 and so replaces the default one.
    std::unique_ptr<TfmSelectOption> dialog(TfmSelectOption::CreateSelectOption(nullptr, Font, list, Title, 0, height));
    if (dialog->exec() == QDialog::Accepted) return dialog->ItemIndex();
    return -1;
}

}  // namespace Zavolant::Admin
