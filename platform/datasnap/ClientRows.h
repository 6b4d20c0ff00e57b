#pragma once
// TClientRows: the rows of a client dataset apart from any dataset — the
// records, their natural order, the view a cursor walks, the change log with
// undo, the apply errors, the delta built from the log and the pairing of an
// apply result with the records that delta came from.
//
// Memory: a TRecordStore (one typed vector per column) holds every version
// of every record. A record knows its base version (as fetched or last
// merged; none for an insert) and its current one. The natural order lists
// the records as fetched and inserted (deleted ones stay, hidden, so that
// cancelling puts them back where they were); the view is the natural order
// restricted by the status filter and the range, sorted by the index.
//
// Log rules: a modified record has its base and its current version; an
// insert that is edited again stays one insert; an insert that is deleted
// disappears from the delta; cancelling puts every record back as fetched,
// in its place; merging makes the current values the base. Each post or
// delete is one entry of the log, so that the last one can be undone.
//
// Cost: walking the view and reading the current record's values are the
// hot path (every field read of a dataset goes through GetRef), so they are
// inline; the slot of the record under the cursor is looked up once per
// record, not once per field.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "datasnap/DataPacket.h"
#include "datasnap/Provider.h"
#include "datasnap/RecordStore.h"
#include "db/Field.h"
#include "db/FieldTypes.h"
#include "rtl/Variant.h"

namespace Zavolant::DataSnap {

enum TReconcileAction { raSkip, raAbort, raMerge, raCorrect, raCancel, raRefresh };

// A delta and the records its rows were taken from: Records has one entry
// per delta record (a modified record's original and modified rows count
// once), in packet order. Generation tells which load of the rows the ids
// belong to, so that a batch outliving its rows is refused, not misapplied.
struct TDeltaBatch {
    TDataPacket Packet;
    std::vector<std::uint32_t> Records;
    std::uint64_t Generation = 0;
};

class TClientRows {
public:
    TClientRows() = default;
    // The cursor points into the rows' own store.
    TClientRows(const TClientRows&) = delete;
    TClientRows& operator=(const TClientRows&) = delete;

    using TRecId = std::uint32_t;
    static constexpr TRecId NoRec = 0xFFFFFFFFu;
    struct TIndexColumn {
        int Column;
        bool Descending;
        bool CaseInsensitive;
    };
    // What Reconcile asks of its caller. Failed: the action for a record the
    // server refused (may throw: the rows are put in order first, then the
    // error goes on). Refresh: read a record again from the server after
    // raRefresh (errors are swallowed: the record stays as fetched).
    struct TReconcileHooks {
        std::function<TReconcileAction(TRecId Rec, const TResolvedRecord& Result)> Failed;
        std::function<void(TRecId Rec)> Refresh;
    };

    // --- columns and loading
    // New columns, no records; the filter, index and LogChanges stay.
    void Reset(const std::vector<Db::TFieldType>& Types);
    // Drops every record, the view, the cursor and the change log; the columns stay.
    void Clear();
    int ColumnCount() const { return FStore.ColumnCount(); }
    const TRecordStore& Store() const { return FStore; }
    // Plain rows at the end of the natural order; the values are taken over
    // (the packet is left with empty texts). The view is not touched.
    void AppendRows(TDataPacket& Packet);
    // A change-log packet's records with their log entries.
    void LoadChangeLog(const TDataPacket& Packet);
    // Either of the two, as the packet says.
    void Load(TDataPacket& Packet);
    std::size_t OrderCount() const { return FOrder.size(); }
    // Bytes held (store, records, order, view and log).
    std::size_t MemoryUsage() const;

    // --- records
    Db::TUpdateStatus Status(TRecId Rec) const { return FRecords[Rec].Status; }
    // A value of the current version, of the base (Null for an insert), and
    // the new value as a delta shows it (Unassigned when unchanged or deleted).
    Rtl::Variant Value(TRecId Rec, int Column) const { return FStore.Get(FRecords[Rec].Cur, Column); }
    Rtl::Variant OldValue(TRecId Rec, int Column) const;
    Rtl::Variant NewValue(TRecId Rec, int Column) const;
    // Writes the current version, outside the log (a delta's NewValue).
    void SetNewValue(TRecId Rec, int Column, const Rtl::Variant& Value);
    // The values that identify the record on the server: the base, or the
    // current values of an insert.
    std::vector<Rtl::Variant> KeyValues(TRecId Rec) const;
    // The server's values (column, value) become the record's base; of a
    // changed record the values it did not change follow them, its own
    // changes stay on top. A pending insert keeps its values.
    void TakeServerValues(TRecId Rec, std::span<const std::pair<int, Rtl::Variant>> Values);
    // The last apply error of a record ("" when none).
    std::string ErrorOf(TRecId Rec) const;

