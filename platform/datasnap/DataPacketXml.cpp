// The XML form of a data packet.
//
//   <?xml version="1.0" encoding="UTF-8" standalone="yes"?>
//   <DATAPACKET Version="2.0"><METADATA><FIELDS>
//     <FIELD attrname="NAME" fieldtype="string" WIDTH="30"/> ...
//   </FIELDS><PARAMS name="value" .../></METADATA>
//   <ROWDATA><ROW NAME="..." .../> ...</ROWDATA></DATAPACKET>
//
// (written without the line breaks shown here, apart from one after the
// declaration). FIELD attributes: attrname, fieldtype, then required,
// readonly and hidden ("true", only when set), SUBTYPE, WIDTH and DECIMALS.
// WIDTH is the Size of strings and byte fields (always written) and of any
// other non-decimal type whose Size is not 0; decimals write their Precision
// as WIDTH and their Scale as DECIMALS. Provider flags other than the usual
// pfInUpdate + pfInWhere go into a child <PARAM Name="PROVFLAGS" Value="n"
// Type="i4"/> with the bits pfInUpdate 1, pfInWhere 2, pfInKey 4, pfHidden 8.
//
// A ROW has one attribute per value that is not null, named after the field.
// Names that are not XML names are written with each offending character as
// _xHHHH_ (its code in hex); a field named like a ROW attribute of our own
// gets its first character written that way.
// Values:
//   integers           decimal digits
//   boolean            TRUE / FALSE
//   r4, r8             the shortest text that reads back to the same double
//   r8 Money           exact decimal text (up to 4 decimals)
//   fixed, fixedFMT    the decimal's own text, its scale kept (-123.4500)
//   date               20261217 (also read: 2026-12-17)
//   time               20:15:30.123, always three decimals (also read: without
//                      them, or with up to 9, cut to milliseconds)
//   dateTime, SQLdateTime   20261217T20:15:30.123 (also read: ISO 8601
//                      2026-12-17T20:15:30.123, or a blank for the T)
//   memos (Text, WideText, Formatted, OraClob)   the text itself
//   other bin.hex      base64 with padding
// A date field keeps the date part of its value, a time field the time of day.
// In attribute values &, <, >, " are escaped as entities and control
// characters as three-digit character references (CR "&#013;", LF "&#010;").
//
// Change information: when the packet has it, every ROW carries RowState with
// the TRowState number. In a row whose state is rsModified an absent value is
// unchanged, and the values changed to null are listed by (XML) name,
// separated by blanks, in a RowNulls attribute.
#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include <pugixml.hpp>

#include "datasnap/DataPacket.h"
#include "db/DBError.h"
#include "db/FieldTypeFacts.h"
#include "rtl/IniFiles.h"
#include "rtl/SysUtils.h"

namespace Zavolant::DataSnap {

using namespace Db;
using Rtl::Variant;

namespace {

constexpr const char* RowStateAttr = "RowState";
constexpr const char* RowNullsAttr = "RowNulls";
constexpr const char* ProvFlagsParam = "PROVFLAGS";

// A reading or writing problem; the public entry points turn it into
// EDatabaseError with the context (file name) in front.
struct PacketError {
    std::string Reason;
};

// Takes the place of DatabaseError inside this namespace, so that WriteRows and ReadRows can catch
// the reason and put the row and field in front before it leaves as a database error.
[[noreturn]] void Fail(std::string Reason) { throw PacketError{std::move(Reason)}; }

// ------------------------------------------------------------------ value kinds

enum class Kind { String, Int, Bool, Float, Money, Decimal, Date, Time, DateTime, Text, Bytes };

// Reduces the field types to the few text forms of the packet. AppendValue and ParseValue both
// switch on the result, so moving a type to another kind changes what is written and what is
// accepted alike. Types without an SQL kind end up as Bytes.
Kind KindOf(TFieldType T) {
    switch (FieldTypeFacts(T).SqlKind) {
        case TFieldSqlKind::String:
        case TFieldSqlKind::FixedString: return Kind::String;
        case TFieldSqlKind::Int16:
        case TFieldSqlKind::Int32:
        case TFieldSqlKind::Int64: return Kind::Int;
        case TFieldSqlKind::Boolean: return Kind::Bool;
        case TFieldSqlKind::Float: return Kind::Float;
        case TFieldSqlKind::Money: return Kind::Money;
        case TFieldSqlKind::Decimal: return Kind::Decimal;
        case TFieldSqlKind::Date: return Kind::Date;
        case TFieldSqlKind::Time: return Kind::Time;
        case TFieldSqlKind::TimeStamp: return Kind::DateTime;
        case TFieldSqlKind::Memo: return Kind::Text;
        case TFieldSqlKind::Bytes:
        case TFieldSqlKind::Blob:
        case TFieldSqlKind::None: break;
    }
    return Kind::Bytes;
}

// True for the types whose WIDTH is written even when it is 0. Blobs also have the kind Bytes but
// are left out, so ParseValue does not hold their values to a width.
bool HasWidth(TFieldType T) {
    Kind k = KindOf(T);
    return k == Kind::String || T == ftBytes || T == ftVarBytes;
}

// Gives the inclusive limits used on both sides, so a value that AppendValue lets through is also
// in range for ParseValue. A type not named here gets the full 64-bit range.
void IntRange(TFieldType T, std::int64_t& Min, std::int64_t& Max) {
    switch (T) {
        case ftShortint: Min = INT8_MIN, Max = INT8_MAX; break;
        case ftByte: Min = 0, Max = UINT8_MAX; break;
        case ftSmallint: Min = INT16_MIN, Max = INT16_MAX; break;
        case ftWord: Min = 0, Max = UINT16_MAX; break;
        case ftInteger:
        case ftAutoInc: Min = INT32_MIN, Max = INT32_MAX; break;
        case ftLongWord: Min = 0, Max = UINT32_MAX; break;
        default: Min = INT64_MIN, Max = INT64_MAX; break;
    }
}

// ------------------------------------------------------------------ XML names

bool IsNameStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80; }
bool IsNameChar(unsigned char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-'; }

void AppendHexEscape(std::string& Out, unsigned Code) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "_x%04X_", Code);
    Out += buf;
}

