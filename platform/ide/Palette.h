#pragma once
// The host side of the plug-in interface: the component palette, the
// fields editor's list of field classes, the list of loaded packages, and
// loading a design-time package.
//
// The host library does not link the runtime library: a design-time package
// brings the runtime in when it is loaded, and takes it away again when it
// is unloaded (unless the host program links the runtime itself). The host
// talks to that runtime through ide/RuntimeInterface.h: loading a package
// installs the host's registration hooks there, so that the package's
// Register reaches this palette (Rtl::RegisterComponents) and this fields
// editor (Db::RegisterFields). Each component class shows the palette bitmap
// named after its class name in upper case, a resource of whichever loaded
// module carries it.
#include <string>
#include <vector>

#include "rtl/Component.h"
#include "rtl/Exceptions.h"
#include "rtl/Resources.h"

namespace Zavolant::Rtl {
struct TPackageInfo;
}

namespace Zavolant::Ide {

struct TRuntimeInterface;

struct TPalettePage {
    std::string Name;
    std::vector<Rtl::TClass> Classes;  // in registration order
};

// The pages in the order they were made. A page holds the classes the loaded
// packages registered on it; a package's classes leave the palette when the
// package is unloaded, and a page left empty goes with them.
const std::vector<TPalettePage>& PalettePages();
// nullptr when there is no such page (names compare without regard to letter
// case).
const TPalettePage* FindPalettePage(const std::string& Name);
// Empties the palette (the host does it before loading packages again).
void ClearPalette();

// The palette bitmap of a class: the resource named after the upper-case
// class name, from the first loaded module that has one; empty when none has
// (or no package is loaded).
Rtl::TResourceBytes PaletteBitmap(Rtl::TClass Class);

// Makes the fields editor take the field classes that packages register
// (Db::RegisterFields); without it, their registration raises.
void InstallFieldsEditor();
// The field classes the fields editor offers, in registration order.
const std::vector<Rtl::TClass>& FieldsEditorClasses();
void ClearFieldsEditor();

// A row of the host's list of packages: a loaded design-time package, or a
// runtime package one of them requires.
struct TPackageEntry {
    std::string FileName;  // the loaded module
    std::string Name;
    std::string Description;
    bool DesignOnly = false;
    bool RunOnly = false;
    bool ImplicitBuild = true;
    std::vector<std::string> Requires;
};
// Each loaded design-time package in load order, each followed by the
// runtime package it requires (listed once).
std::vector<TPackageEntry> PackageList();

// The unit initializations and finalizations of the loaded packages and the
// runtime, as they ran ("Initialize <unit>", "Finalize <unit>"); they stay
// listed after the modules are gone.
const std::vector<std::string>& UnitSteps();

// A design-time package loaded by the host: the library is loaded (which
// loads the runtime package it requires and runs the unit initializations),
// the host's hooks are installed in that runtime, then Register can be
// called. Unloading takes the package's classes off the palette and the
// fields editor, then unloads the library, which runs the unit
// finalizations.
class TDesignPackage {
public:
    // Raises Rtl::Exception naming the file when it cannot be loaded, has no
    // Register entry, or does not use the runtime package.
    explicit TDesignPackage(const std::string& FileName);
    ~TDesignPackage();
    TDesignPackage(const TDesignPackage&) = delete;
    TDesignPackage& operator=(const TDesignPackage&) = delete;

    // Calls the package's Register; what it raises reaches the caller.
    void Register();

    const std::string& FileName() const { return FFileName; }
    // The package's record, and the runtime it brought in.
    const Rtl::TPackageInfo& Info() const { return *FInfo; }
    const TRuntimeInterface& Runtime() const { return *FRuntime; }

    // The symbol by which the host finds Register: the platform's mangled
    // form of the unit name and the routine name.
    static constexpr const char* RegisterSymbol = "_ZN8Zavolant12ZAVORegister8RegisterEv";

private:
    friend struct PackageHost;
    struct TAdded {
        std::string Page;  // empty for the fields editor
        Rtl::TClass Class;
    };

    std::string FFileName;
    void* FHandle = nullptr;
    void (*FRegister)() = nullptr;
    const TRuntimeInterface* FRuntime = nullptr;
    const Rtl::TPackageInfo* FInfo = nullptr;
    // What this package's Register put on the palette and the fields editor.
    std::vector<TAdded> FAdded;
};

}  // namespace Zavolant::Ide
