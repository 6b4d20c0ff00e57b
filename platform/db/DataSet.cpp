// TDataSet: construction, open and close, state, fields and notices.
#include "db/DBConsts.h"
#include "db/DataSet.h"

#include "db/FieldTypeFacts.h"

#include <algorithm>

#include "db/DataSource.h"
#include "db/FieldClasses.h"
#include "db/FilterExpression.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

namespace Zavolant::Db {

using Rtl::Variant;

ZV_IMPLEMENT_CLASS(TDataSet, Rtl::TComponent)

TDataSet::TDataSet(Rtl::TComponent* AOwner)
    : Rtl::TComponent(AOwner), FFieldDefs(std::make_unique<TFieldDefs>(this)),
      FFields(std::make_unique<TFields>(this)) {}

// The first loop relies on SetDataSet(nullptr) taking the source off FDataSources. FState is set
// directly so that no notice goes out. Default fields are deleted here, while persistent fields
// are only taken off the list.
TDataSet::~TDataSet() {
    Destroying();
    while (!FDataSources.empty()) FDataSources.back()->SetDataSet(nullptr);
    FState = dsInactive;
    if (FDefaultFields) DestroyFields();
    while (FFields->Count() > 0) FFields->Remove(FFields->Fields(FFields->Count() - 1));
}

// SetActive just notes the wanted value while the component is being read, so the opening takes
// place here.
void TDataSet::Loaded() {
    Rtl::TComponent::Loaded();
    if (FStreamedActive) SetActive(true);
}

void TDataSet::Notification(Rtl::TComponent* AComponent, Rtl::TOperation Operation) {
    Rtl::TComponent::Notification(AComponent, Operation);
}

// --- checks

void TDataSet::CheckActive() const {
    if (!Active()) DatabaseError(SDataSetClosed, this);
}

void TDataSet::CheckInactive() const {
    if (Active()) DatabaseError(SDataSetOpen, this);
}

void TDataSet::CheckCanModify() const {
    if (!CanModify()) DatabaseError("Cannot modify a read-only dataset", this);
}

void TDataSet::CheckBrowseMode() {
    CheckActive();
    // Only data sources act on this notice (their controls post pending input).
    if (!FDataSources.empty()) DataEvent(deCheckBrowseMode);
    switch (FState) {
        case dsEdit:
        case dsInsert:
            // UpdateRecord comes first because a field change it brings about sets FModified
            // through DataEvent, and that flag decides between Post and Cancel. An untouched
            // insert is thus cancelled, not posted.
            UpdateRecord();
            if (FModified)
                Post();
            else
                Cancel();
            break;
        case dsSetKey: Post(); break;
        default: break;
    }
}

// Each real change of state starts with FModified false. Setting the current state again keeps the
// flag and sends no notice.
void TDataSet::SetState(TDataSetState Value) {
    if (FState == Value) return;
    FState = Value;
    FModified = false;
    DataEvent(deUpdateState);
}

// --- open and close

void TDataSet::SetActive(bool Value) {
    if (ComponentState().Contains(Rtl::csReading)) {
        FStreamedActive = Value;
        return;
    }
    if (Active() == Value) return;
    if (Value) {
        DoBeforeOpen();
        try {
            OpenCursor(false);
        } catch (...) {
            // A cursor half opened is closed again; the dataset stays inactive.
            FState = dsInactive;
            // An error during this clean-up is dropped, so that the throw below passes on the one
            // that stopped the opening.
            try {
                CloseCursor();
            } catch (...) {
            }
            throw;
        }
        SetState(dsBrowse);
        DoAfterOpen();
        if (!IsEmpty()) DoAfterScroll();
    } else {
        bool destroying = ComponentState().Contains(Rtl::csDestroying);
        if (!destroying) DoBeforeClose();
        // Data sources hear of the closing before CloseCursor, while the default fields still
        // exist.
        SetState(dsInactive);
        CloseCursor();
        if (!destroying) DoAfterClose();
    }
}

// With InfoQuery true only the field definitions are filled; no fields are bound and no row is
// read.
void TDataSet::OpenCursor(bool InfoQuery) {
    if (InfoQuery)
        InternalInitFieldDefs();
    else
        DoInternalOpen();
}

void TDataSet::DoInternalOpen() {
    InternalOpen();
    FInternalOpenComplete = true;
    FFieldDefs->SetUpdated(true);
    // Fields that exist already are persistent ones and are used as they stand; BindFields then
    // matches them to the columns.
    if (FFields->Count() == 0) CreateFields();
    BindFields(true);
    FBufferMode = BufferMode::Cursor;
    InvalidateCalc();
    // The fields may be others than when the filter was last read.
    FFilterExprValid = false;
    // The result is not used. Reading the filter now brings up any error it raises during the
    // opening, where SetActive can still close the cursor.
    if (FFiltered) FilterExpression();
    FBof = true;
    FEof = false;
    InternalFirst();
    // Steps from the start position to the first row. If there is none, FBof and FEof are both
    // true.
    FRecordActive = StepCursor(gmNext);
    if (!FRecordActive) FEof = true;
}

// Also runs after an opening that failed halfway and after InitFieldDefs, so it must not count on
// DoInternalOpen having finished.
void TDataSet::CloseCursor() {
    FInternalOpenComplete = false;
    FBufferMode = BufferMode::Cursor;
    FRecordActive = false;
    FBof = FEof = true;
    InvalidateCalc();
    InternalClose();
    SetCursorRow(nullptr, 0);
    BindFields(false);
    if (FDefaultFields) DestroyFields();
}

// A closed dataset is opened just long enough to read its definitions, and CloseCursor runs
// whether that succeeds or throws.
void TDataSet::InitFieldDefs() {
    if (IsCursorOpen()) {
        InternalInitFieldDefs();
        return;
    }
    try {
        OpenCursor(true);
    } catch (...) {
        CloseCursor();
        throw;
    }
    CloseCursor();
}

// --- fields

void TDataSet::SetFieldDefs(const TFieldDefs& Value) {
    CheckInactive();
    FFieldDefs->Assign(Value);
}

void TDataSet::CreateFields() {
    // The flag marks the whole list as made by the dataset, and CloseCursor deletes the fields
    // when it is set. It must not be set when persistent fields are present.
    if (FFields->Count() == 0) FDefaultFields = true;
    for (const auto& def : *FFieldDefs) {
        if (def->Attributes().Contains(faHiddenCol)) continue;
        if (FFields->FindField(def->Name())) continue;
        def->CreateField(this);
    }
}

void TDataSet::DestroyFields() {
    // Fields remove themselves from the list as they die.
    while (FFields->Count() > 0) delete FFields->Fields(FFields->Count() - 1);
    FDefaultFields = false;
}


// Ties fields to columns by name. A bound data field gets its column's number, an unbound one 0,
// and a field of another kind -1.
void TDataSet::BindFields(bool Binding) {
    FHasCalcFields = false;
    for (TField* f : *FFields) {
        if (!Binding) {
            if (f->FFieldKind == fkData) f->FFieldNo = 0;
            continue;
        }
        if (f->FFieldKind == fkData) {
            int i = FFieldDefs->IndexOf(f->FieldName());
            if (i < 0) DatabaseErrorFmt(SFieldNotFound, {f->DisplayName()}, this);
            TFieldDef* def = FFieldDefs->Items(i);
            // Default fields were made from these same definitions, so only persistent fields are
            // checked.
            if (!FDefaultFields && !CompatibleFieldTypes(def->DataType(), f->DataType())) {
                // Persistent fields must match the column's type.
                DatabaseErrorFmt("Type mismatch for field '%s', expecting: %s actual: %s",
                                 {f->DisplayName(), std::string(FieldTypeName(f->DataType())),
                                  std::string(FieldTypeName(def->DataType()))},
                                 this);
            }
            f->FFieldNo = def->FieldNo();
        } else {
            f->FFieldNo = -1;
            FHasCalcFields = true;
        }
    }
    FieldListChanged();
}

// Both arrays hold one entry per field, so they are sized anew whenever the list changes. That
// discards the edited and calculated values held so far.
void TDataSet::FieldListChanged() {
    size_t n = static_cast<size_t>(FFields->Count());
    FEditValues.assign(n, Variant::Null());
    FCalcValues.assign(n, Variant::Null());
    FHasCalcFields = std::any_of(FFields->begin(), FFields->end(),
                                 [](TField* f) { return f->FFieldKind != fkData; });
    FCalcValid = false;
}

TFieldClass TDataSet::GetFieldClass(TFieldType FieldType) const {
    int i = static_cast<int>(FieldType);
    return i >= 0 && i < FieldTypeCount ? DefaultFieldClasses[static_cast<size_t>(i)] : nullptr;
}

std::vector<TField*> TDataSet::GetFieldList(const std::string& FieldNames) const {
    std::vector<TField*> out;
    for (const auto& n : Rtl::SplitNames(FieldNames)) out.push_back(FieldByName(n));
    return out;
}

void TDataSet::GetFieldNames(Rtl::TStrings& List) const {
    Rtl::TStringsUpdate update(List);
    List.Clear();
    if (FFields->Count() > 0) {
        for (TField* f : *FFields) List.Add(f->FieldName());
    } else {
        // Without fields the names come from the definitions, which may have to be fetched first;
        // hence the cast in a const method.
        const_cast<TDataSet*>(this)->FFieldDefs->Update();
        for (const auto& d : *FFieldDefs) List.Add(d->Name());
    }
}

Variant TDataSet::FieldValues(const std::string& FieldNames) const {
    auto fields = GetFieldList(FieldNames);
    if (fields.size() == 1) return fields[0]->Value();
    std::vector<Variant> values;
    values.reserve(fields.size());
    for (TField* f : fields) values.push_back(f->Value());
    return Variant::Array(std::move(values));
}

// A single field takes a plain value as it is. Otherwise the value is read as an array by
// position: for two fields and the array 7, 8 the first gets 7 and the second 8.
void TDataSet::SetFieldValues(const std::string& FieldNames, const Variant& Value) {
    auto fields = GetFieldList(FieldNames);
    if (fields.size() == 1 && !Value.IsArray()) {
        fields[0]->SetValue(Value);
        return;
    }
    for (size_t i = 0; i < fields.size(); ++i) fields[i]->SetValue(Value.Item(static_cast<int>(i)));
}

// --- events

void TDataSet::DoBeforeOpen() { if (BeforeOpen) BeforeOpen(this); }
void TDataSet::DoAfterOpen() { if (AfterOpen) AfterOpen(this); }
void TDataSet::DoBeforeClose() { if (BeforeClose) BeforeClose(this); }
void TDataSet::DoAfterClose() { if (AfterClose) AfterClose(this); }
void TDataSet::DoBeforeInsert() { if (BeforeInsert) BeforeInsert(this); }
void TDataSet::DoAfterInsert() { if (AfterInsert) AfterInsert(this); }
void TDataSet::DoBeforeEdit() { if (BeforeEdit) BeforeEdit(this); }
void TDataSet::DoAfterEdit() { if (AfterEdit) AfterEdit(this); }
void TDataSet::DoBeforePost() { if (BeforePost) BeforePost(this); }
void TDataSet::DoAfterPost() { if (AfterPost) AfterPost(this); }
void TDataSet::DoBeforeCancel() { if (BeforeCancel) BeforeCancel(this); }
void TDataSet::DoAfterCancel() { if (AfterCancel) AfterCancel(this); }
void TDataSet::DoBeforeDelete() { if (BeforeDelete) BeforeDelete(this); }
void TDataSet::DoAfterDelete() { if (AfterDelete) AfterDelete(this); }
void TDataSet::DoBeforeRefresh() { if (BeforeRefresh) BeforeRefresh(this); }
void TDataSet::DoAfterRefresh() { if (AfterRefresh) AfterRefresh(this); }
void TDataSet::DoOnCalcFields() { if (OnCalcFields) OnCalcFields(this); }
void TDataSet::DoOnNewRecord() { if (OnNewRecord) OnNewRecord(this); }

// --- data sources

void TDataSet::AddDataSource(TDataSource* Source) {
    if (std::find(FDataSources.begin(), FDataSources.end(), Source) == FDataSources.end())
        FDataSources.push_back(Source);
}

void TDataSet::RemoveDataSource(TDataSource* Source) {
    auto it = std::find(FDataSources.begin(), FDataSources.end(), Source);
    if (it != FDataSources.end()) FDataSources.erase(it);
}

bool TDataSet::IsLinkedTo(TDataSource* ADataSource) const {
    int guard = 0;
    // Follows the chain from a source to its dataset and on to that dataset's own source. A loop
    // that does not pass through this dataset would never end, so the walk stops after 1000 steps
    // and answers false.
    while (ADataSource && guard++ < 1000) {
        TDataSet* ds = ADataSource->DataSet();
        if (!ds) return false;
        if (ds == this) return true;
        ADataSource = ds->DataSource();
    }
    return false;
}

void TDataSet::DataEvent(TDataEvent Event, const void* Info) {
    if (Event == deFieldChange) {
        auto* field = static_cast<const TField*>(Info);
        // A change to a field of another kind, such as a calculated one, does not make the record
        // count as modified.
        if (field->FFieldKind == fkData || field->FFieldKind == fkInternalCalc) FModified = true;
        if (FState != dsSetKey && FAutoCalcFields && FHasCalcFields) InvalidateCalc();
    } else if (Event == dePropertyChange) {
        FFieldDefs->SetUpdated(false);
    }
    if (FDataSources.empty()) {
        // Nobody to tell; only the note for EnableControls below matters.
        if (FDisableCount != 0 && ((Event == deUpdateState && FState == dsInactive) || Event == deLayoutChange))
            FEnableEvent = deLayoutChange;
    } else if (FDisableCount == 0) {
        // A source may leave the list while it is told.
        std::vector<TDataSource*> sources = FDataSources;
        // The loop walks the copy but looks each source up in the live list, so one removed by an
        // earlier notice is skipped.
        for (TDataSource* s : sources)
            if (std::find(FDataSources.begin(), FDataSources.end(), s) != FDataSources.end()) s->DataEvent(Event, Info);
    } else if ((Event == deUpdateState && FState == dsInactive) || Event == deLayoutChange) {
        // While controls are disabled notices are not passed on. A closing or a layout change is
        // noted here, so that EnableControls sends the stronger deLayoutChange instead of
        // deDataSetChange.
        FEnableEvent = deLayoutChange;
    }
}

// Calls nest, and only the outermost one records the state that EnableControls compares with.
void TDataSet::DisableControls() {
    if (FDisableCount == 0) {
        FDisableState = FState;
        FEnableEvent = deDataSetChange;
    }
    ++FDisableCount;
}

void TDataSet::EnableControls() {
    if (FDisableCount == 0) return;
    if (--FDisableCount > 0) return;
    if (FDisableState != FState) DataEvent(deUpdateState);
    // If the dataset was browsing, then closed and opened again in between, the states are equal
    // and no deUpdateState is sent, but the closing left deLayoutChange in FEnableEvent, so
    // controls still learn that the fields may differ.
    if (FDisableState != dsInactive && FState != dsInactive) DataEvent(FEnableEvent);
}

}  // namespace Zavolant::Db