// Works byte by byte, with a stricter test for the first one because a digit, a point or a hyphen
// may not start an XML name: "1st" becomes "_x0031_st", "A B" becomes "A_x0020_B" and "a_xb"
// becomes "a_x005F_xb". An empty name gives an empty result, so WriteFields and WritePacket refuse
// empty names beforehand.
std::string EncodeName(std::string_view Name) {
    std::string out;
    out.reserve(Name.size());
    for (std::size_t i = 0; i < Name.size(); ++i) {
        auto c = static_cast<unsigned char>(Name[i]);
        bool ok = i == 0 ? IsNameStart(c) : IsNameChar(c);
        // "_x" is escaped so that decoding never mistakes a plain name for an escape.
        if (c == '_' && i + 1 < Name.size() && Name[i + 1] == 'x') ok = false;
        if (ok)
            out += static_cast<char>(c);
        else
            AppendHexEscape(out, c);
    }
    return out;
}

// A field's ROW attribute name: never one of the ROW's own attributes.
std::string EncodeFieldName(std::string_view Name) {
    std::string out = EncodeName(Name);
    // The comparison is exact, as XML names are case-sensitive: "RowState" becomes
    // "_x0052_owState", while "ROWSTATE" stays as it is.
    if (out == RowStateAttr || out == RowNullsAttr) {
        std::string escaped;
        AppendHexEscape(escaped, static_cast<unsigned char>(out[0]));
        out = escaped + out.substr(1);
    }
    return out;
}

// Handles codes up to 0xFFFF, the most that the four hex digits of an escape can give, so three
// bytes are enough. Code 0xE9 takes the middle branch: 0xC0 | 3 and 0x80 | 0x29 give the bytes C3
// A9.
void AppendUtf8(std::string& Out, unsigned Code) {
    if (Code < 0x80) {
        Out += static_cast<char>(Code);
    } else if (Code < 0x800) {
        Out += static_cast<char>(0xC0 | (Code >> 6));
        Out += static_cast<char>(0x80 | (Code & 0x3F));
    } else {
        Out += static_cast<char>(0xE0 | (Code >> 12));
        Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (Code & 0x3F));
    }
}

// Undoes EncodeName for parameter names and for error messages; field attributes are matched in
// their encoded form instead. Text that does not have the full shape of an escape is copied as it
// stands.
std::string DecodeName(std::string_view Name) {
    std::string out;
    for (std::size_t i = 0; i < Name.size(); ++i) {
        unsigned code = 0;
        // An escape is seven characters long, so its closing underscore is at i + 6. from_chars
        // must use up all four digits, which rules out something like "_x20G0_".
        if (Name[i] == '_' && i + 6 < Name.size() && Name[i + 1] == 'x' && Name[i + 6] == '_' &&
            std::from_chars(Name.data() + i + 2, Name.data() + i + 6, code, 16).ptr == Name.data() + i + 6) {
            AppendUtf8(out, code);
            i += 6;
        } else {
            out += Name[i];
        }
    }
    return out;
}

// ------------------------------------------------------------------ writing

void AppendEscaped(std::string& Out, std::string_view S) {
    // An apostrophe needs no escape because values are put in double quotes. Line ends and tabs do
    // need one: an XML reader turns raw ones in an attribute value into blanks, so they would not
    // come back as written.
    for (char ch : S) {
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '&': Out += "&amp;"; break;
            case '<': Out += "&lt;"; break;
            case '>': Out += "&gt;"; break;
            case '"': Out += "&quot;"; break;
            default:
                if (c < 0x20) {
                    // A NUL cannot be written in XML in any form.
                    if (c == 0) Fail("the text holds a NUL character, which a data packet cannot carry as text");
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "&#%03u;", c);
                    Out += buf;
                } else {
                    Out += ch;
                }
        }
    }
}

void AppendAttr(std::string& Out, std::string_view Name, std::string_view Value) {
    Out += ' ';
    Out += Name;
    Out += "=\"";
    AppendEscaped(Out, Value);
    Out += '"';
}

// std::to_chars ignores the locale and, without a given precision, writes the shortest digits from
// which a double reads back unchanged. The buffer has room for any 64-bit integer or such double.
template <typename T>
void AppendNumber(std::string& Out, T Value) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, Value);
    Out.append(buf, r.ptr);
}

// The packet's date-time text: compact date, 'T' between date and time.
void AppendDateTime(std::string& Out, Rtl::TDateTime Value, Rtl::TDateTimeText What) {
    char buf[Rtl::IsoDateTimeMaxLength];
    Out.append(buf, Rtl::WriteIsoDateTime(buf, Rtl::DateTimeToParts(Value), What, 'T', true));
}

