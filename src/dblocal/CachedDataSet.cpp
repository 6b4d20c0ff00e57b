// The client dataset with its own provider: attaching and detaching the
// provider around opening and closing, and loading from a file.
#include "ZAVODBLocal.h"

#include "db/DBConsts.h"
#include "db/DBError.h"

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

}  // namespace Zavolant
