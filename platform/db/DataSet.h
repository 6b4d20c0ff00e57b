#pragma once
// TDataSet: the state machine every dataset shares — open and close,
// navigation, editing, fields, calculated fields, filters, searching and the
// notices to data sources. It holds no rows: a subclass supplies records
// through a small set of virtual hooks and keeps a cursor of its own.
//
// The subclass's cursor stands on a record or in one of two cracks (before
// the first, after the last):
//   InternalFirst / InternalLast   move to the crack before the first / after the last record;
//   GetRecord(gmNext | gmPrior)    move to the neighbour and answer grOK, or answer grEOF /
//                                  grBOF and leave the cursor where it was (from a crack:
//                                  the first / last record);
//   GetRecord(gmCurrent)           grOK when the cursor stands on a record;
//   GetFieldData(Field, Value)     the value of a data field (Field->FieldNo(), 1-based) of the
//                                  record under the cursor; false when null.
// The base keeps the edit buffer (one value per field) while a record is
// edited or inserted and reads fields from it; InternalPost takes it (read
// the fields, or EditValue) into the subclass's storage.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/CellColumn.h"
#include "db/DBError.h"
#include "db/Field.h"
#include "db/FieldDefs.h"
#include "db/FieldTypes.h"
#include "db/ProviderSupport.h"
#include "rtl/Component.h"
#include "rtl/Variant.h"

namespace Zavolant::Rtl { class TStrings; }

namespace Zavolant::Db {

class TDataSet;
class TDataSource;
class TFilterExpression;

using TBookmark = Rtl::TBytes;
using TDataSetNotifyEvent = std::function<void(TDataSet* DataSet)>;
using TDataSetErrorEvent = std::function<void(TDataSet* DataSet, EDatabaseError& E, TDataAction& Action)>;
using TFilterRecordEvent = std::function<void(TDataSet* DataSet, bool& Accept)>;

class TDataSet : public Rtl::TComponent, public TProviderSupport {
    ZV_DECLARE_CLASS(TDataSet)
public:
    explicit TDataSet(Rtl::TComponent* AOwner);
    // Frees default fields, detaches persistent fields and data sources. It
    // closes nothing: each concrete class closes its cursor in its own
    // destructor, after Destroying() so that no Before/AfterClose event fires.
    ~TDataSet() override;

