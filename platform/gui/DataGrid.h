#pragma once
// A data-aware grid: a table model over a TDataSource whose rows follow the
// dataset and whose current row follows the dataset's cursor (both ways),
// and TDBGrid, the view that shows it.
//
// Cost model: the dataset keeps one current record, so the model holds the
// display text of every row. It reads them all, moving the cursor under
// DisableControls with the dataset's scroll events held back, whenever the
// dataset says its contents changed (open, refresh, post, delete, First,
// SetRecNo...). Moves by MoveBy, and field edits, touch the current row
// alone. Reading all rows fetches every packet of a client dataset: fine for
// the tools' metadata lists and browsed tables, not meant for millions of rows.
#include <QAbstractTableModel>
#include <QTableView>

#include <memory>
#include <vector>

#include "db/DataSource.h"

namespace Zavolant::Gui {

// A fixed column: title, the field it shows (may be empty: the column stays
// empty) and width in pixels (-1: the view's default).
struct TGridColumn {
    QString Title;
    QString FieldName;
    int Width = -1;
};

class TDataGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDataGridModel(QObject* Parent = nullptr);
    ~TDataGridModel() override;

    Db::TDataSource* DataSource() const;
    void SetDataSource(Db::TDataSource* Value);
    Db::TDataSet* DataSet() const;

    // No columns: one column per visible field, titled with its display label.
    const std::vector<TGridColumn>& Columns() const { return FColumns; }
    void SetColumns(std::vector<TGridColumn> Value);
    void SetColumnFieldName(int Column, const QString& FieldName);
    // The field a column shows; nullptr when none.
    Db::TField* ColumnField(int Column) const;

    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value) { FReadOnly = Value; }
    // Whether rows may be inserted, changed and deleted: the grid is not
    // read-only, nor its data source, and the open dataset can be modified.
    bool CanModify() const;

    // The row of the dataset's current record; -1 when closed or empty.
    int CurrentRow() const { return FCurrent; }
    // Moves the dataset to Row (posting a pending edit first, as any move does).
    void SetCurrentRow(int Row);
    // Reads every row again.
    void Reload();

    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;
    // Moves to the row, puts the dataset in edit mode (when its data source
    // allows) and sets the field's text; the edit is posted by the next move
    // or by Post. A failure is shown through Dialogs() and gives false.
    bool setData(const QModelIndex& Index, const QVariant& Value, int Role = Qt::EditRole) override;

signals:
    void currentRowChanged(int Row);

private:
    class TGridLink;
    friend class TGridLink;

    void ResolveFields();
    std::vector<QString> ReadCurrent() const;
    void ReadAll();
    void CurrentRecordChanged();
    void Scrolled(int Distance);
    void StateChanged();
    void SetCurrent(int Row);

    std::unique_ptr<TGridLink> FLink;
    std::vector<TGridColumn> FColumns;
    std::vector<Db::TField*> FFields;
    std::vector<std::vector<QString>> FRows;
    int FCurrent = -1;
    bool FInsertRow = false;  // FRows[FCurrent] is a record being inserted
    bool FReading = false;
    bool FReadOnly = false;
    bool FDestroying = false;
};

// The view: selecting a cell moves the dataset there, and the dataset's
// moves select the row. Errors of a move (a post that fails) are shown
// through Dialogs().
//
// Keys, as a data grid has them where rows may be changed: Insert inserts a
// record at the current row, Down on the last row appends one, Delete or
// Ctrl+Delete deletes the current record once confirmed ("Delete record?"),
// Escape cancels the insert or edit under way. A new or changed record is
// posted when the cursor leaves its row. Typing on a cell starts editing it.
class TDBGrid : public QTableView {
    Q_OBJECT
public:
    explicit TDBGrid(QWidget* Parent = nullptr);
    ~TDBGrid() override;

    TDataGridModel* Model() const { return FModel; }
    Db::TDataSource* DataSource() const { return FModel->DataSource(); }
    void SetDataSource(Db::TDataSource* Value) { FModel->SetDataSource(Value); }
    void SetColumns(std::vector<TGridColumn> Value);

protected:
    void currentChanged(const QModelIndex& Current, const QModelIndex& Previous) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    // Runs the record command of a key; false when the key is not one.
    bool RecordKey(const QKeyEvent* Event);
    void FollowDataSet(int Row);
    void ApplyWidths();

    TDataGridModel* FModel;
    bool FSyncing = false;
};

}  // namespace Zavolant::Gui
