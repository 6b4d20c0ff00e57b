/*
 * Converts dates and times between a floating-point day value, whole milliseconds, separate
 * calendar fields and text. Conversions from the day value first round it to milliseconds since
 * 1899-12-30, then split that count by floor division into a day number and a time of day, so date
 * and time agree near midnight and before the epoch. Calendar fields come from day arithmetic
 * based on 1970, shifted by Epoch1899. Text has two routes: a lenient parser with variable digit
 * counts, and a fixed-width codec that writes into caller buffers. The exported parsers fill
 * locals and store the result on success, so a failed parse leaves the output as it was.
 */
#include "rtl/DateTime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <sys/time.h>

#include "rtl/Exceptions.h"
#include "rtl/RtlConsts.h"
#include "rtl/SysUtils.h"

namespace Zavolant::Rtl {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (era arithmetic, exact
// for any year).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // January and February count as months of the previous year, which puts the leap day at the
    // very end of a year.
    y -= m <= 2;
    // An era is 400 years. Subtracting 399 makes the division round down for negative years: -1
    // gives era -1, not 0, so yoe stays within 0..399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year counted from 1 March, with 153 days in each run of five months. For 30
    // December the month index is 9, (153 * 9 + 2) / 5 is 275, and 275 + 30 - 1 gives 304.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era has 146097 days, and 719468 moves the origin from 0000-03-01 to 1970-01-01. For
    // 1899-12-30, era 4 and doe 109511 give 584388 + 109511 - 719468 = -25569.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil, with the same years that start in March.
void CivilFromDays(std::int64_t z, int& Year, int& Month, int& Day) {
    z += 719468;
    // Rounds down for negative counts as well, so doe stays within 0..146096.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing by 365; without these corrections the last days of a
    // leap cycle would fall into the next year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month index from March. Day 304 gives (1520 + 2) / 153 = 9, so the day is 304 - 275 + 1 = 30
    // and the month 9 + 3 = 12.
    const unsigned mp = (5 * doy + 2) / 153;
    Day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    Month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // Undoes the shift of January and February into the previous year.
    Year = static_cast<int>(y + (Month <= 2));
}

// Equals -25569. Subtracting it turns a count from 1970 into one from 1899-12-30; adding it goes
// back.
const std::int64_t Epoch1899 = DaysFromCivil(1899, 12, 30);

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    // C++ division truncates toward zero, so a negative inexact quotient is one too high: -1 /
    // 1000 gives 0 and becomes -1.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Days since 1899-12-30 of a valid date.
std::int64_t DayNumber(int Year, int Month, int Day) {
    return DaysFromCivil(Year, static_cast<unsigned>(Month), static_cast<unsigned>(Day)) - Epoch1899;
}

std::int64_t TimeMSecs(int Hour, int Min, int Sec, int MSec) {
    // 01:02:03.004 gives ((1 * 60 + 2) * 60 + 3) * 1000 + 4 = 3723004. Hour 24 gives a full day,
    // which callers that add a day number carry into the next date.
    return ((static_cast<std::int64_t>(Hour) * 60 + Min) * 60 + Sec) * 1000 + MSec;
}

void SplitTime(std::int64_t ms, int& Hour, int& Min, int& Sec, int& MSec) {
    MSec = static_cast<int>(ms % 1000);
    ms /= 1000;
    Sec = static_cast<int>(ms % 60);
    ms /= 60;
    Min = static_cast<int>(ms % 60);
    // The hour is not reduced modulo 24, so a full day comes back as 24:00:00.000.
    // TryParseDateTimeParts relies on this to keep an hour of 24.
    Hour = static_cast<int>(ms / 60);
}

// Milliseconds since 1899-12-30 split into a day number and the time of day.
void SplitMSecs(std::int64_t ms, std::int64_t& Days, std::int64_t& TimeOfDay) {
    // Rounding down keeps TimeOfDay non-negative: -1 ms is day -1 with the last millisecond of
    // that day, not day 0 with a negative time.
    Days = FloorDiv(ms, MSecsPerDay);
    TimeOfDay = ms - Days * MSecsPerDay;
}

// Century years are leap years when 400 divides them: 2000 is one, 1900 is not.
bool IsLeapYear(int Year) { return (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0; }

std::string TwoDigits(int v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

std::string DatePart(std::int64_t Days) {
    int y = 0, m = 0, d = 0;
    CivilFromDays(Days + Epoch1899, y, m, d);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return buf;
}

std::string TimePart(std::int64_t TimeOfDay) {
    int h = 0, n = 0, s = 0, z = 0;
    SplitTime(TimeOfDay, h, n, s, z);
    std::string r = TwoDigits(h) + ":" + TwoDigits(n) + ":" + TwoDigits(s);
    // Milliseconds show up when they are not zero: 12:30:00, but 12:30:00.250.
    if (z != 0) {
        char buf[8];
        std::snprintf(buf, sizeof buf, ".%03d", z);
        r += buf;
    }
    return r;
}

// A run of 1..MaxLen digits at Pos.
bool ReadInt(const std::string& s, size_t& Pos, size_t MaxLen, int& Value) {
    // MaxLen also keeps Value from overflowing. Fewer digits are accepted, so "2024-1-5" parses as
    // a date. Pos moves past the digits that were read.
    size_t start = Pos;
    Value = 0;
    while (Pos < s.size() && Pos - start < MaxLen && s[Pos] >= '0' && s[Pos] <= '9') Value = Value * 10 + (s[Pos++] - '0');
    return Pos > start;
}

bool ParseDate(const std::string& s, size_t& Pos, int& Y, int& M, int& D) {
    // Each length test must come before the s[Pos++] next to it. The output fields may be partly
    // filled on failure, so callers pass scratch variables.
    return ReadInt(s, Pos, 4, Y) && Pos < s.size() && s[Pos++] == '-' && ReadInt(s, Pos, 2, M) && Pos < s.size() &&
           s[Pos++] == '-' && ReadInt(s, Pos, 2, D) && IsValidDate(Y, M, D);
}

// hh:nn[:ss[.fraction]]; fraction digits past milliseconds are dropped.
bool ParseTime(const std::string& s, size_t& Pos, std::int64_t& MSecs) {
    int h = 0, n = 0, sec = 0, ms = 0;
    if (!ReadInt(s, Pos, 2, h) || Pos >= s.size() || s[Pos++] != ':' || !ReadInt(s, Pos, 2, n)) return false;
    if (Pos < s.size() && s[Pos] == ':') {
        ++Pos;
        if (!ReadInt(s, Pos, 2, sec)) return false;
        if (Pos < s.size() && s[Pos] == '.') {
            ++Pos;
            size_t start = Pos;
            int scale = 100;
            while (Pos < s.size() && s[Pos] >= '0' && s[Pos] <= '9') {
                // The scale runs 100, 10, 1 and then 0, so ".5" gives 500 and ".2345" gives 234
                // while further digits are still consumed.
                ms += (s[Pos] - '0') * scale;
                scale /= 10;
                ++Pos;
            }
            // A point needs at least one digit after it.
            if (Pos == start) return false;
        }
    }
    if (!IsValidTime(h, n, sec, ms)) return false;
    MSecs = TimeMSecs(h, n, sec, ms);
    return true;
}

// Joining both parts in milliseconds before converting lets a time of 24:00 roll into the next day
// and gives dates before 1899-12-30 their special layout.
TDateTime FromParts(std::int64_t Days, std::int64_t TimeOfDay) { return MSecsSince1899ToDateTime(Days * MSecsPerDay + TimeOfDay); }

}  // namespace

bool IsValidDate(int Year, int Month, int Day) {
    static const int Len[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be checked before it indexes Len below.
    if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1) return false;
    int max = Len[Month - 1] + (Month == 2 && IsLeapYear(Year) ? 1 : 0);
    return Day <= max;
}

bool IsValidTime(int Hour, int Min, int Sec, int MSec) {
    // 24:00:00.000 is the end of the day and is allowed, as on the platform.
    if (Hour == 24 && Min == 0 && Sec == 0 && MSec == 0) return true;
    // A leap second, 60, is refused.
    return Hour >= 0 && Hour < 24 && Min >= 0 && Min < 60 && Sec >= 0 && Sec < 60 && MSec >= 0 && MSec < 1000;
}

TDateTime EncodeDate(int Year, int Month, int Day) {
    if (!IsValidDate(Year, Month, Day)) throw EConvertError(SDateEncodeError);
    // Midnight has no fraction, so the day number is the value itself, for negative days too.
    return TDateTime(static_cast<double>(DayNumber(Year, Month, Day)));
}

TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec) {
    if (!IsValidTime(Hour, Min, Sec, MSec)) throw EConvertError(STimeEncodeError);
    // The result is a fraction of a day: 12:00 gives 0.5, and 24:00 gives 1.0, the same value as
    // midnight of day 1.
    return TDateTime(static_cast<double>(TimeMSecs(Hour, Min, Sec, MSec)) / static_cast<double>(MSecsPerDay));
}

TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Min, int Sec, int MSec) {
    if (!IsValidDate(Year, Month, Day)) throw EConvertError(SDateEncodeError);
    if (!IsValidTime(Hour, Min, Sec, MSec)) throw EConvertError(STimeEncodeError);
    // Adding the fraction to the day number directly would be wrong for negative days, where the
    // fraction extends away from zero; FromParts handles that.
    return FromParts(DayNumber(Year, Month, Day), TimeMSecs(Hour, Min, Sec, MSec));
}

void DecodeDate(TDateTime DateTime, int& Year, int& Month, int& Day) {
    std::int64_t days = 0, t = 0;
    // Going through rounded milliseconds matters here: a value a hair below midnight counts as the
    // next day, in step with DecodeTime.
    SplitMSecs(DateTimeToMSecsSince1899(DateTime), days, t);
    CivilFromDays(days + Epoch1899, Year, Month, Day);
}

void DecodeTime(TDateTime DateTime, int& Hour, int& Min, int& Sec, int& MSec) {
    std::int64_t days = 0, t = 0;
    SplitMSecs(DateTimeToMSecsSince1899(DateTime), days, t);
    SplitTime(t, Hour, Min, Sec, MSec);
}

void DecodeDateTime(TDateTime DateTime, int& Year, int& Month, int& Day, int& Hour, int& Min, int& Sec, int& MSec) {
    std::int64_t days = 0, t = 0;
    SplitMSecs(DateTimeToMSecsSince1899(DateTime), days, t);
    CivilFromDays(days + Epoch1899, Year, Month, Day);
    SplitTime(t, Hour, Min, Sec, MSec);
}

// Before 1899-12-30 the value keeps the platform's layout: the integer part
// counts days back and the fraction, whatever its sign, is the time of day.
std::int64_t DateTimeToMSecsSince1899(TDateTime DateTime) {
    double v = DateTime.Value;
    // Rejects NaN and infinities, and the limit keeps both the cast and the product of days and
    // milliseconds within 64 bits.
    if (!std::isfinite(v) || std::fabs(v) > 1e9) throw EConvertError("Invalid floating point date value");
    double whole = std::trunc(v);
    // For -1.25 the whole part is -1 and the fraction 0.25, which means 06:00 on 1899-12-29, not
    // 18:00 on the day before.
    double frac = std::fabs(v - whole);
    auto days = static_cast<std::int64_t>(whole);
    // Rounding may yield a full day; the sum below then carries it into the next day.
    auto t = static_cast<std::int64_t>(std::llround(frac * static_cast<double>(MSecsPerDay)));
    return days * MSecsPerDay + t;
}

TDateTime MSecsSince1899ToDateTime(std::int64_t MSecs) {
    std::int64_t days = 0, t = 0;
    SplitMSecs(MSecs, days, t);
    // One division of an exact integer keeps the double as close as it can be.
    if (days >= 0) return TDateTime(static_cast<double>(MSecs) / static_cast<double>(MSecsPerDay));
    // Builds the mirrored layout for negative days. Day -1 at 06:00 is a quarter day past -1, so
    // the value becomes -(1 + 0.25) = -1.25, which DateTimeToMSecsSince1899 reads back as the same
    // moment.
    return TDateTime(-static_cast<double>(-days * MSecsPerDay + t) / static_cast<double>(MSecsPerDay));
}

TTimeStamp DateTimeToTimeStamp(TDateTime DateTime) {
    std::int64_t days = 0, t = 0;
    SplitMSecs(DateTimeToMSecsSince1899(DateTime), days, t);
    TTimeStamp ts;
    // DateDelta moves the count from 1899-12-30 to the base day of TTimeStamp.
    ts.Date = static_cast<std::int32_t>(days + DateDelta);
    ts.Time = static_cast<std::int32_t>(t);
    return ts;
}

TDateTime TimeStampToDateTime(const TTimeStamp& TimeStamp) {
    // Time must lie below a full day, so the end-of-day form 24:00 that IsValidTime allows is
    // refused here.
    if (TimeStamp.Date <= 0 || TimeStamp.Time < 0 || TimeStamp.Time >= MSecsPerDay)
        throw EConvertError("'" + std::to_string(TimeStamp.Date) + "." + std::to_string(TimeStamp.Time) +
                            "' is not a valid timestamp");
    return FromParts(static_cast<std::int64_t>(TimeStamp.Date) - DateDelta, TimeStamp.Time);
}

double TimeStampToMSecs(const TTimeStamp& TimeStamp) {
    // Widened before multiplying, since the milliseconds of many days do not fit in 32 bits. The
    // count keeps the base day of TTimeStamp, so no DateDelta is applied.
    return static_cast<double>(static_cast<std::int64_t>(TimeStamp.Date) * MSecsPerDay + TimeStamp.Time);
}

TTimeStamp MSecsToTimeStamp(double MSecs) {
    std::int64_t days = 0, t = 0;
    // Same base day as TimeStampToMSecs, hence no DateDelta here either. Fractions of a
    // millisecond are rounded.
    SplitMSecs(static_cast<std::int64_t>(std::llround(MSecs)), days, t);
    TTimeStamp ts;
    ts.Date = static_cast<std::int32_t>(days);
    ts.Time = static_cast<std::int32_t>(t);
    return ts;
}

TSQLTimeStamp DateTimeToSQLTimeStamp(TDateTime DateTime) {
    // The SQL timestamp functions count milliseconds from the TTimeStamp base day, so the 1899
    // count is shifted by DateDelta days.
    return MSecsToSQLTimeStamp(DateTimeToMSecsSince1899(DateTime) + static_cast<std::int64_t>(DateDelta) * MSecsPerDay);
}

TDateTime SQLTimeStampToDateTime(const TSQLTimeStamp& TimeStamp) {
    return MSecsSince1899ToDateTime(SQLTimeStampToMSecs(TimeStamp) -
                                    static_cast<std::int64_t>(DateDelta) * MSecsPerDay);
}

std::int64_t SQLTimeStampToMSecs(const TSQLTimeStamp& TimeStamp) {
    const TSQLTimeStamp& t = TimeStamp;
    if (!IsValidDate(t.Year, t.Month, t.Day)) throw EConvertError(SDateEncodeError);
    // Fractions holds milliseconds here. A time of 24:00:00.000 passes and counts as the start of
    // the next day, so converting back gives that day at 00:00.
    if (t.Fractions >= 1000 || !IsValidTime(t.Hour, t.Minute, t.Second, static_cast<int>(t.Fractions)))
        throw EConvertError(STimeEncodeError);
    std::int64_t days = DayNumber(t.Year, t.Month, t.Day) + DateDelta;
    return days * MSecsPerDay + TimeMSecs(t.Hour, t.Minute, t.Second, static_cast<int>(t.Fractions));
}

TSQLTimeStamp MSecsToSQLTimeStamp(std::int64_t MSecs) {
    std::int64_t days = 0, t = 0;
    SplitMSecs(MSecs, days, t);
    int y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, z = 0;
    // Two shifts are needed: from the TTimeStamp base to 1899-12-30, then to the 1970 base that
    // CivilFromDays expects.
    CivilFromDays(days - DateDelta + Epoch1899, y, m, d);
    SplitTime(t, h, n, s, z);
    TSQLTimeStamp r;
    r.Year = static_cast<std::int16_t>(y);
    r.Month = static_cast<std::uint16_t>(m);
    r.Day = static_cast<std::uint16_t>(d);
    r.Hour = static_cast<std::uint16_t>(h);
    r.Minute = static_cast<std::uint16_t>(n);
    r.Second = static_cast<std::uint16_t>(s);
    r.Fractions = static_cast<std::uint32_t>(z);
    return r;
}

TDateTime Now() {
    timeval tv{};
    ::gettimeofday(&tv, nullptr);
    std::tm lt{};
    time_t secs = tv.tv_sec;
    ::localtime_r(&secs, &lt);
    // Local time, where tm_year counts from 1900 and tm_mon from 0. A leap second is held at 59
    // because IsValidTime has no second 60, and microseconds are cut to milliseconds.
    return FromParts(DayNumber(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday),
                     TimeMSecs(lt.tm_hour, lt.tm_min, lt.tm_sec > 59 ? 59 : lt.tm_sec, static_cast<int>(tv.tv_usec / 1000)));
}

TDateTime Date() { return TDateTime(std::trunc(Now().Value)); }

std::string DateToStr(TDateTime DateTime) {
    std::int64_t days = 0, t = 0;
    SplitMSecs(DateTimeToMSecsSince1899(DateTime), days, t);
    return DatePart(days);
}

std::string TimeToStr(TDateTime DateTime) {
    std::int64_t days = 0, t = 0;
    SplitMSecs(DateTimeToMSecsSince1899(DateTime), days, t);
    return TimePart(t);
}

std::string DateTimeToStr(TDateTime DateTime) {
    std::int64_t days = 0, t = 0;
    SplitMSecs(DateTimeToMSecsSince1899(DateTime), days, t);
    // The order of the tests decides day 0 at midnight: it prints as the date 1899-12-30, not as
    // 00:00:00. Any other time on day 0 prints without a date.
    if (t == 0) return DatePart(days);
    if (days == 0) return TimePart(t);
    return DatePart(days) + " " + TimePart(t);
}

bool TryParseDateTimeParts(std::string_view Text, TDateTimeParts& Parts) {
    std::string s = Trim(Text);
    size_t pos = 0;
    TDateTimeParts p;
    std::int64_t t = 0;
    // A dash anywhere selects the date form; otherwise the whole text must be a time, and the date
    // fields keep their defaults.
    if (s.find('-') != std::string::npos) {
        if (!ParseDate(s, pos, p.Year, p.Month, p.Day)) return false;
        if (pos < s.size()) {
            // Exactly one blank or T may stand between date and time; a second blank fails in
            // ParseTime.
            if (s[pos] != ' ' && s[pos] != 'T') return false;
            ++pos;
            if (!ParseTime(s, pos, t)) return false;
        }
    } else if (!ParseTime(s, pos, t)) {
        return false;
    }
    // Refuses text left over after a complete date or time.
    if (pos != s.size()) return false;
    SplitTime(t, p.Hour, p.Minute, p.Second, p.MSec);
    Parts = p;
    return true;
}

bool TryStrToDateTime(const std::string& Text, TDateTime& Result) {
    TDateTimeParts p;
    if (!TryParseDateTimeParts(Text, p)) return false;
    // An hour of 24 is resolved here: "2024-01-31 24:00" becomes 2024-02-01 at midnight.
    Result = PartsToDateTime(p);
    return true;
}

TDateTimeParts DateTimeToParts(TDateTime DateTime) {
    TDateTimeParts p;
    DecodeDateTime(DateTime, p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second, p.MSec);
    return p;
}

std::int64_t DaysSince1899(int Year, int Month, int Day) { return DayNumber(Year, Month, Day); }

TDateTime PartsToDateTime(const TDateTimeParts& P) {
    // The fields are not checked, so the caller must pass a valid date and time.
    return FromParts(DayNumber(P.Year, P.Month, P.Day), TimeMSecs(P.Hour, P.Minute, P.Second, P.MSec));
}

// --- the fixed-width text codec

namespace {

// Width digits of a value known to fit (0 <= Value < 10^Width).
char* PutDigits(char* Out, unsigned Value, int Width) {
    // Fills from the right, so 7 with width 3 gives "007". No terminator is written; the returned
    // end lets calls be chained.
    for (int i = Width - 1; i >= 0; --i) {
        Out[i] = static_cast<char>('0' + Value % 10);
        Value /= 10;
    }
    return Out + Width;
}

char* PutDate(char* Out, const TDateTimeParts& P, bool Compact) {
    if (P.Year >= 0 && P.Year <= 9999) {
        Out = PutDigits(Out, static_cast<unsigned>(P.Year), 4);
    } else {
        // Years the calendar arithmetic reaches but four digits do not hold.
        const int n = std::snprintf(Out, 16, "%04d", P.Year);
        // Advances by the characters of the year alone; the terminator that snprintf added is
        // overwritten by what follows.
        Out += n > 0 ? n : 0;
    }
    if (!Compact) *Out++ = '-';
    Out = PutDigits(Out, static_cast<unsigned>(P.Month), 2);
    if (!Compact) *Out++ = '-';
    return PutDigits(Out, static_cast<unsigned>(P.Day), 2);
}

char* PutTime(char* Out, const TDateTimeParts& P) {
    Out = PutDigits(Out, static_cast<unsigned>(P.Hour), 2);
    *Out++ = ':';
    Out = PutDigits(Out, static_cast<unsigned>(P.Minute), 2);
    *Out++ = ':';
    Out = PutDigits(Out, static_cast<unsigned>(P.Second), 2);
    *Out++ = '.';
    // The three millisecond digits are written even when zero, unlike in TimePart, so the time has
    // a fixed width of 12.
    return PutDigits(Out, static_cast<unsigned>(P.MSec), 3);
}

// Count digits at Pos; false on anything else. The bad-digit test is folded
// into one check so that the usual text costs no branch per character.
bool GetDigits(std::string_view S, std::size_t Pos, std::size_t Count, int& Value) {
    if (Pos + Count > S.size()) return false;
    unsigned v = 0, bad = 0;
    for (std::size_t i = Pos; i < Pos + Count; ++i) {
        // Characters below '0' wrap to a huge unsigned value, so the single test d > 9 catches
        // both sides of the digit range.
        const unsigned d = static_cast<unsigned char>(S[i]) - unsigned{'0'};
        bad |= d > 9;
        v = v * 10 + d;
    }
    // Value is written even when a bad digit was found; callers must go by the return value.
    Value = static_cast<int>(v);
    return !bad;
}

// "yyyy-mm-dd" or, when Compact, "yyyymmdd"; Length gets the characters read.
bool GetDate(std::string_view S, bool Compact, TDateTimeParts& P, std::size_t& Length) {
    // The dashed form is accepted with Compact as well. The size test must come first, as it
    // covers the fixed positions read after it.
    if (S.size() >= 10 && S[4] == '-' && S[7] == '-') {
        Length = 10;
        return GetDigits(S, 0, 4, P.Year) && GetDigits(S, 5, 2, P.Month) && GetDigits(S, 8, 2, P.Day) &&
               IsValidDate(P.Year, P.Month, P.Day);
    }
    Length = 8;
    // Text shorter than eight characters fails in GetDigits, which checks the length itself.
    return Compact && GetDigits(S, 0, 4, P.Year) && GetDigits(S, 4, 2, P.Month) && GetDigits(S, 6, 2, P.Day) &&
           IsValidDate(P.Year, P.Month, P.Day);
}

// "hh:nn:ss" with an optional fraction of 1 to 9 digits, all of S.
bool GetTime(std::string_view S, TDateTimeParts& P) {
    if (S.size() < 8 || S[2] != ':' || S[5] != ':') return false;
    if (!GetDigits(S, 0, 2, P.Hour) || !GetDigits(S, 3, 2, P.Minute) || !GetDigits(S, 6, 2, P.Second)) return false;
    P.MSec = 0;
    if (S.size() > 8) {
        const std::size_t digits = S.size() - 9;
        if (S[8] != '.' || digits < 1 || digits > 9) return false;
        int fraction = 0, rest = 0;
        // Reads up to three digits as milliseconds; the loop below pads shorter ones, so ".5" goes
        // 5, 50, 500.
        if (!GetDigits(S, 9, std::min<std::size_t>(digits, 3), fraction)) return false;
        for (std::size_t i = digits; i < 3; ++i) fraction *= 10;
        // Digits four to nine must be digits but are dropped without rounding: ".123999" gives
        // 123.
        if (digits > 3 && !GetDigits(S, 12, digits - 3, rest)) return false;
        P.MSec = fraction;
    }
    return IsValidTime(P.Hour, P.Minute, P.Second, P.MSec);
}

}  // namespace

// Writes no terminator and returns the end of the text. Out needs room for the longest form, for
// which the callers below use IsoDateTimeMaxLength. Separator matters for a time stamp alone.
char* WriteIsoDateTime(char* Out, const TDateTimeParts& Parts, TDateTimeText What, char Separator, bool CompactDate) {
    if (What != TDateTimeText::Time) Out = PutDate(Out, Parts, CompactDate);
    if (What == TDateTimeText::TimeStamp) *Out++ = Separator;
    if (What != TDateTimeText::Date) Out = PutTime(Out, Parts);
    return Out;
}

void AssignIsoDateTime(std::string& Out, const TDateTimeParts& Parts, TDateTimeText What, char Separator,
                       bool CompactDate) {
    char buf[IsoDateTimeMaxLength];
    // Assigning into the caller's string lets repeated calls reuse its storage.
    Out.assign(buf, WriteIsoDateTime(buf, Parts, What, Separator, CompactDate));
}

std::string FormatIsoDateTime(const TDateTimeParts& Parts, TDateTimeText What, char Separator, bool CompactDate) {
    char buf[IsoDateTimeMaxLength];
    return std::string(buf, WriteIsoDateTime(buf, Parts, What, Separator, CompactDate));
}

bool ParseIsoDateTime(std::string_view Text, TDateTimeText What, TDateTimeParts& Parts, bool CompactDate) {
    TDateTimeParts p;
    if (What == TDateTimeText::Time) {
        // Widths are fixed and nothing is trimmed, so blanks around the text or a one-digit hour
        // fail, unlike in TryParseDateTimeParts.
        if (!GetTime(Text, p)) return false;
    } else {
        std::size_t length = 0;
        if (!GetDate(Text, CompactDate, p, length)) return false;
        Text.remove_prefix(length);
        // A time stamp may consist of the date alone; the time fields then keep their defaults.
        if (!Text.empty()) {
            if (What == TDateTimeText::Date || (Text[0] != 'T' && Text[0] != ' ')) return false;
            if (!GetTime(Text.substr(1), p)) return false;
        }
    }
    Parts = p;
    return true;
}

bool TryStoredTimeStampToDateTime(std::string_view S, TDateTime& Result) {
    // The length of "yyyy-mm-dd hh:nn:ss.zzz". This check is what keeps the fixed positions read
    // below inside the text.
    if (S.size() != 23) return false;
    const auto* c = reinterpret_cast<const unsigned char*>(S.data());
    // All the separators and digits are tested together, without a branch
    // per character: the text is nearly always well formed.
    unsigned bad = (c[4] ^ '-') | (c[7] ^ '-') | (c[10] ^ ' ') | (c[13] ^ ':') | (c[16] ^ ':') | (c[19] ^ '.');
    // Reads Count digits at Pos and records a non-digit in bad instead of stopping, so the value
    // means something only once bad has been tested.
    auto digits = [&](int Pos, int Count) {
        unsigned v = 0;
        for (int i = Pos; i < Pos + Count; ++i) {
            const unsigned d = c[i] - unsigned{'0'};
            bad |= d > 9;
            v = v * 10 + d;
        }
        return v;
    };
    const unsigned year = digits(0, 4), month = digits(5, 2), day = digits(8, 2), hour = digits(11, 2),
                   minute = digits(14, 2), second = digits(17, 2), msec = digits(20, 3);
    // Hour 24 is refused here although IsValidTime allows it. The milliseconds need no range test,
    // since three digits cannot exceed 999.
    if (bad || hour > 23 || minute > 59 || second > 59) return false;
    if (!IsValidDate(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day))) return false;
    const std::int64_t msecs = DayNumber(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day)) * MSecsPerDay +
                               TimeMSecs(static_cast<int>(hour), static_cast<int>(minute), static_cast<int>(second),
                                         static_cast<int>(msec));
    // As MSecsSince1899ToDateTime: one division of the exact count.
    Result = msecs >= 0 ? TDateTime(static_cast<double>(msecs) / static_cast<double>(MSecsPerDay))
                        : MSecsSince1899ToDateTime(msecs);
    return true;
}

TDateTime StrToDateTime(const std::string& Text) {
    TDateTime r;
    // The throwing form of TryStrToDateTime; the message quotes the text as it was passed, before
    // trimming.
    if (!TryStrToDateTime(Text, r)) throw EConvertError("'" + Text + "' is not a valid date and time");
    return r;
}

}  // namespace Zavolant::Rtl
