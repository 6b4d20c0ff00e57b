#pragma once
// The host side of the plug-in interface: the component palette, the
// fields editor's list of field classes, and loading a design-time package.
//
// A package's Register puts component classes on palette pages
// (RegisterComponents), makes classes known to the streaming system
// (Rtl::RegisterClasses) and hands field classes to the fields editor
// (Db::RegisterFields, which reaches this host once InstallFieldsEditor ran).
// Each component class shows the palette bitmap named after its class name
// in upper case, a resource of whichever loaded module carries it.
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "rtl/Component.h"
#include "rtl/Resources.h"

namespace Zavolant::Ide {

struct TPalettePage {
    std::string Name;
    std::vector<Rtl::TClass> Classes;  // in registration order
};

// Adds the classes to the page (made when new; names compare without regard
// to letter case) and registers them for streaming. A class already on the
// page keeps its place.
void RegisterComponents(const std::string& Page, std::span<const Rtl::TClass> Classes);
void RegisterComponents(const std::string& Page, std::initializer_list<Rtl::TClass> Classes);

// The pages in the order they were made.
const std::vector<TPalettePage>& PalettePages();
// nullptr when there is no such page.
const TPalettePage* FindPalettePage(const std::string& Name);
// Empties the palette (the host does it before loading packages again).
void ClearPalette();

// The palette bitmap of a class: the resource named after the upper-case
// class name, from the first loaded module that has one; empty when none has.
Rtl::TResourceBytes PaletteBitmap(Rtl::TClass Class);

// Makes Db::RegisterFields add to this host's fields editor list.
void InstallFieldsEditor();
// The field classes the fields editor offers, in registration order.
const std::vector<Rtl::TClass>& FieldsEditorClasses();
void ClearFieldsEditor();

// A design-time package loaded by the host: the library is loaded (which
// loads the runtime packages it requires and runs its unit
// initializations), then its Register entry is looked up and called.
// Unloading runs the unit finalizations.
class TDesignPackage {
public:
    // Raises Rtl::Exception naming the file when it cannot be loaded or has
    // no Register entry.
    explicit TDesignPackage(const std::string& FileName);
    ~TDesignPackage();
    TDesignPackage(const TDesignPackage&) = delete;
    TDesignPackage& operator=(const TDesignPackage&) = delete;

    // Calls the package's Register; what it raises reaches the caller.
    void Register();

    // The symbol by which the host finds Register: the platform's mangled
    // form of the unit name and the routine name.
    static constexpr const char* RegisterSymbol = "_ZN8Zavolant12ZAVORegister8RegisterEv";

private:
    void* FHandle = nullptr;
    void (*FRegister)() = nullptr;
};

}  // namespace Zavolant::Ide
