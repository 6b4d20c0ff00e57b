/*
 * Caches the display text of each dataset row for a Qt table view and keeps the view's current row
 * in step with the dataset's cursor. TGridLink turns the data source's notices into Reload,
 * Scrolled, CurrentRecordChanged or StateChanged on the model. A cell chosen in the view goes the
 * other way: currentChanged calls SetCurrentRow, which only asks the dataset to move. FCurrent
 * then changes when the notice comes back, and currentRowChanged brings the selection along
 * through FollowDataSet. Three flags break the loops this could form: FReading while rows are
 * read, FSyncing while the selection is set, and FDestroying during teardown.
 */
#include "gui/DataGrid.h"

#include <QHeaderView>
#include <QKeyEvent>

#include <algorithm>

#include "db/Field.h"
#include "gui/Dialogs.h"

namespace Zavolant::Gui {

// Passes the data source's notices to the model.
class TDataGridModel::TGridLink : public Db::TDataLink {
public:
    explicit TGridLink(TDataGridModel* Model) : FModel(Model) {}

protected:
    void ActiveChanged() override {
        if (Listening()) FModel->Reload();
    }
    void LayoutChanged() override {
        if (Listening()) FModel->Reload();
    }
    void DataSetChanged() override {
        // While ReadAll walks the cursor, FReading is set: a notice caused by that walk must not
        // start a second model reset inside the first.
        if (Listening() && !FModel->FReading) FModel->Reload();
    }
    void DataSetScrolled(int Distance) override {
        if (Listening() && !FModel->FReading) FModel->Scrolled(Distance);
    }
    void RecordChanged(Db::TField*) override {
        if (Listening() && !FModel->FReading) FModel->CurrentRecordChanged();
    }
    void EditingChanged() override {
        if (Listening()) FModel->StateChanged();
    }

private:
    // The destructor sets FDestroying before it detaches the link, so a notice sent during
    // detachment does not reset a model that is going away.
    bool Listening() const { return !FModel->FDestroying; }
    TDataGridModel* FModel;
};

TDataGridModel::TDataGridModel(QObject* Parent) : QAbstractTableModel(Parent), FLink(new TGridLink(this)) {}

TDataGridModel::~TDataGridModel() {
    // Let go of the data source without telling views that are going too.
    FDestroying = true;
    FLink->SetDataSource(nullptr);
}

Db::TDataSource* TDataGridModel::DataSource() const { return FLink->DataSource(); }

void TDataGridModel::SetDataSource(Db::TDataSource* Value) {
    if (Value == FLink->DataSource()) return;
    FLink->SetDataSource(Value);
    Reload();
}

Db::TDataSet* TDataGridModel::DataSet() const { return FLink->DataSet(); }

void TDataGridModel::SetColumns(std::vector<TGridColumn> Value) {
    FColumns = std::move(Value);
    Reload();
}

// A Column outside the fixed columns, a negative one included, makes at() throw std::out_of_range
// before anything has changed.
void TDataGridModel::SetColumnFieldName(int Column, const QString& FieldName) {
    FColumns.at(static_cast<size_t>(Column)).FieldName = FieldName;
    Reload();
}

// Gives nullptr for an index out of range and also for a fixed column whose field was not found,
// so callers must test the result even for a valid column.
Db::TField* TDataGridModel::ColumnField(int Column) const {
    return Column >= 0 && Column < static_cast<int>(FFields.size()) ? FFields[static_cast<size_t>(Column)] : nullptr;
}

// Fills FFields so that entry i belongs to view column i. Fixed columns keep a nullptr place when
// the dataset is closed or the field is unknown, so the column count and titles stay the same;
// without fixed columns only visible fields enter and a closed dataset gives no columns. The
// entries are plain pointers into the dataset's fields, good only until the field layout changes,
// which is why LayoutChanged reloads.
void TDataGridModel::ResolveFields() {
    FFields.clear();
    Db::TDataSet* ds = FLink->Active() ? DataSet() : nullptr;
    if (!FColumns.empty()) {
        for (const TGridColumn& c : FColumns)
            FFields.push_back(ds && !c.FieldName.isEmpty() ? ds->FindField(c.FieldName.toStdString()) : nullptr);
        return;
    }
    if (!ds) return;
    for (Db::TField* f : *ds->Fields())
        if (f->Visible()) FFields.push_back(f);
}

// Reads the record the cursor stands on, one text per entry of FFields; the caller must have
// placed the cursor first.
std::vector<QString> TDataGridModel::ReadCurrent() const {
    std::vector<QString> row;
    row.reserve(FFields.size());
    for (Db::TField* f : FFields) row.push_back(f ? QString::fromStdString(f->DisplayText()) : QString());
    return row;
}

// Walks the whole dataset and returns to the starting record. Reload calls this only for an open
// dataset in browse state, because moving the cursor would post a pending edit.
void TDataGridModel::ReadAll() {
    FRows.clear();
    FCurrent = -1;
    Db::TDataSet* ds = DataSet();
    if (ds->IsEmpty()) return;
    if (ds->IsUniDirectional()) {
        // Such a cursor cannot come back: the current record is all there is.
        FRows.push_back(ReadCurrent());
        FCurrent = 0;
        return;
    }
    const Db::TBookmark here = ds->Bookmark();
    // Reading is no move of the user's: the dataset's own scroll handlers
    // (details that follow the current row) must not run for every row.
    auto before = std::move(ds->BeforeScroll);
    auto after = std::move(ds->AfterScroll);
    // A move need not leave its source empty, so both handlers are cleared explicitly.
    ds->BeforeScroll = nullptr;
    ds->AfterScroll = nullptr;
    FReading = true;
    ds->DisableControls();
    // Runs on success and on failure alike. EnableControls comes before FReading is cleared, so a
    // change or scroll notice it sends is still ignored.
    auto restore = [&] {
        ds->BeforeScroll = std::move(before);
        ds->AfterScroll = std::move(after);
        ds->EnableControls();
        FReading = false;
    };
    try {
        int i = 0;
        for (ds->First(); !ds->Eof(); ds->Next(), ++i) {
            FRows.push_back(ReadCurrent());
            // Equal bookmarks name one record; ordering them (CompareBookmarks)
            // may search the rows, which would make reading them quadratic.
            if (FCurrent < 0 && ds->Bookmark() == here) FCurrent = i;
        }
        // The way back happens before restore(), so the dataset's scroll handlers do not see this
        // move either.
        ds->GotoBookmark(here);
    } catch (...) {
        restore();
        throw;
    }
    restore();
    if (FCurrent < 0 && !FRows.empty()) FCurrent = 0;
}

// Rebuilds as much as the dataset's state allows. Closed: no rows. Browse: ReadAll. A fresh
// insert: one row is added to the cached ones. An edit, or an insert already shown: only the
// current row is read again, since walking the cursor would post the unfinished record.
void TDataGridModel::Reload() {
    beginResetModel();
    try {
        ResolveFields();
        Db::TDataSet* ds = FLink->Active() ? DataSet() : nullptr;
        if (!ds) {
            FRows.clear();
            FCurrent = -1;
            FInsertRow = false;
        } else if (ds->State() == Db::dsBrowse) {
            FInsertRow = false;
            ReadAll();
        } else if (ds->State() == Db::dsInsert && !FInsertRow) {
            // The new record shows where it will go: before the current
            // record, or at the end for an append.
            const int at = FCurrent < 0 || ds->Eof() ? static_cast<int>(FRows.size()) : FCurrent;
            // With five rows and FCurrent 2, an insert gives at = 2 and the old row 2 becomes row
            // 3; at Eof the new row gets index 5. In an empty grid FCurrent is -1 and at is 0.
            FRows.insert(FRows.begin() + at, ReadCurrent());
            FCurrent = at;
            FInsertRow = true;
        } else if (FCurrent >= 0 && FCurrent < static_cast<int>(FRows.size())) {
            FRows[static_cast<size_t>(FCurrent)] = ReadCurrent();
        }
    } catch (...) {
        // The reset must be closed even on failure, or the views would stay in the middle of it;
        // the model is emptied first so that they see no half-read rows.
        FRows.clear();
        FCurrent = -1;
        FInsertRow = false;
        endResetModel();
        throw;
    }
    endResetModel();
    // Sent even when the number is unchanged, because a reset makes the view lose its current
    // index. It follows endResetModel so that receivers can already build indexes for the new
    // rows.
    emit currentRowChanged(FCurrent);
}

// Repaints the row markers from the old row to the new one: from 2 to 5 covers sections 2 to 5,
// and from -1 to 3 covers 0 to 3, the max() keeping -1 out.
void TDataGridModel::SetCurrent(int Row) {
    const int old = FCurrent;
    FCurrent = Row;
    if (old != Row) {
        const int first = std::max(0, std::min(old, Row));
        const int last = std::max(old, Row);
        if (last >= 0) emit headerDataChanged(Qt::Vertical, first, last);
    }
    emit currentRowChanged(Row);
}

// Turns a relative move into a cached row: FCurrent 4 and Distance -1 give row 3. A target outside
// the cache, such as row 10 of 10, or a shown insert row, which shifts the numbering, calls for a
// Reload instead.
void TDataGridModel::Scrolled(int Distance) {
    const int row = FCurrent + Distance;
    if (FInsertRow || FCurrent < 0 || row < 0 || row >= static_cast<int>(FRows.size())) {
        Reload();
        return;
    }
    FRows[static_cast<size_t>(row)] = ReadCurrent();
    if (!FFields.empty()) emit dataChanged(index(row, 0), index(row, static_cast<int>(FFields.size()) - 1));
    SetCurrent(row);
}

void TDataGridModel::CurrentRecordChanged() {
    if (FCurrent < 0 || FCurrent >= static_cast<int>(FRows.size())) return;
    FRows[static_cast<size_t>(FCurrent)] = ReadCurrent();
    // Without columns the last index would be column -1, so there is nothing to announce.
    if (!FFields.empty())
        emit dataChanged(index(FCurrent, 0), index(FCurrent, static_cast<int>(FFields.size()) - 1));
}

void TDataGridModel::StateChanged() {
    // The row marker shows the state; the rows follow with the change notice
    // that every state change of the dataset brings.
    if (FCurrent >= 0) emit headerDataChanged(Qt::Vertical, FCurrent, FCurrent);
}

void TDataGridModel::SetCurrentRow(int Row) {
    Db::TDataSet* ds = DataSet();
    if (!ds || !FLink->Active() || Row == FCurrent || Row < 0) return;
    ds->CheckBrowseMode();
    // CheckBrowseMode can post or cancel a record, and the notices that follow may change
    // FCurrent. The tests are therefore repeated and the distance is taken only now: from row 2 to
    // row 5 is MoveBy(3).
    if (FCurrent < 0 || Row == FCurrent) return;
    ds->MoveBy(Row - FCurrent);
}

int TDataGridModel::rowCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TDataGridModel::columnCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : static_cast<int>(FFields.size());
}

