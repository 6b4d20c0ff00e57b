// TDataSet: edit, insert, post, cancel, delete and their error handling.
#include "db/DBConsts.h"
#include "db/DataSet.h"
#include "rtl/Exceptions.h"

namespace Zavolant::Db {

using Rtl::Variant;

// Each attempt calls UpdateCursorPos again before Operation, so a retry starts from a freshly
// synchronised cursor. With no handler the action stays daFail and the original exception goes on
// to the caller. Exceptions other than EDatabaseError bypass ErrorEvent altogether.
void TDataSet::CheckOperation(const std::function<void()>& Operation, const TDataSetErrorEvent& ErrorEvent) {
    while (true) {
        try {
            UpdateCursorPos();
            Operation();
            return;
        } catch (EDatabaseError& E) {
            TDataAction action = daFail;
            if (ErrorEvent) ErrorEvent(this, E, action);
            if (action == daFail) throw;
            if (action == daAbort) Rtl::Abort();
            // daRetry: run the operation again.
        }
    }
}

// Raises in dsBrowse and dsInactive, among others; Post relies on this to refuse a dataset that is
// not being edited.
void TDataSet::UpdateRecord() {
    if (FState != dsEdit && FState != dsInsert && FState != dsSetKey && FState != dsCalcFields &&
        FState != dsFilter && FState != dsNewValue && FState != dsInternalCalc)
        DatabaseError(SNotEditing, this);
    DataEvent(deUpdateRecord);
}

void TDataSet::Edit() {
    if (FState == dsEdit || FState == dsInsert) return;
    if (!FRecordActive) {
        Insert();
        return;
    }
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeEdit();
    // Runs before the buffer or the state changes, so a refused edit leaves the dataset browsing.
    CheckOperation([this] { InternalEdit(); }, OnEditError);
    // The edit buffer starts as the record under the cursor.
    for (TField* f : *FFields)
        if (f->FFieldKind == fkData) {
            Variant v;
            // Slots go by the field's FIndex, not its FieldNo; a false answer from GetFieldData
            // means null.
            FEditValues[static_cast<size_t>(f->FIndex)] = GetFieldData(f, v) ? v : Variant::Null();
        }
    FBufferMode = BufferMode::Edit;
    SetState(dsEdit);
    DataEvent(deRecordChange);
    DoAfterEdit();
}

void TDataSet::InternalInitRecord() {
    for (auto& v : FEditValues) v = Variant::Null();
}

// The pending record is settled and both Before events fire while the buffer is still untouched,
// so an exception here starts no new record.
void TDataSet::BeginInsertAppend() {
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeInsert();
    DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
    FBufferMode = BufferMode::Edit;
    InvalidateCalc();
    SetState(dsInsert);
    try {
        // The state is already dsInsert, so the handler can assign defaults to the fields; if it
        // raises, the insert is undone.
        DoOnNewRecord();
    } catch (...) {
        ReturnToBrowse();
        throw;
    }
    // Defaults set by OnNewRecord do not count as changes, so CheckBrowseMode cancels an otherwise
    // untouched new record instead of posting it.
    FModified = false;
    DataEvent(deDataSetChange);
    DoAfterInsert();
    DoAfterScroll();
}

void TDataSet::Insert() {
    BeginInsertAppend();
    InternalInitRecord();
    // Without a current record the new one can only go at the end.
    FAppending = !FRecordActive;
    // FAppending is set by now, so the hook can ask Appending().
    InternalInsert();
    EndInsertAppend();
}

void TDataSet::Append() {
    BeginInsertAppend();
    InternalInitRecord();
    if (!FIsUniDirectional) {
        // A cancelled append leaves the last record current.
        InternalLast();
        // Steps back from the crack after the last record to the last accepted one: if a filter
        // rejects the third of three records, the second becomes current. False means none was
        // accepted.
        FRecordActive = StepCursor(gmPrior);
    }
    FBof = false;
    FEof = true;
    FAppending = true;
    InternalInsert();
    EndInsertAppend();
}

// Leaves an insert or edit: the cursor's record shows again.
void TDataSet::ReturnToBrowse() {
    // Must precede Resync, since the fields read the subclass's record only in Cursor mode.
    FBufferMode = BufferMode::Cursor;
    FAppending = false;
    SetState(dsBrowse);
    Resync();
}

void TDataSet::Post() {
    UpdateRecord();
    if (FState != dsEdit && FState != dsInsert) return;
    DataEvent(deCheckBrowseMode);
    DoBeforePost();
    // A failure leaves Post here with state and buffer intact, so the values can be corrected and
    // posted again.
    CheckOperation([this] { InternalPost(); }, OnPostError);
    ReturnToBrowse();
    DoAfterPost();
}

void TDataSet::InternalPost() { CheckRequiredFields(); }

void TDataSet::CheckRequiredFields() {
    // Stops at the first offending field, in field order.
    for (TField* f : *FFields)
        if (f->Required() && !f->ReadOnly() && f->FFieldKind == fkData && f->IsNull())
            DatabaseErrorFmt("Field '%s' must have a value", {f->DisplayName()});
}

void TDataSet::Cancel() {
    if (FState != dsEdit && FState != dsInsert) return;
    DataEvent(deCheckBrowseMode);
    DoBeforeCancel();
    UpdateCursorPos();
    // An insert needs no hook here: its values live in the edit buffer, which ReturnToBrowse
    // abandons.
    if (FState == dsEdit) InternalCancel();
    ReturnToBrowse();
    DoAfterCancel();
}

void TDataSet::Delete() {
    CheckActive();
    if (FState == dsInsert || FState == dsSetKey) {
        Cancel();
        return;
    }
    if (!FRecordActive) DatabaseError("Cannot perform this operation on an empty dataset", this);
    CheckCanModify();
    DataEvent(deCheckBrowseMode);
    DoBeforeDelete();
    DoBeforeScroll();
    // The fields read the record being deleted until InternalDelete returns.
    for (TField* f : *FFields)
        if (f->FFieldKind == fkData) {
            Variant v;
            FEditValues[static_cast<size_t>(f->FIndex)] = GetFieldData(f, v) ? v : Variant::Null();
        }
    // Ordinary field reads now use the copied values, even once the subclass has moved its cursor
    // to the following record.
    FBufferMode = BufferMode::Snapshot;
    try {
        CheckOperation([this] { InternalDelete(); }, OnDeleteError);
    } catch (...) {
        FBufferMode = BufferMode::Cursor;
        throw;
    }
    FBufferMode = BufferMode::Cursor;
    SetState(dsBrowse);
    Resync();
    DoAfterDelete();
    DoAfterScroll();
}

void TDataSet::InternalDelete() { DatabaseError("Operation not supported", this); }

// Values match fields by position and surplus ones are ignored. With four fields, {5, Unassigned,
// Null} sets the first, skips the second, clears the third and leaves the fourth alone.
void TDataSet::SetFields(const std::vector<Variant>& Values) {
    int n = std::min(static_cast<int>(Values.size()), FFields->Count());
    for (int i = 0; i < n; ++i) {
        const Variant& v = Values[static_cast<size_t>(i)];
        if (v.IsEmpty()) continue;
        FFields->Fields(i)->SetValue(v);
    }
}

// Fills and posts the record just inserted; when that fails it is dropped.
void TDataSet::PostNewRecord(const std::vector<Variant>& Values) {
    try {
        SetFields(Values);
        Post();
    } catch (...) {
        // An AfterPost handler can raise when the record is already stored; the state is then
        // dsBrowse and there is nothing to cancel.
        if (FState == dsInsert) Cancel();
        throw;
    }
}

void TDataSet::InsertRecord(const std::vector<Variant>& Values) {
    Insert();
    PostNewRecord(Values);
}

void TDataSet::AppendRecord(const std::vector<Variant>& Values) {
    Append();
    PostNewRecord(Values);
}

}  // namespace Zavolant::Db
