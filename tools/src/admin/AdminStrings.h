/*
 * Holds the constant texts and file names that the Administrator's sources share. Marks such as %1
 * and %2 are filled in with QString::arg where a text is used, so a changed text must keep the
 * marks its callers fill. The constants are inline, so several sources can include the header
 * without defining them twice.
 */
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
// Asked on closing when the connections file in use is not the recorded one; %1 is the file in
// use.
inline constexpr const char* SMakeConfigFile =
    "Do you wan't to make \"%1\" file as the new configuration file for this machine?";        // 64678
inline constexpr const char* SInformation = "Information";                                    // 64699
inline constexpr const char* SAliasParamsHeader = "Configuration Parameters of Connection \"%1\"";  // 64700
// %1 is the alias and %2 the user name taken from the open connection's parameters.
inline constexpr const char* SDataStructureHeader = "Data structure of \"%1\". Connected User: \"%2\"";  // 64701
inline constexpr const char* SDriverParamsHeader = "Configuration Parameters of Driver \"%1\"";  // 64702
inline constexpr const char* SAllDatabaseAliases = "All Database Aliases";                    // 64703

inline constexpr const char* SApplicationName = "Zavolant Administrator";
inline constexpr const char* SConfigFilter = "Configuration File for Zavolant Administrator|*.ini";
// Appended directly to a folder that ends in a separator, so the name must stay without a path.
inline constexpr const char* SConnectionsFileName = "ZAVOConnections5.ini";
inline constexpr const char* SDriversFileName = "ZAVODrivers5.ini";
inline constexpr const char* SHelpFileName = "ZAVOAdmin.html";
// More than a display text: it is the section of the drivers file whose keys LoadDrivers lists, so
// it must match the file.
inline constexpr const char* SInstalledDrivers = "Installed Drivers";
// The platform's file-creation error (path, system's reason).
inline constexpr const char* SFCreateError = "Cannot create file \"%1\". %2";

// Messages of the checks this program adds: alias names and closing with
// changes pending.
inline constexpr const char* SAliasNameEmpty = "An alias name cannot be empty.";
inline constexpr const char* SAliasNameBrackets = "An alias name cannot contain \"[\" or \"]\".";
inline constexpr const char* SAliasNameBlanks = "An alias name cannot begin or end with a blank.";
inline constexpr const char* SAliasNameControl =
    "An alias name cannot contain a line break or another control character.";
inline constexpr const char* SAliasNameTaken = "An alias named \"%1\" exists already.";
inline constexpr const char* SApplyBeforeClosing =
    "There are changes that have not been applied. Apply them before closing?";

// Parameter names and values that a connections or drivers file cannot hold.
inline constexpr const char* SKeyEmpty = "A parameter name cannot be empty.";
// The first "=" ends the key when a line is split, so a key typed as "A=B" would come back as the
// key A.
inline constexpr const char* SKeyEquals = "A parameter name cannot contain \"=\".";
inline constexpr const char* SKeyLeading = "A parameter name cannot begin with \";\" or \"[\".";
inline constexpr const char* SKeyLineBreak = "A parameter name cannot contain a line break.";
inline constexpr const char* SValueLineBreak = "A parameter value cannot contain a line break.";
// Rows are counted from 1 here, while the editor counts from 0; %2 is one of the texts above.
inline constexpr const char* SKeyInRow = "Row %1: %2";
// The keys in %2 arrive quoted and joined, as in "A", the key "B", so the text adds no quotes of
// its own.
inline constexpr const char* SDuplicateKeys =
    "In \"%1\", the key %2 appears more than once: only its first value, the one in use, is shown and kept.";

// Files that cannot be read.
inline constexpr const char* SConfigNotOpened = "%1\n\nThe configuration file in use is still \"%2\".";
// %1 is either the error met while reading the file or the text SNoConfigFileName.
inline constexpr const char* SNoConnectionsFile =
    "No connections file is loaded: %1. Choose one with Open Configuration in the Object menu.";
// Starts in lower case because it is placed after the colon of SNoConnectionsFile.
inline constexpr const char* SNoConfigFileName = "no connections file is named";

// Browsing.
inline constexpr const char* SRecordBeforeOpen =
    "The database of an alias is opened through the connections file recorded for this user, and none is "
    "recorded yet. Record \"%1\" now and open \"%2\"?";
inline constexpr const char* SNoAliasToOpen = "There is no alias to open yet: New (Ctrl+N) makes one.";
// Shown when a double click lands beside the names of a list that is not empty.
inline constexpr const char* SDoubleClickAlias = "Double click an alias to open its database.";
inline constexpr const char* SOpenNeedsNoPending = "Apply or cancel the pending changes before opening an alias.";

}  // namespace Zavolant::Admin
