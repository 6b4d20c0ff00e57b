// TClientRows: the records, loading them from packets, the view and the cursor.
#include "datasnap/ClientRows.h"

#include <algorithm>

namespace Zavolant::DataSnap {

using namespace Db;
using Rtl::Variant;

namespace {
// Room for More further items; growing by half at least keeps packet after
// packet linear, where reserving the exact size would copy everything each time.
template <typename T>
void Grow(std::vector<T>& V, std::size_t More) {
    // The larger of the exact need and one and a half times the capacity wins: a vector full at
    // 1000 with 10 more to come gets room for 1500, not 1010.
    if (V.size() + More > V.capacity()) V.reserve(std::max(V.size() + More, V.capacity() + V.capacity() / 2));
}
}  // namespace

// --- records

void TClientRows::Reset(const std::vector<TFieldType>& Types) {
    FStore.Reset(Types);
    // The cursor reads the columns through this raw pointer, so it is taken again once the store
    // has set up its new columns.
    FCursor.Columns = FStore.Columns().data();
    FCursor.Count = static_cast<unsigned>(FStore.ColumnCount());
    DropRecords();
}

void TClientRows::Clear() {
    FStore.Clear();
    DropRecords();
}

// Runs after the store was reset or cleared, because FPlain is derived from its slot count, and
// sets that flag after ForgetSlot, which clears it. Counting FGeneration up makes Reconcile refuse
// each delta batch taken before.
void TClientRows::DropRecords() {
    FRecords.clear();
    FOrder.clear();
    FView.clear();
    ForgetSlot();
    FChanges.clear();
    FErrors.clear();
    FChangeSeq = 0;
    FCursor.Pos = -1;
    ++FGeneration;
    FPlain = FStore.SlotCount() == 0;
}

TClientRows::TRecId TClientRows::AddRecord(TSlot Cur, TSlot Base, TUpdateStatus Status) {
    TRecord r;
    r.Cur = Cur;
    r.Base = Base;
    r.Status = Status;
    FRecords.push_back(r);
    return static_cast<TRecId>(FRecords.size() - 1);
}

// Only the natural order grows here. The new records stay out of the view until the caller runs
// ShowAppended or RebuildView.
void TClientRows::AppendRows(TDataPacket& Packet) {
    int cols = std::min(Packet.FieldCount(), FStore.ColumnCount());
    std::size_t n = static_cast<std::size_t>(Packet.RowCount());
    FStore.Reserve(FStore.SlotCount() + n);
    Grow(FRecords, n);
    Grow(FOrder, n);
    const bool whole = cols == Packet.FieldCount() && cols == FStore.ColumnCount();
    for (int row = 0; row < Packet.RowCount(); ++row) {
        auto values = Packet.Row(row);
        TSlot slot;
        if (whole) {
            slot = FStore.AppendSlot(values);
        } else {
            // When the field counts differ, only the leading columns both sides have are moved;
            // further store columns stay as NewSlot made them.
            slot = FStore.NewSlot();
            for (int c = 0; c < cols; ++c) FStore.Set(slot, c, std::move(values[static_cast<std::size_t>(c)]));
        }
        TRecId rec = AddRecord(slot, slot, usUnmodified);
        FOrder.push_back(rec);
        // Edited versions take slots but no record numbers: after 3 fetched rows and one edited
        // version, the next row is record 3 in slot 4, and a view position no longer names its
        // slot.
        if (rec != slot) FPlain = false;
    }
}

void TClientRows::Load(TDataPacket& Packet) {
    if (!Packet.HasChangeLog())
        AppendRows(Packet);
    else
        LoadChangeLog(Packet);
}

// Each changed record also gets one log entry, so undo, cancel and Delta treat it like a change
// posted here. The packet is const, so its values are copied, where AppendRows moves them.
void TClientRows::LoadChangeLog(const TDataPacket& Packet) {
    FPlain = false;  // versions of one record take two slots; RebuildView looks again
    int cols = std::min(Packet.FieldCount(), FStore.ColumnCount());
    auto fill = [&](TSlot slot, int row, bool onlyAssigned) {
        auto values = Packet.Row(row);
        for (int c = 0; c < cols; ++c) {
            const Variant& v = values[static_cast<std::size_t>(c)];
            // In a modified row an Unassigned value means unchanged, so the value copied from the
            // original row has to stay.
            if (onlyAssigned && v.IsEmpty()) continue;
            FStore.Set(slot, c, v);
        }
    };
    // The entry describes the record before its change: on its base version and unmodified, or
    // gone if it was an insert. Undoing it therefore leads back to the row as fetched.
    auto logged = [&](TRecId rec) {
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
                TSlot cur = FStore.CopySlot(slot);
                // Stepping row here consumes the modified row too, or the loop would load it again
                // as a record of its own. An original (1, "A") followed by a modified (Unassigned,
                // "B") gives the base (1, "A") and the current version (1, "B").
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
                TRecId rec = AddRecord(slot, NoSlot, usInserted);
                FOrder.push_back(rec);
                logged(rec);
                break;
            }
            case TRowState::rsDeleted: {
                TRecId rec = AddRecord(slot, slot, usDeleted);
                FOrder.push_back(rec);
                logged(rec);
                break;
            }
            default: FOrder.push_back(AddRecord(slot, slot, usUnmodified)); break;
        }
    }
}

