// TCustomClientDataSet: posting and deleting, the change log, old and new
// values, the delta, applying through the provider and reconciling its
// answer — the dataset's side; the rules are TClientRows'.
#include "datasnap/ClientDataSet.h"
#include "datasnap/DataSnapConsts.h"

namespace Zavolant::DataSnap {

using namespace Db;
using Rtl::Variant;

// Passes posts, deletes, undo and apply requests on to FRows, which holds the rows and the change
// log, and keeps the cursor in step with it. ApplyUpdates takes a Delta batch, sends its packet
// through DoApplyUpdates and hands both batch and answer to Reconcile, so the batch has to live
// until the answer is back. Operations that may change many rows end in AfterBulkChange, because
// the cursor and field values would otherwise still reflect the rows as they were.
TUpdateStatus TCustomClientDataSet::UpdateStatus() const {
    if (State() == dsInsert) return usInserted;
    if (!FCursorOpen || !OnRecord()) return usUnmodified;
    return FRows.Status(CurrentRec());
}

void TCustomClientDataSet::InternalPost() {
    TDataSet::InternalPost();
    const bool editing = State() == dsEdit;
    TSlot slot = FRows.NewVersion(editing ? CurrentRec() : NoRec);
    // FieldNo counts from 1 and columns from 0, so field 1 fills column 0; a field numbered 0
    // would give column -1 and is left out.
    for (TField* f : *Fields())
        if (f->FieldKind() == fkData && f->FieldNo() > 0) FRows.SetVersionValue(slot, ColumnOf(f), EditValue(f));
    if (editing) {
        FRows.PostEdit(CurrentRec(), slot);
        return;
    }
    // An insert goes in relation to the record the cursor is on: with the cursor on B, before is
    // B. Appending, or having no current record, gives NoRec and a false last argument.
    TRecId before = OnRecord() && !Appending() ? CurrentRec() : NoRec;
    FRows.PostInsert(slot, before, before != NoRec);
}

void TCustomClientDataSet::InternalDelete() { FRows.Delete(CurrentRec()); }

// --- merging, cancelling, undoing

void TCustomClientDataSet::MergeChangeLog() {
    CheckActive();
    if (FRows.MergeChangeLog()) AfterBulkChange();
}

void TCustomClientDataSet::CancelUpdates() {
    CheckActive();
    // Drops the edit in progress first, so unposted input goes even when the log turns out to be
    // empty.
    Cancel();
    if (!FRows.UpdatesPending()) return;
    FRows.CancelUpdates();
    AfterBulkChange();
}

void TCustomClientDataSet::RevertRecord() {
    CheckActive();
    Cancel();
    if (!OnRecord()) return;
    if (FRows.RevertRecord(CurrentRec())) AfterBulkChange();
}

bool TCustomClientDataSet::UndoLastChange(bool FollowChange) {
    CheckActive();
    Cancel();
    if (!FRows.UndoLastChange(FollowChange)) return false;
    AfterBulkChange();
    return true;
}

void TCustomClientDataSet::EmptyDataSet() {
    CheckActive();
    Cancel();
    FRows.Clear();
    Resync();
}

std::string TCustomClientDataSet::UpdateErrorMessage() const {
    if (!OnRecord()) return {};
    return FRows.ErrorOf(CurrentRec());
}

// --- old and new values

Variant TCustomClientDataSet::GetStateFieldValue(TDataSetState AState, const TField* Field) {
    if ((AState != dsOldValue && AState != dsNewValue && AState != dsCurValue) || Field->FieldKind() != fkData)
        return TDataSet::GetStateFieldValue(AState, Field);
    CheckActive();
    // During an insert CurrentRec may still be a neighbouring row, so FRows is not asked: NewValue
    // comes from the field itself, and the other two states give Null.
    if (!OnRecord() || State() == dsInsert) return AState == dsNewValue && State() == dsInsert ? Field->Value() : Variant::Null();
    switch (AState) {
        case dsOldValue: return FRows.OldValue(CurrentRec(), ColumnOf(Field));
        case dsNewValue: return FRows.NewValue(CurrentRec(), ColumnOf(Field));
        default: return Variant();
    }
}

void TCustomClientDataSet::SetStateFieldValue(TDataSetState AState, TField* Field, const Variant& Value) {
    if (AState != dsNewValue || Field->FieldKind() != fkData || !OnRecord()) {
        TDataSet::SetStateFieldValue(AState, Field, Value);
        return;
    }
    FRows.SetNewValue(CurrentRec(), ColumnOf(Field), Field->ConvertValue(Value));
    NewValueWritten(ColumnOf(Field));
}

// --- delta, apply, reconcile

TDeltaBatch TCustomClientDataSet::Delta() const {
    // A closed dataset still yields a usable delta: no records, but marked as having a change log.
    if (!FCursorOpen) {
        TDeltaBatch empty;
        empty.Packet = MetaPacket();
        empty.Packet.SetHasChangeLog(true);
        return empty;
    }
    return FRows.Delta(MetaPacket());
}

TApplyResult TCustomClientDataSet::DoApplyUpdates(const TDataPacket& DeltaPacket, int MaxErrors, int& ErrorCount) {
    if (!FProvider) DatabaseError(SMissingDataProvider, this);
    // One variant travels through the before hook, the provider call and the after hook. An
    // exception from the provider skips the after hook.
    Variant owner;
    DoBeforeApplyUpdates(owner);
    TApplyResult result = FProvider->ApplyUpdates(DeltaPacket, MaxErrors, ErrorCount, owner);
    DoAfterApplyUpdates(owner);
    return result;
}

int TCustomClientDataSet::ApplyUpdates(int MaxErrors) {
    CheckBrowseMode();
    if (!FRows.UpdatesPending()) return 0;
    int errors = 0;
    TDeltaBatch sent = Delta();
    TApplyResult result = DoApplyUpdates(sent.Packet, MaxErrors, errors);
    Reconcile(sent, result);
    return errors;
}

bool TCustomClientDataSet::Reconcile(const TDeltaBatch& Sent, const TApplyResult& Result) {
    // An empty answer counts as success, even on a closed dataset, and leaves the log alone.
    if (Result.IsEmpty()) return true;
    CheckActive();
    // There must be one answer per record sent: three records with two answers raise an error
    // before any row is touched.
    if (Result.Records.size() != Sent.Records.size())
        DatabaseError(SUpdateResultsMismatch, this);
    CheckBrowseMode();
    TClientRows::TReconcileHooks hooks;
    if (OnReconcileError)
        hooks.Failed = [this](TRecId Rec, const TResolvedRecord& R) {
            // A record outside the view gives -1; the cursor then stays put, but the handler still
            // runs.
            int at = FRows.ViewIndexOf(Rec);
            if (at >= 0) {
                FRows.SetPos(at);
                Resync();
            }
            EUpdateError e(R.Message, "", R.ErrorCode);
            TReconcileAction action = raSkip;
            OnReconcileError(this, e, R.Kind, action);
            return action;
        };
    if (FProvider) hooks.Refresh = [this](TRecId Rec) { ReadRecordAgain(Rec); };
    bool allOk;
    try {
        allOk = FRows.Reconcile(Sent, Result, hooks);
    } catch (...) {
        // A handler's error: the rows are in order, the cursor must follow them.
        AfterBulkChange();
        throw;
    }
    AfterBulkChange();
    return allOk;
}

}  // namespace Zavolant::DataSnap
