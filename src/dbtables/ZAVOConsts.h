#pragma once
// The library's message texts that more than one place raises, by name. A
// text with a %s takes its argument through Format.
#include <cstddef>

namespace Zavolant {

inline constexpr const char* SAliasNameRequired = "Alias name required for \"%s\" component";
inline constexpr const char* SNameNotUnique = "Name not unique in this context";
// Raised by what needs the default session once the unit's finalization has
// freed it (no new one is made then).
inline constexpr const char* SNoDefaultSession = "No default session: the library is being finalized";

inline constexpr const char* SDatabaseNameMissing = "Database name missing";
inline constexpr const char* SNoKeySpecified = "Cannot update or delete record - no key specified";
inline constexpr const char* SUpdateFailed = "Update failed. Record changed or deleted by another user.";
inline constexpr const char* SDeleteFailed = "Delete failed. Record deleted by another user.";
// The prefix that names a field's old value among an update statement's
// parameters.
inline constexpr const char* SOldPrefix = "OLD_";
inline constexpr std::size_t OldPrefixLength = 4;

// The batch move's texts. "\r\n" is a carriage return and a line feed.
inline constexpr const char* SInvalidBatchMove = "Invalid batch move parameters";
inline constexpr const char* SBatchUpdateFailed = "Update failed:\r\n%s";
inline constexpr const char* SBatchUpdateError = "Update Error: %s\r\n%s";
inline constexpr const char* SBatchAppendFailed = "Append failed:\r\n%s";
inline constexpr const char* SBatchAppendError = "Append Error: %s\r\n%s";
inline constexpr const char* SBatchDeleteFailed = "Delete failed:\r\n%s";
inline constexpr const char* SBatchDeleteError = "Delete Error: %s\r\n%s";
// A record that OnFindKey did not find (the argument of the failed texts).
inline constexpr const char* SBatchRecordNotFound = "Record not found";
// Each record of a batch that a failure rolled back or cancelled (the
// argument: the failure's message).
inline constexpr const char* SBatchRecordUndone = "Undone with its batch: %s";
// A batch whose commit answer was lost: the server may hold it or not.
inline constexpr const char* SBatchRecordOutcomeUnknown = "Outcome unknown with its batch (check the server): %s";
// A source value that the destination's string field would cut short.
inline constexpr const char* SBatchValueTooLong = "Value of field '%s' is longer than its %d characters";

}  // namespace Zavolant