std::size_t TClientRows::MemoryUsage() const {
    // Capacities are counted, not sizes, since room reserved ahead is held as well.
    return FStore.MemoryUsage() + FRecords.capacity() * sizeof(TRecord) + FOrder.capacity() * sizeof(TRecId) +
           FView.capacity() * sizeof(TRecId) + FChanges.capacity() * sizeof(TChange);
}

Variant TClientRows::OldValue(TRecId Rec, int Column) const {
    const TRecord& r = FRecords[Rec];
    return r.Base == NoSlot ? Variant::Null() : FStore.Get(r.Base, Column);
}

Variant TClientRows::NewValue(TRecId Rec, int Column) const {
    const TRecord& r = FRecords[Rec];
    if (r.Status == usDeleted) return Variant();
    // An insert has no base to compare with, so each of its values counts as new.
    if (r.Base != NoSlot && FStore.SameValue(r.Base, r.Cur, Column)) return Variant();
    return FStore.Get(r.Cur, Column);
}

void TClientRows::SetNewValue(TRecId Rec, int Column, const Variant& Value) {
    TRecord& r = FRecords[Rec];
    // An unchanged record has one slot for both versions. Writing into it would alter the base
    // too, so the current version first gets a slot of its own.
    if (r.Cur == r.Base) r.Cur = FStore.CopySlot(r.Base);
    ForgetSlot();
    FStore.Set(r.Cur, Column, Value);
}

std::vector<Variant> TClientRows::KeyValues(TRecId Rec) const {
    const TRecord& r = FRecords[Rec];
    std::vector<Variant> values;
    values.reserve(static_cast<std::size_t>(FStore.ColumnCount()));
    for (int c = 0; c < FStore.ColumnCount(); ++c) values.push_back(FStore.Get(r.Base != NoSlot ? r.Base : r.Cur, c));
    return values;
}

void TClientRows::TakeServerValues(TRecId Rec, std::span<const std::pair<int, Variant>> Values) {
    TRecord& r = FRecords[Rec];
    if (r.Base == NoSlot) return;
    ForgetSlot();
    const bool separate = r.Cur != r.Base;
    for (const auto& [col, value] : Values) {
        if (col < 0 || col >= FStore.ColumnCount()) continue;
        // The comparison must come before the base is written, as it tells whether the record
        // changed this column. With base "A" and a server value "B", a current "A" becomes "B",
        // while a current "C" stays and only the base moves.
        if (separate && FStore.SameValue(r.Base, r.Cur, col)) FStore.Set(r.Cur, col, value);
        FStore.Set(r.Base, col, value);
    }
}

std::string TClientRows::ErrorOf(TRecId Rec) const {
    auto it = FErrors.find(Rec);
    return it == FErrors.end() ? std::string() : it->second;
}

// --- view

bool TClientRows::Visible(const TRecord& R) const {
    if (R.Gone) return false;
    // A filter replaces the rule that hides deleted records: one holding just usDeleted shows the
    // deleted records and nothing else.
    if (FStatusFilter.Empty() ? R.Status == usDeleted : !FStatusFilter.Contains(R.Status)) return false;
    for (const auto& [col, value] : FRange)
        if (FStore.CompareValue(R.Cur, col, value, false) != 0) return false;
    return true;
}

void TClientRows::RebuildView() {
    FView.clear();
    ForgetSlot();
    FView.reserve(FOrder.size());
    for (TRecId rec : FOrder)
        if (Visible(FRecords[rec])) FView.push_back(rec);
    SortView();
    // Has to come last, because ForgetSlot, called above and in SortView, clears the flag that
    // this finds.
    FindPlain();
}

void TClientRows::FindPlain() {
    FPlain = false;
    if (HasIndex() || !FRange.empty() || !FStatusFilter.Empty() || FView.size() != FRecords.size() ||
        FOrder.size() != FRecords.size())
        return;
    for (std::size_t i = 0; i < FView.size(); ++i)
        if (FView[i] != i || FOrder[i] != i || FRecords[i].Cur != i) return;
    FPlain = true;
}

