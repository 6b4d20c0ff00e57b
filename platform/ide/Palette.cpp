// The host library. It calls no code of the runtime library directly (it
// does not link it): only what a loaded package's runtime offers through its
// TRuntimeInterface, so that the runtime can come and go with the packages.
#include "ide/Palette.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>

#include "ide/RuntimeInterface.h"
#include "rtl/PackageInfo.h"
#include "rtl/Units.h"

namespace Zavolant::Ide {

namespace {

std::vector<TPalettePage>& Pages() {
    static std::vector<TPalettePage> pages;
    return pages;
}

std::vector<Rtl::TClass>& FieldClasses() {
    static std::vector<Rtl::TClass> classes;
    return classes;
}

bool FieldsEditorInstalled = false;

// The loaded design-time packages, in load order.
std::vector<TDesignPackage*>& Loaded() {
    static std::vector<TDesignPackage*> packages;
    return packages;
}

// A runtime linked into the host program gives its unit reference back at
// process exit, possibly after this library's statics are gone: never
// destroyed.
std::vector<std::string>& Steps() {
    static auto* steps = new std::vector<std::string>;
    return *steps;
}

// ASCII letter case ignored, as page names compare.
bool SameName(const std::string& A, const std::string& B) {
    return std::equal(A.begin(), A.end(), B.begin(), B.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

std::vector<TPalettePage>::iterator FindPage(const std::string& Name) {
    return std::find_if(Pages().begin(), Pages().end(), [&](const TPalettePage& p) { return SameName(p.Name, Name); });
}

std::string LoadError() {
    const char* error = dlerror();
    return error ? error : "unknown error";
}

}  // namespace

// What the hooks installed in a runtime do, on behalf of the package whose
// Register runs (or, outside Register, the package loaded last).
struct ZAVOLANT_HIDDEN PackageHost {
    static TDesignPackage* Registering;

    static TDesignPackage* Current() {
        if (Registering) return Registering;
        return Loaded().empty() ? nullptr : Loaded().back();
    }

    static void AddComponents(const std::string& Page, std::span<const Rtl::TClass> Classes) {
        auto page = FindPage(Page);
        if (page == Pages().end()) page = Pages().insert(Pages().end(), TPalettePage{Page, {}});
        for (Rtl::TClass c : Classes) {
            if (std::find(page->Classes.begin(), page->Classes.end(), c) != page->Classes.end()) continue;
            page->Classes.push_back(c);
            if (TDesignPackage* p = Current()) p->FAdded.push_back({page->Name, c});
        }
    }

    static void AddFields(std::span<const Rtl::TClass> Classes) {
        auto& list = FieldClasses();
        for (Rtl::TClass c : Classes) {
            if (std::find(list.begin(), list.end(), c) != list.end()) continue;
            list.push_back(c);
            if (TDesignPackage* p = Current()) p->FAdded.push_back({"", c});
        }
    }

    static void InstallFieldsHook(const TDesignPackage& Package) {
        *Package.FRuntime->RegisterFieldsProc = [](std::span<const Rtl::TClass> Classes) { AddFields(Classes); };
    }

    // Takes what the package added off the palette and the fields editor:
    // the classes may live in a runtime that goes with the package.
    static void Withdraw(TDesignPackage& Package) {
        for (const TDesignPackage::TAdded& added : Package.FAdded) {
            if (added.Page.empty()) {
                std::erase(FieldClasses(), added.Class);
                continue;
            }
            auto page = FindPage(added.Page);
            if (page == Pages().end()) continue;
            std::erase(page->Classes, added.Class);
            if (page->Classes.empty()) Pages().erase(page);
        }
        Package.FAdded.clear();
    }
};

TDesignPackage* PackageHost::Registering = nullptr;

const std::vector<TPalettePage>& PalettePages() { return Pages(); }

const TPalettePage* FindPalettePage(const std::string& Name) {
    auto page = FindPage(Name);
    return page == Pages().end() ? nullptr : &*page;
}

void ClearPalette() { Pages().clear(); }

Rtl::TResourceBytes PaletteBitmap(Rtl::TClass Class) {
    std::string name = Class->Name;
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const TDesignPackage* package : Loaded()) {
        const TRuntimeInterface& runtime = package->Runtime();
        std::string module = runtime.FindResourceModule(name);
        if (!module.empty()) return runtime.FindResource(module, name);
    }
    return {};
}

void InstallFieldsEditor() {
    FieldsEditorInstalled = true;
    for (const TDesignPackage* package : Loaded()) PackageHost::InstallFieldsHook(*package);
}

const std::vector<Rtl::TClass>& FieldsEditorClasses() { return FieldClasses(); }

void ClearFieldsEditor() { FieldClasses().clear(); }

namespace {

TPackageEntry Entry(const std::string& FileName, const Rtl::TPackageInfo& Info) {
    TPackageEntry entry{FileName, Info.Name, Info.Description, Info.DesignOnly, Info.RunOnly, Info.ImplicitBuild, {}};
    for (const char* const* r = Info.Requires; r && *r; ++r) entry.Requires.emplace_back(*r);
    return entry;
}

}  // namespace

std::vector<TPackageEntry> PackageList() {
    std::vector<TPackageEntry> list;
    std::vector<const TRuntimeInterface*> listed;
    for (const TDesignPackage* package : Loaded()) {
        list.push_back(Entry(package->FileName(), package->Info()));
        const TRuntimeInterface* runtime = &package->Runtime();
        if (std::find(listed.begin(), listed.end(), runtime) != listed.end()) continue;
        listed.push_back(runtime);
        Dl_info where{};
        dladdr(reinterpret_cast<void*>(runtime->FindResource), &where);
        list.push_back(Entry(where.dli_fname ? where.dli_fname : "", *runtime->Package));
    }
    return list;
}

const std::vector<std::string>& UnitSteps() { return Steps(); }

TDesignPackage::TDesignPackage(const std::string& FileName) : FFileName(FileName) {
    FHandle = dlopen(FileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!FHandle) throw Rtl::Exception("Cannot load package " + FileName + ": " + LoadError());
    // dlsym on the package's handle looks in the package, then in what it
    // requires: the runtime's entries are found there.
    FRegister = reinterpret_cast<void (*)()>(dlsym(FHandle, RegisterSymbol));
    auto runtime = reinterpret_cast<const TRuntimeInterface* (*)()>(dlsym(FHandle, "ZavolantRuntimeInterface"));
    auto info = reinterpret_cast<const Rtl::TPackageInfo* (*)()>(dlsym(FHandle, "ZavolantPackageInfo"));
    std::string missing = !FRegister ? "no Register entry" : !runtime || !info ? "no Zavolant runtime package" : "";
    if (!missing.empty()) {
        dlclose(FHandle);
        throw Rtl::Exception("Package " + FileName + " has " + missing);
    }
    FRuntime = runtime();
    FInfo = info();
    *FRuntime->RegisterComponentsProc = [](const std::string& Page, std::span<const Rtl::TClass> Classes) {
        PackageHost::AddComponents(Page, Classes);
    };
    if (FieldsEditorInstalled) PackageHost::InstallFieldsHook(*this);
    Loaded().push_back(this);
}

TDesignPackage::~TDesignPackage() {
    PackageHost::Withdraw(*this);
    std::erase(Loaded(), this);
    dlclose(FHandle);
}

void TDesignPackage::Register() {
    PackageHost::Registering = this;
    try {
        FRegister();
    } catch (...) {
        PackageHost::Registering = nullptr;
        throw;
    }
    PackageHost::Registering = nullptr;
}

}  // namespace Zavolant::Ide

extern "C" void ZavolantUnitStepHook(const char* Step) { Zavolant::Ide::Steps().emplace_back(Step); }
