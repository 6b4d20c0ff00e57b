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
// Operation words of the rows that tell how a run ended: the error (or the
// Stop) that ended it, and each table whose copy had not begun by then.
inline constexpr const char* PumpOpRunEnded = "RUN ENDED";
inline constexpr const char* PumpOpNotCopied = "NOT COPIED";
inline constexpr const char* PumpTableNotCopied = "Table %s was not copied: the run ended before it";
// An update mode finds each target row by the target's primary key; a
// table without one is refused before any of its rows is written.
inline constexpr const char* PumpUpdateModeNoKey =
    "The batch mode \"%s\" finds each target row by its primary key, and the target table %s has none: "
    "no row of it was copied";
inline constexpr const char* PumpNoTargetTable = "Table \"%s\" does not exist in the database of alias \"%s\"";

// The mapping rows keep the whole table name (wider than any name the
// drivers list).
inline constexpr int PumpTableNameSize = 1024;

}  // namespace Zavolant
