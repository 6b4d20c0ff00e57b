#pragma once
// The runtime's message texts that more than one place raises, by name. A
// text with a %s or %d takes its argument through Format.
namespace Zavolant::Rtl {

inline constexpr const char* SListIndexError = "List index out of bounds (%d)";
inline constexpr const char* SInvalidInteger = "'%s' is not a valid integer value";
inline constexpr const char* SInvalidBcd = "'%s' is not a valid BCD value";
inline constexpr const char* SVarNotArray = "Variant is not an array";
inline constexpr const char* SDateEncodeError = "Invalid argument to date encode";
inline constexpr const char* STimeEncodeError = "Invalid argument to time encode";
// Followed by the file's name and the reason.
inline constexpr const char* SCannotReadFile = "Cannot read file";
inline constexpr const char* SCannotWriteFile = "Cannot write file";
// The per-user store: followed by the store file and the reason.
inline constexpr const char* SCannotWriteStore = "Cannot write";
inline constexpr const char* SInvalidRegType = "Invalid data type for '%s'";
// Followed by ": " and the reason.
inline constexpr const char* SRegSetDataFailed = "Failed to set data for '%s'";

}  // namespace Zavolant::Rtl
