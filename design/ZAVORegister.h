#pragma once
// Unit ZAVORegister of the design-time package dclZavolant: the routine the
// host calls after loading the package, and the package's attributes (also
// exported as ZavolantPackageInfo, rtl/PackageInfo.h).
#include "rtl/PackageInfo.h"

namespace Zavolant::ZAVORegister {

extern const Rtl::TPackageInfo PackageInfo;

// Puts the components on the palette page "Zavolant" (Rtl::RegisterComponents)
// and registers the library's field classes for streaming and with the
// fields editor. Checks nothing: what the registration routines raise
// reaches the host.
void Register();

}  // namespace Zavolant::ZAVORegister
