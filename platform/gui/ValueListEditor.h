#pragma once
// A name/value list editor: one row per "key=value" line. Keys are read-only
// unless KeysEditable; values are edited in place, through a pick list where
// a row has one; a row whose key contains "password" (any letter case)
// shows its value masked and edits it hidden.
#include <QStringList>
#include <QTableWidget>

#include <functional>
#include <vector>

namespace Zavolant::Gui {

// Editing aids of one row.
struct TItemProp {
    bool ReadOnly = false;
    QStringList PickList;  // values offered in a drop-down; typing stays possible
};

class TValueListEditor : public QTableWidget {
    Q_OBJECT
public:
    explicit TValueListEditor(QWidget* Parent = nullptr);

    // The rows as "key=value" lines, in order. Setting replaces every row
    // and clears the rows' editing aids.
    QStringList Strings() const;
    void SetStrings(const QStringList& Lines);
    int RowCount() const { return rowCount(); }
    QString Keys(int Row) const;
    QString ValueAt(int Row) const;
    // The value of Key (letter case ignored); empty when absent.
    QString Values(const QString& Key) const;
    void SetValues(const QString& Key, const QString& Value);
    // Row of Key (letter case ignored), -1 when absent.
    int FindRow(const QString& Key) const;
    // Adds a row (at the end when Row is -1); false when KeysUnique refuses Key.
    bool InsertRow(const QString& Key, const QString& Value, int Row = -1);
    void DeleteRow(int Row);

    TItemProp& ItemProps(int Row);
    const TItemProp& ItemProps(int Row) const;
    // True for keys whose value is shown masked.
    static bool IsMaskedKey(const QString& Key);

    bool KeysEditable() const { return FKeysEditable; }
    void SetKeysEditable(bool Value);
    // The two column titles.
    void SetTitles(const QString& KeyTitle, const QString& ValueTitle);

    // Every change of the rows, also those made by the program (filling,
    // emptying, SetValues), and every edit the user commits.
    std::function<void()> OnStringsChange;

    // Why Text cannot stand in a cell of Column (0: key, 1: value); empty:
    // it can. An edit that is refused, by this or because another row has
    // the key already, keeps the cell's old text and is reported through
    // OnRefused. InsertRow asks it of a key that is not empty.
    std::function<QString(int Column, const QString& Text)> OnCheckText;
    std::function<void(const QString& Why)> OnRefused;
    // Why an edit of the cell at Row and Column to Text is refused; empty:
    // it is taken.
    QString Refusal(int Row, int Column, const QString& Text) const;

    // The text a cell shows (the masked form for a masked value).
    QString DisplayText(int Row, int Column) const;

private:
    void RowsChanged();
    bool KeyTaken(const QString& Key, int ExceptRow) const;
    friend class TValueListDelegate;

    std::vector<TItemProp> FProps;
    bool FKeysEditable = false;
    bool FFilling = false;
};

}  // namespace Zavolant::Gui