constexpr char Base64Chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Full groups of three bytes give four characters; one or two bytes left over are filled up with
// zero bits and marked with padding. The bytes 4D 61 give "TWE=" and 4D alone gives "TQ==".
// ParseBase64 insists on those zero bits.
void AppendBase64(std::string& Out, const Rtl::TBytes& Data) {
    std::size_t i = 0, n = Data.size();
    Out.reserve(Out.size() + (n + 2) / 3 * 4);
    for (; i + 3 <= n; i += 3) {
        unsigned v = (Data[i] << 16) | (Data[i + 1] << 8) | Data[i + 2];
        Out += Base64Chars[(v >> 18) & 63];
        Out += Base64Chars[(v >> 12) & 63];
        Out += Base64Chars[(v >> 6) & 63];
        Out += Base64Chars[v & 63];
    }
    if (i < n) {
        unsigned v = Data[i] << 16;
        if (i + 1 < n) v |= Data[i + 1] << 8;
        Out += Base64Chars[(v >> 18) & 63];
        Out += Base64Chars[(v >> 12) & 63];
        Out += i + 1 < n ? Base64Chars[(v >> 6) & 63] : '=';
        Out += '=';
    }
}

// Appends the attribute value text (escaped) of a non-null value.
void AppendValue(std::string& Out, const TPacketField& F, const Variant& V) {
    switch (KindOf(F.DataType)) {
        case Kind::String:
        case Kind::Text: AppendEscaped(Out, V.AsString()); break;
        case Kind::Int: {
            std::int64_t v = V.AsInt64(), lo, hi;
            IntRange(F.DataType, lo, hi);
            // Checked against the field's type, not the variant's: 300 in an ftByte field (0 to
            // 255) fails here instead of producing a packet that ParseValue would refuse.
            if (v < lo || v > hi) Fail(std::to_string(v) + " is out of the range of " + PacketTypeName(F.DataType).FieldType);
            AppendNumber(Out, v);
            break;
        }
        case Kind::Bool: Out += V.AsBoolean() ? "TRUE" : "FALSE"; break;
        case Kind::Float: AppendNumber(Out, V.AsDouble()); break;
        case Kind::Money: {
            // Scaled counts ten-thousandths, so 125000 stands for 12.5 and no binary fraction
            // comes in between.
            Rtl::TCurrency c = V.AsCurrency();
            Out += Rtl::TBcd::FromScaled(c.Scaled, 4).ToString();
            break;
        }
        case Kind::Decimal: Out += V.AsBcd().ToString(); break;
        case Kind::Date: AppendDateTime(Out, V.AsDateTime(), Rtl::TDateTimeText::Date); break;
        case Kind::Time: AppendDateTime(Out, V.AsDateTime(), Rtl::TDateTimeText::Time); break;
        case Kind::DateTime: AppendDateTime(Out, V.AsDateTime(), Rtl::TDateTimeText::TimeStamp); break;
        case Kind::Bytes: AppendBase64(Out, V.AsBytes()); break;
    }
}

std::string FieldLabel(const TPacketField& F, std::size_t Index) {
    return F.Name.empty() ? "field " + std::to_string(Index + 1) : "field '" + F.Name + "'";
}

// Fills Names with one attribute name per field, in field order. WriteRows uses them by index, so
// this must run first and Names must arrive empty.
void WriteFields(std::string& Out, const TDataPacket& P, std::vector<std::string>& Names) {
    Out += "<FIELDS>";
    std::unordered_map<std::string, std::size_t> seen;
    for (std::size_t i = 0; i < P.Fields().size(); ++i) {
        const TPacketField& f = P.Fields()[i];
        if (f.Name.empty()) Fail("field " + std::to_string(i + 1) + " has no name");
        Names.push_back(EncodeFieldName(f.Name));
        // Compared in upper case, because IndexOfField ignores case and could not tell "Name" from
        // "NAME".
        if (!seen.emplace(Rtl::UpperCase(f.Name), i).second) Fail("the field name '" + f.Name + "' is used twice");
        TPacketTypeName tn{};
        try {
            tn = PacketTypeName(f.DataType);
        } catch (const EDatabaseError& e) {
            Fail("field '" + f.Name + "': " + e.Message());
        }
        // The pair written must lead back to the same type. PacketFieldType answers an unknown
        // SUBTYPE with the base type, so an unusual one can pass on a base type but fails on
        // another.
        if (!f.SubType.empty() && PacketFieldType(tn.FieldType, f.SubType) != f.DataType)
            Fail("field '" + f.Name + "': SUBTYPE '" + f.SubType + "' does not fit field type " +
                 FieldTypeName(f.DataType));
        Out += "<FIELD";
        AppendAttr(Out, "attrname", f.Name);
        AppendAttr(Out, "fieldtype", tn.FieldType);
        if (f.Required) AppendAttr(Out, "required", "true");
        if (f.ReadOnly) AppendAttr(Out, "readonly", "true");
        if (f.Hidden) AppendAttr(Out, "hidden", "true");
        std::string sub = PacketSubType(f);
        if (!sub.empty()) AppendAttr(Out, "SUBTYPE", sub);
        bool decimal = f.DataType == ftBCD || f.DataType == ftFMTBcd;
        // The same limit as in ReadCount. All three numbers are checked whatever the type,
        // although a decimal writes Precision and Scale and other types write Size.
        for (int width : {f.Size, f.Precision, f.Scale})
            if (width < 0 || width > MaxPacketFieldWidth)
                Fail("field '" + f.Name + "' has the size " + std::to_string(width) +
                     ", outside what a data packet allows (0 to " + std::to_string(MaxPacketFieldWidth) + ")");
        if (decimal) {
            AppendAttr(Out, "WIDTH", std::to_string(f.Precision));
            AppendAttr(Out, "DECIMALS", std::to_string(f.Scale));
        } else if (HasWidth(f.DataType) || f.Size != 0) {
            AppendAttr(Out, "WIDTH", std::to_string(f.Size));
        }
        // Left out when equal to the default that TPacketField starts with, because ReadField
        // keeps that default when there is no PARAM. The two must stay the same.
        if (f.ProviderFlags == TProviderFlags{pfInUpdate, pfInWhere}) {
            Out += "/>";
        } else {
            Out += "><PARAM Name=\"";
            Out += ProvFlagsParam;
            Out += "\" Value=\"";
            AppendNumber(Out, f.ProviderFlags.Bits());
            Out += "\" Type=\"i4\"/></FIELD>";
        }
    }
    Out += "</FIELDS>";
}

