// The host loads the IDE plug-in as the IDE does: dlopen (which brings the
// runtime package in), find Register, call it, then inspect the palette, the
// class registry, the fields editor and the palette bitmaps; and unload it
// again, watching the unit initializations and finalizations.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "db/FieldClasses.h"
#include "ide/Palette.h"
#include "rtl/Resources.h"
#include "rtl/SysUtils.h"
#include "rtl/TypInfo.h"
#include "rtl/Units.h"

using namespace Zavolant;

namespace {

const std::vector<std::string> kComponents = {"TZAVOSession", "TZAVODatabase", "TZAVOStoredProc", "TZAVOUpdateSQL",
                                              "TZAVOQuery",   "TZAVOTable",    "TZAVOSQLMetadata", "TZAVOBatchMove"};

const std::vector<std::string> kFieldClasses = {
    "TZAVOStringField",  "TZAVOWideStringField", "TZAVOSmallintField", "TZAVOIntegerField", "TZAVOWordField",
    "TZAVOBooleanField", "TZAVOFloatField",      "TZAVOCurrencyField", "TZAVOBCDField",     "TZAVODateField",
    "TZAVOTimeField",    "TZAVODateTimeField",   "TZAVOBytesField",    "TZAVOVarBytesField", "TZAVOAutoIncField",
    "TZAVOBlobField",    "TZAVOMemoField",       "TZAVOGraphicField",  "TZAVOFMTBCDField"};

std::vector<std::string> Names(const std::vector<Rtl::TClass>& Classes) {
    std::vector<std::string> names;
    for (Rtl::TClass c : Classes) names.push_back(c->Name);
    return names;
}

std::vector<std::string> LogSince(size_t From) {
    const auto& log = Rtl::UnitLog();
    return {log.begin() + static_cast<std::ptrdiff_t>(From), log.end()};
}

template <class T>
T Read(Rtl::TResourceBytes Data, size_t Offset) {
    T value;
    std::memcpy(&value, Data.data() + Offset, sizeof value);
    return value;
}

class Plugin : public ::testing::Test {
protected:
    void SetUp() override {
        Ide::ClearPalette();
        Ide::ClearFieldsEditor();
        Ide::InstallFieldsEditor();
    }
};

}  // namespace

TEST_F(Plugin, RegisterFillsThePalettePageAndTheFieldsEditor) {
    Ide::TDesignPackage package(DCLZAVOLANT_PATH);
    package.Register();

    ASSERT_EQ(Ide::PalettePages().size(), 1u);
    const Ide::TPalettePage* page = Ide::FindPalettePage("Zavolant");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Names(page->Classes), kComponents);
    for (const std::string& name : kComponents) EXPECT_NE(Rtl::GetClass(name), nullptr) << name;

    EXPECT_EQ(Names(Ide::FieldsEditorClasses()), kFieldClasses);
    for (const std::string& name : kFieldClasses) EXPECT_NE(Rtl::GetClass(name), nullptr) << name;
    for (const char* name : {"TZAVOSingleField", "TZAVOTimeStampField", "TZAVOInternalDateTimeField"})
        EXPECT_EQ(Rtl::GetClass(name), nullptr) << name;

    // Registering again changes nothing.
    package.Register();
    EXPECT_EQ(Names(Ide::FindPalettePage("Zavolant")->Classes), kComponents);
    EXPECT_EQ(Ide::FieldsEditorClasses().size(), kFieldClasses.size());
}

TEST_F(Plugin, WithoutAFieldsEditorRegisterRaises) {
    Ide::TDesignPackage package(DCLZAVOLANT_PATH);
    Db::RegisterFieldsProc = nullptr;
    EXPECT_THROW(package.Register(), Rtl::Exception);
    // The palette was filled before the failing step.
    EXPECT_NE(Ide::FindPalettePage("Zavolant"), nullptr);
}

