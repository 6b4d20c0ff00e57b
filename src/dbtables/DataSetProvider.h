#pragma once
// TZAVODataSetProvider: the provider each dataset of the library owns. It is
// the platform's provider under the library's name; the dataset sets its
// options and events.
#include "datasnap/Provider.h"

namespace Zavolant {

class TZAVODataSetProvider : public DataSnap::TDataSetProvider {
    ZV_DECLARE_CLASS(TZAVODataSetProvider)
public:
    explicit TZAVODataSetProvider(Rtl::TComponent* AOwner) : DataSnap::TDataSetProvider(AOwner) {}
};

}  // namespace Zavolant
