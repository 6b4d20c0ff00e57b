#pragma once
// Date and time: TDateTime counts days since 1899-12-30 in a double (the
// fraction is the time of day); TTimeStamp and TSQLTimeStamp hold the same
// instant as exact parts. Conversions between parts and milliseconds are
// exact integer arithmetic; only the step into the double can round.
#include <cstdint>
#include <string>
#include <string_view>

namespace Zavolant::Rtl {

struct TDateTime {
    double Value = 0.0;
    constexpr TDateTime() = default;
    constexpr explicit TDateTime(double v) : Value(v) {}
    friend constexpr auto operator<=>(TDateTime, TDateTime) = default;
};

// Days since 1 January of year 1 plus one (Date), milliseconds since
// midnight (Time).
struct TTimeStamp {
    std::int32_t Time = 0;
    std::int32_t Date = 0;
};

// A server time stamp: Fractions are milliseconds.
struct TSQLTimeStamp {
    std::int16_t Year = 0;
    std::uint16_t Month = 0;
    std::uint16_t Day = 0;
    std::uint16_t Hour = 0;
    std::uint16_t Minute = 0;
    std::uint16_t Second = 0;
    std::uint32_t Fractions = 0;
    friend bool operator==(const TSQLTimeStamp&, const TSQLTimeStamp&) = default;
};

constexpr std::int64_t MSecsPerDay = 86400000;
// Days between 0001-01-01 (day 1 of TTimeStamp.Date) and 1899-12-30.
constexpr std::int32_t DateDelta = 693594;

bool IsValidDate(int Year, int Month, int Day);
bool IsValidTime(int Hour, int Min, int Sec, int MSec);
// Raise EConvertError on an invalid date or time.
TDateTime EncodeDate(int Year, int Month, int Day);
TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec);
TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Min, int Sec, int MSec);
void DecodeDate(TDateTime DateTime, int& Year, int& Month, int& Day);
void DecodeTime(TDateTime DateTime, int& Hour, int& Min, int& Sec, int& MSec);
void DecodeDateTime(TDateTime DateTime, int& Year, int& Month, int& Day, int& Hour, int& Min, int& Sec, int& MSec);

// Whole milliseconds since 1899-12-30 00:00, rounded to the nearest, and back.
std::int64_t DateTimeToMSecsSince1899(TDateTime DateTime);
TDateTime MSecsSince1899ToDateTime(std::int64_t MSecs);

TTimeStamp DateTimeToTimeStamp(TDateTime DateTime);
TDateTime TimeStampToDateTime(const TTimeStamp& TimeStamp);
// (1 + days since 0001-01-01) * 86,400,000 + milliseconds since midnight.
double TimeStampToMSecs(const TTimeStamp& TimeStamp);
TTimeStamp MSecsToTimeStamp(double MSecs);

TSQLTimeStamp DateTimeToSQLTimeStamp(TDateTime DateTime);
TDateTime SQLTimeStampToDateTime(const TSQLTimeStamp& TimeStamp);  // EConvertError when invalid
// Exact: from parts to milliseconds without passing through a double.
std::int64_t SQLTimeStampToMSecs(const TSQLTimeStamp& TimeStamp);  // same scale as TimeStampToMSecs
TSQLTimeStamp MSecsToSQLTimeStamp(std::int64_t MSecs);

// Calendar parts of an instant, exact to the millisecond. Splitting and joining
// go through whole milliseconds and accept any year, so that values a server
// hands over pass unchanged; they check nothing.
struct TDateTimeParts {
    int Year = 1899, Month = 12, Day = 30;
    int Hour = 0, Minute = 0, Second = 0, MSec = 0;
};
TDateTimeParts DateTimeToParts(TDateTime DateTime);
TDateTime PartsToDateTime(const TDateTimeParts& Parts);
// Days since 1899-12-30 of a calendar date (proleptic Gregorian).
std::int64_t DaysSince1899(int Year, int Month, int Day);
// Reads "yyyy-mm-dd", "hh:nn[:ss[.fff]]" or both joined by a blank or 'T'
// (fraction digits past milliseconds dropped; a time-only text keeps day
// zero); false when the text is none of these or names no valid date or time.
bool TryParseDateTimeParts(std::string_view Text, TDateTimeParts& Parts);

// The fixed-width text of date-times that text-storing servers keep and data
// packets carry: "yyyy-mm-dd" (or "yyyymmdd" with CompactDate),
// "hh:nn:ss.zzz", and a time stamp as both joined by Separator. Writing
// takes parts as DateTimeToParts gives them and allocates nothing; Out needs
// room for IsoDateTimeMaxLength characters.
enum class TDateTimeText : std::uint8_t { Date, Time, TimeStamp };
constexpr int IsoDateTimeMaxLength = 40;
char* WriteIsoDateTime(char* Out, const TDateTimeParts& Parts, TDateTimeText What, char Separator = ' ',
                       bool CompactDate = false);
// Replaces Out's text, reusing its storage.
void AssignIsoDateTime(std::string& Out, const TDateTimeParts& Parts, TDateTimeText What, char Separator = ' ',
                       bool CompactDate = false);
std::string FormatIsoDateTime(const TDateTimeParts& Parts, TDateTimeText What, char Separator = ' ',
                              bool CompactDate = false);
// Reads the same forms exactly (no blanks around): a Date is a date alone, a
// Time "hh:nn:ss" with an optional fraction of 1 to 9 digits (cut to
// milliseconds), a TimeStamp a date with an optional time after 'T' or a
// blank. The compact date is accepted only with CompactDate. False when the
// text is none of these or names no valid date or time; the parts a form
// lacks keep day zero (1899-12-30) and midnight.
bool ParseIsoDateTime(std::string_view Text, TDateTimeText What, TDateTimeParts& Parts, bool CompactDate = false);
// The time stamp of exactly "yyyy-mm-dd hh:nn:ss.zzz", the form text-storing
// drivers write, read straight into a date-time for the per-row read path;
// false for any other text (and for 24:00:00.000), which ParseIsoDateTime
// then reads. Digits, date and time are validated as there.
bool TryStoredTimeStampToDateTime(std::string_view Text, TDateTime& Result);

TDateTime Now();
TDateTime Date();

// Text forms used wherever a date-time becomes text: "yyyy-mm-dd",
// "hh:nn:ss" with ".zzz" when there are milliseconds, and both joined by a
// blank. A value with no time part gives the date alone; one on day zero
// (1899-12-30) gives the time alone.
std::string DateToStr(TDateTime DateTime);
std::string TimeToStr(TDateTime DateTime);
std::string DateTimeToStr(TDateTime DateTime);
// Reads the forms above (and "yyyy-mm-ddThh:nn:ss[.zzz]"); EConvertError otherwise.
TDateTime StrToDateTime(const std::string& Text);
bool TryStrToDateTime(const std::string& Text, TDateTime& Result);

}  // namespace Zavolant::Rtl
