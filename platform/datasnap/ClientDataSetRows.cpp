// TCustomClientDataSet: the records in memory, the view the cursor walks
// (status filter, master range, index order) and the cursor hooks.
#include <algorithm>

#include "datasnap/ClientDataSet.h"
#include "db/DataSource.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

namespace Zavolant::DataSnap {

using namespace Db;
using Rtl::Variant;

// Follows the master's current record: the detail shows the rows whose
// index fields hold the master fields' values.
class TCustomClientDataSet::TMasterLink : public TMasterDataLink {
public:
    explicit TMasterLink(TCustomClientDataSet* ADataSet) : TMasterDataLink(ADataSet) {
        // A moved master and a disabled one need the same work: RebuildView derives the range from
        // the link's present state, and an inactive link gives none.
        OnMasterChange = [ADataSet](TMasterDataLink*) { ADataSet->MasterChanged(); };
        OnMasterDisable = [ADataSet](TMasterDataLink*) { ADataSet->MasterChanged(); };
    }
};

TCustomClientDataSet::TCustomClientDataSet(Rtl::TComponent* AOwner)
    : TDataSet(AOwner), FParams(std::make_unique<TParams>(this)), FIndexDefs(std::make_unique<TIndexDefs>(this)) {
    SetObjectView(true);
}

TCustomClientDataSet::~TCustomClientDataSet() {
    // Without this the provider would still hold this dataset on its notification list after it is
    // gone.
    if (FProvider) FProvider->RemoveFreeNotification(this);
    // Released while the dataset is still whole, as the link's handlers call back into it.
    FMasterLink.reset();
}

// --- records

namespace {
// Room for More further items; growing by half at least keeps packet after
// packet linear, where reserving the exact size would copy everything each time.
template <typename T>
void Grow(std::vector<T>& V, std::size_t More) {
    // With 1000 items in a capacity of 1000, 100 more reserve 1500, while 900 more reserve 1900.
    // If the items fit already, nothing moves.
    if (V.size() + More > V.capacity()) V.reserve(std::max(V.size() + More, V.capacity() + V.capacity() / 2));
}
}  // namespace

void TCustomClientDataSet::ResetStore() {
    std::vector<TFieldType> types;
    // Column numbers equal definition positions; the index, the range and the field access all
    // rely on that.
    for (const auto& def : *FieldDefs()) types.push_back(def->DataType());
    FStore.Reset(types);
    // Records refer to slots of the store, so none may outlive its reset.
    DropRecords();
    FNewValueWrites.clear();
    UpdateIndexColumns();
}

// Clears everything that refers to record numbers or slots together, since a leftover in any one
// list would point at a record that no longer exists. The cursor ends before the first row.
void TCustomClientDataSet::DropRecords() {
    FRecords.clear();
    FOrder.clear();
    FView.clear();
    ForgetSlot();
    FChanges.clear();
    FErrors.clear();
    FLastDelta.clear();
    FChangeSeq = 0;
    FPos = -1;
}

TCustomClientDataSet::TRecId TCustomClientDataSet::AddRecord(TSlot Cur, TSlot Base, TUpdateStatus Status) {
    TRecord r;
    r.Cur = Cur;
    r.Base = Base;
    r.Status = Status;
    FRecords.push_back(r);
    // The record's number is its index in FRecords, so records must not be erased singly: FOrder,
    // FView, FChanges and the bookmarks all hold these numbers.
    return static_cast<TRecId>(FRecords.size() - 1);
}

// Adds rows to the store, the records and FOrder, but not to FView; they show once the view is
// rebuilt or extended.
void TCustomClientDataSet::AppendPacketRows(TDataPacket& Packet) {
    int cols = std::min(Packet.FieldCount(), FStore.ColumnCount());
    std::size_t n = static_cast<std::size_t>(Packet.RowCount());
    FStore.Reserve(FStore.SlotCount() + n);
    Grow(FRecords, n);
    Grow(FOrder, n);
    for (int row = 0; row < Packet.RowCount(); ++row) {
        auto values = Packet.Row(row);
        TSlot slot;
        // A row of the same width goes in whole. Otherwise only the columns both sides have are
        // set: with 5 in the packet and 7 in the store, the last 2 stay as NewSlot leaves them.
        if (cols == Packet.FieldCount() && cols == FStore.ColumnCount()) {
            slot = FStore.AppendSlot(values);
        } else {
            slot = FStore.NewSlot();
            for (int c = 0; c < cols; ++c) FStore.Set(slot, c, std::move(values[static_cast<std::size_t>(c)]));
        }
        // Current and base share one slot as long as the record is unmodified, so no second copy
        // of the values is stored.
        FOrder.push_back(AddRecord(slot, slot, usUnmodified));
    }
}

void TCustomClientDataSet::LoadPacket(TDataPacket& Packet) {
    // Only packets with a change log need the row states read, so plain data takes the shorter
    // path.
    if (!Packet.HasChangeLog())
        AppendPacketRows(Packet);
    else
        LoadChangeLogPacket(Packet);
}

void TCustomClientDataSet::LoadChangeLogPacket(const TDataPacket& Packet) {
    int cols = std::min(Packet.FieldCount(), FStore.ColumnCount());
    auto fill = [&](TSlot slot, int row, bool onlyAssigned) {
        auto values = Packet.Row(row);
        for (int c = 0; c < cols; ++c) {
            const Variant& v = values[static_cast<std::size_t>(c)];
            // In the row of a change, an empty value means the column was not changed, which
            // differs from a null. Original (1, a, 5) followed by (empty, b, empty) gives (1, b,
            // 5).
            if (onlyAssigned && v.IsEmpty()) continue;
            FStore.Set(slot, c, v);
        }
    };
    auto logged = [&](TRecId rec) {
        // Reads the record's Base, so the record must have been added first. Numbering starts at
        // 1, because the counter is raised before use.
        FRecords[rec].FirstChange = ++FChangeSeq;
        FChanges.push_back({rec, FRecords[rec].Base, usUnmodified, FRecords[rec].Base == NoSlot,
                            FRecords[rec].Base == NoSlot, 0});
    };
    for (int row = 0; row < Packet.RowCount(); ++row) {
        TRowState state = Packet.RowState(row);
        TSlot slot = FStore.NewSlot();
        fill(slot, row, false);
        switch (state) {
            case TRowState::rsOriginal: {
                // The original's slot is kept as the base and the changes go into a copy, so both
                // versions remain available.
                TSlot cur = FStore.CopySlot(slot);
                // Advancing row here consumes the modified row, or the loop would load it again as
                // a record of its own. With the original at 4 and its change at 5, the loop goes
                // on at 6. The bound check covers an original in the last row.
                if (row + 1 < Packet.RowCount() && Packet.RowState(row + 1) == TRowState::rsModified) fill(cur, ++row, true);
                TRecId rec = AddRecord(cur, slot, usModified);
                FOrder.push_back(rec);
                logged(rec);
                break;
            }
            case TRowState::rsModified: {  // a modified row without its original: take it as it stands
                TRecId rec = AddRecord(slot, slot, usModified);
                FOrder.push_back(rec);
                logged(rec);
                break;
            }
            case TRowState::rsInserted: {
                // NoSlot as the base marks a record that has no original.
                TRecId rec = AddRecord(slot, NoSlot, usInserted);
                FOrder.push_back(rec);
                logged(rec);
                break;
            }
            case TRowState::rsDeleted: {
                TRecId rec = AddRecord(slot, slot, usDeleted);
                // Deleted records keep their place in FOrder, so a status filter can show them
                // there; Visible hides them otherwise.
                FOrder.push_back(rec);
                logged(rec);
                break;
            }
            default: FOrder.push_back(AddRecord(slot, slot, usUnmodified)); break;
        }
    }
}

std::size_t TCustomClientDataSet::MemoryUsage() const {
    // Counts reserved capacity rather than items in use, since that is what the vectors occupy.
    return FStore.MemoryUsage() + FRecords.capacity() * sizeof(TRecord) + FOrder.capacity() * sizeof(TRecId) +
           FView.capacity() * sizeof(TRecId) + FChanges.capacity() * sizeof(TChange);
}

// --- view

bool TCustomClientDataSet::Visible(const TRecord& R) const {
    if (R.Gone) return false;
    // An empty filter shows everything but deleted records. A filter that is set shows exactly the
    // statuses it names, so one holding only usDeleted shows the deleted records alone.
    if (FStatusFilter.Empty() ? R.Status == usDeleted : !FStatusFilter.Contains(R.Status)) return false;
    // Every range column must match, with case taken into account. An empty range lets all records
    // through.
    for (const auto& [col, value] : FRange)
        if (FStore.CompareValue(R.Cur, col, value, false) != 0) return false;
    return true;
}

// Computes the master range first and then selects and sorts the records. FPos is not adjusted
// here, so callers place the cursor afterwards with First or KeepCursorOn.
void TCustomClientDataSet::RebuildView() {
    FRange.clear();
    if (FMasterLink && FMasterLink->Active() && !FMasterLink->Fields().empty()) {
        const auto& masters = FMasterLink->Fields();
        for (std::size_t i = 0; i < masters.size(); ++i) {
            int col = -1;
            // Master fields pair with index columns by position, whatever their names. Those
            // beyond the index are matched by name: with one index column and masters A and B, A
            // limits the index column and B the column named B.
            if (i < FIndexColumns.size())
                col = FIndexColumns[i].Column;
            else
                col = FieldDefs()->IndexOf(masters[i]->FieldName());
            if (col < 0) DatabaseErrorFmt("Field '%s' not found", {masters[i]->FieldName()}, this);
            TField* detail = FindField(FieldDefs()->Items(col)->Name());
            Variant v = masters[i]->Value();
            // Conversion to the detail field's type lets CompareValue compare like with like.
            FRange.emplace_back(col, detail ? detail->ConvertValue(v) : v);
        }
    }
    FView.clear();
    ForgetSlot();
    FView.reserve(FOrder.size());
    // Walking FOrder gives the view its natural order, which stands when no index is set.
    for (TRecId rec : FOrder)
        if (Visible(FRecords[rec])) FView.push_back(rec);
    SortView();
}

void TCustomClientDataSet::SortView() {
    if (!HasIndex()) return;
    // After sorting, the same position may hold another record, so the remembered slot no longer
    // applies.
    ForgetSlot();
    // A stable sort keeps records with equal keys in the order of FOrder.
    std::stable_sort(FView.begin(), FView.end(), [this](TRecId a, TRecId b) { return IndexLess(a, b); });
}

bool TCustomClientDataSet::IndexLess(TRecId A, TRecId B) const {
    TSlot a = FRecords[A].Cur, b = FRecords[B].Cur;
    for (const TIndexColumn& ic : FIndexColumns) {
        int c = FStore.Compare(a, b, ic.Column, ic.CaseInsensitive);
        // The first differing column decides, and a descending one turns the result round.
        if (c != 0) return ic.Descending ? c > 0 : c < 0;
    }
    // Equal records must give false, as the sort requires a strict ordering.
    return false;
}

namespace {
bool InList(const std::vector<std::string>& List, const std::string& Name) {
    return std::any_of(List.begin(), List.end(), [&](const std::string& s) { return Rtl::SameText(s, Name); });
}
}  // namespace

void TCustomClientDataSet::UpdateIndexColumns() {
    // Emptied first, so the return for an unknown index name leaves no order at all.
    FIndexColumns.clear();
    std::vector<std::string> names, desc, caseIns;
    bool allDesc = false, allCaseIns = false;
    if (!FIndexFieldNames.empty()) {
        // Plain field names bring no options, so these columns sort ascending and case-sensitive.
        names = Rtl::SplitNames(FIndexFieldNames);
    } else if (!FIndexName.empty()) {
        // An unknown index name is kept and orders nothing.
        TIndexDef* def = FIndexDefs->FindIndex(FIndexName);
        if (!def) return;
        names = Rtl::SplitNames(def->Fields());
        desc = Rtl::SplitNames(def->DescFields());
        caseIns = Rtl::SplitNames(def->CaseInsFields());
        allDesc = def->Options().Contains(ixDescending);
        allCaseIns = def->Options().Contains(ixCaseInsensitive);
    }
    for (const std::string& n : names) {
        int col = FieldDefs()->IndexOf(n);
        if (col < 0) {
            // A later field may be the missing one; the columns gathered so far are removed so
            // that no partial index stays in use.
            FIndexColumns.clear();
            DatabaseErrorFmt("Field '%s' not found", {n}, this);
        }
        // Index-wide options apply to every column, the lists only to the fields they name.
        FIndexColumns.push_back({col, allDesc || InList(desc, n), allCaseIns || InList(caseIns, n)});
    }
}

std::size_t TCustomClientDataSet::SortedPosition(TRecId Rec) const {
    // The position is behind all equal keys: among 10, 20, 20, 30 a new 20 goes to position 3. The
    // view must already be sorted by the current index.
    auto it = std::upper_bound(FView.begin(), FView.end(), Rec, [this](TRecId a, TRecId b) { return IndexLess(a, b); });
    return static_cast<std::size_t>(it - FView.begin());
}

// Inserts the record by index order if there is one, else at the cursor when asked, else at the
// end, and moves the cursor onto it. At cursor position 2 without an index, the new record takes 2
// and the former one moves to 3.
void TCustomClientDataSet::PlaceInView(TRecId Rec, bool AtCursor) {
    // A record outside the filter or range changes neither the view nor the cursor.
    if (!Visible(FRecords[Rec])) return;
    std::size_t at;
    if (HasIndex())
        at = SortedPosition(Rec);
    else if (AtCursor && FPos >= 0 && FPos < static_cast<int>(FView.size()))
        at = static_cast<std::size_t>(FPos);
    else
        at = FView.size();
    FView.insert(FView.begin() + static_cast<std::ptrdiff_t>(at), Rec);
    ForgetSlot();
    FPos = static_cast<int>(at);
}

void TCustomClientDataSet::RemoveFromView(TRecId Rec) {
    int i = ViewIndexOf(Rec);
    if (i < 0) return;
    FView.erase(FView.begin() + i);
    ForgetSlot();
    // Removing a row before the cursor shifts the cursor along with its record: from 5 to 4 when
    // row 2 goes. If the cursor's own row goes, FPos stays and the next row moves up under it.
    if (i < FPos) --FPos;
}

// Only the place in the order goes. The record stays in FRecords, so the other record numbers
// remain valid.
void TCustomClientDataSet::RemoveFromOrder(TRecId Rec) {
    auto it = std::find(FOrder.begin(), FOrder.end(), Rec);
    if (it != FOrder.end()) FOrder.erase(it);
}

int TCustomClientDataSet::ViewIndexOf(TRecId Rec) const {
    // The current record is the usual question.
    if (OnRecord() && FView[static_cast<std::size_t>(FPos)] == Rec) return FPos;
    // A linear search, as the view is sorted by keys and not by record number.
    auto it = std::find(FView.begin(), FView.end(), Rec);
    return it == FView.end() ? -1 : static_cast<int>(it - FView.begin());
}

// Follows the record to its new position. If it has left the view, the cursor keeps its position,
// limited to the end: position 7 in a view now 4 long becomes 4.
void TCustomClientDataSet::KeepCursorOn(TRecId Rec) {
    int i = ViewIndexOf(Rec);
    if (i >= 0)
        FPos = i;
    else
        FPos = std::min(FPos, static_cast<int>(FView.size()));
}

void TCustomClientDataSet::SetStatusFilter(TUpdateStatusSet Value) {
    // An unchanged filter returns early, which spares the rebuild and leaves the cursor where it
    // is.
    if (Value == FStatusFilter) return;
    FStatusFilter = Value;
    if (!Active()) return;
    CheckBrowseMode();
    RebuildView();
    First();
}

void TCustomClientDataSet::SetIndexFieldNames(const std::string& Value) {
    FIndexFieldNames = Value;
    // Only a non-empty value displaces the other setting, so clearing the field names brings no
    // loss of the index name.
    if (!Value.empty()) FIndexName.clear();
    ApplyIndex();
}

void TCustomClientDataSet::SetIndexName(const std::string& Value) {
    FIndexName = Value;
    if (!Value.empty()) FIndexFieldNames.clear();
    ApplyIndex();
}

// Orders the open dataset by the index now chosen, the cursor staying on its record.
void TCustomClientDataSet::ApplyIndex() {
    // While closed, only the names are stored, and ResetStore turns them into columns.
    if (!Active()) return;
    CheckBrowseMode();
    // Remembered by number, since fetching and sorting change positions but not record numbers.
    // NoSlot stands for no record here.
    TRecId rec = OnRecord() ? CurrentRec() : NoSlot;
    FetchAll();
    // The columns must be current before RebuildView, which uses them for both the master range
    // and the sort.
    UpdateIndexColumns();
    RebuildView();
    if (rec != NoSlot) KeepCursorOn(rec);
    Resync();
}

// --- master link

TDataSource* TCustomClientDataSet::MasterSource() const { return FMasterLink ? FMasterLink->DataSource() : nullptr; }

void TCustomClientDataSet::SetMasterSource(TDataSource* Value) {
    // Refused before the link is created or altered.
    if (Value && IsLinkedTo(Value)) DatabaseError("Circular datalinks are not allowed", this);
    if (!Value && !FMasterLink) return;
    if (!FMasterLink) FMasterLink = std::make_unique<TMasterLink>(this);
    // The old source is released from notification while the link still refers to it.
    if (TDataSource* old = FMasterLink->DataSource()) old->RemoveFreeNotification(this);
    FMasterLink->SetDataSource(Value);
    // Asks the source to tell this dataset when it is destroyed, so that the link does not keep a
    // dead pointer.
    if (Value) Value->FreeNotification(this);
}

const std::string& TCustomClientDataSet::MasterFields() const {
    // A reference is returned, so the empty answer needs storage that outlives the call.
    static const std::string empty;
    return FMasterLink ? FMasterLink->FieldNames() : empty;
}

void TCustomClientDataSet::SetMasterFields(const std::string& Value) {
    if (!FMasterLink) FMasterLink = std::make_unique<TMasterLink>(this);
    FMasterLink->SetFieldNames(Value);
}

void TCustomClientDataSet::MasterChanged() {
    if (!Active()) return;
    CheckBrowseMode();
    // Rows that belong to the new master value may still be waiting to be fetched.
    FetchAll();
    RebuildView();
    First();
}

// --- cursor hooks

void TCustomClientDataSet::InternalLast() {
    // The end of the view is known only after all remaining rows are in, which -1 asks for.
    if (MoreToFetch()) FetchPacket(-1);
    FPos = static_cast<int>(FView.size());
}

// Positions run from -1, before the first row, to the view's size, past the last. Stepping forward
// may fetch a packet; stepping back uses only the rows held.
TGetResult TCustomClientDataSet::GetRecord(TGetMode GetMode) {
    int n = static_cast<int>(FView.size());
    switch (GetMode) {
        case gmCurrent: return FPos < 0 ? grBOF : (FPos >= n ? grEOF : grOK);
        case gmNext:
            if (FPos + 1 >= n) {
                if (MoreToFetch() && FFetchOnDemand && FPacketRecords != 0) FetchPacket(FPacketRecords);
                // The packet may have lengthened the view, so the count is read again before the
                // end is reported.
                n = static_cast<int>(FView.size());
                if (FPos + 1 >= n) return grEOF;
            }
            ++FPos;
            return grOK;
        case gmPrior:
            if (FPos <= 0 || n == 0) return grBOF;
            // A cursor beyond the end is brought to it first: with 4 rows, positions 4 and 6 both
            // lead to row 3.
            FPos = std::min(FPos, n) - 1;
            return grOK;
    }
    return grError;
}

bool TCustomClientDataSet::GetFieldData(const TField* Field, Variant& Value) {
    // Turns the one-based field number into a column; a field numbered 0 gives -1 and returns no
    // data.
    int col = Field->FieldNo() - 1;
    if (FPos < 0 || FPos >= static_cast<int>(FView.size()) || col < 0) return false;
    TSlot slot = FRecords[FView[static_cast<std::size_t>(FPos)]].Cur;
    if (FStore.IsNull(slot, col)) return false;
    Value = FStore.Get(slot, col);
    return true;
}

bool TCustomClientDataSet::GetFieldRef(const TField* Field, TFieldValueRef& Ref) const {
    // The slot is looked up once per cursor position, so reading many fields of a row costs one
    // lookup. As the position is the key, code that changes which record stands there must call
    // ForgetSlot.
    if (FPos != FSlotPos) {
        if (FPos < 0 || FPos >= static_cast<int>(FView.size())) {
            // Off the rows, the answer is a null reference, and the remembered slot is left as it
            // was.
            Ref.Kind = TFieldValueRef::Null;
            return true;
        }
        FSlot = FRecords[FView[static_cast<std::size_t>(FPos)]].Cur;
        FSlotPos = FPos;
    }
    int col = Field->FieldNo() - 1;
    if (col < 0) {
        Ref.Kind = TFieldValueRef::Null;
        return true;
    }
    FStore.GetRef(FSlot, col, Ref);
    return true;
}

int TCustomClientDataSet::GetRecordCount() const {
    if (!FCursorOpen) return 0;
    if (!Filtered()) return static_cast<int>(FView.size());
    auto* self = const_cast<TCustomClientDataSet*>(this);
    int saved = FPos, count = 0;
    // The loop moves the real cursor because RecordFilter evaluates the current row; FPos is
    // restored after it.
    for (self->FPos = 0; FPos < static_cast<int>(FView.size()); ++self->FPos)
        if (self->RecordFilter()) ++count;
    self->FPos = saved;
    return count;
}

int TCustomClientDataSet::GetRecNo() const {
    if (State() == dsInsert || !OnRecord()) return -1;
    if (!Filtered()) return FPos + 1;
    auto* self = const_cast<TCustomClientDataSet*>(this);
    int saved = FPos, count = 0;
    // Counts the accepted rows up to and including the cursor's: at position 3 with one earlier
    // row rejected, the number is 3.
    for (self->FPos = 0; FPos <= saved; ++self->FPos)
        if (self->RecordFilter()) ++count;
    self->FPos = saved;
    return count;
}

namespace {
TBookmark MakeBookmark(std::uint32_t Rec) {
    // The record number is stored highest byte first, so 515 gives 0, 0, 2, 3.
    return {static_cast<std::uint8_t>(Rec >> 24), static_cast<std::uint8_t>(Rec >> 16),
            static_cast<std::uint8_t>(Rec >> 8), static_cast<std::uint8_t>(Rec)};
}
bool ReadBookmark(const TBookmark& B, std::uint32_t& Rec) {
    // Bookmarks of another length, the empty one included, are rejected before a byte is read.
    if (B.size() != 4) return false;
    Rec = (std::uint32_t{B[0]} << 24) | (std::uint32_t{B[1]} << 16) | (std::uint32_t{B[2]} << 8) | B[3];
    return true;
}
}  // namespace

TBookmark TCustomClientDataSet::InternalGetBookmark() const {
    return OnRecord() ? MakeBookmark(CurrentRec()) : TBookmark();
}

void TCustomClientDataSet::InternalGotoBookmark(const TBookmark& Value) {
    TRecId rec;
    // A malformed bookmark and one whose record is not in the view end in the same error, with the
    // cursor unmoved.
    int i = ReadBookmark(Value, rec) ? ViewIndexOf(rec) : -1;
    if (i < 0) DatabaseError("Record not found", this);
    FPos = i;
}

bool TCustomClientDataSet::BookmarkValid(const TBookmark& Value) const {
    TRecId rec;
    return Active() && ReadBookmark(Value, rec) && ViewIndexOf(rec) >= 0;
}

int TCustomClientDataSet::CompareBookmarks(const TBookmark& A, const TBookmark& B) const {
    TRecId a, b;
    if (!ReadBookmark(A, a) || !ReadBookmark(B, b)) return TDataSet::CompareBookmarks(A, B);
    // Equal numbers are settled without searching the view.
    if (a == b) return 0;
    // Bookmarks compare by place in the view, so their order changes with the index.
    int ia = ViewIndexOf(a), ib = ViewIndexOf(b);
    return ia < ib ? -1 : 1;
}

// --- searching

bool TCustomClientDataSet::FastLocate(const std::vector<TField*>& Fields, const std::vector<Variant>& Keys,
                                      TLocateOptions Options, int& Found) {
    // False means the index cannot answer and the caller must use the general search; a key that
    // is merely absent gives true with Found at -1.
    if (Filtered() || Options.Contains(loPartialKey) || Fields.size() > FIndexColumns.size()) return false;
    std::vector<Variant> keys;
    for (std::size_t i = 0; i < Fields.size(); ++i) {
        const TIndexColumn& ic = FIndexColumns[i];
        // Each field must match the index column at its place, ascending and with the same case
        // rule, or the view would not be sorted the way the binary search below needs.
        if (Fields[i]->FieldKind() != fkData || ColumnOf(Fields[i]) != ic.Column || ic.Descending ||
            ic.CaseInsensitive != Options.Contains(loCaseInsensitive))
            return false;
        try {
            keys.push_back(Fields[i]->ConvertValue(Keys[i]));
        } catch (const Rtl::Exception&) {
            return false;
        }
    }
    bool ci = Options.Contains(loCaseInsensitive);
    // Compares only the columns given, so a record matches when its leading index columns equal
    // the keys.
    auto cmp = [&](TRecId rec) {
        for (std::size_t i = 0; i < keys.size(); ++i) {
            int c = FStore.CompareValue(FRecords[rec].Cur, FIndexColumns[i].Column, keys[i], ci);
            if (c != 0) return c;
        }
        return 0;
    };
    // Finds the first record not below the keys. Among 10, 20, 20, 30 a search for 20 gives
    // position 1; a search for 25 stops at 30, which is not equal, so Found is -1.
    auto it = std::partition_point(FView.begin(), FView.end(), [&](TRecId rec) { return cmp(rec) < 0; });
    Found = it != FView.end() && cmp(*it) == 0 ? static_cast<int>(it - FView.begin()) : -1;
    return true;
}

namespace {
std::vector<Variant> KeyList(std::size_t Count, const Variant& KeyValues) {
    std::vector<Variant> keys;
    if (Count == 1)
        keys.push_back(KeyValues.IsArray() && KeyValues.ArrayCount() == 1 ? KeyValues.Item(0) : KeyValues);
    else
        for (std::size_t i = 0; i < Count; ++i) keys.push_back(KeyValues.Item(static_cast<int>(i)));
    return keys;
}
}  // namespace

bool TCustomClientDataSet::Locate(const std::string& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
    CheckBrowseMode();
    // The search covers held rows only, so the rest is fetched first.
    if (MoreToFetch()) FetchPacket(-1);
    std::vector<TField*> fields = GetFieldList(KeyFields);
    int found = -1;
    if (!fields.empty() && FastLocate(fields, KeyList(fields.size(), KeyValues), Options, found)) {
        if (found < 0) return false;
        // The scroll events surround a real move only; a failed search returns before them.
        DoBeforeScroll();
        FPos = found;
        Resync();
        DoAfterScroll();
        return true;
    }
    return TDataSet::Locate(KeyFields, KeyValues, Options);
}

Variant TCustomClientDataSet::Lookup(const std::string& KeyFields, const Variant& KeyValues,
                                     const std::string& ResultFields) {
    CheckActive();
    if (MoreToFetch()) FetchPacket(-1);
    std::vector<TField*> fields = GetFieldList(KeyFields);
    std::vector<TField*> results = GetFieldList(ResultFields);
    // Only data fields have a column in the store; any other result field leaves the work to the
    // base class.
    bool dataOnly = std::all_of(results.begin(), results.end(), [](TField* f) { return f->FieldKind() == fkData; });
    int found = -1;
    // No options are passed, so the index serves only if its matching columns are case-sensitive.
    if (dataOnly && !fields.empty() && FastLocate(fields, KeyList(fields.size(), KeyValues), {}, found)) {
        if (found < 0) return Variant::Null();
        // The values are read from the found record's slot, so the cursor stays put and no scroll
        // events fire.
        TSlot slot = FRecords[FView[static_cast<std::size_t>(found)]].Cur;
        std::vector<Variant> values;
        for (TField* f : results) values.push_back(FStore.Get(slot, ColumnOf(f)));
        return values.size() == 1 ? values[0] : Variant::Array(std::move(values));
    }
    return TDataSet::Lookup(KeyFields, KeyValues, ResultFields);
}

}  // namespace Zavolant::DataSnap
