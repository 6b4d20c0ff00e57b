#pragma once
// The connections file (one INI section per alias) and how a program finds
// it: a custom name set by the application, else the path recorded for the
// user in the registry value "ConfigFileName5" of key "\SOFTWARE\Zavolant".
#include <string>

#include "dbtables/UnitState.h"
#include "rtl/IniFiles.h"

namespace Zavolant {

inline constexpr const char* ConfigRegistryKey = "\\SOFTWARE\\Zavolant";
inline constexpr const char* ConfigRegistryValue = "ConfigFileName5";

// The custom name when set; else the recorded path, or DefaultPath when none
// is recorded. Without the registry key: ERegistryException, unless Create
// is true, which creates the key (without value).
std::string GetConfigFileName(bool Create, const std::string& DefaultPath);

// Records Path for the user. The key must exist already (ERegistryException
// otherwise); GetConfigFileName(true, ...) creates it.
void SetConfigFileNameInRegistry(const std::string& Path);

// Overrides the lookup for this process; an empty path removes the override.
void SetCustomConfigFileName(const std::string& Path);
// The same operation under its second exported name.
void SetCustomConfigFieName(const std::string& Path);

// Reads the connections file into ConfigIniFile unless that is done already.
// When the lookup fails nothing is cached, so the next call tries again.
void CheckConfigIniFile();

// The cached connections file; nullptr until CheckConfigIniFile made it.
Rtl::TMemIniFile* ConfigIniFile();

}  // namespace Zavolant
