#pragma once
// The Administrator's string table: texts shown outside its forms, each
// with the resource id it carries, and the fixed texts of its windows.
namespace Zavolant::Admin {

inline constexpr const char* SConfigurationParameters = "Configuration parameters";           // 64672
inline constexpr const char* SSelectDriverForNewAlias = "Select Driver for new Alias";        // 64673
inline constexpr const char* SSaveAliasAs = "Save %1 as";                                     // 64674
inline constexpr const char* SNewName = "New Name";                                           // 64675
inline constexpr const char* SRenameAlias = "Rename Alias %1";                                // 64676
inline constexpr const char* SAliasName = "Alias Name:";                                      // 64677
inline constexpr const char* SMakeConfigFile =
    "Do you wan't to make \"%1\" file as the new configuration file for this machine?";        // 64678
inline constexpr const char* SInformation = "Information";                                    // 64699
inline constexpr const char* SAliasParamsHeader = "Configuration Parameters of Connection \"%1\"";  // 64700
inline constexpr const char* SDataStructureHeader = "Data structure of \"%1\". Connected User: \"%2\"";  // 64701
inline constexpr const char* SDriverParamsHeader = "Configuration Parameters of Driver \"%1\"";  // 64702
inline constexpr const char* SAllDatabaseAliases = "All Database Aliases";                    // 64703

inline constexpr const char* SApplicationName = "Zavolant Administrator";
inline constexpr const char* SConfigFilter = "Configuration File for Zavolant Administrator|*.ini";
inline constexpr const char* SConnectionsFileName = "ZAVOConnections5.ini";
inline constexpr const char* SDriversFileName = "ZAVODrivers5.ini";
inline constexpr const char* SHelpFileName = "ZAVOAdmin.html";
inline constexpr const char* SInstalledDrivers = "Installed Drivers";
// The platform's file-creation error (path, system's reason).
inline constexpr const char* SFCreateError = "Cannot create file \"%1\". %2";

// Messages of the checks this program adds: alias names and closing with
// changes pending.
inline constexpr const char* SAliasNameEmpty = "An alias name cannot be empty.";
inline constexpr const char* SAliasNameBrackets = "An alias name cannot contain \"[\" or \"]\".";
inline constexpr const char* SAliasNameBlanks = "An alias name cannot begin or end with a blank.";
inline constexpr const char* SAliasNameTaken = "An alias named \"%1\" exists already.";
inline constexpr const char* SApplyBeforeClosing =
    "There are changes that have not been applied. Apply them before closing?";

}  // namespace Zavolant::Admin
