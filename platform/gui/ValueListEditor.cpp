/*
 * A two-column table that edits "key=value" lines. The table items hold the real texts, while
 * FProps holds the editing aids at the same index as the row, so both must grow and shrink
 * together. The delegate picks the cell editor, asks Refusal before it stores an edit, and paints
 * through DisplayText so that masked values never reach the screen in a plain cell. Changes end in
 * RowsChanged, with FFilling holding back item signals while rows are being built.
 */
#include "gui/ValueListEditor.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyledItemDelegate>

namespace Zavolant::Gui {

namespace {

constexpr int KKeyColumn = 0;
constexpr int KValueColumn = 1;

}  // namespace

// Chooses the editor of a cell from the row's editing aids.
class TValueListDelegate : public QStyledItemDelegate {
public:
    // The table is the delegate's parent and deletes it, so the plain pointer back stays valid as
    // long as the delegate is used.
    explicit TValueListDelegate(TValueListEditor* Editor) : QStyledItemDelegate(Editor), FEditor(Editor) {}

    QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option,
                          const QModelIndex& Index) const override {
        const int row = Index.row();
        // A null editor means that the cell cannot be edited; the same answer is given for
        // read-only rows below.
        if (Index.column() == KKeyColumn)
            return FEditor->FKeysEditable ? QStyledItemDelegate::createEditor(Parent, Option, Index) : nullptr;
        const TItemProp& prop = FEditor->ItemProps(row);
        if (prop.ReadOnly) return nullptr;
        if (!prop.PickList.isEmpty()) {
            auto* combo = new QComboBox(Parent);
            combo->setObjectName("PickList");
            combo->setEditable(true);
            combo->addItems(prop.PickList);
            return combo;
        }
        auto* edit = new QLineEdit(Parent);
        if (TValueListEditor::IsMaskedKey(FEditor->Keys(row))) edit->setEchoMode(QLineEdit::Password);
        return edit;
    }

    void setEditorData(QWidget* Editor, const QModelIndex& Index) const override {
        // Reads the stored text, not the painted one, so a masked value is edited as itself and
        // the stars are never written back.
        const QString text = Index.data(Qt::EditRole).toString();
        // Replaces the first list entry, which adding the items had made current. Since the combo
        // box is editable, a value outside the pick list is kept too.
        if (auto* combo = qobject_cast<QComboBox*>(Editor))
            combo->setCurrentText(text);
        else if (auto* edit = qobject_cast<QLineEdit*>(Editor))
            edit->setText(text);
        else
            QStyledItemDelegate::setEditorData(Editor, Index);
    }