// Each bitmap: a 40-byte header for 24x24 pixels at 4 bits, uncompressed,
// the 16-colour table, and 24 rows of 12 bytes.
TEST_F(Plugin, EveryComponentHasItsPaletteBitmapInTheRightModule) {
    Ide::TDesignPackage package(DCLZAVOLANT_PATH);
    package.Register();
    for (Rtl::TClass c : Ide::FindPalettePage("Zavolant")->Classes) {
        SCOPED_TRACE(c->Name);
        std::string resource = Rtl::UpperCase(c->Name);
        EXPECT_EQ(Rtl::FindResourceModule(resource), resource == "TZAVOSQLMETADATA" ? "Zavolant" : "dclZavolant");
        Rtl::TResourceBytes bmp = Ide::PaletteBitmap(c);
        ASSERT_EQ(bmp.size(), 392u);
        EXPECT_EQ(Read<std::uint32_t>(bmp, 0), 40u);   // header size
        EXPECT_EQ(Read<std::int32_t>(bmp, 4), 24);     // width
        EXPECT_EQ(Read<std::int32_t>(bmp, 8), 24);     // height, bottom-up
        EXPECT_EQ(Read<std::uint16_t>(bmp, 12), 1u);   // planes
        EXPECT_EQ(Read<std::uint16_t>(bmp, 14), 4u);   // bits per pixel
        EXPECT_EQ(Read<std::uint32_t>(bmp, 16), 0u);   // uncompressed
        EXPECT_EQ(Read<std::uint32_t>(bmp, 20), 288u); // pixel bytes
        EXPECT_EQ(Read<std::uint32_t>(bmp, 32), 16u);  // colours used
        // The standard colours: black first, white last, reserved bytes zero.
        EXPECT_EQ(Read<std::uint32_t>(bmp, 40), 0x00000000u);
        EXPECT_EQ(Read<std::uint32_t>(bmp, 40 + 15 * 4), 0x00FFFFFFu);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(bmp[40 + i * 4 + 3], 0u);
    }
    // Each icon differs from the others.
    std::vector<std::vector<std::uint8_t>> pixels;
    for (Rtl::TClass c : Ide::FindPalettePage("Zavolant")->Classes) {
        Rtl::TResourceBytes bmp = Ide::PaletteBitmap(c);
        pixels.emplace_back(bmp.begin() + 104, bmp.end());
    }
    for (size_t i = 0; i < pixels.size(); ++i)
        for (size_t j = i + 1; j < pixels.size(); ++j) EXPECT_NE(pixels[i], pixels[j]) << i << " " << j;
}

TEST_F(Plugin, UnitsInitializeOnceAndFinalizeInReverseOrder) {
    // The runtime package, linked into this host, initialized its unit.
    EXPECT_EQ(Rtl::UnitInitializations("ZAVODbTables"), 1);
    const int held = Rtl::UnitReferences("ZAVODbTables");
    EXPECT_GE(held, 1);

    for (int load = 0; load < 3; ++load) {
        SCOPED_TRACE(load);
        size_t from = Rtl::UnitLog().size();
        {
            Ide::TDesignPackage package(DCLZAVOLANT_PATH);
            EXPECT_EQ(LogSince(from), (std::vector<std::string>{"Initialize ZAVODbTables", "Initialize ZAVORegister"}));
            package.Register();
            EXPECT_EQ(Rtl::UnitReferences("ZAVODbTables"), held + 1);
            EXPECT_FALSE(Rtl::ResourceNames("dclZavolant").empty());
            from = Rtl::UnitLog().size();
        }
        EXPECT_EQ(LogSince(from), (std::vector<std::string>{"Finalize ZAVORegister", "Finalize ZAVODbTables"}));
        EXPECT_EQ(Rtl::UnitInitializations("ZAVODbTables"), 1);
        EXPECT_EQ(Rtl::UnitReferences("ZAVODbTables"), held);
        // Unloaded, the plug-in's bitmaps are gone; the runtime's stays.
        EXPECT_TRUE(Rtl::ResourceNames("dclZavolant").empty());
        EXPECT_EQ(Rtl::ResourceNames("Zavolant"), (std::vector<std::string>{"TZAVOSQLMETADATA"}));
    }
}

TEST_F(Plugin, AMissingPackageIsReportedByName) {
    try {
        Ide::TDesignPackage package("/nonexistent/dclNothing.so");
        FAIL();
    } catch (const Rtl::Exception& e) {
        EXPECT_NE(std::string(e.Message()).find("/nonexistent/dclNothing.so"), std::string::npos);
    }
}
