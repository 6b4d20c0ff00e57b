// A design-time host built from the installed package: it links the host
// library alone, loads the installed plug-in (which brings the runtime
// library in from beside itself), calls Register, prints the package list
// and the palette, and unloads it; twice, to show that the second load
// starts afresh. Exits non-zero when the palette or the fields editor is
// not what the plug-in registers, or the runtime stays loaded.
#include <dlfcn.h>

#include <iostream>
#include <string>

#include "ide/Palette.h"

using namespace Zavolant;

namespace {

bool RuntimeLoaded() {
    void* handle = dlopen("libZavolant.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

bool LoadOnce() {
    Ide::TDesignPackage package(DCLZAVOLANT_PATH);
    package.Register();
    for (const Ide::TPackageEntry& p : Ide::PackageList())
        std::cout << "package " << p.Name << ": " << p.Description << (p.DesignOnly ? ", design-time only" : "")
                  << (p.RunOnly ? ", runtime only" : "") << (p.ImplicitBuild ? "" : ", never rebuilt implicitly")
                  << "\n";
    const Ide::TPalettePage* page = Ide::FindPalettePage("Zavolant");
    if (!page) return false;
    std::cout << "palette page Zavolant:";
    for (Rtl::TClass c : page->Classes) std::cout << " " << c->Name << (Ide::PaletteBitmap(c).empty() ? "(no bitmap)" : "");
    std::cout << "\nfields editor: " << Ide::FieldsEditorClasses().size() << " field classes\n";
    return page->Classes.size() == 8 && Ide::FieldsEditorClasses().size() == 19;
}

}  // namespace

int main() {
    Ide::InstallFieldsEditor();
    try {
        for (int load = 1; load <= 2; ++load) {
            if (!LoadOnce()) {
                std::cout << "load " << load << ": the plug-in did not register what it should\n";
                return 1;
            }
            if (RuntimeLoaded()) {
                std::cout << "load " << load << ": the runtime library stayed loaded after the plug-in went\n";
                return 1;
            }
        }
    } catch (const std::exception& e) {
        std::cout << "FAILED: " << e.what() << "\n";
        return 1;
    }
    std::cout << "unit steps:";
    for (const std::string& step : Ide::UnitSteps()) std::cout << " [" << step << "]";
    std::cout << "\nthe plug-in loaded, registered and unloaded twice\n";
    return 0;
}
