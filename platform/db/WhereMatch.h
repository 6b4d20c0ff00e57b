#pragma once
// How a generated where clause finds a row by a value it read. Datasets keep
// time stamps to the millisecond, while servers store finer digits (Firebird
// tenths of a millisecond, MariaDB's DATETIME(6) microseconds, a SQLite text
// that another program wrote as many as it liked): compared with "=", the
// value read never meets such a row again. A time stamp is therefore compared
// from the value read up to, not including, the next millisecond. Every
// statement that finds a row by what it read (the live path's and the
// provider's) writes its conditions here.
#include <string>

#include "db/FieldTypes.h"
#include "rtl/Variant.h"

namespace Zavolant::Db {

// True when a value of Type is matched as a millisecond rather than by "=".
bool MatchesMillisecond(TFieldType Type);

// The condition that Column (as written in SQL) holds the value bound at
// Marker: "Column = Marker", or, for a type that MatchesMillisecond,
// "Column >= Marker and Column < UpperMarker" with UpperMarker bound to
// NextMillisecond of that value.
std::string WhereMatch(TFieldType Type, const std::string& Column, const std::string& Marker,
                       const std::string& UpperMarker);

// The instant one millisecond after Value's (a date-time); Value itself when
// it holds none (null or unassigned).
Rtl::Variant NextMillisecond(const Rtl::Variant& Value);

}  // namespace Zavolant::Db
