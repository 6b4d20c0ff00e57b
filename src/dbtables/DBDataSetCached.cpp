// TZAVODBDataSet: cached updates. Posts and deletes stay in the client
// dataset's change log; ApplyUpdates hands the log to the internal provider,
// which resolves it record by record, and CommitUpdates clears from the log
// what was applied. The two steps let a database component apply several
// datasets in one transaction and clear their logs only after it committed.
//
// An apply is never sent twice to a server that holds it: when the last
// apply committed on its own (no transaction of the caller's around it), the
// next ApplyUpdates first clears what it applied; while the caller's
// transaction that holds an apply is still open, another apply is refused.
// Once that transaction has ended (committed without CommitUpdates, or
// rolled back), the next apply sends the log again.
//
// A change made after an apply is kept: clearing what was applied makes what
// the server took the record's base, and the later change stays pending on
// top of it. An answer whose rows are gone (the dataset was closed or read
// again since) has nothing left to clear and is dropped.
#include "dbtables/DBDataSet.h"
#include "dbtables/UpdateSQL.h"
#include "dbtables/Database.h"
#include "dbx/SQLConnection.h"
#include "rtl/SysUtils.h"

namespace Zavolant {

namespace {
const char* const SNotCachedUpdates = "Not in cached update mode";
const char* const SUpdateError = "Update error: \"%s\"";
const char* const SAppliedInOpenTransaction =
    "Cannot apply updates again before the transaction that applied them ends";
}  // namespace

void TZAVODBDataSet::ApplyUpdates() {
    if (State() != Db::dsBrowse) Post();
    FErrorList->Clear();
    ForgetAnswerOfOtherRows();
    if (!FReconcileData.IsEmpty()) {
        if (!FReconcileInTransaction)
            CommitUpdates();
        else if (FInternalDataSet->PSInTransaction() && CurrentTransaction() == FReconcileTransaction)
            Db::DatabaseError(SAppliedInOpenTransaction, this);
    }
    FReconcileData = {};
    FReconcileSent = {};
    CheckBrowseMode();
    if (ChangeCount() == 0) return;
    const bool inTransaction = FInternalDataSet->PSInTransaction();
    DataSnap::TDeltaBatch sent = Delta();
    int errors = 0;
    DataSnap::TApplyResult result = DoApplyUpdates(sent.Packet, 0, errors);
    FReconcileSent = std::move(sent);
    FReconcileData = std::move(result);
    FReconcileInTransaction = inTransaction;
    FReconcileTransaction = CurrentTransaction();
    if (errors > 0) Db::DatabaseErrorFmt(SUpdateError, {FErrorList->Text()});
}

std::uint64_t TZAVODBDataSet::CurrentTransaction() const {
    const Dbx::TSQLConnection* connection = FInternalDataSet->SQLConnection();
    return connection ? connection->TransactionSerial() : 0;
}

void TZAVODBDataSet::ForgetAnswerOfOtherRows() {
    if (FReconcileData.IsEmpty() || DeltaIsCurrent(FReconcileSent)) return;
    FReconcileSent = {};
    FReconcileData = {};
}

void TZAVODBDataSet::CommitUpdates() {
    ForgetAnswerOfOtherRows();
    if (FReconcileData.IsEmpty()) return;
    DataSnap::TDeltaBatch sent = std::move(FReconcileSent);
    DataSnap::TApplyResult result = std::move(FReconcileData);
    FReconcileSent = {};
    FReconcileData = {};
    Reconcile(sent, result);
}

void TZAVODBDataSet::FlushBuffers() {
    CheckBrowseMode();
    ApplyUpdates();
}

void TZAVODBDataSet::CheckCachedUpdateMode() const {
    if (!FCachedUpdates) Db::DatabaseError(SNotCachedUpdates, this);
}

Db::TUpdateRecordTypes TZAVODBDataSet::GetUpdateRecordTypes() {
    Db::TUpdateRecordTypes types;
    if (!Active()) return types;
    CheckCachedUpdateMode();
    const Db::TUpdateStatusSet filter = StatusFilter();
    if (filter.Contains(Db::usUnmodified)) types.Include(Db::rtUnmodified);
    if (filter.Contains(Db::usModified)) types.Include(Db::rtModified);
    if (filter.Contains(Db::usInserted)) types.Include(Db::rtInserted);
    if (filter.Contains(Db::usDeleted)) types.Include(Db::rtDeleted);
    return types;
}

void TZAVODBDataSet::SetUpdateRecordTypes(Db::TUpdateRecordTypes Value) {
    CheckCachedUpdateMode();
    UpdateCursorPos();
    Db::TUpdateStatusSet filter;
    if (Value.Contains(Db::rtModified)) filter.Include(Db::usModified);
    if (Value.Contains(Db::rtInserted)) filter.Include(Db::usInserted);
    if (Value.Contains(Db::rtDeleted)) filter.Include(Db::usDeleted);
    if (Value.Contains(Db::rtUnmodified)) filter.Include(Db::usUnmodified);
    SetStatusFilter(filter);
}

Rtl::Variant TZAVODBDataSet::GetStateFieldValue(Db::TDataSetState AState, const Db::TField* Field) {
    CheckCachedUpdateMode();
    return DataSnap::TCustomClientDataSet::GetStateFieldValue(AState, Field);
}

void TZAVODBDataSet::SetStateFieldValue(Db::TDataSetState AState, Db::TField* Field, const Rtl::Variant& Value) {
    CheckCachedUpdateMode();
    DataSnap::TCustomClientDataSet::SetStateFieldValue(AState, Field, Value);
}

// --- the provider's events

void TZAVODBDataSet::ProviderBeforeUpdateRecord(Rtl::TObject*, Db::TDataSet*, DataSnap::TCustomClientDataSet* DeltaDS,
                                                Db::TUpdateKind UpdateKind, bool& Applied) {
    if (TZAVOUpdateSQL* updateObject = FUpdateObject) {
        // The update object's statement of this kind, with the delta record's
        // old and new values; it requires exactly one affected row.
        updateObject->SetParamsFromDelta(UpdateKind, DeltaDS);
        updateObject->ExecSQL(UpdateKind);
        Applied = true;
        return;
    }
    // The provider generates and runs the record's statement itself.
    Applied = false;
}

void TZAVODBDataSet::ProviderAfterUpdateRecord(Rtl::TObject*, Db::TDataSet*, DataSnap::TCustomClientDataSet* DeltaDS,
                                               Db::TUpdateKind UpdateKind) {
    if (!FAutoIncField || UpdateKind != Db::ukInsert || !DeltaDS) return;
    if (Db::TField* field = DeltaDS->FindField(FAutoIncField->FieldName())) SetAutoIncField(field);
}

void TZAVODBDataSet::ProviderUpdateError(Rtl::TObject*, DataSnap::TCustomClientDataSet*, Db::EUpdateError& E,
                                         Db::TUpdateKind, DataSnap::TResolverResponse& Response) {
    FErrorList->Add(E.Message());
    Response = DataSnap::rrAbort;
}

}  // namespace Zavolant