    void setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const override {
        QString text;
        if (auto* combo = qobject_cast<QComboBox*>(Editor))
            text = combo->currentText();
        else if (auto* edit = qobject_cast<QLineEdit*>(Editor))
            text = edit->text();
        else
            return QStyledItemDelegate::setModelData(Editor, Model, Index);
        // Keys stay unique, and what the owner cannot store is refused.
        const QString why = FEditor->Refusal(Index.row(), Index.column(), text);
        // Returning before setData leaves the old text in the model, and OnStringsChange does not
        // run.
        if (!why.isEmpty()) {
            if (FEditor->OnRefused) FEditor->OnRefused(why);
            return;
        }
        Model->setData(Index, text, Qt::EditRole);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const override {
        QStyledItemDelegate::initStyleOption(Option, Index);
        // Alters only what is painted; the item and Strings() keep the real value.
        Option->text = FEditor->DisplayText(Index.row(), Index.column());
    }

private:
    TValueListEditor* FEditor;
};

TValueListEditor::TValueListEditor(QWidget* Parent) : QTableWidget(0, 2, Parent) {
    SetTitles("Key", "Value");
    verticalHeader()->hide();
    // One line per parameter, as a list of settings reads best.
    setWordWrap(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setStretchLastSection(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setItemDelegate(new TValueListDelegate(this));
    // Reports committed edits and setText calls. Code that builds rows sets FFilling and calls
    // RowsChanged itself, once, when rows and FProps agree again.
    connect(this, &QTableWidget::itemChanged, this, [this] {
        if (!FFilling) RowsChanged();
    });
}

void TValueListEditor::SetTitles(const QString& KeyTitle, const QString& ValueTitle) {
    setHorizontalHeaderLabels({KeyTitle, ValueTitle});
}

bool TValueListEditor::IsMaskedKey(const QString& Key) { return Key.contains("password", Qt::CaseInsensitive); }

QStringList TValueListEditor::Strings() const {
    QStringList lines;
    for (int r = 0; r < rowCount(); ++r) lines << Keys(r) + "=" + ValueAt(r);
    return lines;
}

void TValueListEditor::SetStrings(const QStringList& Lines) {
    FFilling = true;
    setRowCount(0);
    FProps.clear();
    for (const QString& line : Lines) {
        // Splits at the first "=" only: "filter=a=b" gives key "filter" and value "a=b". A line
        // without one, such as "host", becomes a key with an empty value, and Strings() writes it
        // back as "host=".
        const int eq = line.indexOf('=');
        const QString key = eq < 0 ? line : line.left(eq);
        const QString value = eq < 0 ? QString() : line.mid(eq + 1);
        const int row = rowCount();
        insertRow(row);
        auto* keyItem = new QTableWidgetItem(key);
        if (!FKeysEditable) keyItem->setFlags(keyItem->flags() & ~Qt::ItemIsEditable);
        setItem(row, KKeyColumn, keyItem);
        setItem(row, KValueColumn, new QTableWidgetItem(value));
        FProps.emplace_back();
    }
    FFilling = false;
    RowsChanged();
}

QString TValueListEditor::Keys(int Row) const {
    const QTableWidgetItem* i = item(Row, KKeyColumn);
    return i ? i->text() : QString();
}

QString TValueListEditor::ValueAt(int Row) const {
    const QTableWidgetItem* i = item(Row, KValueColumn);
    return i ? i->text() : QString();
}

int TValueListEditor::FindRow(const QString& Key) const {
    for (int r = 0; r < rowCount(); ++r)
        if (Keys(r).compare(Key, Qt::CaseInsensitive) == 0) return r;
    return -1;
}

// ExceptRow lets a row keep its own key, so "Host" may be changed to "host" in place. Pass -1 to
// compare with every row.
bool TValueListEditor::KeyTaken(const QString& Key, int ExceptRow) const {
    for (int r = 0; r < rowCount(); ++r)
        if (r != ExceptRow && Keys(r).compare(Key, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Uniqueness is tested before OnCheckText, so the owner's check is not asked about a key that is
// already taken.
QString TValueListEditor::Refusal(int Row, int Column, const QString& Text) const {
    if (Column == KKeyColumn && KeyTaken(Text, Row)) return QString("A key named \"%1\" exists already.").arg(Text);
    return OnCheckText ? OnCheckText(Column, Text) : QString();
}

QString TValueListEditor::Values(const QString& Key) const {
    const int row = FindRow(Key);
    return row < 0 ? QString() : ValueAt(row);
}

void TValueListEditor::SetValues(const QString& Key, const QString& Value) {
    const int row = FindRow(Key);
    if (row < 0)
        InsertRow(Key, Value);
    else
        item(row, KValueColumn)->setText(Value);
}

bool TValueListEditor::InsertRow(const QString& Key, const QString& Value, int Row) {
    // An empty key skips OnCheckText, so a blank row can be added for the user to fill in, but a
    // second blank one is refused as a duplicate.
    if (KeyTaken(Key, -1) || (!Key.isEmpty() && !Refusal(-1, KKeyColumn, Key).isEmpty())) return false;
    // Positions outside the table mean the end: with 3 rows, both -1 and 7 become 3.
    if (Row < 0 || Row > rowCount()) Row = rowCount();
    FFilling = true;
    insertRow(Row);
    auto* keyItem = new QTableWidgetItem(Key);
    if (!FKeysEditable) keyItem->setFlags(keyItem->flags() & ~Qt::ItemIsEditable);
    setItem(Row, KKeyColumn, keyItem);
    setItem(Row, KValueColumn, new QTableWidgetItem(Value));
    // Later rows move down by one, and their aids must move with them.
    FProps.insert(FProps.begin() + Row, TItemProp{});
    FFilling = false;
    RowsChanged();
    return true;
}

void TValueListEditor::DeleteRow(int Row) {
    if (Row < 0 || Row >= rowCount()) return;
    removeRow(Row);
    FProps.erase(FProps.begin() + Row);
    // Called by hand because removing a row does not raise itemChanged.
    RowsChanged();
}

// Throws std::out_of_range for a row that does not exist. The reference must not be kept across
// adding or removing rows, which can move the elements.
TItemProp& TValueListEditor::ItemProps(int Row) { return FProps.at(static_cast<size_t>(Row)); }
const TItemProp& TValueListEditor::ItemProps(int Row) const { return FProps.at(static_cast<size_t>(Row)); }

void TValueListEditor::SetKeysEditable(bool Value) {
    FKeysEditable = Value;
    // Changing flags raises itemChanged as well, though no text has changed; the guard keeps
    // OnStringsChange quiet.
    FFilling = true;
    for (int r = 0; r < rowCount(); ++r)
        if (QTableWidgetItem* i = item(r, KKeyColumn))
            i->setFlags(Value ? i->flags() | Qt::ItemIsEditable : i->flags() & ~Qt::ItemIsEditable);
    FFilling = false;
}

QString TValueListEditor::DisplayText(int Row, int Column) const {
    if (Column == KKeyColumn) return Keys(Row);
    // An empty value stays empty on screen, so a password that is not set can be told from one
    // that is.
    const QString value = ValueAt(Row);
    // A fixed mask: the number of stars tells nothing of the password.
    return IsMaskedKey(Keys(Row)) && !value.isEmpty() ? QStringLiteral("********") : value;
}

void TValueListEditor::RowsChanged() {
    if (OnStringsChange) OnStringsChange();
}

}  // namespace Zavolant::Gui
