// The per-user registry store: any bytes as the store file. Reading keys and
// values works or raises ERegistryException; a change to one key (appended,
// or the store rewritten) changes no other key or value.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "FuzzSupport.h"
#include "rtl/Registry.h"
#include "rtl/SysUtils.h"

using namespace Zavolant;

namespace {
// Every key below Path with its values as "name=type:text"; depth-bounded so
// that a store of many nested keys stays quick.
void Walk(const std::string& Path, int Depth, std::map<std::string, std::set<std::string>>& Out) {
    Rtl::TRegistry reg(Rtl::KEY_READ);
    if (!reg.OpenKeyReadOnly(Path.empty() ? "\\" : Path)) return;
    auto& values = Out[Rtl::UpperCase(Path)];
    Rtl::TStringList names;
    reg.GetValueNames(names);
    for (int i = 0; i < names.Count(); ++i) {
        const std::string name = names.Strings(i);
        const Rtl::TRegDataType type = reg.GetDataType(name);
        std::string value = std::to_string(type) + ":";
        if (type == Rtl::rdString) value += reg.ReadString(name);
        if (type == Rtl::rdInteger) value += std::to_string(reg.ReadInteger(name));
        values.insert(Rtl::UpperCase(name) + "=" + value);
    }
    if (Depth == 0) return;
    Rtl::TStringList keys;
    reg.GetKeyNames(keys);
    for (int i = 0; i < keys.Count() && i < 32; ++i) Walk(Path + "\\" + keys.Strings(i), Depth - 1, Out);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("XDG_CONFIG_HOME", Fuzz::ScratchDir().c_str(), 1);
    const std::string store = Rtl::TRegistry::StoreFileName();
    std::filesystem::create_directories(store.substr(0, store.rfind('/')));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* Data, size_t Size) {
    // Put in place as another program would replace the store: a process
    // reads the store again when its size, times or identity change, and two
    // inputs of one length written in place within one clock tick would show
    // none of these.
    const std::string store = Rtl::TRegistry::StoreFileName();
    Fuzz::WriteFile(store + ".input", Fuzz::Text(Data, Size));
    std::filesystem::rename(store + ".input", store);
    std::map<std::string, std::set<std::string>> before;
    try {
        Walk("", 4, before);
    } catch (const Rtl::Exception&) {
        return 0;
    }
    try {
        Rtl::TRegistry reg;
        ZV_FUZZ_CHECK(reg.OpenKey("\\ZavolantFuzzProbe", true));
        reg.WriteString("Probe", "x");
    } catch (const Rtl::Exception&) {
        return 0;
    }
    std::map<std::string, std::set<std::string>> after;
    Walk("", 4, after);
    after.erase("\\ZAVOLANTFUZZPROBE");
    before.erase("\\ZAVOLANTFUZZPROBE");
    // A key only listed (no values) in one walk and absent in the other is
    // the same store: compare keys holding values.
    auto withValues = [](const std::map<std::string, std::set<std::string>>& M) {
        std::map<std::string, std::set<std::string>> out;
        for (const auto& [k, v] : M)
            if (!v.empty()) out[k] = v;
        return out;
    };
    ZV_FUZZ_CHECK(withValues(before) == withValues(after));
    return 0;
}
