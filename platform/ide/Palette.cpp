#include "ide/Palette.h"

#include <dlfcn.h>

#include <algorithm>

#include "db/FieldClasses.h"
#include "rtl/Exceptions.h"
#include "rtl/SysUtils.h"
#include "rtl/TypInfo.h"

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

}  // namespace

void RegisterComponents(const std::string& Page, std::span<const Rtl::TClass> Classes) {
    for (Rtl::TClass c : Classes) Rtl::RegisterClass(c);
    auto& pages = Pages();
    auto it = std::find_if(pages.begin(), pages.end(),
                           [&](const TPalettePage& p) { return Rtl::CompareText(p.Name, Page) == 0; });
    if (it == pages.end()) it = pages.insert(pages.end(), TPalettePage{Page, {}});
    for (Rtl::TClass c : Classes)
        if (std::find(it->Classes.begin(), it->Classes.end(), c) == it->Classes.end()) it->Classes.push_back(c);
}

void RegisterComponents(const std::string& Page, std::initializer_list<Rtl::TClass> Classes) {
    RegisterComponents(Page, std::span<const Rtl::TClass>(Classes.begin(), Classes.size()));
}

const std::vector<TPalettePage>& PalettePages() { return Pages(); }

const TPalettePage* FindPalettePage(const std::string& Name) {
    for (const TPalettePage& p : Pages())
        if (Rtl::CompareText(p.Name, Name) == 0) return &p;
    return nullptr;
}

void ClearPalette() { Pages().clear(); }

Rtl::TResourceBytes PaletteBitmap(Rtl::TClass Class) {
    std::string name = Rtl::UpperCase(Class->Name);
    std::string module = Rtl::FindResourceModule(name);
    return module.empty() ? Rtl::TResourceBytes{} : Rtl::FindResource(module, name);
}

void InstallFieldsEditor() {
    Db::RegisterFieldsProc = [](std::span<const Db::TFieldClass> Classes) {
        auto& list = FieldClasses();
        for (Db::TFieldClass c : Classes)
            if (std::find(list.begin(), list.end(), c) == list.end()) list.push_back(c);
    };
}

const std::vector<Rtl::TClass>& FieldsEditorClasses() { return FieldClasses(); }

void ClearFieldsEditor() { FieldClasses().clear(); }

TDesignPackage::TDesignPackage(const std::string& FileName) {
    FHandle = dlopen(FileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!FHandle) throw Rtl::Exception("Cannot load package " + FileName + ": " + dlerror());
    FRegister = reinterpret_cast<void (*)()>(dlsym(FHandle, RegisterSymbol));
    if (!FRegister) {
        dlclose(FHandle);
        throw Rtl::Exception("Package " + FileName + " has no Register entry");
    }
}

TDesignPackage::~TDesignPackage() {
    if (FHandle) dlclose(FHandle);
}

void TDesignPackage::Register() { FRegister(); }

}  // namespace Zavolant::Ide