void TClientRows::ShowAppended(std::size_t From, TRecId Keep) {
    // With an index, range or filter the new records may belong anywhere or nowhere, so the view
    // is made again. Otherwise they go to the end, and the cursor position stays right as it is.
    if (Ordered()) {
        RebuildView();
        if (Keep != NoRec) KeepCursorOn(Keep);
        return;
    }
    Grow(FView, FOrder.size() - std::min(From, FOrder.size()));
    for (std::size_t i = From; i < FOrder.size(); ++i) FView.push_back(FOrder[i]);
}

void TClientRows::SortView() {
    if (!HasIndex()) return;
    ForgetSlot();
    // The sort is stable, so records with equal keys keep their natural order.
    std::stable_sort(FView.begin(), FView.end(), [this](TRecId a, TRecId b) { return IndexLess(a, b); });
}

bool TClientRows::IndexLess(TRecId A, TRecId B) const {
    TSlot a = FRecords[A].Cur, b = FRecords[B].Cur;
    // The first column that differs decides. Full equality returns false, as the strict ordering
    // behind the sort and the binary search requires.
    for (const TIndexColumn& ic : FIndex) {
        int c = FStore.Compare(a, b, ic.Column, ic.CaseInsensitive);
        if (c != 0) return ic.Descending ? c > 0 : c < 0;
    }
    return false;
}

std::size_t TClientRows::SortedPosition(TRecId Rec) const {
    // Finds the place after all records with an equal key. The view must already be sorted, so a
    // record whose key changed has to be taken out first, as PostEdit does.
    auto it = std::upper_bound(FView.begin(), FView.end(), Rec, [this](TRecId a, TRecId b) { return IndexLess(a, b); });
    return static_cast<std::size_t>(it - FView.begin());
}

void TClientRows::PlaceInView(TRecId Rec, bool AtCursor) {
    if (!Visible(FRecords[Rec])) return;
    std::size_t at;
    if (HasIndex())
        at = SortedPosition(Rec);
    else if (AtCursor && OnRecord())
        at = static_cast<std::size_t>(FCursor.Pos);
    else
        at = FView.size();
    // Inserting at the cursor pushes the record there one place down, and the cursor then stands
    // on the new one. A record that is not visible returned above and leaves the cursor alone.
    FView.insert(FView.begin() + static_cast<std::ptrdiff_t>(at), Rec);
    ForgetSlot();
    FCursor.Pos = static_cast<int>(at);
}

void TClientRows::RemoveFromView(TRecId Rec) {
    int i = ViewIndexOf(Rec);
    if (i < 0) return;
    FView.erase(FView.begin() + i);
    ForgetSlot();
    // Taking out an earlier record shifts the current one down: with the cursor at 5, removing 2
    // makes it 4. Removing 5 itself leaves the position, which now holds the following record or
    // is the end.
    if (i < FCursor.Pos) --FCursor.Pos;
}

void TClientRows::RemoveFromOrder(TRecId Rec) {
    auto it = std::find(FOrder.begin(), FOrder.end(), Rec);
    if (it != FOrder.end()) FOrder.erase(it);
}

int TClientRows::ViewIndexOf(TRecId Rec) const {
    // The current record is the usual question.
    if (OnRecord() && FView[static_cast<std::size_t>(FCursor.Pos)] == Rec) return FCursor.Pos;
    auto it = std::find(FView.begin(), FView.end(), Rec);
    return it == FView.end() ? -1 : static_cast<int>(it - FView.begin());
}

// When Rec is no longer in the view the position is kept, cut to the view's size, so the cursor
// can end up after the last record.
void TClientRows::KeepCursorOn(TRecId Rec) {
    int i = ViewIndexOf(Rec);
    if (i >= 0)
        FCursor.Pos = i;
    else
        FCursor.Pos = std::min(FCursor.Pos, static_cast<int>(FView.size()));
}

int TClientRows::FindInView(const std::vector<Variant>& Keys, bool CaseInsensitive) const {
    // Compares only as many leading index columns as there are keys, so one key against a
    // two-column index matches on the first column alone. Keys must not be longer than FIndex.
    auto cmp = [&](TRecId rec) {
        for (std::size_t i = 0; i < Keys.size(); ++i) {
            int c = FStore.CompareValue(FRecords[rec].Cur, FIndex[i].Column, Keys[i], CaseInsensitive);
            if (c != 0) return c;
        }
        return 0;
    };
    auto it = std::partition_point(FView.begin(), FView.end(), [&](TRecId rec) { return cmp(rec) < 0; });
    return it != FView.end() && cmp(*it) == 0 ? static_cast<int>(it - FView.begin()) : -1;
}

}  // namespace Zavolant::DataSnap
