/*
 * Holds shared error wording as plain C strings, with no placeholders to fill in. Being inline
 * constexpr, the constants can be included by many source files without duplicate definitions. The
 * provider's OpenSource passes SSourceClosedWhileReading to DatabaseError when a source it had
 * started reading turns up closed.
 */
#pragma once
// Texts of the client dataset's and the provider's errors, each written once.
namespace Zavolant::DataSnap {

inline constexpr const char* SMissingDataProvider = "Missing data provider or data packet";
inline constexpr const char* SRecordNotFound = "Record not found";
inline constexpr const char* SMissingFileName = "Missing file name";
inline constexpr const char* STooManyRecordVersions = "Too many record versions in a client dataset";
inline constexpr const char* SUpdateResultsMismatch = "The update results do not match the pending changes";
inline constexpr const char* SSourceClosedWhileReading =
    "The dataset was closed while its rows were being read; close and open the client to read them again";
inline constexpr const char* SRecordChanged = "Record not found or changed by another user";
inline constexpr const char* SNoKeySpecified = "Cannot update or delete record - no key specified";

}  // namespace Zavolant::DataSnap
