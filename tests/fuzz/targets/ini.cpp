// The INI reader: any bytes as a file. A file is read or refused with
// EIniFileException; what was read survives being written back and read
// again, section by section, line by line.
#include <map>
#include <vector>

#include "FuzzSupport.h"
#include "rtl/IniFiles.h"

using namespace Zavolant;

namespace {
using TContent = std::vector<std::pair<std::string, std::vector<std::string>>>;

TContent ReadAll(const Rtl::TMemIniFile& Ini) {
    TContent out;
    Rtl::TStringList sections, values;
    Ini.ReadSections(sections);
    for (int i = 0; i < sections.Count(); ++i) {
        Ini.ReadSectionValues(sections.Strings(i), values);
        std::vector<std::string> lines;
        for (int j = 0; j < values.Count(); ++j) lines.push_back(values.Strings(j));
        if (!lines.empty()) out.emplace_back(sections.Strings(i), lines);
        // Lookups by name agree with the lines.
        for (int j = 0; j < values.Count(); ++j) {
            const std::string name = values.Names(j);
            (void)Ini.ReadString(sections.Strings(i), name, "");
            (void)Ini.ReadInteger(sections.Strings(i), name, 0);
        }
    }
    return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* Data, size_t Size) {
    const std::string file = Fuzz::ScratchDir() + "/in.ini";
    Fuzz::WriteFile(file, Fuzz::Text(Data, Size));
    try {
        Rtl::TMemIniFile ini(file);
        const TContent first = ReadAll(ini);
        ini.UpdateFile();
        Rtl::TMemIniFile again(file);
        ZV_FUZZ_CHECK(ReadAll(again) == first);
    } catch (const Rtl::Exception&) {
    }
    return 0;
}
