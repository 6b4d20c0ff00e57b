/*
 * Carries a dataset's state and change notices to the links attached to a data source. TDataSource
 * registers with its dataset, keeps the state it last saw in FState, and passes each event to its
 * links before its own handlers. TDataLink turns these into active and editing flags and into
 * virtual calls, which TMasterDataLink uses to drive a detail dataset. State has to arrive first,
 * because an inactive source or link drops the other notices.
 */
#include "db/DataSource.h"

#include <algorithm>

#include "db/DBConsts.h"
#include "rtl/SysUtils.h"
#include "rtl/TypInfo.h"

namespace Zavolant::Db {

ZV_IMPLEMENT_CLASS(TDataSource, Rtl::TComponent)

// A form names the dataset a source shows; read from a form, the reference
// is set once the whole form is read, before any component's Loaded.
ZV_PUBLISHED(TDataSource) {
    P.Property("AutoEdit", &TDataSource::AutoEdit, &TDataSource::SetAutoEdit).Default(true);
    P.Property("DataSet", &TDataSource::DataSet, &TDataSource::SetDataSet);
    P.Property("Enabled", &TDataSource::Enabled, &TDataSource::SetEnabled).Default(true);
}

// --- TDataSource

TDataSource::TDataSource(Rtl::TComponent* AOwner) : Rtl::TComponent(AOwner) {}

// OnStateChange is cleared first so that letting go of the dataset can't call it during
// destruction. Links aren't owned: each one detaches itself, which shortens FDataLinks until the
// loop ends.
TDataSource::~TDataSource() {
    OnStateChange = nullptr;
    SetDataSet(nullptr);
    while (!FDataLinks.empty()) FDataLinks.back()->SetDataSource(nullptr);
}

void TDataSource::Notification(Rtl::TComponent* AComponent, Rtl::TOperation Operation) {
    Rtl::TComponent::Notification(AComponent, Operation);
    if (Operation == Rtl::opRemove && AComponent == FDataSet) SetDataSet(nullptr);
}

bool TDataSource::IsLinkedTo(const TDataSet* ADataSet) const {
    // Walks from the dataset up through its masters, looking for this source.
    int guard = 0;
    // The step limit ends the walk even if the masters form a circle that doesn't pass through
    // this source.
    while (ADataSet && guard++ < 1000) {
        TDataSource* source = ADataSet->DataSource();
        if (!source) return false;
        if (source == this) return true;
        ADataSet = source->DataSet();
    }
    return false;
}

void TDataSource::SetDataSet(TDataSet* ADataSet) {
    if (ADataSet == FDataSet) return;
    // Tested before anything changes, so a refusal keeps the old dataset. If detail D already
    // takes its master from this source, showing D here would make D its own master.
    if (ADataSet && IsLinkedTo(ADataSet)) DatabaseError(SCircularDataLink, this);
    if (FDataSet) FDataSet->RemoveDataSource(this);
    FDataSet = ADataSet;
    if (FDataSet) FDataSet->AddDataSource(this);
    UpdateState();
}

void TDataSource::SetEnabled(bool Value) {
    FEnabled = Value;
    UpdateState();
}

void TDataSource::Edit() {
    // FState is dsInactive for a disabled source, so that can't start an edit; nor is a running
    // edit or insert started again.
    if (FAutoEdit && FState == dsBrowse && FDataSet) FDataSet->Edit();
}

void TDataSource::AddDataLink(TDataLink* Link) {
    FDataLinks.push_back(Link);
    // The pointer must be set before UpdateState, which works out both of the link's flags from
    // it.
    Link->FDataSource = this;
    Link->UpdateState();
}

void TDataSource::RemoveDataLink(TDataLink* Link) {
    auto it = std::find(FDataLinks.begin(), FDataLinks.end(), Link);
    if (it != FDataLinks.end()) FDataLinks.erase(it);
    Link->FDataSource = nullptr;
    // With the source gone both flags become false, so a link that was active or editing gets its
    // hooks called.
    Link->UpdateState();
}

void TDataSource::UpdateState() {
    TDataSetState state = FEnabled && FDataSet ? FDataSet->State() : dsInactive;
    if (state == FState) return;
    FState = state;
    // Hooks may attach or detach links, so the loop runs over a copy and skips those no longer in
    // FDataLinks. A link added meanwhile got its state from AddDataLink.
    std::vector<TDataLink*> links = FDataLinks;
    for (TDataLink* l : links)
        if (std::find(FDataLinks.begin(), FDataLinks.end(), l) != FDataLinks.end()) l->UpdateState();
    if (OnStateChange) OnStateChange(this);
}

void TDataSource::DataEvent(TDataEvent Event, const void* Info) {
    // Handled before the inactive test, since this event is what brings a source out of
    // dsInactive.
    if (Event == deUpdateState) {
        UpdateState();
        return;
    }
    if (FState == dsInactive) return;
    std::vector<TDataLink*> links = FDataLinks;
    for (TDataLink* l : links)
        if (std::find(FDataLinks.begin(), FDataLinks.end(), l) != FDataLinks.end()) l->DataEvent(Event, Info);
    switch (Event) {
        case deFieldChange:
        case deRecordChange:
            if (OnDataChange) OnDataChange(this, static_cast<TField*>(const_cast<void*>(Info)));
            break;
        case deDataSetChange:
        case deDataSetScroll:
        case deLayoutChange:
            if (OnDataChange) OnDataChange(this, nullptr);
            break;
        case deUpdateRecord:
            if (OnUpdateData) OnUpdateData(this);
            break;
        default: break;
    }
}

// --- TDataLink

TDataLink::~TDataLink() {
    // Removes itself from the list directly: SetDataSource would run UpdateState and its hooks,
    // and the subclass part is already destroyed.
    if (FDataSource) {
        auto& links = FDataSource->FDataLinks;
        links.erase(std::remove(links.begin(), links.end(), this), links.end());
        FDataSource = nullptr;
    }
}

void TDataLink::SetDataSource(TDataSource* ADataSource) {
    if (ADataSource == FDataSource) return;
    // The old source lets go first, so moving between two active sources calls ActiveChanged
    // twice, with false and then true.
    if (FDataSource) FDataSource->RemoveDataLink(this);
    if (ADataSource) ADataSource->AddDataLink(this);
}

void TDataLink::SetReadOnly(bool Value) {
    if (FReadOnly == Value) return;
    FReadOnly = Value;
    UpdateState();
}

void TDataLink::UpdateState() {
    // Active is settled before editing, so EditingChanged already sees the new Active value.
    SetActive(FDataSource && FDataSource->Enabled() && FDataSource->DataSet() && FDataSource->DataSet()->Active());
    SetEditing(FDataSource && (FDataSource->State() == dsEdit || FDataSource->State() == dsInsert) && !FReadOnly);
}

void TDataLink::SetActive(bool Value) {
    if (FActive == Value) return;
    FActive = Value;
    ActiveChanged();
}

void TDataLink::SetEditing(bool Value) {
    if (FEditing == Value) return;
    FEditing = Value;
    EditingChanged();
}

// Returns the flag kept by UpdateState, not the outcome of the request, so a read-only link gives
// false.
bool TDataLink::Edit() {
    if (!FReadOnly && FDataSource) FDataSource->Edit();
    return FEditing;
}

void TDataLink::UpdateRecord() {
    // While UpdateData hands over the pending value, DataEvent holds back RecordChanged, so the
    // link doesn't reload itself in the middle of its own write.
    FUpdating = true;
    try {
        UpdateData();
    } catch (...) {
        FUpdating = false;
        throw;
    }
    FUpdating = false;
}

void TDataLink::DataEvent(TDataEvent Event, const void* Info) {
    if (Event == deUpdateState) {
        UpdateState();
        return;
    }
    if (!FActive) return;
    switch (Event) {
        case deFieldChange:
        case deRecordChange:
            if (!FUpdating) RecordChanged(static_cast<TField*>(const_cast<void*>(Info)));
            break;
        case deDataSetChange: DataSetChanged(); break;
        // Info depends on the event: a field for field notices, but here a pointer to the distance
        // moved. MoveBy passes a local variable, so the pointer must not be kept.
        case deDataSetScroll: DataSetScrolled(Info ? *static_cast<const int*>(Info) : 0); break;
        case deLayoutChange: LayoutChanged(); break;
        case deUpdateRecord: UpdateRecord(); break;
        case deCheckBrowseMode: CheckBrowseMode(); break;
        case deFocusControl: FocusControl(static_cast<TField*>(const_cast<void*>(Info))); break;
        default: break;
    }
}

// --- TMasterDataLink

void TMasterDataLink::SetFieldNames(const std::string& Value) {
    if (FFieldNames == Value) return;
    FFieldNames = Value;
    ActiveChanged();
}

// Looks the master fields up afresh, then tells the detail, unless that is closed or being
// destroyed. An active master without field names counts as disabled. If the lookup raises,
// FFields is left empty.
void TMasterDataLink::ActiveChanged() {
    FFields.clear();
    if (Active()) {
        try {
            FFields = DataSet()->GetFieldList(FFieldNames);
        } catch (...) {
            FFields.clear();
            throw;
        }
    }
    if (FDataSet->Active() && !FDataSet->ComponentState().Contains(Rtl::csDestroying)) {
        if (Active() && !FFields.empty()) {
            if (OnMasterChange) OnMasterChange(this);
        } else if (OnMasterDisable) {
            OnMasterDisable(this);
        }
    }
}

void TMasterDataLink::CheckBrowseMode() {
    if (FDataSet->Active()) FDataSet->CheckBrowseMode();
}

void TMasterDataLink::RecordChanged(TField* Field) {
    // In dsSetKey the master's values are search keys, not a record for the detail to follow.
    if (DataSource()->State() == dsSetKey || !FDataSet->Active() || FFields.empty()) return;
    // A null Field stands for the whole record and passes. With master field A, a change to field
    // B is ignored.
    if (Field && std::find(FFields.begin(), FFields.end(), Field) == FFields.end()) return;
    if (OnMasterChange) OnMasterChange(this);
}

}  // namespace Zavolant::Db
