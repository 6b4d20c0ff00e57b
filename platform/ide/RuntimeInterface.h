#pragma once
// What the runtime library offers a host that loads design-time packages
// without linking the runtime itself: the registration hooks the host fills
// (RegisterComponents of rtl, RegisterFields of the dataset framework), the
// resource lookup its palette needs for bitmaps, and the runtime's package
// record. The runtime exports it as the C function ZavolantRuntimeInterface;
// the host finds it through a package it loaded (dlsym on the package's
// handle reaches the runtime the package requires).
#include <functional>
#include <span>
#include <string>

#include "rtl/Component.h"
#include "rtl/PackageInfo.h"
#include "rtl/Resources.h"

namespace Zavolant::Ide {

struct TRuntimeInterface {
    std::function<void(const std::string& Page, std::span<const Rtl::TClass> Classes)>* RegisterComponentsProc;
    std::function<void(std::span<const Rtl::TClass> Classes)>* RegisterFieldsProc;
    Rtl::TResourceBytes (*FindResource)(const std::string& Module, const std::string& Name);
    std::string (*FindResourceModule)(const std::string& Name);
    const Rtl::TPackageInfo* Package;
};

}  // namespace Zavolant::Ide

extern "C" const Zavolant::Ide::TRuntimeInterface* ZavolantRuntimeInterface();
