// The client dataset with its own provider: attaching and detaching the
// provider around opening and closing, and loading from a file.
#include "ZAVODBLocal.h"

#include "db/DBConsts.h"
#include "db/DBError.h"
#include "dbtables/PublishedEnums.h"

namespace Zavolant {

using namespace DataSnap;

ZV_IMPLEMENT_CLASS(TZAVOCustomCachedDataSet, TCustomClientDataSet)

TZAVOCustomCachedDataSet::TZAVOCustomCachedDataSet(Rtl::TComponent* AOwner) : TCustomClientDataSet(AOwner) {
    FProvider = std::make_unique<TDataSetProvider>(nullptr);
    FProvider->SetName(Name() + "Provider1");
    FProvider->SetOptions(TProviderOptions{poAllowCommandText});
    FProvider->SetUpdateMode(Db::upWhereAll);
    SetProvider(FProvider.get());
}

TZAVOCustomCachedDataSet::~TZAVOCustomCachedDataSet() {
    Destroying();
    SetActive(false);
    SetMasterSource(nullptr);
    SetProvider(nullptr);
    FProvider.reset();
}

void TZAVOCustomCachedDataSet::SetActive(bool Value) {
    if (Value) {
        if (!FileName().empty() && CommandText().empty())
            SetProvider(nullptr);
        else if (FProvider)
            SetProvider(FProvider.get());
    }
    TCustomClientDataSet::SetActive(Value);
    if (!Value && FProvider) SetProvider(FProvider.get());
}

void TZAVOCustomCachedDataSet::CloseCursor() {
    TCustomClientDataSet::CloseCursor();
    if (FProvider) SetProvider(FProvider.get());
}

void TZAVOCustomCachedDataSet::DoBeforeApplyUpdates(Rtl::Variant& O) {
    if (BeforeApplyUpdates) BeforeApplyUpdates(this, O);
}

void TZAVOCustomCachedDataSet::DoAfterApplyUpdates(Rtl::Variant& O) {
    if (AfterApplyUpdates) AfterApplyUpdates(this, O);
}

void TZAVOCustomCachedDataSet::SetAggregates(const TAggregates& Value) {
    if (Active()) Db::DatabaseError(Db::SDataSetOpen, this);
    TCustomClientDataSet::SetAggregates(Value);
}

void TZAVOCustomCachedDataSet::LoadFromFile(const std::string& AFileName) {
    const std::string saved = FileName();
    Close();
    SetFileName(AFileName);
    try {
        TCustomClientDataSet::LoadFromFile(AFileName);
    } catch (...) {
        SetFileName(saved);
        throw;
    }
    SetFileName(saved);
}

// --- published properties

namespace {
std::vector<std::string> ProviderOptionNames() {
    return {"poFetchBlobsOnDemand", "poFetchDetailsOnDemand", "poIncFieldProps", "poCascadeDeletes",
            "poCascadeUpdates", "poReadOnly", "poAllowMultiRecordUpdates", "poDisableInserts", "poDisableEdits",
            "poDisableDeletes", "poNoReset", "poAutoRefresh", "poPropogateChanges", "poAllowCommandText",
            "poRetainServerOrder", "poUseQuoteChar"};
}
}  // namespace

// The client dataset's properties with the platform's defaults, and the own
// provider's Options and UpdateMode. Options has the empty set as its default
// although the constructor sets [poAllowCommandText]: the initial value is
// written, and emptied options come back as the initial value.
ZV_PUBLISHED(TZAVOCustomCachedDataSet) {
    using T = TZAVOCustomCachedDataSet;
    PublishedEnums::DataSetBasics(P);
    P.Property("CommandText", &T::CommandText, &T::SetCommandText);
    P.Property("AggregatesActive", &T::AggregatesActive, &T::SetAggregatesActive).Default(false);
    P.Property("DisableStringTrim", &T::DisableStringTrim, &T::SetDisableStringTrim).Default(false);
    P.Property("FetchOnDemand", &T::FetchOnDemand, &T::SetFetchOnDemand).Default(true);
    P.Property("FileName", &T::FileName, &T::SetFileName);
    PublishedEnums::DataSetFilter(P);
    P.Property("IndexFieldNames", &T::IndexFieldNames, &T::SetIndexFieldNames);
    P.Property("IndexName", &T::IndexName, &T::SetIndexName);
    P.Property("MasterFields", &T::MasterFields, &T::SetMasterFields);
    P.Property("MasterSource", &T::MasterSource, &T::SetMasterSource);
    P.Set("Options", &T::Options, &T::SetOptions, ProviderOptionNames()).Stored(&T::IsOptionsStored);
    P.Property("ObjectView", &T::ObjectView, &T::SetObjectView).Default(true);
    P.Property("PacketRecords", &T::PacketRecords, &T::SetPacketRecords).Default(-1);
    P.Property("Params", &T::Params);
    P.Property("ReadOnly", [](const T& d) { return d.ReadOnly(); }, [](T& d, bool v) { d.SetReadOnly(v); })
        .Default(false);
    P.Enum("UpdateMode", &T::UpdateMode, &T::SetUpdateMode, PublishedEnums::UpdateMode()).Default(Db::upWhereAll);
}

// The fields the dataset creates on open are its own; none is written as a
// child.
void TZAVOCustomCachedDataSet::GetChildren(const std::function<void(Rtl::TComponent*)>& Proc) const {}

}  // namespace Zavolant
