// TCustomClientDataSet: posting and deleting into memory, the change log, the
// delta, applying through the provider and reconciling its answer.
//
// Rules the log keeps: a modified record has its base (as fetched) and its
// current version; an insert that is edited again stays one insert; an
// insert that is deleted disappears from the delta; cancelling puts every
// record back as fetched, in its place; merging makes the current values
// the base. Each post or delete is one entry of the log, so that the last
// one can be undone.
#include <algorithm>
#include <exception>

#include "datasnap/ClientDataSet.h"

namespace Zavolant::DataSnap {

using namespace Db;
using Rtl::Variant;

TUpdateStatus TCustomClientDataSet::UpdateStatus() const {
    if (State() == dsInsert) return usInserted;
    if (!FCursorOpen || !OnRecord()) return usUnmodified;
    return FRecords[CurrentRec()].Status;
}

void TCustomClientDataSet::LogChange(TRecId Rec, bool WasInsert) {
    TRecord& r = FRecords[Rec];
    if (r.FirstChange == 0) r.FirstChange = ++FChangeSeq;
    (void)WasInsert;
}

void TCustomClientDataSet::InternalPost() {
    TDataSet::InternalPost();
    bool editing = State() == dsEdit;
    TSlot slot;
    if (editing) {
        slot = FStore.CopySlot(FRecords[CurrentRec()].Cur);  // keeps columns without a field
    } else {
        slot = FStore.NewSlot();
    }
    for (TField* f : *Fields())
        if (f->FieldKind() == fkData && f->FieldNo() > 0) FStore.Set(slot, ColumnOf(f), EditValue(f));

    if (editing) {
        TRecId rec = CurrentRec();
        TRecord& r = FRecords[rec];
        if (FLogChanges) {
            FChanges.push_back({rec, r.Cur, r.Status, r.Gone, false, r.FirstChange});
            r.Cur = slot;
            ForgetSlot();
            if (r.Status == usUnmodified) r.Status = usModified;
            LogChange(rec, false);
        } else {
            r.Cur = slot;
            ForgetSlot();
            if (r.Status == usUnmodified) r.Base = slot;
        }
        if (HasIndex() || !FRange.empty()) {
            RemoveFromView(rec);
            PlaceInView(rec, false);
            KeepCursorOn(rec);
        }
        return;
    }

    TRecId before = OnRecord() && !Appending() ? CurrentRec() : NoSlot;
    TRecId rec = AddRecord(slot, FLogChanges ? NoSlot : slot, FLogChanges ? usInserted : usUnmodified);
    if (before == NoSlot) {
        FOrder.push_back(rec);
    } else {
        auto it = std::find(FOrder.begin(), FOrder.end(), before);
        FOrder.insert(it, rec);
    }
    if (FLogChanges) {
        FChanges.push_back({rec, NoSlot, usUnmodified, true, true, 0});
        LogChange(rec, true);
    }
    PlaceInView(rec, before != NoSlot);
    KeepCursorOn(rec);
}

void TCustomClientDataSet::InternalDelete() {
    TRecId rec = CurrentRec();
    TRecord& r = FRecords[rec];
    if (FLogChanges) {
        FChanges.push_back({rec, r.Cur, r.Status, r.Gone, false, r.FirstChange});
        if (r.Status == usInserted)
            r.Gone = true;
        else
            r.Status = usDeleted;
        LogChange(rec, false);
    } else {
        r.Gone = true;
        DropChangesOf(rec);
        RemoveFromOrder(rec);
    }
    if (!Visible(r)) RemoveFromView(rec);
}

// --- merging, cancelling, undoing

void TCustomClientDataSet::MergeRecord(TRecId Rec) {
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

void TCustomClientDataSet::RevertRecordTo(TRecId Rec) {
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

void TCustomClientDataSet::DropChangesOf(TRecId Rec) {
    FChanges.erase(std::remove_if(FChanges.begin(), FChanges.end(), [Rec](const TChange& c) { return c.Rec == Rec; }),
                   FChanges.end());
}

// After records changed their state in bulk: gone records leave the order,
// the view is made again and the cursor stays on Keep when it can.
void TCustomClientDataSet::FinishBulkChange(TRecId Keep) {
    // A gone record the log still names keeps its place: undoing brings it back there.
    std::vector<bool> logged(FRecords.size(), false);
    for (const TChange& c : FChanges) logged[c.Rec] = true;
    FOrder.erase(std::remove_if(FOrder.begin(), FOrder.end(),
                                [&](TRecId r) { return FRecords[r].Gone && !logged[r]; }),
                 FOrder.end());
    RebuildView();
    if (Keep != NoSlot) KeepCursorOn(Keep);
    FPos = std::min(FPos, static_cast<int>(FView.size()) - 1);
    if (FPos < 0 && !FView.empty()) FPos = 0;
    Resync();
}

void TCustomClientDataSet::MergeChangeLog() {
    CheckActive();
    bool removed = false;
    for (const TChange& c : FChanges) {
        TRecord& r = FRecords[c.Rec];
        if (r.FirstChange == 0 && r.Status == usUnmodified && !r.Gone) continue;
        removed = removed || r.Status == usDeleted || r.Gone;
        MergeRecord(c.Rec);
    }
    FChanges.clear();
    FErrors.clear();
    // Merging after each live post must stay cheap: the view only changes
    // when records went or the status filter shows states.
    if (removed || !FStatusFilter.Empty()) FinishBulkChange(OnRecord() ? CurrentRec() : NoSlot);
}

void TCustomClientDataSet::CancelUpdates() {
    CheckActive();
    Cancel();
    if (FChanges.empty()) return;
    for (const TChange& c : FChanges) RevertRecordTo(c.Rec);
    FChanges.clear();
    FErrors.clear();
    FinishBulkChange(OnRecord() ? CurrentRec() : NoSlot);
}

void TCustomClientDataSet::RevertRecord() {
    CheckActive();
    Cancel();
    if (!OnRecord()) return;
    TRecId rec = CurrentRec();
    if (FRecords[rec].Status == usUnmodified) return;
    RevertRecordTo(rec);
    DropChangesOf(rec);
    FinishBulkChange(rec);
}

bool TCustomClientDataSet::UndoLastChange(bool FollowChange) {
    CheckActive();
    Cancel();
    if (FChanges.empty()) return false;
    TChange c = FChanges.back();
    FChanges.pop_back();
    TRecord& r = FRecords[c.Rec];
    TRecId keep = OnRecord() ? CurrentRec() : NoSlot;
    if (c.WasInsert) {
        r.Gone = true;
    } else {
        r.Cur = c.PrevCur;
        ForgetSlot();
        r.Status = c.PrevStatus;
        r.Gone = c.PrevGone;
        r.FirstChange = c.PrevFirstChange;
    }
    if (r.Status == usUnmodified) FErrors.erase(c.Rec);
    FinishBulkChange(FollowChange && !r.Gone ? c.Rec : keep);
    return true;
}

void TCustomClientDataSet::EmptyDataSet() {
    CheckActive();
    Cancel();
    FStore.Clear();
    DropRecords();
    Resync();
}

std::string TCustomClientDataSet::UpdateErrorMessage() const {
    if (!OnRecord()) return {};
    auto it = FErrors.find(CurrentRec());
    return it == FErrors.end() ? std::string() : it->second;
}

// --- old and new values

Variant TCustomClientDataSet::GetStateFieldValue(TDataSetState AState, const TField* Field) {
    if ((AState != dsOldValue && AState != dsNewValue && AState != dsCurValue) || Field->FieldKind() != fkData)
        return TDataSet::GetStateFieldValue(AState, Field);
    CheckActive();
    if (!OnRecord() || State() == dsInsert) return AState == dsNewValue && State() == dsInsert ? Field->Value() : Variant::Null();
    const TRecord& r = FRecords[CurrentRec()];
    int col = ColumnOf(Field);
    switch (AState) {
        case dsOldValue: return r.Base == NoSlot ? Variant::Null() : FStore.Get(r.Base, col);
        case dsNewValue:
            if (r.Status == usDeleted) return Variant();
            if (r.Base != NoSlot && FStore.SameValue(r.Base, r.Cur, col)) return Variant();
            return FStore.Get(r.Cur, col);
        default: return Variant();
    }
}

void TCustomClientDataSet::SetStateFieldValue(TDataSetState AState, TField* Field, const Variant& Value) {
    if (AState != dsNewValue || Field->FieldKind() != fkData || !OnRecord()) {
        TDataSet::SetStateFieldValue(AState, Field, Value);
        return;
    }
    TRecId rec = CurrentRec();
    TRecord& r = FRecords[rec];
    if (r.Cur == r.Base) r.Cur = FStore.CopySlot(r.Base);
    ForgetSlot();
    FStore.Set(r.Cur, ColumnOf(Field), Field->ConvertValue(Value));
    FNewValueWrites.emplace_back(rec, ColumnOf(Field));
}

// --- delta, apply, reconcile

TDataPacket TCustomClientDataSet::Delta() const {
    TDataPacket p = MetaPacket();
    p.SetHasChangeLog(true);
    FLastDelta.clear();
    if (!FCursorOpen) return p;
    for (TRecId rec = 0; rec < FRecords.size(); ++rec) {
        const TRecord& r = FRecords[rec];
        if (r.FirstChange != 0 && !r.Gone && r.Status != usUnmodified) FLastDelta.push_back(rec);
    }
    // Records are numbered in the order they were made, so the log order
    // is usually theirs already.
    auto byFirstChange = [this](TRecId a, TRecId b) { return FRecords[a].FirstChange < FRecords[b].FirstChange; };
    if (!std::is_sorted(FLastDelta.begin(), FLastDelta.end(), byFirstChange))
        std::sort(FLastDelta.begin(), FLastDelta.end(), byFirstChange);
    const int cols = std::min(FStore.ColumnCount(), p.FieldCount());
    std::size_t rows = FLastDelta.size();
    for (TRecId rec : FLastDelta) rows += FRecords[rec].Status == usModified ? 1 : 0;
    p.ReserveRows(static_cast<int>(rows));
    // Each row is filled in its place in the packet. In the modified row an
    // unchanged value stays Unassigned.
    auto append = [&](TSlot slot, TSlot base, TRowState state) {
        auto values = p.Row(p.AppendRow(state));
        for (int c = 0; c < cols; ++c) {
            Variant& v = values[static_cast<std::size_t>(c)];
            if (base != NoSlot && FStore.SameValue(base, slot, c))
                v = Variant();
            else
                v = FStore.Get(slot, c);
        }
    };
    for (TRecId rec : FLastDelta) {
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
    return p;
}

TApplyResult TCustomClientDataSet::DoApplyUpdates(const TDataPacket& DeltaPacket, int MaxErrors, int& ErrorCount) {
    if (!FProvider) DatabaseError("Missing data provider or data packet", this);
    Variant owner;
    DoBeforeApplyUpdates(owner);
    TApplyResult result = FProvider->ApplyUpdates(DeltaPacket, MaxErrors, ErrorCount, owner);
    DoAfterApplyUpdates(owner);
    return result;
}

int TCustomClientDataSet::ApplyUpdates(int MaxErrors) {
    CheckBrowseMode();
    if (FChanges.empty()) return 0;
    int errors = 0;
    TApplyResult result = DoApplyUpdates(Delta(), MaxErrors, errors);
    Reconcile(result);
    return errors;
}

bool TCustomClientDataSet::Reconcile(const TApplyResult& Result) {
    if (Result.IsEmpty()) return true;
    CheckActive();
    if (Result.Records.size() != FLastDelta.size())
        DatabaseError("The update results do not match the pending changes", this);
    CheckBrowseMode();
    std::vector<TRecId> ids = FLastDelta;
    TRecId keep = OnRecord() ? CurrentRec() : NoSlot;
    std::vector<bool> resolved(FRecords.size(), false);
    bool anyResolved = false, allOk = true;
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
            TRecord& r = FRecords[rec];
            if (!rr.NewValues.empty() && r.Status != usDeleted) {
                if (r.Cur == r.Base) r.Cur = FStore.CopySlot(r.Base);
                ForgetSlot();
                for (const auto& [col, value] : rr.NewValues)
                    if (col >= 0 && col < FStore.ColumnCount()) FStore.Set(r.Cur, col, value);
            }
            resolve(rec);
            continue;
        }
        if (rr.State != TResolveState::Failed) continue;
        allOk = false;
        FErrors[rec] = rr.Message;
        TReconcileAction action = raSkip;
        if (OnReconcileError && !aborted) {
            int at = ViewIndexOf(rec);
            if (at >= 0) {
                FPos = at;
                Resync();
            }
            EUpdateError e(rr.Message, "", rr.ErrorCode);
            try {
                OnReconcileError(this, e, rr.Kind, action);
            } catch (...) {
                // The log is put in order first; then the handler's error goes on.
                handlerError = std::current_exception();
                action = raAbort;
            }
        }
        switch (action) {
            case raMerge: resolve(rec); break;
            case raCancel:
            case raRefresh:
                RevertRecordTo(rec);
                resolved[rec] = true;
                anyResolved = true;
                // The server's values replace the ones as fetched; a record
                // the server has no more is left as fetched.
                if (action == raRefresh && FProvider && !FRecords[rec].Gone) {
                    try {
                        ReadRecordAgain(rec);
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
    if (handlerError) std::rethrow_exception(handlerError);
    return allOk;
}

}  // namespace Zavolant::DataSnap