// Null and unassigned values get no attribute, so in an ordinary row both read back as the Null
// that AppendRow puts there. In a modified row they differ: Null goes into the RowNulls list,
// while unassigned leaves no trace and reads back as unchanged.
void WriteRows(std::string& Out, const TDataPacket& P, const std::vector<std::string>& Names) {
    Out += "<ROWDATA>";
    const auto& fields = P.Fields();
    std::string nulls;
    for (int r = 0; r < P.RowCount(); ++r) {
        auto row = P.Row(r);
        TRowState state = P.RowState(r);
        bool modified = P.HasChangeLog() && state == TRowState::rsModified;
        Out += "<ROW";
        if (P.HasChangeLog()) {
            Out += " RowState=\"";
            AppendNumber(Out, static_cast<int>(state));
            Out += '"';
        }
        nulls.clear();
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const Variant& v = row[i];
            if (v.IsEmpty() || v.IsNull()) {
                if (modified && v.IsNull()) {
                    if (!nulls.empty()) nulls += ' ';
                    // Encoded names hold no blanks (a blank becomes "_x0020_"), so a blank is a
                    // clear separator for ReadRows.
                    nulls += Names[i];
                }
                continue;
            }
            Out += ' ';
            Out += Names[i];
            Out += "=\"";
            // Both kinds of error get the row, counted from 1, and the field in front. PacketError
            // is a plain struct and not an Rtl::Exception, so it needs its own handler.
            try {
                AppendValue(Out, fields[i], v);
            } catch (const Rtl::Exception& e) {
                Fail("row " + std::to_string(r + 1) + ", " + FieldLabel(fields[i], i) + ": " + e.Message());
            } catch (const PacketError& e) {
                Fail("row " + std::to_string(r + 1) + ", " + FieldLabel(fields[i], i) + ": " + e.Reason);
            }
            Out += '"';
        }
        if (!nulls.empty()) AppendAttr(Out, RowNullsAttr, nulls);
        Out += "/>";
    }
    Out += "</ROWDATA>";
}

// Builds the whole packet as one string, so a failure halfway hands out nothing. The fields go
// first because WriteFields fills the names that WriteRows needs.
std::string WritePacket(const TDataPacket& P) {
    std::string out;
    // A rough guess of 16 characters per value to save reallocations: 100 rows of 5 fields reserve
    // 256 + 8000 characters.
    out.reserve(256 + static_cast<std::size_t>(P.RowCount()) * P.Fields().size() * 16);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    out += "<DATAPACKET Version=\"2.0\"><METADATA>";
    std::vector<std::string> names;
    WriteFields(out, P, names);
    out += "<PARAMS";
    for (const TPacketParam& p : P.Params) {
        if (p.Name.empty()) Fail("a packet parameter has no name");
        AppendAttr(out, EncodeName(p.Name), p.Value);
    }
    out += "/></METADATA>";
    WriteRows(out, P, names);
    out += "</DATAPACKET>\n";
    return out;
}

// ------------------------------------------------------------------ reading

bool IsXmlBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The number must fill the text to its end and fit into 64 bits. std::from_chars takes a leading
// minus but not a plus, so one plus is removed first; "++5" still fails.
bool ParseInt(std::string_view S, std::int64_t& V) {
    if (!S.empty() && S[0] == '+') S.remove_prefix(1);
    if (S.empty() || S[0] == '+' || S[0] == ' ') return false;
    auto r = std::from_chars(S.data(), S.data() + S.size(), V);
    return r.ec == std::errc() && r.ptr == S.data() + S.size();
}

bool ParseDateTime(std::string_view S, Kind K, Rtl::TDateTime& Out) {
    const Rtl::TDateTimeText what = K == Kind::Date   ? Rtl::TDateTimeText::Date
                                    : K == Kind::Time ? Rtl::TDateTimeText::Time
                                                      : Rtl::TDateTimeText::TimeStamp;
    Rtl::TDateTimeParts parts;
    if (!Rtl::ParseIsoDateTime(S, what, parts, true)) return false;
    Out = Rtl::PartsToDateTime(parts);
    return true;
}

