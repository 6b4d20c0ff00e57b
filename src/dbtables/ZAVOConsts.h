#pragma once
// The library's message texts that more than one place raises, by name. A
// text with a %s takes its argument through Format.
namespace Zavolant {

inline constexpr const char* SAliasNameRequired = "Alias name required for \"%s\" component";
inline constexpr const char* SNameNotUnique = "Name not unique in this context";
// Raised by what needs the default session once the unit's finalization has
// freed it (no new one is made then).
inline constexpr const char* SNoDefaultSession = "No default session: the library is being finalized";

}  // namespace Zavolant
