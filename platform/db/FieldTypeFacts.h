#pragma once
// What every layer needs to know about a field type, in one table: how its
// values are held, which other types a persistent field of it may stand for,
// whether it is a blob or text, whether a where clause can compare it, which
// neutral SQL kind it is, and how a data packet names it. Datasets, the
// record store, the provider, the data packet and the driver layer all read
// this table instead of sorting the types themselves.
#include <cstdint>

#include "db/FieldTypes.h"

namespace Zavolant::Db {

// How a value of the type is held: the variant kind its field class gives,
// and so the column kind of a store of rows. Other: anything else a variant
// holds (decimals, bytes, blobs, object kinds).
enum class TFieldStorage : std::uint8_t { Other, Boolean, Int32, Int64, Double, DateTime, String };

// Types of one family hold values of the same kind, so a persistent field of
// one may stand for a column of another. Own: only the type itself.
enum class TFieldFamily : std::uint8_t { Own, Text, Integer, LargeInt, Float, Decimal, DateTime, Bytes, Blob };

// The kind of value as a server or a data packet sees it. Money is a float
// that a packet writes as an exact decimal; the SQL layer sends it as a double.
enum class TFieldSqlKind : std::uint8_t {
    None, Boolean, Int16, Int32, Int64, Float, Money, Decimal, String, FixedString, Bytes, Memo, Blob, Date, Time,
    TimeStamp
};

struct TFieldTypeFacts {
    TFieldType Type;
    TFieldStorage Storage;
    TFieldFamily Family;
    TFieldSqlKind SqlKind;
    bool Blob;        // a value of any length, read whole (TBlobField and its kin)
    bool Text;        // the value is characters (strings and memos)
    bool Comparable;  // a where clause can compare it with "="
    // The data packet's FIELDTYPE and SUBTYPE; nullptr when a packet cannot
    // hold the type. PacketBase: the type a packet means by the FIELDTYPE
    // alone (a SUBTYPE it does not know falls back to it).
    const char* PacketType;
    const char* PacketSubType;
    bool PacketBase;
};

namespace FieldTypeFactsDetail {
using S = TFieldStorage;
using F = TFieldFamily;
using K = TFieldSqlKind;
constexpr TFieldTypeFacts Table[] = {
    // type               storage      family       sql kind         blob   text   where  packet type    subtype        base
    {ftUnknown,           S::Other,    F::Own,      K::None,         false, false, false, nullptr,        nullptr,       false},
    {ftString,            S::String,   F::Text,     K::String,       false, true,  true,  "string",       "",            true},
    {ftSmallint,          S::Int32,    F::Integer,  K::Int16,        false, false, true,  "i2",           "",            true},
    {ftInteger,           S::Int32,    F::Integer,  K::Int32,        false, false, true,  "i4",           "",            true},
    {ftWord,              S::Int32,    F::Integer,  K::Int32,        false, false, true,  "ui2",          "",            true},
    {ftBoolean,           S::Boolean,  F::Own,      K::Boolean,      false, false, true,  "boolean",      "",            true},
    {ftFloat,             S::Double,   F::Float,    K::Float,        false, false, true,  "r8",           "",            true},
    {ftCurrency,          S::Double,   F::Float,    K::Money,        false, false, true,  "r8",           "Money",       false},
    {ftBCD,               S::Other,    F::Decimal,  K::Decimal,      false, false, true,  "fixed",        "",            true},
    {ftDate,              S::DateTime, F::DateTime, K::Date,         false, false, true,  "date",         "",            true},
    {ftTime,              S::DateTime, F::DateTime, K::Time,         false, false, true,  "time",         "",            true},
    {ftDateTime,          S::DateTime, F::DateTime, K::TimeStamp,    false, false, true,  "dateTime",     "",            true},
    {ftBytes,             S::Other,    F::Bytes,    K::Bytes,        false, false, false, "bin.hex",      "Bytes",       false},
    {ftVarBytes,          S::Other,    F::Bytes,    K::Bytes,        false, false, false, "bin.hex",      "VarBytes",    false},
    {ftAutoInc,           S::Int32,    F::Integer,  K::Int32,        false, false, true,  "i4",           "Autoinc",     false},
    {ftBlob,              S::Other,    F::Blob,     K::Blob,         true,  false, false, "bin.hex",      "Binary",      true},
    {ftMemo,              S::Other,    F::Blob,     K::Memo,         true,  true,  false, "bin.hex",      "Text",        false},
    {ftGraphic,           S::Other,    F::Blob,     K::Blob,         true,  false, false, "bin.hex",      "Graphics",    false},
    {ftFmtMemo,           S::Other,    F::Blob,     K::Memo,         true,  true,  false, "bin.hex",      "Formatted",   false},
    {ftParadoxOle,        S::Other,    F::Blob,     K::Blob,         true,  false, false, "bin.hex",      "Ole",         false},
    {ftDBaseOle,          S::Other,    F::Blob,     K::Blob,         true,  false, false, "bin.hex",      "DBaseOle",    false},
    {ftTypedBinary,       S::Other,    F::Blob,     K::Blob,         true,  false, false, "bin.hex",      "TypedBinary", false},
    {ftCursor,            S::Other,    F::Own,      K::None,         false, false, false, nullptr,        nullptr,       false},
    {ftFixedChar,         S::String,   F::Text,     K::FixedString,  false, true,  true,  "string",       "FixedChar",   false},
    {ftWideString,        S::String,   F::Text,     K::String,       false, true,  true,  "string.uni",   "",            true},
    {ftLargeint,          S::Int64,    F::LargeInt, K::Int64,        false, false, true,  "i8",           "",            true},
    {ftADT,               S::Other,    F::Own,      K::None,         false, false, false, nullptr,        nullptr,       false},
    {ftArray,             S::Other,    F::Own,      K::None,         false, false, false, nullptr,        nullptr,       false},
    {ftReference,         S::Other,    F::Own,      K::None,         false, false, false, nullptr,        nullptr,       false},
    {ftDataSet,           S::Other,    F::Own,      K::None,         false, false, false, nullptr,        nullptr,       false},
    {ftOraBlob,           S::Other,    F::Blob,     K::Blob,         true,  false, false, "bin.hex",      "OraBlob",     false},
    {ftOraClob,           S::Other,    F::Blob,     K::Memo,         true,  true,  false, "bin.hex",      "OraClob",     false},
    {ftVariant,           S::Other,    F::Own,      K::None,         false, false, false, nullptr,        nullptr,       false},
    {ftInterface,         S::Other,    F::Own,      K::None,         false, false, false, nullptr,        nullptr,       false},
    {ftIDispatch,         S::Other,    F::Own,      K::None,         false, false, false, nullptr,        nullptr,       false},
    {ftGuid,              S::String,   F::Text,     K::String,       false, true,  true,  "string",       "Guid",        false},
    {ftTimeStamp,         S::DateTime, F::DateTime, K::TimeStamp,    false, false, true,  "SQLdateTime",  "",            true},
    {ftFMTBcd,            S::Other,    F::Decimal,  K::Decimal,      false, false, true,  "fixedFMT",     "",            true},
    {ftFixedWideChar,     S::String,   F::Text,     K::FixedString,  false, true,  true,  "string.uni",   "FixedChar",   false},
    {ftWideMemo,          S::Other,    F::Blob,     K::Memo,         true,  true,  false, "bin.hex",      "WideText",    false},
    {ftOraTimeStamp,      S::DateTime, F::DateTime, K::TimeStamp,    false, false, true,  nullptr,        nullptr,       false},
    {ftOraInterval,       S::String,   F::Text,     K::String,       false, true,  true,  nullptr,        nullptr,       false},
    {ftLongWord,          S::Int64,    F::LargeInt, K::Int64,        false, false, true,  "ui4",          "",            true},
    {ftShortint,          S::Int32,    F::Integer,  K::Int16,        false, false, true,  "i1",           "",            true},
    {ftByte,              S::Int32,    F::Integer,  K::Int16,        false, false, true,  "ui1",          "",            true},
    {ftExtended,          S::Double,   F::Float,    K::Float,        false, false, true,  "r8",           "Extended",    false},
    {ftConnection,        S::Other,    F::Own,      K::None,         false, false, false, nullptr,        nullptr,       false},
    {ftParams,            S::Other,    F::Own,      K::None,         false, false, false, nullptr,        nullptr,       false},
    {ftStream,            S::Other,    F::Blob,     K::Blob,         true,  false, false, nullptr,        nullptr,       false},
    {ftTimeStampOffset,   S::DateTime, F::DateTime, K::TimeStamp,    false, false, true,  nullptr,        nullptr,       false},
    {ftObject,            S::Other,    F::Own,      K::None,         false, false, false, nullptr,        nullptr,       false},
    {ftSingle,            S::Double,   F::Float,    K::Float,        false, false, true,  "r4",           "",            true},
};

constexpr bool InTypeOrder() {
    for (int i = 0; i < FieldTypeCount; ++i)
        if (Table[i].Type != static_cast<TFieldType>(i)) return false;
    return true;
}
static_assert(sizeof(Table) / sizeof(Table[0]) == FieldTypeCount, "one row per field type");
static_assert(InTypeOrder(), "rows in the order of TFieldType");
}  // namespace FieldTypeFactsDetail

// The row of a type; ftUnknown's row for a number outside the enumeration.
constexpr const TFieldTypeFacts& FieldTypeFacts(TFieldType Type) {
    const int i = static_cast<int>(Type);
    return FieldTypeFactsDetail::Table[i >= 0 && i < FieldTypeCount ? i : 0];
}

// True when a persistent field of type A may stand for a column of type B.
constexpr bool CompatibleFieldTypes(TFieldType A, TFieldType B) {
    const TFieldFamily f = FieldTypeFacts(A).Family;
    return A == B || (f != TFieldFamily::Own && f == FieldTypeFacts(B).Family);
}

}  // namespace Zavolant::Db
