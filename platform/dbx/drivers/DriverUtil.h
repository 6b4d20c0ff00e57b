#pragma once
// Exact date-time arithmetic shared by the drivers: a TDateTime split into
// calendar parts through whole milliseconds, and back, with no text between.
#include <cstddef>
#include <cstdint>
#include <string>

#include "rtl/DateTime.h"

namespace Zavolant::Dbx::DriverUtil {

struct TDateTimeParts {
    int Year = 1899, Month = 12, Day = 30;
    int Hour = 0, Minute = 0, Second = 0, MSec = 0;
};

// Days since 1899-12-30 of a calendar date (proleptic Gregorian).
std::int64_t DaysFromCivil(int Year, int Month, int Day);
void CivilFromDays(std::int64_t Days, int& Year, int& Month, int& Day);

TDateTimeParts SplitDateTime(Rtl::TDateTime Value);
Rtl::TDateTime JoinDateTime(const TDateTimeParts& Parts);

// Reads "yyyy-mm-dd", "hh:nn[:ss[.fff]]" or both joined by a blank or 'T',
// as text-stored dates come back; false when the text is none of these.
bool ParseIsoDateTime(const char* Text, std::size_t Length, TDateTimeParts& Parts);
// "yyyy-mm-dd", "hh:nn:ss.zzz", "yyyy-mm-dd hh:nn:ss.zzz".
std::string FormatIsoDate(const TDateTimeParts& Parts);
std::string FormatIsoTime(const TDateTimeParts& Parts);
std::string FormatIsoTimeStamp(const TDateTimeParts& Parts);

}  // namespace Zavolant::Dbx::DriverUtil