QVariant TDataGridModel::data(const QModelIndex& Index, int Role) const {
    if (!Index.isValid() || Index.row() >= static_cast<int>(FRows.size())) return {};
    const auto& row = FRows[static_cast<size_t>(Index.row())];
    if (Index.column() >= static_cast<int>(row.size())) return {};
    if (Role == Qt::EditRole && Index.row() == FCurrent) {
        // Editing starts from the field's edit text, not its display text.
        if (Db::TField* f = ColumnField(Index.column())) return QString::fromStdString(f->Text());
    }
    if (Role == Qt::DisplayRole || Role == Qt::EditRole) return row[static_cast<size_t>(Index.column())];
    return {};
}

QVariant TDataGridModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    if (Role != Qt::DisplayRole) return {};
    if (Orientation == Qt::Horizontal) {
        if (!FColumns.empty())
            return Section < static_cast<int>(FColumns.size()) ? FColumns[static_cast<size_t>(Section)].Title
                                                               : QVariant();
        Db::TField* f = ColumnField(Section);
        return f ? QString::fromStdString(f->DisplayLabel()) : QVariant();
    }
    // An empty text, rather than the row numbers Qt shows by default, leaves just the current row
    // marked.
    if (Section != FCurrent) return QString();
    if (FInsertRow) return QStringLiteral("*");
    Db::TDataSet* ds = DataSet();
    return ds && ds->State() == Db::dsEdit ? QStringLiteral("I") : QStringLiteral("\u25B6");
}

