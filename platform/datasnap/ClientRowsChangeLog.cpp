// TClientRows: posting and deleting, the change log (merge, cancel, undo),
// the delta and data packets, and reconciling an apply result with the
// records its delta came from.
#include <algorithm>
#include <exception>

#include "datasnap/ClientRows.h"
#include "db/DBError.h"
#include "datasnap/DataSnapConsts.h"

namespace Zavolant::DataSnap {

using namespace Db;
using Rtl::Variant;

// --- editing

void TClientRows::LogChange(TRecId Rec) {
    // Only the first change gives the record its number. Later edits keep it, so they do not move
    // the record within the delta.
    TRecord& r = FRecords[Rec];
    if (r.FirstChange == 0) r.FirstChange = ++FChangeSeq;
}

// The new slot belongs to no record until PostEdit or PostInsert takes it, so filling it leaves
// the record's current values untouched.
TSlot TClientRows::NewVersion(TRecId From) {
    // A copy keeps the columns no field writes.
    return From == NoRec ? FStore.NewSlot() : FStore.CopySlot(FRecords[From].Cur);
}

void TClientRows::PostEdit(TRecId Rec, TSlot Slot) {
    TRecord& r = FRecords[Rec];
    if (FLogChanges) {
        // The entry must be made before the record changes, as it stores the state to return to.
        // The old slot stays in the store, so undoing only has to point Cur back at it.
        FChanges.push_back({Rec, r.Cur, r.Status, r.Gone, false, r.FirstChange});
        r.Cur = Slot;
        if (r.Status == usUnmodified) r.Status = usModified;
        LogChange(Rec);
    } else {
        r.Cur = Slot;
        // Without a log the posted values count as those the server holds, so an unmodified record
        // takes them as its base too. A record with a pending change keeps its base and stays
        // pending.
        if (r.Status == usUnmodified) r.Base = Slot;
    }
    ForgetSlot();
    // The new values may sort elsewhere or fall outside the range, so the record is taken out and
    // placed again. With neither, its place cannot depend on its values.
    if (HasIndex() || !FRange.empty()) {
        RemoveFromView(Rec);
        PlaceInView(Rec, false);
        KeepCursorOn(Rec);
    }
}

TClientRows::TRecId TClientRows::PostInsert(TSlot Slot, TRecId Before, bool AtCursor) {
    // With logging off the slot is both base and current version, which makes the record look like
    // a fetched one. Without a base it counts as an insert the server does not know yet.
    TRecId rec = AddRecord(Slot, FLogChanges ? NoSlot : Slot, FLogChanges ? usInserted : usUnmodified);
    if (Before == NoRec) {
        FOrder.push_back(rec);
    } else {
        // If Before is not in the natural order, find returns the end and the record is appended.
        auto it = std::find(FOrder.begin(), FOrder.end(), Before);
        FOrder.insert(it, rec);
    }
    if (FLogChanges) {
        // Marks the state before the insert as gone, so that undoing this entry removes the record
        // again.
        FChanges.push_back({rec, NoSlot, usUnmodified, true, true, 0});
        LogChange(rec);
    }
    PlaceInView(rec, AtCursor);
    KeepCursorOn(rec);
    return rec;
}

void TClientRows::Delete(TRecId Rec) {
    TRecord& r = FRecords[Rec];
    if (FLogChanges) {
        FChanges.push_back({Rec, r.Cur, r.Status, r.Gone, false, r.FirstChange});
        // The server never saw a pending insert, so deleting it only hides it and nothing is sent.
        // Other records become usDeleted and keep their base, which Delta sends as the row to
        // delete.
        if (r.Status == usInserted)
            r.Gone = true;
        else
            r.Status = usDeleted;
        LogChange(Rec);
    } else {
        r.Gone = true;
        // An unlogged delete cannot be undone, so older entries for the record go too, and with
        // them its place in the natural order.
        DropChangesOf(Rec);
        RemoveFromOrder(Rec);
    }
    // A deleted record stays in the view when the status filter shows deleted ones.
    if (!Visible(r)) RemoveFromView(Rec);
}

// --- merging, cancelling, undoing

void TClientRows::MergeRecord(TRecId Rec) {
    TRecord& r = FRecords[Rec];
    if (r.Status == usDeleted || r.Gone) {
        r.Gone = true;
    } else {
        r.Base = r.Cur;
        r.Status = usUnmodified;
    }
    r.FirstChange = 0;
    FErrors.erase(Rec);
}

// The counterpart of MergeRecord: the base wins instead of the current version, and an insert,
// which has no base, goes away. Here too the log entries and the view are left to the caller.
void TClientRows::RevertRecordTo(TRecId Rec) {
    TRecord& r = FRecords[Rec];
    if (r.Base == NoSlot) {
        r.Gone = true;
    } else {
        r.Cur = r.Base;
        ForgetSlot();
        r.Status = usUnmodified;
        r.Gone = false;
    }
    r.FirstChange = 0;
    FErrors.erase(Rec);
}

void TClientRows::DropChangesOf(TRecId Rec) {
    FChanges.erase(std::remove_if(FChanges.begin(), FChanges.end(), [Rec](const TChange& c) { return c.Rec == Rec; }),
                   FChanges.end());
}

// Expects the log to be in its final state already, since the entries still in it decide which
// gone records keep their place.
void TClientRows::FinishBulkChange(TRecId Keep) {
    // A gone record the log still names keeps its place: undoing brings it back there.
    std::vector<bool> logged(FRecords.size(), false);
    for (const TChange& c : FChanges) logged[c.Rec] = true;
    FOrder.erase(std::remove_if(FOrder.begin(), FOrder.end(),
                                [&](TRecId r) { return FRecords[r].Gone && !logged[r]; }),
                 FOrder.end());
    RebuildView();
    if (Keep != NoRec) KeepCursorOn(Keep);
    // KeepCursorOn can leave the position after the last record. In a view of 3, position 3
    // becomes 2; in an empty view the result is -1. So the cursor ends on a record whenever there
    // is one.
    FCursor.Pos = std::min(FCursor.Pos, static_cast<int>(FView.size()) - 1);
    if (FCursor.Pos < 0 && !FView.empty()) FCursor.Pos = 0;
}

bool TClientRows::MergeChangeLog() {
    bool removed = false;
    for (const TChange& c : FChanges) {
        TRecord& r = FRecords[c.Rec];
        // A record posted three times has three entries, and the first one settles it; the others
        // are skipped here.
        if (r.FirstChange == 0 && r.Status == usUnmodified && !r.Gone) continue;
        removed = removed || r.Status == usDeleted || r.Gone;
        MergeRecord(c.Rec);
    }
    FChanges.clear();
    FErrors.clear();
    // Merging after each live post must stay cheap: the view only changes
    // when records went or the status filter shows states.
    if (!removed && FStatusFilter.Empty()) return false;
    // Rebuilding makes positions meaningless, so the current record is read by its id while the
    // old view still stands.
    FinishBulkChange(OnRecord() ? CurrentRec() : NoRec);
    return true;
}

void TClientRows::CancelUpdates() {
    if (FChanges.empty()) return;
    // A record with several entries is reverted once for each, which does no harm, as each pass
    // goes straight to the base and not through the versions between.
    for (const TChange& c : FChanges) RevertRecordTo(c.Rec);
    FChanges.clear();
    FErrors.clear();
    FinishBulkChange(OnRecord() ? CurrentRec() : NoRec);
}

bool TClientRows::RevertRecord(TRecId Rec) {
    if (FRecords[Rec].Status == usUnmodified) return false;
    RevertRecordTo(Rec);
    DropChangesOf(Rec);
    // If the reverted record was an insert it is gone from the view, and the cursor stays near its
    // old position.
    FinishBulkChange(Rec);
    return true;
}

bool TClientRows::UndoLastChange(bool FollowChange) {
    if (FChanges.empty()) return false;
    TChange c = FChanges.back();
    FChanges.pop_back();
    TRecord& r = FRecords[c.Rec];
    // Taken before the record changes and the view is rebuilt, so it names the record the user was
    // on.
    TRecId keep = OnRecord() ? CurrentRec() : NoRec;
    if (c.WasInsert) {
        r.Gone = true;
    } else {
        // Goes back one step, not to the base: a price edited from 10 to 12 to 15 returns to 12,
        // and the record stays modified because PrevStatus says so.
        r.Cur = c.PrevCur;
        ForgetSlot();
        r.Status = c.PrevStatus;
        r.Gone = c.PrevGone;
        r.FirstChange = c.PrevFirstChange;
    }
    // With no change left there is nothing the error could refer to; a record that is still
    // changed keeps its message.
    if (r.Status == usUnmodified) FErrors.erase(c.Rec);
    FinishBulkChange(FollowChange && !r.Gone ? c.Rec : keep);
    return true;
}

// --- packets

TDeltaBatch TClientRows::Delta(TDataPacket Meta) const {
    TDeltaBatch batch;
    batch.Generation = FGeneration;
    TDataPacket& p = batch.Packet;
    p = std::move(Meta);
    p.SetHasChangeLog(true);
    std::vector<TRecId>& ids = batch.Records;
    // Walks the records and not the view, so changes hidden by a filter or range are sent as well.
    // An insert deleted again is gone and is skipped.
    for (TRecId rec = 0; rec < FRecords.size(); ++rec) {
        const TRecord& r = FRecords[rec];
        if (r.FirstChange != 0 && !r.Gone && r.Status != usUnmodified) ids.push_back(rec);
    }
    // Records are numbered in the order they were made, so the log order
    // is usually theirs already.
    auto byFirstChange = [this](TRecId a, TRecId b) { return FRecords[a].FirstChange < FRecords[b].FirstChange; };
    if (!std::is_sorted(ids.begin(), ids.end(), byFirstChange)) std::sort(ids.begin(), ids.end(), byFirstChange);
    const int cols = std::min(FStore.ColumnCount(), p.FieldCount());
    std::size_t rows = ids.size();
    // A modified record takes two rows, so one modified and one inserted record need three.
    for (TRecId rec : ids) rows += FRecords[rec].Status == usModified ? 1 : 0;
    p.ReserveRows(static_cast<int>(rows));
    // Each row is filled in its place in the packet. In the modified row an
    // unchanged value stays Unassigned.
    auto append = [&](TSlot slot, TSlot base, TRowState state) {
        auto values = p.Row(p.AppendRow(state));
        for (int c = 0; c < cols; ++c) {
            Variant& v = values[static_cast<std::size_t>(c)];
            // Rows written without a base carry each value in full. Only the modified row passes
            // one, and drops what equals it.
            if (base != NoSlot && FStore.SameValue(base, slot, c))
                v = Variant();
            else
                v = FStore.Get(slot, c);
        }
    };
    for (TRecId rec : ids) {
        const TRecord& r = FRecords[rec];
        switch (r.Status) {
            case usModified:
                append(r.Base, NoSlot, TRowState::rsOriginal);
                append(r.Cur, r.Base, TRowState::rsModified);
                break;
            case usInserted: append(r.Cur, NoSlot, TRowState::rsInserted); break;
            case usDeleted: append(r.Base, NoSlot, TRowState::rsDeleted); break;
            default: break;
        }
    }
    return batch;
}

TDataPacket TClientRows::Data(TDataPacket Meta) const {
    TDataPacket p = std::move(Meta);
    bool log = !FChanges.empty();
    p.SetHasChangeLog(log);
    p.ReserveRows(static_cast<int>(FOrder.size()));
    int cols = FStore.ColumnCount();
    auto values = [&](TSlot slot, TSlot base) {
        std::vector<Variant> v;
        v.reserve(static_cast<std::size_t>(cols));
        for (int c = 0; c < cols; ++c)
            v.push_back(base != NoSlot && FStore.SameValue(base, slot, c) ? Variant() : FStore.Get(slot, c));
        return v;
    };
    for (TRecId rec : FOrder) {
        const TRecord& r = FRecords[rec];
        if (r.Gone) continue;
        // Without log entries each record is one plain row of its current values. With them,
        // records are written as in Delta, plus the unmodified ones, in natural order, and
        // LoadChangeLog can read them back.
        if (!log) {
            p.AppendRow(values(r.Cur, NoSlot));
            continue;
        }
        switch (r.Status) {
            case usModified:
                p.AppendRow(values(r.Base, NoSlot), TRowState::rsOriginal);
                p.AppendRow(values(r.Cur, r.Base), TRowState::rsModified);
                break;
            case usInserted: p.AppendRow(values(r.Cur, NoSlot), TRowState::rsInserted); break;
            case usDeleted: p.AppendRow(values(r.Base, NoSlot), TRowState::rsDeleted); break;
            default: p.AppendRow(values(r.Cur, NoSlot), TRowState::rsUnmodified); break;
        }
    }
    return p;
}

// --- reconciling

// A record of a delta packet as Delta wrote it: a modified record is its
// original row and the modified row (Unassigned where a value stayed), the
// others one row.
struct TClientRows::TSentRecord {
    const TDataPacket& Packet;
    int Row;

