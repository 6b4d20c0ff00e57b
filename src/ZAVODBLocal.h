#pragma once
// Unit ZAVODBLocal: a client dataset that carries its own provider, so that a
// descendant only hands that provider a source dataset. It can also take its
// rows from a data packet file instead of the provider.
//
// The dataset is attached to its own provider from construction on. Opening
// with FileName set and no CommandText detaches it, so that the rows come
// from the file; every close attaches it again. The file is only ever read:
// closing never writes it back (SaveToFile does, when asked).
#include <memory>
#include <string>

#include "datasnap/ClientDataSet.h"
#include "datasnap/Provider.h"

namespace Zavolant {

class TZAVOCustomCachedDataSet : public DataSnap::TCustomClientDataSet {
    ZV_DECLARE_CLASS(TZAVOCustomCachedDataSet)
public:
    explicit TZAVOCustomCachedDataSet(Rtl::TComponent* AOwner);
    ~TZAVOCustomCachedDataSet() override;

    void SetActive(bool Value) override;
    // Writes no child: the fields made on open are the dataset's own.
    void GetChildren(const std::function<void(Rtl::TComponent*)>& Proc) const override;
    // Refused on an open dataset ("Cannot perform this operation on an open
    // dataset"); the aggregates then stay as they were.
    void SetAggregates(const DataSnap::TAggregates& Value) override;
    // The command of a descendant's source; this class has none.
    virtual std::string GetCommandText() const { return ""; }

    // Opens the dataset on the rows of the data packet file AFileName. The
    // dataset is closed first; FileName is set to AFileName while the file
    // loads (so no provider is attached) and is back at its former value
    // afterwards, also when the file cannot be read. A missing file or one
    // that is not a data packet raises EDatabaseError and leaves the dataset
    // closed.
    void LoadFromFile(const std::string& AFileName);

    // --- the own provider's settings and update events
    DataSnap::TProviderOptions Options() const { return FProvider->Options(); }
    void SetOptions(DataSnap::TProviderOptions Value) { FProvider->SetOptions(Value); }
    // Form files leave the empty set out, so Options that were emptied come
    // back as the constructor's [poAllowCommandText] when loaded again.
    bool IsOptionsStored() const { return !Options().Empty(); }
    Db::TUpdateMode UpdateMode() const { return FProvider->UpdateMode(); }
    void SetUpdateMode(Db::TUpdateMode Value) { FProvider->SetUpdateMode(Value); }
    DataSnap::TBeforeUpdateRecordEvent& BeforeUpdateRecord() { return FProvider->BeforeUpdateRecord; }
    DataSnap::TAfterUpdateRecordEvent& AfterUpdateRecord() { return FProvider->AfterUpdateRecord; }
    DataSnap::TGetTableNameEvent& OnGetTableName() { return FProvider->OnGetTableName; }
    DataSnap::TProviderDataEvent& OnUpdateData() { return FProvider->OnUpdateData; }
    DataSnap::TResolverErrorEvent& OnUpdateError() { return FProvider->OnUpdateError; }

    // The client dataset's remote events around an apply.
    DataSnap::TRemoteEvent BeforeApplyUpdates, AfterApplyUpdates;

protected:
    void CloseCursor() override;
    void DoBeforeApplyUpdates(Rtl::Variant& OwnerData) override;
    void DoAfterApplyUpdates(Rtl::Variant& OwnerData) override;

    // Made by the constructor (named the component's name, empty then,
    // followed by "Provider1"), owned, without owner component; a descendant
    // gives it its source dataset.
    std::unique_ptr<DataSnap::TDataSetProvider> FProvider;
};

}  // namespace Zavolant
