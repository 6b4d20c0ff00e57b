#pragma once
// The Data Pump's own texts (its string table) and sizes.
namespace Zavolant {

inline constexpr const char* PumpFieldsUnchanged = "Unchanged";
inline constexpr const char* PumpOpAppend = "APPEND";
inline constexpr const char* PumpOpUpdate = "UPDATE";
inline constexpr const char* PumpOpDelete = "DELETE";
inline constexpr const char* PumpOpBatch = "BATCH";
inline constexpr const char* PumpSameAliasError = "Cannot select the same alias for source and target";
inline constexpr const char* PumpExitQuestion = "Are you sure you want to exit the Data Pump?";
inline constexpr const char* PumpStopped = "Upsize process stopped!";
// An update mode has no way to find the target row: no key is known to
// the run, so it is reported rather than counted as moved.
inline constexpr const char* PumpUpdateModeNoKey =
    "The batch mode \"%s\" cannot find the target rows of table %s: the target is opened without a key to "
    "search by, so no row was updated";

// The mapping rows keep the whole table name (wider than any name the
// drivers list).
inline constexpr int PumpTableNameSize = 1024;

}  // namespace Zavolant
