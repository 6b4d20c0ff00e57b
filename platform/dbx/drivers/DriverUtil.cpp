#include "dbx/drivers/DriverUtil.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace Zavolant::Dbx::DriverUtil {

namespace {
constexpr std::int64_t UnixDaysOf1899 = -25569;  // 1899-12-30 counted from 1970-01-01

std::int64_t FloorDiv(std::int64_t A, std::int64_t B) { return A / B - ((A % B != 0) && ((A < 0) != (B < 0))); }
}  // namespace

// Howard Hinnant's days-from-civil algorithm, shifted to the 1899 epoch.
std::int64_t DaysFromCivil(int Year, int Month, int Day) {
    std::int64_t y = Year - (Month <= 2);
    const std::int64_t era = FloorDiv(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (Month + (Month > 2 ? -3 : 9)) + 2) / 5 + Day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 - UnixDaysOf1899;
}

void CivilFromDays(std::int64_t Days, int& Year, int& Month, int& Day) {
    const std::int64_t z = Days + UnixDaysOf1899 + 719468;
    const std::int64_t era = FloorDiv(z, 146097);
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    Day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    Month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    Year = static_cast<int>(yoe + era * 400 + (Month <= 2));
}

TDateTimeParts SplitDateTime(Rtl::TDateTime Value) {
    const std::int64_t ms = Rtl::DateTimeToMSecsSince1899(Value);
    const std::int64_t days = FloorDiv(ms, Rtl::MSecsPerDay);
    std::int64_t rest = ms - days * Rtl::MSecsPerDay;
    TDateTimeParts p;
    CivilFromDays(days, p.Year, p.Month, p.Day);
    p.Hour = static_cast<int>(rest / 3600000);
    rest %= 3600000;
    p.Minute = static_cast<int>(rest / 60000);
    rest %= 60000;
    p.Second = static_cast<int>(rest / 1000);
    p.MSec = static_cast<int>(rest % 1000);
    return p;
}

Rtl::TDateTime JoinDateTime(const TDateTimeParts& P) {
    const std::int64_t ms = DaysFromCivil(P.Year, P.Month, P.Day) * Rtl::MSecsPerDay +
                            ((P.Hour * 60LL + P.Minute) * 60LL + P.Second) * 1000LL + P.MSec;
    return Rtl::MSecsSince1899ToDateTime(ms);
}

namespace {

bool Digits(const char*& p, const char* end, int count, int& value) {
    value = 0;
    for (int i = 0; i < count; ++i, ++p) {
        if (p >= end || *p < '0' || *p > '9') return false;
        value = value * 10 + (*p - '0');
    }
    return true;
}

bool Expect(const char*& p, const char* end, char c) {
    if (p >= end || *p != c) return false;
    ++p;
    return true;
}

bool ParseTime(const char*& p, const char* end, TDateTimeParts& parts) {
    if (!Digits(p, end, 2, parts.Hour) || !Expect(p, end, ':') || !Digits(p, end, 2, parts.Minute)) return false;
    if (p < end && *p == ':') {
        ++p;
        if (!Digits(p, end, 2, parts.Second)) return false;
        if (p < end && *p == '.') {
            ++p;
            // Milliseconds from up to three digits; finer digits are dropped.
            int ms = 0, n = 0;
            while (p < end && *p >= '0' && *p <= '9') {
                if (n < 3) ms = ms * 10 + (*p - '0');
                ++n;
                ++p;
            }
            if (n == 0) return false;
            for (; n < 3; ++n) ms *= 10;
            parts.MSec = ms;
        }
    }
    return parts.Hour < 24 && parts.Minute < 60 && parts.Second < 60;
}

}  // namespace

bool ParseIsoDateTime(const char* Text, std::size_t Length, TDateTimeParts& Parts) {
    const char* p = Text;
    const char* end = Text + Length;
    TDateTimeParts parts;
    if (Length >= 3 && Text[2] == ':') {
        if (!ParseTime(p, end, parts)) return false;
    } else {
        if (!Digits(p, end, 4, parts.Year) || !Expect(p, end, '-') || !Digits(p, end, 2, parts.Month) ||
            !Expect(p, end, '-') || !Digits(p, end, 2, parts.Day))
            return false;
        if (parts.Month < 1 || parts.Month > 12 || parts.Day < 1 || parts.Day > 31) return false;
        if (p < end && (*p == ' ' || *p == 'T')) {
            ++p;
            if (!ParseTime(p, end, parts)) return false;
        }
    }
    if (p != end) return false;
    Parts = parts;
    return true;
}

