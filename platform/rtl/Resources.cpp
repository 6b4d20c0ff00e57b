#include "rtl/Resources.h"

#include <algorithm>

#include "rtl/SysUtils.h"

namespace Zavolant::Rtl {

namespace {

struct Entry {
    std::string Module;
    std::string Name;
    TResourceBytes Data;
};

// Modules register from their static initializers and withdraw from their
// static destructors, also at process exit. Made on first use, that is from
// inside the first registering module's initializer, so it is destroyed
// after every module that registers has withdrawn (and with the runtime
// library when that is unloaded).
std::vector<Entry>& Entries() {
    static std::vector<Entry> entries;
    return entries;
}

}  // namespace

void RegisterResource(const std::string& Module, const std::string& Name, TResourceBytes Data) {
    for (Entry& e : Entries())
        if (CompareText(e.Module, Module) == 0 && CompareText(e.Name, Name) == 0) {
            e.Data = Data;
            return;
        }
    Entries().push_back({Module, Name, Data});
}

void UnregisterResources(const std::string& Module) {
    auto& entries = Entries();
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const Entry& e) { return CompareText(e.Module, Module) == 0; }),
                  entries.end());
}

TResourceBytes FindResource(const std::string& Module, const std::string& Name) {
    for (const Entry& e : Entries())
        if (CompareText(e.Module, Module) == 0 && CompareText(e.Name, Name) == 0) return e.Data;
    return {};
}

std::string FindResourceModule(const std::string& Name) {
    for (const Entry& e : Entries())
        if (CompareText(e.Name, Name) == 0) return e.Module;
    return "";
}

std::vector<std::string> ResourceNames(const std::string& Module) {
    std::vector<std::string> names;
    for (const Entry& e : Entries())
        if (CompareText(e.Module, Module) == 0) names.push_back(e.Name);
    return names;
}

}  // namespace Zavolant::Rtl