    bool HasModifiedRow() const {
        return Packet.RowState(Row) == TRowState::rsOriginal && Row + 1 < Packet.RowCount() &&
               Packet.RowState(Row + 1) == TRowState::rsModified;
    }
    int RowCount() const { return HasModifiedRow() ? 2 : 1; }
    TUpdateStatus Status() const {
        switch (Packet.RowState(Row)) {
            case TRowState::rsInserted: return usInserted;
            case TRowState::rsDeleted: return usDeleted;
            default: return usModified;
        }
    }
    // The value the server was asked to hold.
    const Variant& Value(int Column) const {
        if (HasModifiedRow()) {
            const Variant& changed = Packet.Value(Row + 1, Column);
            if (!changed.IsEmpty()) return changed;
        }
        return Packet.Value(Row, Column);
    }
};

// Compares the record's state now with the one sent, not its log, so an edit that was typed back
// since then does not count as a change.
bool TClientRows::ChangedSince(TRecId Rec, const TSentRecord& Sent) const {
    const TRecord& r = FRecords[Rec];
    const TUpdateStatus sent = Sent.Status();
    // A sent delete still stands only while the record is marked deleted. If it was cancelled
    // meanwhile, the record exists here but no longer on the server.
    if (sent == usDeleted) return r.Gone || r.Status != usDeleted;
    if (r.Gone || r.Status != sent) return true;
    const int cols = std::min(FStore.ColumnCount(), Sent.Packet.FieldCount());
    for (int c = 0; c < cols; ++c)
        if (FStore.CompareValue(r.Cur, c, Sent.Value(c), false) != 0) return true;
    return false;
}

// Builds the version the server now holds and makes it the base, then derives the status from what
// differs. If a price went from 10 to 12, was sent, and was edited to 15, the base becomes 12 and
// 15 stays as the pending change.
bool TClientRows::RebaseOnSent(TRecId Rec, const TSentRecord& Sent,
                               std::span<const std::pair<int, Variant>> NewValues) {
    TRecord& r = FRecords[Rec];
    const bool shown = !r.Gone && r.Status != usDeleted;
    const int cols = std::min(FStore.ColumnCount(), Sent.Packet.FieldCount());
    TSlot server = NoSlot;
    if (Sent.Status() != usDeleted) {
        // Starting from the current version gives columns the packet does not have equal values on
        // both sides, so they cannot show up as a difference below.
        server = FStore.CopySlot(r.Cur);
        for (int c = 0; c < cols; ++c) FStore.Set(server, c, Sent.Value(c));
        bool ownCopy = false;
        for (const auto& [col, value] : NewValues) {
            if (col < 0 || col >= cols) continue;
            // A column the record changed again keeps its own value.
            if (shown && FStore.CompareValue(r.Cur, col, Sent.Value(col), false) == 0) {
                // The values go into a fresh slot, copied once for all columns, because the old
                // one may still serve as the base or as an earlier version in the log.
                if (!ownCopy) r.Cur = FStore.CopySlot(r.Cur);
                ownCopy = true;
                FStore.Set(r.Cur, col, value);
            }
            FStore.Set(server, col, value);
        }
        ForgetSlot();
    }
    FErrors.erase(Rec);
    bool same = shown && server != NoSlot;
    for (int c = 0; same && c < FStore.ColumnCount(); ++c) same = FStore.SameValue(server, r.Cur, c);
    // Nothing is left to send in two cases: the record equals what the server holds, or it is gone
    // on both sides.
    if (same || (!shown && server == NoSlot)) {
        MergeRecord(Rec);
        return false;
    }
    r.Base = server;
    // The server took the record, but here it was deleted or taken back since. An insert sent and
    // then deleted must now go out as a delete, so it loses Gone and returns to the natural order.
    if (!shown) {
        r.Status = usDeleted;
        r.Gone = false;
        EnsureInOrder(Rec);
    } else {
        // A shown record without a server version was deleted there and brought back here, so it
        // has to be inserted anew.
        r.Status = server == NoSlot ? usInserted : usModified;
    }
    LogChange(Rec);
    // Undoing it shows the record as the server holds it.
    const bool noRow = server == NoSlot;
    CollapseChanges({Rec, server, usUnmodified, noRow, noRow, 0});
    return true;
}

// The log [A, B, A, C], collapsed for A, becomes [B, A, C]: the last A holds AsOne, and the other
// records keep their order, on which undo depends.
void TClientRows::CollapseChanges(const TChange& AsOne) {
    std::size_t last = FChanges.size();
    for (std::size_t i = 0; i < FChanges.size(); ++i)
        if (FChanges[i].Rec == AsOne.Rec) last = i;
    if (last == FChanges.size()) {
        FChanges.push_back(AsOne);
        return;
    }
    FChanges[last] = AsOne;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < FChanges.size(); ++i)
        if (FChanges[i].Rec != AsOne.Rec || i == last) FChanges[kept++] = FChanges[i];
    FChanges.resize(kept);
}