bool TDataGridModel::CanModify() const {
    Db::TDataSet* ds = DataSet();
    return !FReadOnly && ds && FLink->Active() && ds->CanModify() && !FLink->ReadOnly();
}

Qt::ItemFlags TDataGridModel::flags(const QModelIndex& Index) const {
    if (!Index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    Db::TField* f = ColumnField(Index.column());
    if (f && !f->ReadOnly() && CanModify()) result |= Qt::ItemIsEditable;
    return result;
}

// Moves first, because a field's text belongs to the dataset's current record. The field is looked
// up after the move, since a Reload on the way refills FFields. Exceptions end here, as they must
// not travel through Qt's event handling. No dataChanged is sent from here; CurrentRecordChanged
// does that on the link's notice.
bool TDataGridModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
    if (Role != Qt::EditRole || !(flags(Index) & Qt::ItemIsEditable)) return false;
    try {
        SetCurrentRow(Index.row());
        Db::TField* f = ColumnField(Index.column());
        if (!f || !FLink->Edit()) return false;
        f->SetText(Value.toString().toStdString());
        return true;
    } catch (const std::exception& e) {
        Dialogs().ShowError(nullptr, QString::fromStdString(e.what()));
        return false;
    }
}

// --- TDBGrid

TDBGrid::TDBGrid(QWidget* Parent) : QTableView(Parent), FModel(new TDataGridModel(this)) {
    setModel(FModel);
    setEditTriggers(DoubleClicked | EditKeyPressed | AnyKeyPressed);
    setSelectionMode(QAbstractItemView::SingleSelection);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    connect(FModel, &TDataGridModel::currentRowChanged, this, &TDBGrid::FollowDataSet);
    connect(FModel, &QAbstractItemModel::modelReset, this, &TDBGrid::ApplyWidths);
}

