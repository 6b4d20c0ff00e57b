/*
 * Keeps a client dataset supplied with rows through an internal provider and an internal SQL
 * dataset, both made in the constructor and wired together there. A change of the SQL list runs
 * QueryChanged, which closes the dataset and rebuilds the parameters. An open binds the database
 * component, settles the parameters, copies them to the internal dataset and only then lets the
 * client dataset fetch. Two parameter lists exist side by side: the application works on the
 * dataset's own, the statement runs with the internal one. Live statements and key names are
 * caches that must be dropped when the text changes.
 */
#include "dbtables/DBDataSet.h"

#include "ZAVOMetadata.h"
#include "db/DBConsts.h"
#include "dbtables/Database.h"
#include "dbtables/ZAVOFieldClasses.h"
#include "dbtables/Session.h"
#include "dbtables/UnitState.h"
#include "dbtables/UpdateSQL.h"
#include "dbx/SQLDataSet.h"
#include "rtl/Streaming.h"
#include "rtl/SysUtils.h"
#include "dbtables/PublishedEnums.h"
#include "dbtables/ZAVOConsts.h"

namespace Zavolant {

ZV_IMPLEMENT_CLASS(TZAVODataSetProvider, DataSnap::TDataSetProvider)
ZV_IMPLEMENT_CLASS(TZAVODBDataSet, DataSnap::TCustomClientDataSet)

bool RemoveTableNameExt = true;

void Set_RemoveTableNameExt(bool Value) {
    static bool finalizerRegistered = false;
    // The flag keeps repeated calls from registering the finalizer again; a program that never
    // calls this function registers none.
    if (!finalizerRegistered) {
        // After the unit's finalization the switch is as at load.
        RegisterDbTablesFinalizer([] { RemoveTableNameExt = true; });
        finalizerRegistered = true;
    }
    RemoveTableNameExt = Value;
}


// --- construction

TZAVODBDataSet::TZAVODBDataSet(Rtl::TComponent* AOwner)
    : DataSnap::TCustomClientDataSet(AOwner), TZAVODatabaseClient(this) {
    FKeyFieldNames = std::make_unique<Rtl::TStringList>();
    FAutoRefresh = false;
    // The provider has to come first: CreateInternalDataSet attaches its dataset to it, and
    // SetUpdateMode and SetCacheBlobs below write straight into it.
    CreateInternalProvider();
    CreateInternalDataSet();
    SetUpdateMode(Db::upWhereAll);
    FDataLink = CreateDataLink();
    FSQL = std::make_unique<Rtl::TStringList>();
    // Attached only after the internal dataset and the key list exist, since QueryChanged uses
    // both.
    FSQL->OnChange = [this](Rtl::TObject* Sender) { QueryChanged(Sender); };
    FErrorList = std::make_unique<Rtl::TStringList>();
    SetReadOnly(true);
    SetObjectView(false);
    FPacketRecords = ZAVODefaultPacketRecords;
    SetCacheBlobs(true);
    FExpIndex = false;
}

TZAVODBDataSet::~TZAVODBDataSet() {
    FreeLiveUpdateQueries();
    // TZAVODatabaseClient's destructor leaves the database component.
    FDataLink.reset();
    FSQL.reset();
    FErrorList.reset();
    FKeyFieldNames.reset();
}

void TZAVODBDataSet::CreateInternalProvider() {
    FProvider = new TZAVODataSetProvider(this);
    FProvider->SetName(Name() + "_InternalProvider");
    FProvider->SetSubComponent(true);
    FProvider->OnUpdateError = [this](Rtl::TObject* Sender, DataSnap::TCustomClientDataSet* DataSet,
                                      Db::EUpdateError& E, Db::TUpdateKind UpdateKind,
                                      DataSnap::TResolverResponse& Response) {
        ProviderUpdateError(Sender, DataSet, E, UpdateKind, Response);
    };
    // The handler calls a virtual method when the event fires, so a subclass's override runs
    // although the handler was attached during the base constructor.
    FProvider->BeforeUpdateRecord = [this](Rtl::TObject* Sender, Db::TDataSet* SourceDS,
                                           DataSnap::TCustomClientDataSet* DeltaDS, Db::TUpdateKind UpdateKind,
                                           bool& Applied) {
        ProviderBeforeUpdateRecord(Sender, SourceDS, DeltaDS, UpdateKind, Applied);
    };
    FProvider->AfterUpdateRecord = [this](Rtl::TObject* Sender, Db::TDataSet* SourceDS,
                                          DataSnap::TCustomClientDataSet* DeltaDS, Db::TUpdateKind UpdateKind) {
        ProviderAfterUpdateRecord(Sender, SourceDS, DeltaDS, UpdateKind);
    };
    // This is a local copy of the option set; the additions take effect only through SetOptions.
    auto options = FProvider->Options();
    options.Include(DataSnap::poPropogateChanges).Include(DataSnap::poRetainServerOrder);
    FProvider->SetOptions(options);
    SetProvider(FProvider);
}

void TZAVODBDataSet::CreateInternalDataSet() {
    Rtl::TComponent* made = GetInternalDataSetClass()->Create(this);
    // The cast is unchecked, so a class returned by an override of GetInternalDataSetClass must
    // derive from TZAVOInternalSQLDataSet.
    FInternalDataSet = static_cast<TZAVOInternalSQLDataSet*>(made);
    FInternalDataSet->SetName(Name() + "_InternalDataSet");
    FInternalDataSet->SetSubComponent(true);
    FInternalDataSet->AfterOpen = [this](Db::TDataSet* DataSet) { AfterInternalDataSetOpen(DataSet); };
    FProvider->SetDataSet(FInternalDataSet);
}

// --- binding

void TZAVODBDataSet::SetDatabaseName(const std::string& Value) {
    // No binding happens while properties are still arriving from the stream; SetActive or
    // GetDatabase makes it later from the stored name.
    if (ComponentState().Contains(Rtl::csReading)) {
        FDatabaseName = Value;
        return;
    }
    // This comparison is exact, while RefreshConnection compares with SameText. Going from "Main"
    // to "MAIN" therefore needs a closed dataset, yet keeps the component bound before.
    if (Value == FDatabaseName) return;
    CheckInactive();
    FDatabaseName = Value;
    RefreshConnection();
}

void TZAVODBDataSet::RefreshConnection() {
    TZAVODatabase* bound = BoundDatabase();
    if (bound) bound->UnRegisterClient(this);
    if (FDatabaseName.empty()) {
        bound = nullptr;
    } else if (!bound || !Rtl::SameText(bound->DatabaseName(), FDatabaseName)) {
        bound = ZAVOSession()->FindDatabase(FDatabaseName);
    }
    // SetDatabase leaves the former component (unregistered above already)
    // and registers with the new one; the same one registers again here.
    SetDatabase(bound);
    if (bound) bound->RegisterClient(this);
    // When no component was found the internal dataset loses its connection as well, and a later
    // OpenCursor stops with SDatabaseNameMissing.
    FInternalDataSet->SetSQLConnection(bound ? bound->SQLConnection() : nullptr);
}

TZAVODatabase* TZAVODBDataSet::GetDatabase() {
    if (!BoundDatabase()) RefreshConnection();
    return BoundDatabase();
}

TZAVOSession* TZAVODBDataSet::GetSession() const { return ZAVOSession(); }

void TZAVODBDataSet::CloseOpen() {
    DisableControls();
    try {
        Close();
        Open();
    } catch (...) {
        // Each DisableControls needs its EnableControls; without this one a failing Open would
        // leave the attached controls frozen.
        EnableControls();
        throw;
    }
    EnableControls();
}

// --- opening and closing

void TZAVODBDataSet::SetActive(bool Value) {
    // Binding anew on each open picks up a database component that appeared or changed since the
    // last one. Closing, or activating an open dataset, skips this.
    if (Value && !Active()) {
        RefreshConnection();
        SetProvider(FProvider);
    }
    DataSnap::TCustomClientDataSet::SetActive(Value);
}

void TZAVODBDataSet::OpenCursor(bool InfoQuery) {
    SetProvider(FProvider);
    if (!FInternalDataSet->SQLConnection()) RefreshConnection();
    TZAVODatabase* database = BoundDatabase();
    if (!database) Db::DatabaseError(SDatabaseNameMissing, this);
    // The master's values come first because they can turn a parameter into a date-time one, which
    // CheckParams then converts. Both steps precede the copy to the internal dataset, so the
    // statement sees the final types and values.
    SetParamsFromMaster();
    CheckParams();
    database->ShowSQLWait();
    try {
        if (!database->Connected()) database->Open();
        // Named markers take the values by name; "?" markers bind the list
        // as it is, by place.
        if (FInternalDataSet->ParamsByPosition())
            CopyParamsPreservingParamType(*Params(), *FInternalDataSet->Params());
        else
            FInternalDataSet->Params()->AssignValues(*Params());
        // The inherited open pulls rows through the provider from the internal dataset, so
        // connection and parameters must be ready by now.
        DataSnap::TCustomClientDataSet::OpenCursor(InfoQuery);
    } catch (...) {
        database->HideSQLWait();
        throw;
    }
    database->HideSQLWait();
}

void TZAVODBDataSet::AfterInternalDataSetOpen(Db::TDataSet*) { SetProviderFlags(); }

void TZAVODBDataSet::SetProviderFlags() {
    if (ReadOnly()) return;
    // The names stay cached until QueryChanged clears them. When no key was found the list is
    // still empty, and the next open asks again.
    if (FKeyFieldNames->Count() == 0) {
        const std::string table = GetTableName();
        if (!table.empty()) GetKeyFieldNames(GetDatabase(), table, FKeyFieldNames.get());
    }
    for (int i = 0; i < FKeyFieldNames->Count(); ++i) {
        // FieldByName raises for an unknown name, so the SQL text of an editable dataset has to
        // select every key column.
        Db::TField* field = FInternalDataSet->FieldByName(FKeyFieldNames->Strings(i));
        auto flags = field->ProviderFlags();
        field->SetProviderFlags(flags.Include(Db::pfInKey));
    }
}

void TZAVODBDataSet::DoAfterOpen() {
    DataSnap::TCustomClientDataSet::DoAfterOpen();
    StoreAutoincFieldReference();
}

void TZAVODBDataSet::CloseCursor() {
    // The internal dataset closes before the client dataset drops its rows; DataSetClosed comes
    // last, when both are done.
    FInternalDataSet->Close();
    DataSnap::TCustomClientDataSet::CloseCursor();
    DataSetClosed();
}

void TZAVODBDataSet::DoAfterClose() {
    DataSnap::TCustomClientDataSet::DoAfterClose();
    // The live statements bind parameters by field index, which need not fit the fields of the
    // next open.
    FreeLiveUpdateQueries();
}

// --- settings

void TZAVODBDataSet::SetCachedUpdates(bool Value) {
    if (Value == FCachedUpdates) return;
    FCachedUpdates = Value;
    UpdateReadOnly();
}

// SetCachedUpdates and SetUpdateObject both end here, so a subclass with another rule for being
// editable overrides this one method.
void TZAVODBDataSet::UpdateReadOnly() { SetReadOnly(!FCachedUpdates); }

void TZAVODBDataSet::SetAutoRefresh(bool Value) {
    // Raises on an open dataset even when Value equals the current setting.
    CheckInactive();
    FAutoRefresh = Value;
}

bool TZAVODBDataSet::GetCacheBlobs() const {
    // There is no field for this setting: the provider's option is the state, with its sense
    // reversed.
    return !FProvider->Options().Contains(DataSnap::poFetchBlobsOnDemand);
}

void TZAVODBDataSet::SetCacheBlobs(bool Value) {
    auto options = FProvider->Options();
    if (Value)
        options.Exclude(DataSnap::poFetchBlobsOnDemand);
    else
        options.Include(DataSnap::poFetchBlobsOnDemand);
    FProvider->SetOptions(options);
}

void TZAVODBDataSet::SetUpdateObject(TZAVOUpdateSQL* Value) {
    // The reference asks Value for free notification; Value's own reference
    // to this dataset asks this dataset for one.
    FUpdateObject = Value;
    if (Value) Value->SetDataSet(this);
    UpdateReadOnly();
}

// The library's table decides, an empty entry included: a type the
// application took out of the table gets no field (the platform's "unknown
// type" error when one is made), rather than the platform's class.
Db::TFieldClass TZAVODBDataSet::GetFieldClass(Db::TFieldType FieldType) const {
    // The unsigned index sends a negative type past the end of the table too, so it gets nullptr
    // like any type beyond the last entry.
    const auto index = static_cast<std::size_t>(FieldType);
    return index < ZAVODefaultFieldClasses.size() ? ZAVODefaultFieldClasses[index] : nullptr;
}

// --- command text and parameters

void TZAVODBDataSet::QueryChanged(Rtl::TObject*) {
    FreeLiveUpdateQueries();
    if (Active()) {
        // The open edit goes first, then the whole change log, so that nothing entered on the old
        // rows outlives their text.
        if (State() == Db::dsEdit || State() == Db::dsInsert) Cancel();
        CancelUpdates();
        Close();
    }
    FKeyFieldNames->Clear();
    const std::string text = FSQL->Text();
    if (GetParamCheck() || ComponentState().Contains(Rtl::csDesigning)) {
        Db::TParams* internal = FInternalDataSet->Params();
        // Setting the command text rebuilds the internal list, so the values are saved in kept and
        // put back by name. With A=1 and B=2, a new text using :B and :C leaves B=2 and C without
        // a value; A disappears.
        internal->AssignValues(*Params());
        Db::TParams kept;
        kept.Assign(*internal);
        UpdateInternalCommandText(text);
        internal->AssignValues(kept);
    } else {
        UpdateInternalCommandText(text);
    }
    // In both branches the dataset's list ends as a copy of the internal one, so names and order
    // agree with the new text.
    Params()->Assign(*FInternalDataSet->Params());
}

void TZAVODBDataSet::UpdateInternalCommandText(const std::string& Value) {
    // While loading, DatabaseName may not be final yet, so the text is stored without binding.
    if (!ComponentState().Contains(Rtl::csLoading)) RefreshConnection();
    std::unique_ptr<Dbx::TSQLConnection> temporary;
    if (!FInternalDataSet->SQLConnection()) {
        // With no database bound, the text is set against an unopened connection that lives only
        // for this call.
        temporary = std::make_unique<Dbx::TSQLConnection>(nullptr);
        FInternalDataSet->SetSQLConnection(temporary.get());
    }
    try {
        FInternalDataSet->SetCommandText(Value);
    } catch (...) {
        // The internal dataset must let go of the temporary connection before it is destroyed on
        // leaving, or it would keep a dangling pointer. The normal path below does the same; a
        // real connection stays in place.
        if (temporary) FInternalDataSet->SetSQLConnection(nullptr);
        throw;
    }
    if (temporary) FInternalDataSet->SetSQLConnection(nullptr);
}

void TZAVODBDataSet::CheckParams() {
    for (const auto& param : *Params()) {
        const Db::TFieldType type = param->DataType();
        if (type != Db::ftDateTime && type != Db::ftTimeStamp) continue;
        // The value is held across the type change and set again, so it survives whatever
        // SetDataType does to it.
        const Rtl::Variant value = param->Value();
        param->SetDataType(Db::ftTimeStamp);
        param->SetValue(value);
    }
}

void TZAVODBDataSet::SetParamsFromMaster() {
    Db::TDataSource* source = GetDataSource();
    Db::TDataSet* master = source ? source->DataSet() : nullptr;
    if (!master) return;
    master->FieldDefs()->Update();
    for (const auto& param : *Params()) {
        Db::TField* field = master->FindField(param->Name());
        // A parameter that matches no master field keeps the value the application gave it.
        if (!field) continue;
        param->AssignFieldValue(field, field->Value());
        param->SetParamType(Db::ptInput);
    }
}

void TZAVODBDataSet::CopyParamsPreservingParamType(const Db::TParams& Source, Db::TParams& Destination) {
    Destination.Assign(Source);
    // Pairing by index works because Assign has just made Destination a copy of Source, equal in
    // count and order.
    for (int i = 0; i < Source.Count(); ++i) Destination.Items(i)->SetParamType(Source.Items(i)->ParamType());
}

bool TZAVODBDataSet::ParamsContainData(const TZAVODBDataSet* Ancestor) const {
    if (Ancestor) return !Params()->IsEqual(*Ancestor->Params());
    return Params()->Count() > 0;
}

void TZAVODBDataSet::DefineParamData(Rtl::TFiler* Filer) {
    // The cast gives nullptr when there is no ancestor or it is of another class; the parameters
    // are then written whenever there are any.
    Filer->DefineProperty(
        "ParamData", [this](Rtl::TReader& Reader) { ReadParamData(&Reader); },
        [this](Rtl::TWriter& Writer) { WriteParamData(&Writer); },
        ParamsContainData(dynamic_cast<const TZAVODBDataSet*>(Filer->Ancestor())));
}

void TZAVODBDataSet::ReadParamData(Rtl::TReader* Reader) {
    // Consumes the type marker that stands before a collection in the stream; ReadCollection
    // expects to start behind it.
    Reader->ReadValue();
    Reader->ReadCollection(Params());
}

void TZAVODBDataSet::WriteParamData(Rtl::TWriter* Writer) { Writer->WriteCollection(Params()); }

void TZAVODBDataSet::SetDataSource(Db::TDataSource* Value) {
    if (Value && IsLinkedTo(Value)) Db::DatabaseError(Db::SCircularDataLink, this);
    // Without a master link, as in this base class, the assignment is silently ignored, though the
    // circular check above still runs.
    if (FDataLink) FDataLink->SetDataSource(Value);
}

// --- navigation

void TZAVODBDataSet::FetchAll() {
    if (Eof()) return;
    // Settles an open edit before Last moves the cursor, which then stays on the last row.
    CheckBrowseMode();
    Last();
}

bool TZAVODBDataSet::Locate(const std::string& KeyFields, const Rtl::Variant& KeyValues, Db::TLocateOptions Options) {
    // A closed dataset raises here instead of reporting that nothing was found.
    CheckActive();
    return DataSnap::TCustomClientDataSet::Locate(KeyFields, KeyValues, Options);
}

void TZAVODBDataSet::DoBeforeApplyUpdates(Rtl::Variant& OwnerData) {
    // The handler sees only the sender, not OwnerData. An exception from it keeps the inherited
    // step from running.
    if (BeforeApplyUpdates) BeforeApplyUpdates(this);
    DataSnap::TCustomClientDataSet::DoBeforeApplyUpdates(OwnerData);
}

void TZAVODBDataSet::DoAfterApplyUpdates(Rtl::Variant& OwnerData) {
    // The dataset's own event comes before the inherited step here as well, not in mirrored order.
    if (AfterApplyUpdates) AfterApplyUpdates(this);
    DataSnap::TCustomClientDataSet::DoAfterApplyUpdates(OwnerData);
}

// --- published properties

ZV_PUBLISHED(TZAVODBDataSet) {
    using T = TZAVODBDataSet;
    PublishedEnums::DataSetBasics(P);
    // A property at its declared default is not written to the stream, so these defaults must
    // match the state the constructor leaves: no cached updates, no object view, no auto refresh.
    P.Property("CachedUpdates", &T::CachedUpdates, &T::SetCachedUpdates).Default(false);
    P.Property("ObjectView", &T::ObjectView, &T::SetObjectView).Default(false);
    PublishedEnums::DataSetFilter(P);
    P.Property("AutoRefresh", &T::AutoRefresh, &T::SetAutoRefresh).Default(false);
    P.Property("DatabaseName", &T::DatabaseName, &T::SetDatabaseName);
    P.Property("SessionName", &T::SessionName, &T::SetSessionName);
    P.Property("QualifiedFieldNames", &T::QualifiedFieldNames, &T::SetQualifiedFieldNames).Default(false);
}

// Everything the dataset owns it made itself (the internal provider and SQL
// dataset, the live statements, the fields it creates on open), so none of it
// is written as a child: reading the dataset makes it again.
void TZAVODBDataSet::GetChildren(const std::function<void(Rtl::TComponent*)>& Proc) const {}

}  // namespace Zavolant
