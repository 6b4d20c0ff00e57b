#pragma once
// What a package (the runtime library, a design-time plug-in) says about
// itself, for a host's list of packages. Each package exports the C function
// ZavolantPackageInfo, which a host finds in the loaded module with dlsym and
// reads without linking the package. Plain data: the host side needs no
// code of the runtime for it.
namespace Zavolant::Rtl {

struct TPackageInfo {
    const char* Name;
    // The text a host shows in its list of packages.
    const char* Description;
    // Only a design-time host loads it; no application does.
    bool DesignOnly;
    // Only applications (and the packages that require it) load it; a host
    // does not install it as a design-time package.
    bool RunOnly;
    // Rebuilt on its own whenever a package it requires changes.
    bool ImplicitBuild;
    // The names of the packages it requires, ending with nullptr.
    const char* const* Requires;
};

}  // namespace Zavolant::Rtl

extern "C" const Zavolant::Rtl::TPackageInfo* ZavolantPackageInfo();
