// The runtime shared library: every layer of the core, linked whole, and
// what it tells a host about itself (ide/RuntimeInterface.h).
#include "db/FieldClasses.h"
#include "ide/RuntimeInterface.h"
#include "rtl/TypInfo.h"

namespace Zavolant {

const char* RuntimeVersion() { return ZAVOLANT_VERSION; }

namespace {

const char* const NoPackages[] = {nullptr};

// The runtime package: what applications load, and what design-time
// packages require.
const Rtl::TPackageInfo RuntimePackage{"Zavolant", "Zavolant data-access components", false, true, true,
                                       NoPackages};

const Ide::TRuntimeInterface Interface{&Rtl::RegisterComponentsProc, &Db::RegisterFieldsProc, &Rtl::FindResource,
                                       &Rtl::FindResourceModule, &RuntimePackage};

}  // namespace

}  // namespace Zavolant

extern "C" const Zavolant::Rtl::TPackageInfo* ZavolantPackageInfo() { return &Zavolant::RuntimePackage; }

extern "C" const Zavolant::Ide::TRuntimeInterface* ZavolantRuntimeInterface() { return &Zavolant::Interface; }