    // --- state
    bool Active() const { return FState != dsInactive && FState != dsOpening; }
    // Every Open and Close goes through here, also when nothing changes.
    virtual void SetActive(bool Value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    TDataSetState State() const { return FState; }
    bool Modified() const { return FModified; }
    bool ReadOnly() const { return FReadOnly; }
    virtual void SetReadOnly(bool Value) { FReadOnly = Value; }
    bool CanModify() const { return GetCanModify(); }
    bool ObjectView() const { return FObjectView; }
    void SetObjectView(bool Value) { FObjectView = Value; }
    bool AutoCalcFields() const { return FAutoCalcFields; }
    void SetAutoCalcFields(bool Value) { FAutoCalcFields = Value; }
    bool IsUniDirectional() const { return FIsUniDirectional; }
    virtual bool IsSequenced() const { return true; }
    virtual TUpdateStatus UpdateStatus() const { return usUnmodified; }
    void Loaded() override;

    // "Cannot perform this operation on a closed dataset" / "… on an open dataset".
    virtual void CheckActive() const;
    void CheckInactive() const;
    // Posts a modified edit or insert, cancels an unmodified one.
    void CheckBrowseMode();

    // --- navigation
    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    int MoveBy(int Distance);
    bool Eof() const { return FEof; }
    bool Bof() const { return FBof; }
    bool IsEmpty() const { return !FRecordActive && FState != dsInsert; }
    // 1-based number of the current record, -1 when the subclass cannot tell.
    int RecNo() const { return GetRecNo(); }
    virtual void SetRecNo(int Value);
    int RecordCount() const { return GetRecordCount(); }
    void Refresh();
    void Resync();
    void ClearBuffers();
    virtual void UpdateCursorPos() {}

    // --- editing
    void Edit();
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    // Insert or Append, set the fields in order (Unassigned skips one, Null clears it), Post.
    void InsertRecord(const std::vector<Rtl::Variant>& Values);
    void AppendRecord(const std::vector<Rtl::Variant>& Values);
    void SetFields(const std::vector<Rtl::Variant>& Values);
    // Sends the editors' pending values to the fields (deUpdateRecord).
    void UpdateRecord();

    // --- fields
    TFieldDefs* FieldDefs() const { return FFieldDefs.get(); }
    void SetFieldDefs(const TFieldDefs& Value);
    TFields* Fields() const { return FFields.get(); }
    int FieldCount() const { return FFields->Count(); }
    TField* FieldByName(const std::string& FieldName) const { return FFields->FieldByName(FieldName); }
    TField* FindField(const std::string& FieldName) const { return FFields->FindField(FieldName); }
    TField* FieldByNumber(int FieldNo) const { return FFields->FieldByNumber(FieldNo); }
    // The fields named in a ";"-separated list; a missing name raises field-not-found.
    std::vector<TField*> GetFieldList(const std::string& FieldNames) const;
    void GetFieldNames(Rtl::TStrings& List) const;
    // One value, or a variant array for several ";"-separated names.
    Rtl::Variant FieldValues(const std::string& FieldNames) const;
    void SetFieldValues(const std::string& FieldNames, const Rtl::Variant& Value);
    bool DefaultFields() const { return FDefaultFields; }
    // Creates one field per definition through GetFieldClass (the default fields).
    void CreateFields();
    void DestroyFields();
    // Asks the cursor for its definitions (opening it briefly when closed).
    void InitFieldDefs();

    // --- filters and searching
    const std::string& Filter() const { return FFilterText; }
    void SetFilter(const std::string& Value);
    bool Filtered() const { return FFiltered; }
    void SetFiltered(bool Value);
    TFilterOptions FilterOptions() const { return FFilterOptions; }
    void SetFilterOptions(TFilterOptions Value);
    // Exact, case-sensitive match unless the options say otherwise; one
    // value or a variant array for several ";"-separated key fields.
    virtual bool Locate(const std::string& KeyFields, const Rtl::Variant& KeyValues, TLocateOptions Options);
    // The result fields' values of the first matching record (Null when none); the cursor stays.
    virtual Rtl::Variant Lookup(const std::string& KeyFields, const Rtl::Variant& KeyValues,
                                const std::string& ResultFields);

    // --- bookmarks (empty when the dataset cannot give one)
    TBookmark Bookmark() const;
    void SetBookmark(const TBookmark& Value) { GotoBookmark(Value); }
    TBookmark GetBookmark() const { return Bookmark(); }
    void GotoBookmark(const TBookmark& Value);
    void FreeBookmark(TBookmark&) {}
    virtual bool BookmarkValid(const TBookmark& Value) const { return false; }
    virtual int CompareBookmarks(const TBookmark& A, const TBookmark& B) const;

    // --- data sources and links
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return FDisableCount != 0; }
    TDataSource* DataSource() const { return GetDataSource(); }
    // Nothing here; datasets with a master link override.
    virtual void SetDataSource(TDataSource* Value) {}
    // True when this dataset is reached from ADataSource through masters (a circular link).
    bool IsLinkedTo(TDataSource* ADataSource) const;
    // Tells every data source (and so its links) of a change. The notices of
    // navigation (deCheckBrowseMode, deDataSetScroll) are only sent while a
    // data source is attached: nobody else acts on them.
    virtual void DataEvent(TDataEvent Event, const void* Info = nullptr);

    // --- value access used by TField
    Rtl::Variant GetFieldValue(const TField* Field) const;
    void SetFieldValue(TField* Field, const Rtl::Variant& Value);
    virtual Rtl::Variant GetStateFieldValue(TDataSetState AState, const TField* Field);
    virtual void SetStateFieldValue(TDataSetState AState, TField* Field, const Rtl::Variant& Value);
    // Index updates of the owner (TIndexDefs::Update): nothing here.
    virtual void UpdateIndexDefs() {}
    virtual TFieldClass GetFieldClass(TFieldType FieldType) const;

    // --- events
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent BeforeRefresh, AfterRefresh;
    TDataSetNotifyEvent OnCalcFields, OnNewRecord;
    TDataSetErrorEvent OnPostError, OnEditError, OnDeleteError;
    TFilterRecordEvent OnFilterRecord;

protected:
    // --- cursor hooks (see the top of this file)
    virtual void OpenCursor(bool InfoQuery);
    virtual void CloseCursor();
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    virtual bool IsCursorOpen() const = 0;
    virtual void InternalInitFieldDefs() {}
    virtual void InternalFirst() = 0;
    virtual void InternalLast() = 0;
    virtual TGetResult GetRecord(TGetMode GetMode) = 0;
    virtual bool GetFieldData(const TField* Field, Rtl::Variant& Value) = 0;
    // The value GetFieldData would give, without a copy: fills Ref and
    // answers true, or answers false to have GetFieldData asked instead. A
    // subclass that overrides GetFieldData keeps both in step. Base: false.
    virtual bool GetFieldRef(const TField* Field, TFieldValueRef& Ref) const { return false; }
    // The record under the cursor as cells, one per data field by FieldNo
    // (Cells[FieldNo - 1]), for a subclass that holds its row that way: the
    // fields read them without a call into the subclass. The subclass
    // publishes its row after each move and withdraws it (nullptr) when it
    // stands on no record; a cell of kind Absent is asked of GetFieldRef and
    // GetFieldData as before. Closing withdraws it too.
    void SetCursorRow(const TFieldValueRef* Cells, int Count) {
        FCursorRow = Cells;
        FCursorRowCount = Cells ? static_cast<unsigned>(Count) : 0;
    }
    // For a subclass that holds its rows in columns: the columns (one per
    // data field by FieldNo, Columns[FieldNo - 1]) and the slot of the record
    // under the cursor, kept current by the subclass for as long as the
    // dataset lives (or until withdrawn with nullptr). While the cursor's
    // slot is current, the fields read the columns without a call into the
    // subclass; otherwise they ask GetFieldRef, which must give the same
    // values. A subclass publishes a row or columns, not both.
    void SetCursorCells(const TCellCursor* Cursor) { FCellCursor = Cursor; }
    virtual void InternalRefresh() {}
    virtual int GetRecordCount() const { return -1; }
    virtual int GetRecNo() const { return -1; }
    virtual TBookmark InternalGetBookmark() const { return {}; }
    virtual void InternalGotoBookmark(const TBookmark& Value);
    virtual bool GetCanModify() const { return !FReadOnly; }

