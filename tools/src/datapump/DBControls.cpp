#include "DBControls.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

#include "db/DataSet.h"
#include "gui/Dialogs.h"

namespace Zavolant {

Db::TField* TFieldLink::Field() const {
    Db::TDataSet* ds = DataSet();
    return ds && Active() && !FieldName.empty() ? ds->FindField(FieldName) : nullptr;
}

// The memo shows lines ended by LF; the field keeps CR LF, as the batch
// move's mapping lines and the saved report expect.
TDBMemo::TDBMemo(QWidget* Parent) : QPlainTextEdit(Parent) {
    FLink.OnChange = [this] { ShowField(); };
    connect(this, &QPlainTextEdit::textChanged, this, [this] { UserTyped(); });
}

TDBMemo::~TDBMemo() {
    FLink.OnChange = nullptr;
    FLink.SetDataSource(nullptr);
}

void TDBMemo::SetDataField(const std::string& Value) {
    FLink.FieldName = Value;
    ShowField();
}

void TDBMemo::ShowField() {
    // While the memo writes its own text into the field, the record changes
    // that the dataset reports (entering edit mode, the new value) come from
    // that text: putting the field back would move the cursor to the start.
    if (FWriting) return;
    Db::TField* f = FLink.Field();
    QString text = f ? QString::fromStdString(f->AsString()) : QString();
    text.replace("\r\n", "\n");
    if (text == toPlainText()) return;
    FLoading = true;
    setPlainText(text);
    FLoading = false;
}

void TDBMemo::UserTyped() {
    if (FLoading || FWriting) return;
    Db::TField* f = FLink.Field();
    if (!f) return;
    QString text = toPlainText();
    text.replace("\n", "\r\n");
    FWriting = true;
    try {
        if (FLink.Edit()) f->SetAsString(text.toStdString());
    } catch (const std::exception& E) {
        FWriting = false;
        ShowField();
        Gui::Dialogs().ShowError(this, QString::fromStdString(E.what()));
        return;
    }
    FWriting = false;
    // A dataset that cannot edit keeps its value, and the memo shows it.
    ShowField();
}

TDBRadioGroup::TDBRadioGroup(const QString& Caption, const QStringList& Items, const QStringList& Values,
                             QWidget* Parent)
    : QGroupBox(Caption, Parent), FItems(Items), FValues(Values), FButtons(new QButtonGroup(this)) {
    auto* box = new QVBoxLayout(this);
    for (int i = 0; i < Items.size(); ++i) {
        auto* b = new QRadioButton(Items[i], this);
        b->setObjectName(QString("Item%1").arg(i));
        box->addWidget(b);
        FButtons->addButton(b, i);
    }
    box->addStretch();
    FButtons->setExclusive(false);  // so that no item can be shown checked
    connect(FButtons, &QButtonGroup::idClicked, this, [this](int Id) { Choose(Id); });
    FLink.OnChange = [this] { ShowField(); };
}

TDBRadioGroup::~TDBRadioGroup() {
    FLink.OnChange = nullptr;
    FLink.SetDataSource(nullptr);
}

void TDBRadioGroup::SetDataField(const std::string& Value) {
    FLink.FieldName = Value;
    ShowField();
}

int TDBRadioGroup::ItemIndex() const { return FButtons->checkedId(); }

void TDBRadioGroup::ShowField() {
    Db::TField* f = FLink.Field();
    const int index = f ? static_cast<int>(FValues.indexOf(QString::fromStdString(f->AsString()))) : -1;
    FLoading = true;
    for (int i = 0; i < FItems.size(); ++i) FButtons->button(i)->setChecked(i == index);
    FLoading = false;
}

void TDBRadioGroup::Choose(int Index) {
    if (FLoading) return;
    Db::TField* f = FLink.Field();
    try {
        if (f && Index >= 0 && Index < FValues.size() && FLink.Edit()) f->SetAsString(FValues[Index].toStdString());
    } catch (const std::exception& E) {
        Gui::Dialogs().ShowError(this, QString::fromStdString(E.what()));
    }
    ShowField();
}

}  // namespace Zavolant