namespace {

// Writes Value as Width digits; false when it does not fit (printf decides then).
bool PutDigits(char*& Out, int Value, int Width) {
    if (Value < 0) return false;
    for (int i = Width - 1; i >= 0; --i) {
        Out[i] = static_cast<char>('0' + Value % 10);
        Value /= 10;
    }
    Out += Width;
    return Value == 0;
}

// Parameters of every bound date-time pass here: no printf for the usual values.
bool PutDate(char*& Out, const TDateTimeParts& P) {
    if (!PutDigits(Out, P.Year, 4)) return false;
    *Out++ = '-';
    if (!PutDigits(Out, P.Month, 2)) return false;
    *Out++ = '-';
    return PutDigits(Out, P.Day, 2);
}

bool PutTime(char*& Out, const TDateTimeParts& P) {
    if (!PutDigits(Out, P.Hour, 2)) return false;
    *Out++ = ':';
    if (!PutDigits(Out, P.Minute, 2)) return false;
    *Out++ = ':';
    if (!PutDigits(Out, P.Second, 2)) return false;
    *Out++ = '.';
    return PutDigits(Out, P.MSec, 3);
}

std::string PrintfDate(const TDateTimeParts& P) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", P.Year, P.Month, P.Day);
    return buf;
}

std::string PrintfTime(const TDateTimeParts& P) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", P.Hour, P.Minute, P.Second, P.MSec);
    return buf;
}

}  // namespace

std::string FormatIsoDate(const TDateTimeParts& P) {
    char buf[16];
    char* out = buf;
    return PutDate(out, P) ? std::string(buf, out) : PrintfDate(P);
}

std::string FormatIsoTime(const TDateTimeParts& P) {
    char buf[16];
    char* out = buf;
    return PutTime(out, P) ? std::string(buf, out) : PrintfTime(P);
}

std::string FormatIsoTimeStamp(const TDateTimeParts& P) {
    char buf[32];
    char* out = buf;
    if (PutDate(out, P)) {
        *out++ = ' ';
        if (PutTime(out, P)) return std::string(buf, out);
    }
    return PrintfDate(P) + " " + PrintfTime(P);
}

void AssignIsoDateTime(std::string& Out, const TDateTimeParts& P, TColumnType Type) {
    char buf[32];
    char* out = buf;
    bool fits = true;
    if (Type != TColumnType::Time) fits = PutDate(out, P);
    if (fits && Type != TColumnType::Date && Type != TColumnType::Time) *out++ = ' ';
    if (fits && Type != TColumnType::Date) fits = PutTime(out, P);
    if (fits) {
        Out.assign(buf, out);
        return;
    }
    Out = Type == TColumnType::Date ? FormatIsoDate(P) : Type == TColumnType::Time ? FormatIsoTime(P)
                                                                                     : FormatIsoTimeStamp(P);
}

std::unique_ptr<TDriverStatement> ExecuteWith(TDriverConnection& Connection, const std::string& Sql,
                                              std::initializer_list<Rtl::Variant> Args) {
    auto s = Connection.Prepare(Sql);
    int i = 0;
    for (const Rtl::Variant& arg : Args) s->Bind(i++, arg);
    s->Execute();
    return s;
}

const TColumnDesc& TColumnsStatement::Column(int Index) const {
    if (Index < 0 || Index >= ColumnCount()) throw EDriverError(FDriverName + ": column index out of range");
    return FColumns[static_cast<std::size_t>(Index)];
}

std::string& TColumnsStatement::KeptText(int Index) const {
    const auto i = static_cast<std::size_t>(Index);
    if (FTexts.size() <= i) FTexts.resize(std::max(FColumns.size(), i + 1));
    return FTexts[i];
}

}  // namespace Zavolant::Dbx::DriverUtil