    // --- editing hooks
    // Fills the edit buffer of a new record (Null, then DefaultExpression is not evaluated).
    virtual void InternalInitRecord();
    virtual void InternalEdit() {}
    virtual void InternalInsert() {}
    // Base: checks required fields. Subclasses store the record and leave
    // their cursor on it.
    virtual void InternalPost();
    // Base: "Operation not supported". The fields keep reading the deleted
    // record until the method returns; the subclass leaves its cursor on the
    // record that follows (or in the crack after the last).
    virtual void InternalDelete();
    virtual void InternalCancel() {}
    virtual void InternalHandleException() {}

    // --- event hooks (each fires its event)
    virtual void DoBeforeOpen();
    virtual void DoAfterOpen();
    virtual void DoBeforeClose();
    virtual void DoAfterClose();
    virtual void DoBeforeInsert();
    virtual void DoAfterInsert();
    virtual void DoBeforeEdit();
    virtual void DoAfterEdit();
    virtual void DoBeforePost();
    virtual void DoAfterPost();
    virtual void DoBeforeCancel();
    virtual void DoAfterCancel();
    virtual void DoBeforeDelete();
    virtual void DoAfterDelete();
    // Inline, so that a move (every Next) pays no call when they are not overridden.
    virtual void DoBeforeScroll() {
        if (BeforeScroll) BeforeScroll(this);
    }
    virtual void DoAfterScroll() {
        if (AfterScroll) AfterScroll(this);
    }
    virtual void DoBeforeRefresh();
    virtual void DoAfterRefresh();
    virtual void DoOnCalcFields();
    virtual void DoOnNewRecord();
    // Calculated and lookup values of the current record (state dsCalcFields).
    virtual void CalculateFields();

    virtual TDataSource* GetDataSource() const { return nullptr; }
    void CheckCanModify() const;
    void CheckRequiredFields();
    void SetState(TDataSetState Value);
    // Switches the state for a moment without telling anyone (reading another
    // version of the record, say); returns the state to give RestoreState.
    TDataSetState SetTempState(TDataSetState Value);
    void RestoreState(TDataSetState Value);
    void SetModified(bool Value) { FModified = Value; }
    void SetUniDirectional(bool Value) { FIsUniDirectional = Value; }
    // True while Append's record waits to be posted (an insert at the end).
    bool Appending() const { return FAppending; }
    // The edit buffer's value of a field while editing or inserting.
    const Rtl::Variant& EditValue(const TField* Field) const;
    bool EditBufferActive() const { return FBufferMode == BufferMode::Edit; }
    // True when the cursor stands on a record (the dataset is not empty).
    bool RecordActive() const { return FRecordActive; }
    // Filter text and OnFilterRecord for the record under the cursor (true when not Filtered).
    bool RecordFilter();
    // Runs Operation; an EDatabaseError goes to ErrorEvent, whose action
    // fails (re-raise), aborts (EAbort) or retries.
    void CheckOperation(const std::function<void()>& Operation, const TDataSetErrorEvent& ErrorEvent);
    void Notification(Rtl::TComponent* AComponent, Rtl::TOperation Operation) override;

private:
    friend class TField;
    friend class TFields;
    friend class TDataSource;
    enum class BufferMode { Cursor, Edit, Snapshot };