TDBGrid::~TDBGrid() {
    // The model outlives this part of the grid (it is a child): nothing of
    // it may reach the grid's slots any more.
    disconnect(FModel, nullptr, this, nullptr);
}

void TDBGrid::SetColumns(std::vector<TGridColumn> Value) {
    FModel->SetColumns(std::move(Value));
    ApplyWidths();
}

// Runs after each model reset, so a fixed column with a set width returns to it even if the user
// has dragged it.
void TDBGrid::ApplyWidths() {
    const auto& columns = FModel->Columns();
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].Width >= 0) setColumnWidth(static_cast<int>(i), columns[i].Width);
}

// Setting the current index calls currentChanged, which would move the dataset again; FSyncing
// stops that. The column is kept, so the cursor moves straight up or down.
void TDBGrid::FollowDataSet(int Row) {
    if (FSyncing || !selectionModel()) return;
    FSyncing = true;
    if (Row < 0 || FModel->columnCount() == 0) {
        selectionModel()->clearCurrentIndex();
    } else {
        const int column = currentIndex().isValid() ? currentIndex().column() : 0;
        selectionModel()->setCurrentIndex(FModel->index(Row, column), QItemSelectionModel::ClearAndSelect);
    }
    FSyncing = false;
}

void TDBGrid::keyPressEvent(QKeyEvent* Event) {
    // Keys typed into an open cell editor reach that editor, not here.
    bool handled = false;
    try {
        handled = RecordKey(Event);
    } catch (const std::exception& e) {
        // A command that failed still counts as handled, or the table view would act on the same
        // key as well.
        handled = true;
        Dialogs().ShowError(this, QString::fromStdString(e.what()));
    }
    if (!handled) QTableView::keyPressEvent(Event);
}

bool TDBGrid::RecordKey(const QKeyEvent* Event) {
    if (!FModel->CanModify()) return false;
    Db::TDataSet* ds = FModel->DataSet();
    // Keys of the numeric pad carry KeypadModifier; without masking it they would fail the
    // NoModifier tests.
    const auto mods = Event->modifiers() & ~Qt::KeypadModifier;
    switch (Event->key()) {
        case Qt::Key_Insert:
            if (mods != Qt::NoModifier) return false;
            ds->Insert();
            return true;
        case Qt::Key_Delete:
            if (mods != Qt::NoModifier && mods != Qt::ControlModifier) return false;
            if (ds->State() == Db::dsInsert) {
                ds->Cancel();  // a record not yet posted is only dropped
                return true;
            }
            if (!ds->IsEmpty() && Dialogs().Confirm(this, "Delete record?")) ds->Delete();
            // Also true when the user declined or there is no record, so the key goes no further.
            return true;
        case Qt::Key_Down:
            // Past the last row: a new record, unless one is being entered.
            if (mods != Qt::NoModifier || FModel->CurrentRow() != FModel->rowCount() - 1) return false;
            // An empty grid gets here too: CurrentRow() and rowCount() - 1 are both -1, so Down
            // starts the first record. During an edit or insert, Down finishes that record instead
            // of appending another.
            if (ds->State() == Db::dsBrowse)
                ds->Append();
            else
                ds->CheckBrowseMode();
            return true;
        case Qt::Key_Escape:
            if (mods != Qt::NoModifier || ds->State() == Db::dsBrowse) return false;
            ds->Cancel();
            return true;
        default:
            return false;
    }
}

void TDBGrid::currentChanged(const QModelIndex& Current, const QModelIndex& Previous) {
    QTableView::currentChanged(Current, Previous);
    if (FSyncing || !Current.isValid() || Current.row() == FModel->CurrentRow()) return;
    try {
        FModel->SetCurrentRow(Current.row());
    } catch (const std::exception& e) {
        Dialogs().ShowError(this, QString::fromStdString(e.what()));
    }
    // When the move failed or ended elsewhere, the selection returns to the dataset's row: if
    // leaving row 2 for row 5 fails on the post, the view stands on 5 while CurrentRow() is still
    // 2, so row 2 is selected again.
    if (currentIndex().row() != FModel->CurrentRow()) FollowDataSet(FModel->CurrentRow());
}

}  // namespace Zavolant::Gui