    // --- view
    Db::TUpdateStatusSet StatusFilter() const { return FStatusFilter; }
    // The next RebuildView shows only records of these states (empty: all but deleted).
    void SetStatusFilter(Db::TUpdateStatusSet Value) { FStatusFilter = Value; }
    const std::vector<TIndexColumn>& Index() const { return FIndex; }
    bool HasIndex() const { return !FIndex.empty(); }
    void SetIndex(std::vector<TIndexColumn> Value) { FIndex = std::move(Value); }
    // Column values a record must hold to be seen (a master's range).
    void SetRange(std::vector<std::pair<int, Rtl::Variant>> Value) { FRange = std::move(Value); }
    bool Ordered() const { return HasIndex() || !FRange.empty() || !FStatusFilter.Empty(); }
    // Makes the view again from the natural order; the cursor position is the caller's.
    void RebuildView();
    // Shows the records added to the natural order from position From on,
    // the cursor staying on Keep when it can.
    void ShowAppended(std::size_t From, TRecId Keep);
    int ViewCount() const { return static_cast<int>(FView.size()); }
    TRecId ViewRec(int Index) const { return FView[static_cast<std::size_t>(Index)]; }
    int ViewIndexOf(TRecId Rec) const;
    // The view index of the first record whose index columns equal Keys
    // (values already of the columns' kinds), -1 when none; the view must be
    // sorted by at least Keys.size() index columns.
    int FindInView(const std::vector<Rtl::Variant>& Keys, bool CaseInsensitive) const;

    // --- cursor: before the first (-1), on a record, or after the last (ViewCount)
    int Pos() const { return FCursor.Pos; }
    void SetPos(int Value) { FCursor.Pos = Value; }
    bool OnRecord() const { return FCursor.Pos >= 0 && FCursor.Pos < static_cast<int>(FView.size()); }
    TRecId CurrentRec() const { return FView[static_cast<std::size_t>(FCursor.Pos)]; }
    // One record on; false (cursor kept) at the end of the view. The slot of
    // the new record is found at once: its fields are about to be read.
    bool Next() {
        const int pos = FCursor.Pos + 1;
        if (pos >= static_cast<int>(FView.size())) return false;
        FCursor.Pos = pos;
        FindSlot();
        return true;
    }
    // The cursor's position and the slot of its record, for a dataset's
    // fields to read the store's columns in place (see Db::TCellCursor).
    const Db::TCellCursor& Cursor() const { return FCursor; }
    void KeepCursorOn(TRecId Rec);
    // The value of Column in the record under the cursor, in place (Null off a record).
    void GetRef(int Column, Db::TFieldValueRef& Ref) const;

    // --- editing: a new version is filled, then posted
    bool LogChanges() const { return FLogChanges; }
    void SetLogChanges(bool Value) { FLogChanges = Value; }
    // A version to fill: a copy of Rec's current one (NoRec: all null).
    TSlot NewVersion(TRecId From);
    void SetVersionValue(TSlot Slot, int Column, const Rtl::Variant& Value) { FStore.Set(Slot, Column, Value); }
    // Slot becomes Rec's current version; the cursor stays on Rec.
    void PostEdit(TRecId Rec, TSlot Slot);
    // A new record of Slot, before Before in the natural order (NoRec: at
    // the end), in the view at the cursor when AtCursor and no index orders
    // it; the cursor goes to it.
    TRecId PostInsert(TSlot Slot, TRecId Before, bool AtCursor);
    // The cursor then stands on the record that followed.
    void Delete(TRecId Rec);

    // --- change log
    int ChangeCount() const { return static_cast<int>(FChanges.size()); }
    bool UpdatesPending() const { return !FChanges.empty(); }
    // True when the view was made again (records went, or the status filter shows states).
    bool MergeChangeLog();
    void CancelUpdates();
    // Undoes every change of Rec; false when it had none.
    bool RevertRecord(TRecId Rec);
    // Undoes the last change; FollowChange puts the cursor on its record.
    bool UndoLastChange(bool FollowChange);

