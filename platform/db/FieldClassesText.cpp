// Text fields: the value is a UTF-8 string cut to Size characters.
#include "db/DBConsts.h"
#include "db/DataSet.h"
#include "db/FieldClasses.h"
#include "rtl/SysUtils.h"

namespace Zavolant::Db {

using Rtl::Variant;

ZV_IMPLEMENT_CLASS(TStringField, TField)
ZV_IMPLEMENT_CLASS(TWideStringField, TStringField)
ZV_IMPLEMENT_CLASS(TGuidField, TStringField)

namespace {
// The first MaxChars characters (code points) of a UTF-8 text.
std::string Truncated(const std::string& S, int MaxChars) {
    // A limit of zero or less means no limit. A code point takes at least one byte, so a text with
    // no more bytes than MaxChars cannot be too long and needs no scan.
    if (MaxChars <= 0 || S.size() <= static_cast<size_t>(MaxChars)) return S;
    int chars = 0;
    for (size_t i = 0; i < S.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character; any other byte starts one. The cut
        // falls on the first byte of the character past the limit, so no sequence is split: "aéb"
        // is 4 bytes, and with MaxChars 2 the loop stops at "b", index 3, and returns "aé".
        if ((static_cast<unsigned char>(S[i]) & 0xC0) != 0x80) {
            if (chars == MaxChars) return S.substr(0, i);
            ++chars;
        }
    }
    // Reached when only the byte count exceeds the limit: "éé" with MaxChars 3 has 4 bytes but 2
    // characters.
    return S;
}
}  // namespace

TStringField::TStringField(Rtl::TComponent* AOwner) : TField(AOwner) {
    SetDirectReads(drString);
    SetDataType(ftString);
    TField::SetSize(20);
}

void TStringField::CheckTypeSize(int Value) {
    // Zero is accepted, because Truncated takes it as unlimited.
    if (Value < 0) DatabaseError(SInvalidFieldSize);
}

void TStringField::SetFixedChar(bool Value) {
    FFixedChar = Value;
    // Only these two types follow the flag. A field of another type, such as ftWideString or
    // ftFixedWideChar, keeps its type and changes just FFixedChar.
    if (DataType() == ftString || DataType() == ftFixedChar) SetDataType(Value ? ftFixedChar : ftString);
}

Variant TStringField::ConvertValue(const Variant& V) const {
    // An empty variant becomes null too, so a value that was not assigned does not turn into the
    // text "".
    if (V.IsNull() || V.IsEmpty()) return Variant::Null();
    return Variant(Truncated(V.AsString(), Size()));
}

// The other setters format their value and end here, so Size limits them as well: with Size 3 the
// integer 12345 is stored as "123".
void TStringField::SetAsString(const std::string& Value) { SetData(Variant(Truncated(Value, Size()))); }
void TStringField::SetAsInteger(std::int32_t Value) { SetAsString(Rtl::IntToStr(Value)); }
void TStringField::SetAsLargeInt(std::int64_t Value) { SetAsString(Rtl::IntToStr(Value)); }
void TStringField::SetAsFloat(double Value) { SetAsString(Rtl::FloatToStr(Value)); }
void TStringField::SetAsBCD(const Rtl::TBcd& Value) { SetAsString(Value.ToString()); }
void TStringField::SetAsCurrency(Rtl::TCurrency Value) { SetAsString(Variant(Value).AsString()); }
void TStringField::SetAsDateTime(Rtl::TDateTime Value) { SetAsString(Rtl::DateTimeToStr(Value)); }
void TStringField::SetAsBoolean(bool Value) { SetAsString(Value ? "True" : "False"); }

std::string TStringField::GetAsString() const {
    return ReadWith([&](const auto& v) { return v.AsString(); }, std::string());
}

std::int32_t TStringField::GetAsInteger() const {
    // Trimming lets padded text convert, so " 42 " reads as 42. The other numeric and date readers
    // do the same.
    return ReadWith([&](const auto& v) { return Rtl::StrToInt(Rtl::Trim(v.AsString())); }, std::int32_t{0});
}

std::int64_t TStringField::GetAsLargeInt() const {
    return ReadWith([&](const auto& v) { return Rtl::StrToInt64(Rtl::Trim(v.AsString())); }, std::int64_t{0});
}

double TStringField::GetAsFloat() const {
    return ReadWith([&](const auto& v) { return Rtl::StrToFloat(Rtl::Trim(v.AsString())); }, 0.0);
}

Rtl::TBcd TStringField::GetAsBCD() const {
    return ReadWith([&](const auto& v) { return Rtl::TBcd::FromString(Rtl::Trim(v.AsString())); }, Rtl::TBcd());
}

// The text is parsed as a decimal by GetAsBCD, not as a double, before it becomes currency.
Rtl::TCurrency TStringField::GetAsCurrency() const { return Variant(GetAsBCD()).AsCurrency(); }

Rtl::TDateTime TStringField::GetAsDateTime() const {
    return ReadWith([&](const auto& v) { return Rtl::StrToDateTime(Rtl::Trim(v.AsString())); }, Rtl::TDateTime());
}

Rtl::TSQLTimeStamp TStringField::GetAsSQLTimeStamp() const {
    return ReadWith([&](const auto& v) { return Rtl::DateTimeToSQLTimeStamp(GetAsDateTime()); }, Rtl::TSQLTimeStamp());
}

bool TStringField::GetAsBoolean() const {
    std::string s = GetAsString();
    // Only the first character counts and nothing is trimmed: "True" and "yes" are true, while
    // "1", " true" and an empty text are false.
    return !s.empty() && (s[0] == 'T' || s[0] == 't' || s[0] == 'Y' || s[0] == 'y');
}

Rtl::TBytes TStringField::GetAsBytes() const {
    std::string s = GetAsString();
    // These are the UTF-8 bytes as they stand, without a terminator, so "é" gives two.
    return Rtl::TBytes(s.begin(), s.end());
}

TWideStringField::TWideStringField(Rtl::TComponent* AOwner) : TStringField(AOwner) { SetDataType(ftWideString); }

TGuidField::TGuidField(Rtl::TComponent* AOwner) : TStringField(AOwner) {
    SetDataType(ftGuid);
    // Runs after the base constructor, so 38 replaces its limit of 20.
    TField::SetSize(38);
}

}  // namespace Zavolant::Db