int Base64Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Strict base64 with padding; line breaks and blanks are skipped.
bool ParseBase64(std::string_view S, Rtl::TBytes& Out) {
    // acc collects six bits per character and gives up a byte as soon as eight are there. Older
    // bits drop out at the top of the unsigned number, which does not matter since just the low
    // ones are read.
    Out.clear();
    Out.reserve(S.size() / 4 * 3);
    unsigned acc = 0;
    int bits = 0, pad = 0;
    for (char ch : S) {
        auto c = static_cast<unsigned char>(ch);
        if (IsXmlBlank(ch)) continue;
        if (c == '=') {
            ++pad;
            continue;
        }
        int v = Base64Value(c);
        // A digit after padding is refused, so two encoded texts joined together do not pass as
        // one when the first ends in padding.
        if (v < 0 || pad > 0) return false;
        acc = (acc << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            Out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFF));
        }
    }
    // Left-over bits must be the zero fill of the last group, matched by its padding.
    if (bits == 0) return pad == 0;
    // "TWE=" leaves 2 bits and has one '=', "TQ==" leaves 4 bits and has two. "TWF=" fails because
    // F ends in the bits 01, and a single left-over character leaves 6 bits, which fits neither
    // case.
    return (bits == 4 && pad == 2) || (bits == 2 && pad == 1) ? (acc & ((1u << bits) - 1)) == 0 : false;
}

