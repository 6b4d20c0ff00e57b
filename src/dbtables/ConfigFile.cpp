/*
 * Resolves the path of the connections file and keeps one loaded copy of it in the unit state. A
 * custom name wins over the registry, and a path recorded there wins over the caller's default.
 * CheckConfigIniFile runs that lookup and ConfigIniFile hands out the result. Once a file is
 * cached, a new custom name or recorded path no longer affects it.
 */
#include "dbtables/ConfigFile.h"

#include <memory>

#include "dbtables/UnitState.h"
#include "rtl/Registry.h"
#include "rtl/SysUtils.h"

namespace Zavolant {

namespace {
[[noreturn]] void RegistryReadError() {
    throw Rtl::ERegistryException(Rtl::Format("Cannot read Windows registry parameter \"%s\" of key \"%s\"",
                                              {ConfigRegistryValue, ConfigRegistryKey}));
}
}  // namespace

std::string GetConfigFileName(bool Create, const std::string& DefaultPath) {
    const std::string& custom = DbTablesState().CustomConfigFileName;
    // Returning here leaves the registry untouched, so Create has no effect while a custom name is
    // set.
    if (!custom.empty()) return custom;

    std::string result;
    Rtl::TRegistry reg(Rtl::KEY_READ);
    reg.SetRootKey(Rtl::HKEY_CURRENT_USER);
    if (reg.OpenKeyReadOnly(ConfigRegistryKey)) {
        result = reg.ReadString(ConfigRegistryValue);
    } else {
        if (!Create) RegistryReadError();
        // Full access is asked for only when the key has to be made; an existing key is read with
        // KEY_READ alone.
        Rtl::TRegistry creator(Rtl::KEY_ALL_ACCESS);
        creator.SetRootKey(Rtl::HKEY_CURRENT_USER);
        if (!creator.OpenKey(ConfigRegistryKey, true)) RegistryReadError();
        result = creator.ReadString(ConfigRegistryValue);
    }
    return result.empty() ? DefaultPath : result;
}

void SetConfigFileNameInRegistry(const std::string& Path) {
    Rtl::TRegistry reg(Rtl::KEY_ALL_ACCESS);
    reg.SetRootKey(Rtl::HKEY_CURRENT_USER);
    // The text speaks of reading here too: it is the one message of the lookup.
    if (!reg.OpenKey(ConfigRegistryKey, false)) RegistryReadError();
    reg.WriteString(ConfigRegistryValue, Path);
}

void SetCustomConfigFileName(const std::string& Path) { DbTablesState().CustomConfigFileName = Path; }

void SetCustomConfigFieName(const std::string& Path) { SetCustomConfigFileName(Path); }

void CheckConfigIniFile() {
    auto& state = DbTablesState();
    if (state.ConfigIniFile) return;
    std::string name = GetConfigFileName(false, "");
    state.ConfigIniFile = std::make_unique<Rtl::TMemIniFile>(name);
}

Rtl::TMemIniFile* ConfigIniFile() { return DbTablesState().ConfigIniFile.get(); }

}  // namespace Zavolant