    void DoInternalOpen();
    void ReturnToBrowse();  // after a post, a cancel or a failed insert
    void PostNewRecord(const std::vector<Rtl::Variant>& Values);
    // True when a field's value comes from the subclass's record (GetFieldData).
    bool ReadsCursor(const TField* Field) const {
        if (Field->FFieldKind != fkData) return false;
        // Browsing, the usual state of a read, is tested first and alone.
        if (FState == dsBrowse) [[likely]]
            return FBufferMode == BufferMode::Cursor && FRecordActive;
        switch (FState) {
            case dsInactive: return false;
            // While a record is edited its new version is the edit buffer.
            case dsNewValue: return FBufferMode != BufferMode::Edit;
            case dsOldValue:
            case dsCurValue: return true;
            default: return FBufferMode == BufferMode::Cursor && (FRecordActive || FState == dsFilter);
        }
    }
    // Writes a value already in the field's kind where the state puts it (no state check).
    void StoreFieldValue(TField* Field, const Rtl::Variant& Value);
    void BindFields(bool Binding);
    void FieldListChanged();
    void BeginInsertAppend();
    void EndInsertAppend();
    // Moves the cursor one accepted record on; false (cursor restored) when there is none.
    bool StepCursor(TGetMode Mode);
    bool AcceptCurrent();
    void EnsureCalcFields() const;
    void InvalidateCalc() { FCalcValid = false; }
    bool LocateRecord(const std::string& KeyFields, const Rtl::Variant& KeyValues, TLocateOptions Options,
                      bool SyncCursor, TBookmark* Found);
    void AddDataSource(TDataSource* Source);
    void RemoveDataSource(TDataSource* Source);
    // The filter read and checked against the fields (nullptr for a blank
    // one); EDatabaseError when it cannot be read or does not fit them.
    std::unique_ptr<TFilterExpression> MakeFilterExpression(const std::string& Text, TFilterOptions Options) const;
    const TFilterExpression* FilterExpression();

    std::unique_ptr<TFieldDefs> FFieldDefs;
    std::unique_ptr<TFields> FFields;
    TDataSetState FState = dsInactive;
    BufferMode FBufferMode = BufferMode::Cursor;
    std::vector<Rtl::Variant> FEditValues;
    mutable std::vector<Rtl::Variant> FCalcValues;
    mutable bool FCalcValid = false;
    bool FHasCalcFields = false;
    bool FRecordActive = false;
    bool FBof = true, FEof = true;
    bool FModified = false;
    bool FReadOnly = false;
    bool FObjectView = false;
    bool FAutoCalcFields = true;
    bool FIsUniDirectional = false;
    bool FDefaultFields = false;
    bool FAppending = false;
    bool FStreamedActive = false;
    bool FInternalOpenComplete = false;
    std::string FFilterText;
    bool FFiltered = false;
    TFilterOptions FFilterOptions;
    std::unique_ptr<TFilterExpression> FFilterExpr;
    bool FFilterExprValid = false;
    int FDisableCount = 0;
    TDataSetState FDisableState = dsInactive;
    // Sent when the controls are enabled again: a layout change when the
    // dataset closed (its fields may be new) or the layout changed meanwhile.
    TDataEvent FEnableEvent = deDataSetChange;
    std::vector<TDataSource*> FDataSources;
    const TFieldValueRef* FCursorRow = nullptr;
    unsigned FCursorRowCount = 0;
    const TCellCursor* FCellCursor = nullptr;
};

// A read of a field on the record under the cursor: a few loads, and a
// virtual call only when the subclass publishes no row or columns, so it is
// inline.
inline const TFieldValueRef* TField::CursorCell(TFieldValueRef& Scratch) const {
    const TDataSet* ds = FDataSet;
    if (!ds || !ds->ReadsCursor(this)) return nullptr;
    // FieldNo 0 (unbound) wraps round to a large index and is not in the row.
    const auto i = static_cast<unsigned>(FFieldNo - 1);
    if (ds->FCursorRow && i < ds->FCursorRowCount && ds->FCursorRow[i].Kind != TFieldValueRef::Absent)
        return ds->FCursorRow + i;
    if (const TCellCursor* c = ds->FCellCursor; c && c->Current() && i < c->Count) {
        c->Columns[i].Read(c->Slot, Scratch);
        return &Scratch;
    }
    return ds->GetFieldRef(this, Scratch) ? &Scratch : nullptr;
}

inline const TCellColumn* TField::CursorColumn(std::uint32_t& Slot) const {
    const TDataSet* ds = FDataSet;
    if (!ds) return nullptr;
    const TCellCursor* c = ds->FCellCursor;
    if (!c || !c->Current() || !ds->ReadsCursor(this)) return nullptr;
    const auto i = static_cast<unsigned>(FFieldNo - 1);
    if (i >= c->Count) return nullptr;
    Slot = c->Slot;
    return c->Columns + i;
}

inline bool TField::ReadRef(TFieldValueRef& Ref) const {
    const TFieldValueRef* cell = CursorCell(Ref);
    if (!cell) return false;
    if (cell != &Ref) Ref = *cell;
    return true;
}

}  // namespace Zavolant::Db
