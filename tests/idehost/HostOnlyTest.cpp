// A host that links the host library alone, as a design-time host built
// without the data-access library does: loading the plug-in brings the
// runtime library in, unloading the plug-in takes both away again, running
// the unit finalizations in the reverse order of the initializations, and
// the next load starts afresh. The host's list of packages shows each
// package's attributes.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ide/Palette.h"

using namespace Zavolant;

namespace {

using Steps = std::vector<std::string>;

Steps StepsSince(size_t From) {
    const auto& steps = Ide::UnitSteps();
    return {steps.begin() + static_cast<std::ptrdiff_t>(From), steps.end()};
}

bool IsLoaded(const char* Module) {
    void* handle = dlopen(Module, RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

std::string BaseName(const std::string& Path) { return Path.substr(Path.rfind('/') + 1); }

}  // namespace

TEST(HostOnly, EachLoadRegistersAndEachUnloadTakesTheRuntimeAway) {
    Ide::InstallFieldsEditor();
    ASSERT_FALSE(IsLoaded(ZAVOLANT_RUNTIME_SONAME));
    for (int load = 0; load < 3; ++load) {
        SCOPED_TRACE(load);
        size_t from = Ide::UnitSteps().size();
        {
            Ide::TDesignPackage package(DCLZAVOLANT_PATH);
            // The runtime's own reference first, then the plug-in's units.
            EXPECT_EQ(StepsSince(from),
                      (Steps{"Initialize ZAVODbTables", "Initialize ZAVODbTables", "Initialize ZAVORegister"}));
            EXPECT_TRUE(IsLoaded(ZAVOLANT_RUNTIME_SONAME));
            package.Register();
            const Ide::TPalettePage* page = Ide::FindPalettePage("Zavolant");
            ASSERT_NE(page, nullptr);
            ASSERT_EQ(page->Classes.size(), 8u);
            EXPECT_EQ(std::string(page->Classes.front()->Name), "TZAVOSession");
            EXPECT_EQ(Ide::FieldsEditorClasses().size(), 19u);
            for (Rtl::TClass c : page->Classes) EXPECT_EQ(Ide::PaletteBitmap(c).size(), 392u) << c->Name;
            from = Ide::UnitSteps().size();
        }
        EXPECT_EQ(StepsSince(from), (Steps{"Finalize ZAVORegister", "Finalize ZAVODbTables", "Finalize ZAVODbTables"}));
        EXPECT_FALSE(IsLoaded(DCLZAVOLANT_PATH));
        EXPECT_FALSE(IsLoaded(ZAVOLANT_RUNTIME_SONAME));
        // What the package registered went with it.
        EXPECT_TRUE(Ide::PalettePages().empty());
        EXPECT_TRUE(Ide::FieldsEditorClasses().empty());
        EXPECT_TRUE(Ide::PackageList().empty());
    }
}

// The plug-in is design-time only and never rebuilt implicitly; the runtime
// package it requires is runtime only. Both carry a description.
TEST(HostOnly, ThePackageListShowsEachPackagesAttributes) {
    Ide::TDesignPackage package(DCLZAVOLANT_PATH);
    const std::vector<Ide::TPackageEntry> list = Ide::PackageList();
    ASSERT_EQ(list.size(), 2u);

    const Ide::TPackageEntry& design = list[0];
    EXPECT_EQ(design.FileName, DCLZAVOLANT_PATH);
    EXPECT_EQ(design.Name, "dclZavolant");
    EXPECT_EQ(design.Description, "Zavolant data-access components (design time)");
    EXPECT_TRUE(design.DesignOnly);
    EXPECT_FALSE(design.RunOnly);
    EXPECT_FALSE(design.ImplicitBuild);
    EXPECT_EQ(design.Requires, (std::vector<std::string>{"Zavolant"}));

    const Ide::TPackageEntry& runtime = list[1];
    EXPECT_EQ(BaseName(runtime.FileName), ZAVOLANT_RUNTIME_SONAME);
    EXPECT_EQ(runtime.Name, "Zavolant");
    EXPECT_EQ(runtime.Description, "Zavolant data-access components");
    EXPECT_FALSE(runtime.DesignOnly);
    EXPECT_TRUE(runtime.RunOnly);
    EXPECT_TRUE(runtime.Requires.empty());
}