    // --- packets
    // The changed records on Meta's fields as a change-log packet, in the
    // order of their first change, with the records they came from.
    TDeltaBatch Delta(TDataPacket Meta) const;
    // Every record on Meta's fields, with the change log when there is one.
    TDataPacket Data(TDataPacket Meta) const;
    // Pairs Result (one entry per record of Sent, in order) with Sent's
    // records: applied ones leave the log (values the provider sent back
    // become part of them), failed ones keep their error and go through
    // Hooks.Failed unless an earlier one aborted. An applied record changed
    // since Sent was taken (edited, deleted, taken back) keeps what the
    // server does not hold yet: what was sent becomes its base and the
    // difference stays in the log as one change. EDatabaseError when the
    // result does not match the batch or the batch is of an earlier load.
    // True when no record failed. The cursor stays on its record when it can.
    bool Reconcile(const TDeltaBatch& Sent, const TApplyResult& Result, const TReconcileHooks& Hooks);
    // Whether Batch was taken from the rows as loaded now.
    bool IsCurrent(const TDeltaBatch& Batch) const { return Batch.Generation == FGeneration; }

private:
    struct TRecord {
        TSlot Cur = NoSlot;
        TSlot Base = NoSlot;            // NoSlot: inserted
        std::uint32_t FirstChange = 0;  // order of its first logged change (0: none)
        Db::TUpdateStatus Status : 8 = Db::usUnmodified;
        bool Gone : 1 = false;  // inserted and deleted, or merged away
    };
    // A million fetched rows hold a million of these.
    static_assert(sizeof(TRecord) <= 16);
    // One logged change and what the record was before it.
    struct TChange {
        TRecId Rec;
        TSlot PrevCur;
        Db::TUpdateStatus PrevStatus;
        bool PrevGone;
        bool WasInsert;
        std::uint32_t PrevFirstChange;
    };

    // One record of a sent delta packet (ClientRowsChangeLog.cpp).
    struct TSentRecord;

    TRecId AddRecord(TSlot Cur, TSlot Base, Db::TUpdateStatus Status);
    void DropRecords();
    bool Visible(const TRecord& R) const;
    void SortView();
    void FindPlain();
    bool IndexLess(TRecId A, TRecId B) const;
    std::size_t SortedPosition(TRecId Rec) const;
    void PlaceInView(TRecId Rec, bool AtCursor);
    void RemoveFromView(TRecId Rec);
    void RemoveFromOrder(TRecId Rec);
    void LogChange(TRecId Rec);
    void MergeRecord(TRecId Rec);
    void RevertRecordTo(TRecId Rec);
    void DropChangesOf(TRecId Rec);
    // Whether Rec differs from what Sent asked the server to hold.
    bool ChangedSince(TRecId Rec, const TSentRecord& Sent) const;
    // Rec's base becomes what the server holds after Sent was applied (with
    // the values it gave back); false when nothing is left to send.
    bool RebaseOnSent(TRecId Rec, const TSentRecord& Sent, std::span<const std::pair<int, Rtl::Variant>> NewValues);
    // Rec's entries of the log become AsOne, at the place of its last one.
    void CollapseChanges(const TChange& AsOne);
    // A record made visible again takes its place back in the natural order.
    void EnsureInOrder(TRecId Rec);
    // After records changed their state in bulk: gone records leave the
    // order, the view is made again and the cursor stays on Keep when it can.
    void FinishBulkChange(TRecId Keep);
    // Whatever changes the view or a record's current slot, other than the
    // cursor position itself, calls ForgetSlot.
    void ForgetSlot() {
        FCursor.SlotPos = NoSlotPos;
        FPlain = false;
    }
    // The slot of the record at the cursor, which stands on one.
    void FindSlot() const {
        const int pos = FCursor.Pos;
        FCursor.Slot = FPlain ? static_cast<TSlot>(pos) : FRecords[FView[static_cast<std::size_t>(pos)]].Cur;
        FCursor.SlotPos = pos;
    }

    TRecordStore FStore;
    std::vector<TRecord> FRecords;
    std::vector<TRecId> FOrder;
    std::vector<TRecId> FView;
    // The cursor's position (Pos) and the slot of the record there as field
    // reads last found it (Slot, valid while SlotPos is Pos), so that reading
    // the fields of a record looks it up once. Only a position on a record is
    // ever kept; NoSlotPos is none (it differs from both cracks).
    static constexpr int NoSlotPos = -2;
    mutable Db::TCellCursor FCursor;
    // True while the view is the natural order, the natural order is the
    // records by number and each record's current version is the slot of its
    // own number — rows as fetched, nothing edited, nothing hidden: the
    // record at view position P is then slot P, found without reading the
    // view or the record.
    // ForgetSlot clears it; RebuildView and loading find it again.
    bool FPlain = true;
    std::vector<TChange> FChanges;
    std::uint32_t FChangeSeq = 0;
    std::uint64_t FGeneration = 0;  // counts loads: a delta batch names its own
    std::unordered_map<TRecId, std::string> FErrors;
    bool FLogChanges = true;
    Db::TUpdateStatusSet FStatusFilter;
    std::vector<TIndexColumn> FIndex;
    std::vector<std::pair<int, Rtl::Variant>> FRange;
};

inline void TClientRows::GetRef(int Column, Db::TFieldValueRef& Ref) const {
    if (!FCursor.Current()) [[unlikely]] {
        if (!OnRecord()) {
            Ref.Kind = Db::TFieldValueRef::Null;
            return;
        }
        FindSlot();
    }
    FStore.GetRef(FCursor.Slot, Column, Ref);
}

}  // namespace Zavolant::DataSnap