// Characters (code points) of UTF-8 text.
std::size_t CharacterCount(std::string_view S) {
    // Counts the bytes that are not continuation bytes (10xxxxxx), so "é", stored as C3 A9, counts
    // once.
    return static_cast<std::size_t>(
        std::count_if(S.begin(), S.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

[[noreturn]] void LongerThanWidth(const TPacketField& F, std::size_t Length, const char* Unit) {
    Fail("the value has " + std::to_string(Length) + " " + Unit + ", more than the field's WIDTH of " +
         std::to_string(F.Size));
}

// The reverse of AppendValue for one attribute text. A branch that cannot read its text leaves the
// switch with break and ends in the common error at the bottom; the width errors are thrown
// directly. ReadRows adds row and field to either.
Variant ParseValue(const TPacketField& F, std::string_view S) {
    switch (KindOf(F.DataType)) {
        case Kind::String:
            // A field never holds more than its width; more is a forged or
            // damaged packet, not a value to load whole.
            if (F.Size > 0 && S.size() > static_cast<std::size_t>(F.Size)) {
                // The byte count tested first is never below the character count, so counting is
                // needed just for texts that could be too long. A width of 3 takes "äöü", which
                // has 6 bytes but 3 characters.
                if (std::size_t chars = CharacterCount(S); chars > static_cast<std::size_t>(F.Size))
                    LongerThanWidth(F, chars, "characters");
            }
            return Variant(std::string(S));
        case Kind::Text: return Variant(std::string(S));
        case Kind::Int: {
            std::int64_t v = 0, lo, hi;
            IntRange(F.DataType, lo, hi);
            if (!ParseInt(S, v) || v < lo || v > hi) break;
            // ftLongWord reaches 4294967295, which a signed 32-bit integer cannot hold, so it
            // travels as 64 bits like ftLargeint. The cast below relies on the range check for the
            // smaller types.
            if (F.DataType == ftLargeint || F.DataType == ftLongWord) return Variant(v);
            return Variant(static_cast<std::int32_t>(v));
        }
        case Kind::Bool:
            if (Rtl::SameText(S, "TRUE")) return Variant(true);
            if (Rtl::SameText(S, "FALSE")) return Variant(false);
            break;
        case Kind::Float: {
            double v = 0;
            // std::from_chars does not accept a plus sign. The number must fill the text to its
            // end, so "1.5x" and "1,5" fail.
            if (!S.empty() && S[0] == '+') S.remove_prefix(1);
            auto r = std::from_chars(S.data(), S.data() + S.size(), v);
            if (S.empty() || r.ec != std::errc() || r.ptr != S.data() + S.size()) break;
            return Variant(v);
        }
        case Kind::Money: {
            Rtl::TBcd b;
            Rtl::TCurrency c;
            // Read by way of a decimal, not a double, so that a fraction like 0.1 arrives exactly
            // as 1000 ten-thousandths.
            if (!Rtl::TBcd::TryFromString(std::string(S), b) || !b.ToScaled(4, c.Scaled)) break;
            return Variant(c);
        }
        case Kind::Decimal: {
            Rtl::TBcd b;
            if (!Rtl::TBcd::TryFromString(std::string(S), b)) break;
            return Variant(std::move(b));
        }
        case Kind::Date:
        case Kind::Time:
        case Kind::DateTime: {
            Rtl::TDateTime d;
            if (!ParseDateTime(S, KindOf(F.DataType), d)) break;
            return Variant(d);
        }
        case Kind::Bytes: {
            Rtl::TBytes b;
            if (!ParseBase64(S, b)) break;
            if (HasWidth(F.DataType) && F.Size > 0 && b.size() > static_cast<std::size_t>(F.Size))
                LongerThanWidth(F, b.size(), "bytes");
            return Variant(std::move(b));
        }
    }
    // At most 40 bytes of the text are quoted, so a large damaged value does not swell the
    // message.
    std::string shown = S.size() > 40 ? std::string(S.substr(0, 40)) + "..." : std::string(S);
    TPacketTypeName tn = PacketTypeName(F.DataType);
    Fail("'" + shown + "' is not a valid " + tn.FieldType + (tn.SubType[0] ? std::string(" ") + tn.SubType : "") +
         " value");
}

bool ReadFlag(const pugi::xml_node& N, const char* Name) { return Rtl::SameText(N.attribute(Name).value(), "true"); }

// A missing attribute counts as 0, the same as the default of Size, Precision and Scale. F serves
// the messages alone, so its Name must be set before the call.
int ReadCount(const pugi::xml_node& N, const char* Attr, const TPacketField& F) {
    pugi::xml_attribute a = N.attribute(Attr);
    if (!a) return 0;
    std::int64_t v = 0;
    if (!ParseInt(a.value(), v) || v < 0)
        Fail("field '" + F.Name + "' has the invalid " + Attr + " '" + a.value() + "'");
    if (v > MaxPacketFieldWidth)
        Fail("field '" + F.Name + "' has the " + Attr + " " + a.value() + ", more than the largest a data packet allows (" +
             std::to_string(MaxPacketFieldWidth) + ")");
    return static_cast<int>(v);
}

TPacketField ReadField(const pugi::xml_node& N, std::size_t Index) {
    TPacketField f;
    f.Name = N.attribute("attrname").value();
    if (f.Name.empty()) Fail("field " + std::to_string(Index + 1) + " has no attrname");
    std::string type = N.attribute("fieldtype").value();
    std::string sub = N.attribute("SUBTYPE").value();
    f.DataType = PacketFieldType(type, sub);
    if (f.DataType == ftUnknown) Fail("field '" + f.Name + "' has the unknown field type '" + type + "'");
    // A SUBTYPE that differs from the usual one of the type is kept, so that PacketSubType writes
    // the same text again. This happens when PacketFieldType did not know it and answered with the
    // base type.
    if (!Rtl::SameText(sub, PacketTypeName(f.DataType).SubType)) f.SubType = sub;
    f.Required = ReadFlag(N, "required");
    f.ReadOnly = ReadFlag(N, "readonly");
    f.Hidden = ReadFlag(N, "hidden");
    if (f.DataType == ftBCD || f.DataType == ftFMTBcd) {
        f.Precision = ReadCount(N, "WIDTH", f);
        f.Scale = ReadCount(N, "DECIMALS", f);
    } else {
        f.Size = ReadCount(N, "WIDTH", f);
    }
    for (pugi::xml_node p : N.children("PARAM")) {
        if (std::strcmp(p.attribute("Name").value(), ProvFlagsParam) != 0) continue;
        std::int64_t bits = 0;
        if (!ParseInt(p.attribute("Value").value(), bits) || bits < 0 || bits > 15)
            Fail("field '" + f.Name + "' has the invalid provider flags '" + p.attribute("Value").value() + "'");
        // The value replaces the default flags rather than adding to them, so 0 means no flags.
        // Bit positions follow the numeric values of TProviderFlag: 5 is 1 + 4 and sets pfInUpdate
        // and pfInKey.
        f.ProviderFlags = {};
        for (TProviderFlag flag : {pfInUpdate, pfInWhere, pfInKey, pfHidden})
            if (bits & (1 << flag)) f.ProviderFlags.Include(flag);
    }
    return f;
}

// Finds the field of a ROW attribute by its encoded name. Map holds views into the strings of
// Names, so Names must not change once Map is filled, and the views in a copy would still point
// into the original.
struct NameIndex {
    std::vector<std::string> Names;
    std::unordered_map<std::string_view, int> Map;

    int Find(std::string_view Name, int Expected) const {
        // WriteRows emits values in field order, so a right guess saves the hash lookup. Expected
        // may be one past the last field, hence the range check.
        if (Expected < static_cast<int>(Names.size()) && Names[static_cast<std::size_t>(Expected)] == Name)
            return Expected;
        auto it = Map.find(Name);
        return it == Map.end() ? -1 : it->second;
    }
};

// The states are single bits, and a combination such as 3 is refused.
TRowState ReadRowState(const pugi::xml_attribute& A, int Row) {
    std::int64_t v = -1;
    ParseInt(A.value(), v);
    switch (v) {
        case 0: return TRowState::rsUnmodified;
        case 1: return TRowState::rsOriginal;
        case 2: return TRowState::rsDeleted;
        case 4: return TRowState::rsInserted;
        case 8: return TRowState::rsModified;
        default: Fail("row " + std::to_string(Row + 1) + " has the invalid RowState '" + A.value() + "'");
    }
}

// The XML reader keeps the last of two attributes of one name; a packet
// holding such a pair is damaged or forged, and either value could be the
// meant one.
void CheckUniqueAttributes(const pugi::xml_node& N) {
    // The set holds views of names in the parsed document, which outlives this call. Names are
    // compared with exact case, as in XML. An empty node has no attributes and passes.
    std::unordered_set<std::string_view> seen;
    for (pugi::xml_attribute a : N.attributes())
        if (!seen.insert(a.name()).second)
            Fail(std::string("element <") + N.name() + "> has the attribute '" + DecodeName(a.name()) + "' twice");
}

// "&#0;" reads as a NUL character, which ends the value early: the rest of
// the value would be lost without a word. Any spelling of character zero is
// refused.
void CheckNoNulReference(std::string_view Text) {
    for (std::size_t at = Text.find("&#"); at != std::string_view::npos; at = Text.find("&#", at + 2)) {
        // In "&#x000;" hex is true, digits marks the first zero and i stops at the semicolon, so
        // it is refused. "&#010;" stops at the 1 and passes. A reference without digits (i equal
        // to digits) is left to the XML parser.
        std::size_t i = at + 2;
        bool hex = i < Text.size() && (Text[i] == 'x' || Text[i] == 'X');
        if (hex) ++i;
        std::size_t digits = i;
        while (i < Text.size() && Text[i] == '0') ++i;
        if (i > digits && i < Text.size() && Text[i] == ';')
            Fail("it holds the character reference '" + std::string(Text.substr(at, i - at + 1)) +
                 "' (character zero), which no value can hold");
    }
}

// Appends a row to P for each ROW element and fills it from the attributes in whatever order they
// come. The fields must already be in P, in the order of Index.Names, since one index serves both.
void ReadRows(const pugi::xml_node& RowData, TDataPacket& P, const NameIndex& Index) {
    const auto& fields = P.Fields();
    // Row of the last value set per field, to find a field given twice.
    std::vector<int> setInRow(fields.size(), -1);
    for (pugi::xml_node row : RowData.children("ROW")) {
        int r = P.AppendRow();
        // Taken anew for each row, because AppendRow may move the values and leave an earlier span
        // dangling.
        auto values = P.Row(r);
        // setInRow holds row numbers and not flags, so it needs no clearing between rows; -1
        // matches no row. Values and RowNulls share it, which also catches a field that has a
        // value and is listed as null.
        auto setOnce = [&](int Field) {
            if (setInRow[static_cast<std::size_t>(Field)] == r)
                Fail("row " + std::to_string(r + 1) + " gives the field '" +
                     fields[static_cast<std::size_t>(Field)].Name + "' twice");
            setInRow[static_cast<std::size_t>(Field)] = r;
        };
        // Looked up before the other attributes, since filling the row with unassigned values
        // later would wipe out what had been read.
        pugi::xml_attribute stateAttr = row.attribute(RowStateAttr);
        if (stateAttr) {
            // One row with RowState is enough to mark the packet; rows without it keep the
            // rsUnmodified given by AppendRow.
            P.SetHasChangeLog(true);
            P.SetRowState(r, ReadRowState(stateAttr, r));
            // Absent values of a modified row are the unchanged ones.
            if (P.RowState(r) == TRowState::rsModified)
                std::fill(values.begin(), values.end(), Variant());
        }
        int expected = 0;
        int stateAttrs = 0, nullsAttrs = 0;
        for (pugi::xml_attribute a : row.attributes()) {
            std::string_view name = a.name();
            if (name == RowStateAttr) {
                if (++stateAttrs > 1) Fail("row " + std::to_string(r + 1) + " gives RowState twice");
                continue;
            }
            if (name == RowNullsAttr) {
                if (++nullsAttrs > 1) Fail("row " + std::to_string(r + 1) + " gives RowNulls twice");
                std::string_view list = a.value();
                while (!list.empty()) {
                    // Without a further blank, end is npos and the item is the rest of the list.
                    // Two blanks in a row give an empty item, which is skipped.
                    std::size_t end = list.find(' ');
                    std::string_view item = list.substr(0, end);
                    if (!item.empty()) {
                        int i = Index.Find(item, 0);
                        if (i < 0) Fail("row " + std::to_string(r + 1) + " lists the unknown field '" +
                                        DecodeName(item) + "' in RowNulls");
                        setOnce(i);
                        values[static_cast<std::size_t>(i)] = Variant::Null();
                    }
                    list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
                }
                continue;
            }
            int i = Index.Find(name, expected);
            if (i < 0)
                Fail("row " + std::to_string(r + 1) + " has a value for the unknown field '" + DecodeName(name) + "'");
            // With the fields A, B, C and no value for B, the guess for C misses at position 1 and
            // the map finds it; from there the guess is in step again.
            expected = i + 1;
            setOnce(i);
            try {
                values[static_cast<std::size_t>(i)] = ParseValue(fields[static_cast<std::size_t>(i)], a.value());
            } catch (const PacketError& e) {
                Fail("row " + std::to_string(r + 1) + ", field '" + fields[static_cast<std::size_t>(i)].Name +
                     "': " + e.Reason);
            }
        }
        // A modified row holds only the changed values; without the original
        // row before it there is nothing to take the others from.
        if (stateAttr && P.RowState(r) == TRowState::rsModified &&
            (r == 0 || P.RowState(r - 1) != TRowState::rsOriginal))
            Fail("row " + std::to_string(r + 1) + " is a modified row without its original row before it");
    }
}

// Works from the outside in: raw text, document, field descriptions, rows. Rows come last because
// AddField refuses new fields once a row exists and because the name index is built from the field
// list.
TDataPacket ReadPacket(std::string_view Text) {
    if (Text.starts_with("\xEF\xBB\xBF")) Text.remove_prefix(3);
    std::size_t start = 0;
    while (start < Text.size() && IsXmlBlank(Text[start])) ++start;
    if (start == Text.size()) Fail("it is empty");
    if (Text[start] != '<') Fail("it is not XML");
    // Runs on the raw text, before the parser replaces the references.
    CheckNoNulReference(Text);

    pugi::xml_document doc;
    pugi::xml_parse_result parsed =
        doc.load_buffer(Text.data(), Text.size(), pugi::parse_default | pugi::parse_declaration, pugi::encoding_utf8);
    if (!parsed)
        Fail(std::string("it is not well-formed XML (") + parsed.description() + " at offset " +
             std::to_string(parsed.offset) + ")");
    pugi::xml_node root = doc.document_element();
    CheckUniqueAttributes(root);
    if (std::strcmp(root.name(), "DATAPACKET") != 0)
        Fail(std::string("its root element is <") + root.name() + ">, not <DATAPACKET>");
    pugi::xml_node meta = root.child("METADATA");
    if (!meta) Fail("it has no METADATA element");
    CheckUniqueAttributes(meta);
    // A missing PARAMS gives an empty node without attributes, so neither this check nor the
    // parameter loop further down needs a test for it.
    CheckUniqueAttributes(meta.child("PARAMS"));
    pugi::xml_node fieldsNode = meta.child("FIELDS");
    if (!fieldsNode) Fail("its METADATA has no FIELDS element");

    TDataPacket packet;
    NameIndex index;
    std::unordered_map<std::string, int> upperNames;
    for (pugi::xml_node fn : fieldsNode.children("FIELD")) {
        CheckUniqueAttributes(fn);
        for (pugi::xml_node param : fn.children("PARAM")) CheckUniqueAttributes(param);
        TPacketField f = ReadField(fn, index.Names.size());
        if (!upperNames.emplace(Rtl::UpperCase(f.Name), 0).second) Fail("the field name '" + f.Name + "' is used twice");
        // Encoded with the same function as in writing. A ROW attribute spelled otherwise is
        // reported as unknown, even if it would decode to the same field name.
        index.Names.push_back(EncodeFieldName(f.Name));
        packet.AddField(std::move(f));
    }
    // Done after the loop above: a growing Names vector may move its strings and leave the views
    // in Map dangling.
    for (std::size_t i = 0; i < index.Names.size(); ++i) index.Map.emplace(index.Names[i], static_cast<int>(i));

    for (pugi::xml_attribute a : meta.child("PARAMS").attributes())
        packet.Params.push_back({DecodeName(a.name()), a.value()});

    // ROWDATA may be missing; the packet then has its fields and no rows.
    if (pugi::xml_node rowData = root.child("ROWDATA")) ReadRows(rowData, packet, index);
    return packet;
}

std::string ReadStream(std::istream& Stream) {
    return std::string(std::istreambuf_iterator<char>(Stream), std::istreambuf_iterator<char>());
}

}  // namespace

// ------------------------------------------------------------------ public entry points

std::string WriteDataPacketXml(const TDataPacket& Packet) {
    // Just PacketError is translated; exceptions of other kinds pass through as they are.
    try {
        return WritePacket(Packet);
    } catch (const PacketError& e) {
        DatabaseError("Cannot write data packet: " + e.Reason);
    }
}

void WriteDataPacketXml(const TDataPacket& Packet, std::ostream& Stream) {
    // The text is complete before the first byte goes out, so a value that cannot be written
    // leaves the stream untouched.
    std::string text = WriteDataPacketXml(Packet);
    Stream.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!Stream) DatabaseError("Cannot write data packet: the stream refused the data");
}

TDataPacket ReadDataPacketXml(std::string_view Text) {
    try {
        return ReadPacket(Text);
    } catch (const PacketError& e) {
        DatabaseError("Invalid data packet: " + e.Reason);
    }
}

TDataPacket ReadDataPacketXml(std::istream& Stream) {
    std::string text = ReadStream(Stream);
    if (Stream.bad()) DatabaseError("Cannot read data packet: the stream failed");
    return ReadDataPacketXml(text);
}

void SaveDataPacketToFile(const TDataPacket& Packet, const std::string& FileName) {
    std::string text;
    try {
        // Made before the file is touched, so a packet that cannot be written leaves an existing
        // file as it was.
        text = WritePacket(Packet);
    } catch (const PacketError& e) {
        DatabaseError("Cannot save data packet file \"" + FileName + "\": " + e.Reason);
    }
    try {
        Rtl::WriteFileAtomically(FileName, text, Rtl::UmaskFileMode);
    } catch (const Rtl::EInOutError& e) {
        DatabaseError(e.Message());
    }
}

TDataPacket LoadDataPacketFromFile(const std::string& FileName) {
    std::error_code ec;
    // On POSIX systems a folder can be opened for reading and fails later, so it is caught here.
    // With ec the test does not throw, and a path that cannot be examined goes on to the open
    // below.
    if (std::filesystem::is_directory(FileName, ec))
        DatabaseError("Cannot open data packet file \"" + FileName + "\": it is a folder");
    std::ifstream in(FileName, std::ios::binary);
    if (!in) {
        // Saved at once, because building the message may itself change errno.
        int err = errno;
        DatabaseError("Cannot open data packet file \"" + FileName + "\": " + std::strerror(err));
    }
    std::string text = ReadStream(in);
    if (in.bad()) DatabaseError("Cannot read data packet file \"" + FileName + "\"");
    try {
        // Calls ReadPacket and not ReadDataPacketXml, so that the message gets the file name
        // instead of the general prefix.
        return ReadPacket(text);
    } catch (const PacketError& e) {
        DatabaseError("File \"" + FileName + "\" is not a valid data packet: " + e.Reason);
    }
}

}  // namespace Zavolant::DataSnap
