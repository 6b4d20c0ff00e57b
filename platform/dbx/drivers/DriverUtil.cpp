#include "dbx/drivers/DriverUtil.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace Zavolant::Dbx::DriverUtil {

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