void TClientRows::EnsureInOrder(TRecId Rec) {
    // FinishBulkChange may have dropped the record from the order while it was gone. Its old place
    // is then lost, and it goes to the end.
    if (std::find(FOrder.begin(), FOrder.end(), Rec) == FOrder.end()) FOrder.push_back(Rec);
}

bool TClientRows::Reconcile(const TDeltaBatch& Sent, const TApplyResult& Result, const TReconcileHooks& Hooks) {
    if (Result.IsEmpty()) return true;
    const std::vector<TRecId>& ids = Sent.Records;
    // Where each record's rows begin in the packet.
    std::vector<int> firstRows;
    firstRows.reserve(ids.size());
    // A modified record takes two rows, so the step varies: a modified record followed by an
    // insert gives the starts 0 and 2.
    for (int row = 0; row < Sent.Packet.RowCount(); row += TSentRecord{Sent.Packet, row}.RowCount())
        firstRows.push_back(row);
    // Checked before anything changes, so a result that does not match leaves the rows and the log
    // as they were.
    if (Result.Records.size() != ids.size() || firstRows.size() != ids.size() || Sent.Generation != FGeneration ||
        std::any_of(ids.begin(), ids.end(), [&](TRecId rec) { return rec >= FRecords.size(); }))
        DatabaseError(SUpdateResultsMismatch);
    TRecId keep = OnRecord() ? CurrentRec() : NoRec;
    std::vector<bool> resolved(FRecords.size(), false);
    bool anyResolved = false, allOk = true;
    // Only marks the record. Its log entries are removed together after the loop, in one pass over
    // the log.
    auto resolve = [&](TRecId rec) {
        MergeRecord(rec);
        resolved[rec] = true;
        anyResolved = true;
    };
    // After raAbort no handler runs any more, but the records the server
    // took still leave the log: sending them again would apply them twice.
    bool aborted = false;
    std::exception_ptr handlerError;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        TRecId rec = ids[i];
        const TResolvedRecord& rr = Result.Records[i];
        if (rr.State == TResolveState::Applied) {
            const TSentRecord sent{Sent.Packet, firstRows[i]};
            if (ChangedSince(rec, sent)) {
                // False means the record was merged and its entries may go. True means a pending
                // change is left, whose collapsed entry must stay, so the record is not marked as
                // resolved.
                if (!RebaseOnSent(rec, sent, rr.NewValues)) {
                    resolved[rec] = true;
                    anyResolved = true;
                }
                continue;
            }
            TRecord& r = FRecords[rec];
            if (!rr.NewValues.empty() && r.Status != usDeleted) {
                // The server's values go into the current version, which resolve then makes the
                // base. The copy keeps them out of a slot shared with the old base.
                if (r.Cur == r.Base) r.Cur = FStore.CopySlot(r.Base);
                ForgetSlot();
                for (const auto& [col, value] : rr.NewValues)
                    if (col >= 0 && col < FStore.ColumnCount()) FStore.Set(r.Cur, col, value);
            }
            resolve(rec);
            continue;
        }
        // Records neither applied nor refused stay pending, with their log entries and any earlier
        // error.
        if (rr.State != TResolveState::Failed) continue;
        allOk = false;
        FErrors[rec] = rr.Message;
        TReconcileAction action = raSkip;
        if (Hooks.Failed && !aborted) {
            try {
                action = Hooks.Failed(rec, rr);
            } catch (...) {
                // The log is put in order first; then the handler's error goes on.
                handlerError = std::current_exception();
                action = raAbort;
            }
        }
        switch (action) {
            // The values here become the base although the server refused them, so the change is
            // no longer sent.
            case raMerge: resolve(rec); break;
            case raCancel:
            case raRefresh:
                // Reverting comes before the refresh, so that the server's values meet an
                // unchanged record and replace all it holds. A refused insert has no base, is gone
                // after this, and is not refreshed.
                RevertRecordTo(rec);
                resolved[rec] = true;
                anyResolved = true;
                // The server's values replace the ones as fetched; a record
                // the server has no more is left as fetched.
                if (action == raRefresh && Hooks.Refresh && !FRecords[rec].Gone) {
                    try {
                        Hooks.Refresh(rec);
                    } catch (const Rtl::Exception&) {
                        // Unreachable server: the record stays as fetched.
                    }
                }
                break;
            case raAbort: aborted = true; break;
            default: break;  // skip, correct: the change stays with its error
        }
    }
    if (anyResolved)
        FChanges.erase(std::remove_if(FChanges.begin(), FChanges.end(),
                                      [&](const TChange& c) { return c.Rec < resolved.size() && resolved[c.Rec]; }),
                       FChanges.end());
    FinishBulkChange(keep);
    // Thrown only after the log, the view and the cursor are in order, so a caller that catches
    // the error can go on using the rows.
    if (handlerError) std::rethrow_exception(handlerError);
    return allOk;
}

}  // namespace Zavolant::DataSnap
