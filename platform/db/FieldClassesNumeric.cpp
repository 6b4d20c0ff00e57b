// Number fields: 32-bit and 64-bit integers with their class's range, binary
// floating point, and exact decimals.
#include <cmath>
#include <limits>

#include "db/DBConsts.h"
#include "db/DataSet.h"
#include "db/FieldClasses.h"
#include "rtl/RtlConsts.h"
#include "rtl/SysUtils.h"

namespace Zavolant::Db {

using Rtl::Variant;

// Converts numbers of different types to the one form each field class stores: 32-bit integer,
// 64-bit integer, double or exact decimal. Assigned variants go through ConvertValue, which keeps
// null as null and uses the shared VariantTo helpers; typed setters either do the same or build
// the stored type directly. Integer and float values are checked against limits before SetData
// sees them. Getters convert the stored value back and raise an error when an integer result does
// not fit the requested type.
ZV_IMPLEMENT_CLASS(TNumericField, TField)
ZV_IMPLEMENT_CLASS(TIntegerField, TNumericField)
ZV_IMPLEMENT_CLASS(TSmallintField, TIntegerField)
ZV_IMPLEMENT_CLASS(TShortintField, TIntegerField)
ZV_IMPLEMENT_CLASS(TWordField, TIntegerField)
ZV_IMPLEMENT_CLASS(TByteField, TIntegerField)
ZV_IMPLEMENT_CLASS(TAutoIncField, TIntegerField)
ZV_IMPLEMENT_CLASS(TLargeintField, TNumericField)
ZV_IMPLEMENT_CLASS(TLongWordField, TLargeintField)
ZV_IMPLEMENT_CLASS(TFloatField, TNumericField)
ZV_IMPLEMENT_CLASS(TCurrencyField, TFloatField)
ZV_IMPLEMENT_CLASS(TSingleField, TFloatField)
ZV_IMPLEMENT_CLASS(TExtendedField, TFloatField)
ZV_IMPLEMENT_CLASS(TCustomBcdField, TNumericField)
ZV_IMPLEMENT_CLASS(TBCDField, TCustomBcdField)
ZV_IMPLEMENT_CLASS(TFMTBCDField, TCustomBcdField)

namespace {
// Held as 64-bit values so that a wide integer can be compared with the 32-bit limits before it is
// narrowed.
constexpr std::int64_t Int32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t Int32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t Int64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t Int64Max = std::numeric_limits<std::int64_t>::max();

// Round half away from zero into 64 bits; false when the value does not fit.
bool RoundToInt64(double Value, std::int64_t& Result) {
    // NaN must be turned away here: it compares false with both limits below and would reach the
    // cast, which is undefined for it.
    if (!std::isfinite(Value)) return false;
    double r = std::round(Value);
    // The upper limit is exclusive. 2^63 has an exact double but is one more than the largest
    // 64-bit integer, while -2^63 fits. On failure Result is left unset, so callers must test the
    // return value.
    if (r < -9223372036854775808.0 || r >= 9223372036854775808.0) return false;
    Result = static_cast<std::int64_t>(r);
    return true;
}

// Any variant as a 64-bit integer; texts are parsed, fractions rounded.
std::int64_t VariantToInt64(const Variant& V) {
    switch (V.Type()) {
        // Text has to parse as an integer after trimming; the rounding used for the other types is
        // not applied to it.
        case Rtl::TVarType::String: {
            std::string s = Rtl::Trim(V.AsString());
            std::int64_t i;
            if (Rtl::TryStrToInt64(s, i)) return i;
            throw Rtl::EConvertError(Rtl::Format(Rtl::SInvalidInteger, {s}));
        }
        case Rtl::TVarType::Boolean: return V.AsBoolean() ? 1 : 0;
        case Rtl::TVarType::Double:
        // A date is handled as its double value, so a time part of half a day or more can round it
        // to the next number.
        case Rtl::TVarType::Date: {
            std::int64_t i;
            if (RoundToInt64(V.AsDouble(), i)) return i;
            throw Rtl::EConvertError(Rtl::Format(Rtl::SInvalidInteger, {V.AsString()}));
        }
        case Rtl::TVarType::Currency: {
            std::int64_t scaled = V.AsCurrency().Scaled;
            // Scaled counts ten-thousandths, so adding 5000 with the value's sign before the
            // truncating division rounds half away from zero. 2.5 is 25000, which becomes 30000 /
            // 10000 = 3; -2.5 gives -3; 2.4999 gives 29999 / 10000 = 2.
            return scaled >= 0 ? (scaled + 5000) / 10000 : (scaled - 5000) / 10000;
        }
        case Rtl::TVarType::Bcd: {
            std::int64_t i;
            // Scale 0 asks for a whole number with no decimals. A false result becomes a
            // conversion error, so i is not read unset.
            if (V.AsBcd().ToScaled(0, i)) return i;
            throw Rtl::EConvertError(Rtl::Format(Rtl::SInvalidInteger, {V.AsString()}));
        }
        default: return V.AsInt64();
    }
}

double VariantToDouble(const Variant& V) {
    if (V.Type() == Rtl::TVarType::String) return Rtl::StrToFloat(Rtl::Trim(V.AsString()));
    return V.AsDouble();
}

Rtl::TBcd VariantToBcd(const Variant& V) {
    switch (V.Type()) {
        // Text goes straight to a decimal and not by way of a double, so "0.1" is not first turned
        // into the nearest binary fraction.
        case Rtl::TVarType::String: return Rtl::TBcd::FromString(Rtl::Trim(V.AsString()));
        case Rtl::TVarType::Boolean: return Rtl::TBcd::FromInt64(V.AsBoolean() ? 1 : 0);
        default: return V.AsBcd();
    }
}

Rtl::TCurrency BcdToCurrency(const Rtl::TBcd& B) {
    std::int64_t scaled;
    // Currency is a 64-bit count of ten-thousandths, hence scale 4: 12.34 becomes 123400. A
    // decimal that cannot be expressed that way raises an error.
    if (!B.ToScaled(4, scaled)) throw Rtl::EConvertError("'" + B.ToString() + "' is not a valid currency value");
    return Rtl::TCurrency{scaled};
}
}  // namespace

// --- TIntegerField

TIntegerField::TIntegerField(Rtl::TComponent* AOwner)
    : TNumericField(AOwner), FMinRange(Int32Min), FMaxRange(Int32Max) {
    SetDataType(ftInteger);
    SetDirectReads(drInteger | drLargeInt);
}

// Sets the limits of the class itself. They are separate from FMinValue and FMaxValue, and
// CheckRange combines the two pairs.
void TIntegerField::SetRange(std::int64_t Min, std::int64_t Max) {
    FMinRange = Min;
    FMaxRange = Max;
}

std::int64_t TIntegerField::CheckRange(std::int64_t Value) const {
    std::int64_t lo = FMinRange, hi = FMaxRange;
    // Both values at zero means no extra limits. If either is set, both apply: -5 and 0 admit -5
    // to 0. They can narrow the class range but not widen it, so a smallint with 0 and 100000
    // accepts 0 to 32767.
    if (FMinValue != 0 || FMaxValue != 0) {
        lo = std::max(lo, FMinValue);
        hi = std::min(hi, FMaxValue);
    }
    if (Value < lo || Value > hi) RangeError(Rtl::IntToStr(Value), Rtl::IntToStr(lo), Rtl::IntToStr(hi));
    return Value;
}

Variant TIntegerField::ConvertValue(const Variant& V) const {
    if (V.IsNull() || V.IsEmpty()) return Variant::Null();
    // The cast loses nothing because CheckRange has already held the value within the class range.
    // That holds only while SetRange is given limits inside 32 bits.
    return Variant(static_cast<std::int32_t>(CheckRange(VariantToInt64(V))));
}

void TIntegerField::SetAsString(const std::string& Value) {
    if (Value.empty()) Clear(); else SetData(ConvertValue(Value));
}
void TIntegerField::SetAsInteger(std::int32_t Value) { SetData(Variant(static_cast<std::int32_t>(CheckRange(Value)))); }
// The check runs on the full 64-bit value before the cast. In the other order 4294967297 would
// wrap to 1 and pass.
void TIntegerField::SetAsLargeInt(std::int64_t Value) { SetData(Variant(static_cast<std::int32_t>(CheckRange(Value)))); }
void TIntegerField::SetAsFloat(double Value) { SetData(ConvertValue(Value)); }
void TIntegerField::SetAsBCD(const Rtl::TBcd& Value) { SetData(ConvertValue(Value)); }
void TIntegerField::SetAsCurrency(Rtl::TCurrency Value) { SetData(ConvertValue(Value)); }

std::string TIntegerField::GetAsString() const {
    return ReadWith([&](const auto& v) { return Rtl::IntToStr(v.AsInt64()); }, std::string());
}
std::int32_t TIntegerField::GetAsInteger() const {
    return ReadWith([&](const auto& v) { return v.AsInteger(); }, std::int32_t{0});
}
std::int64_t TIntegerField::GetAsLargeInt() const {
    return ReadWith([&](const auto& v) { return v.AsInt64(); }, std::int64_t{0});
}
double TIntegerField::GetAsFloat() const { return static_cast<double>(GetAsLargeInt()); }
// The product cannot overflow for a 32-bit value: 2147483647 * 10000 is about 2.1e13. The 64-bit
// class has no such margin and goes through a decimal instead.
Rtl::TCurrency TIntegerField::GetAsCurrency() const { return Rtl::TCurrency{GetAsLargeInt() * 10000}; }
Rtl::TBcd TIntegerField::GetAsBCD() const { return Rtl::TBcd::FromInt64(GetAsLargeInt()); }

TSmallintField::TSmallintField(Rtl::TComponent* AOwner) : TIntegerField(AOwner) {
    SetDataType(ftSmallint);
    SetRange(-32768, 32767);
}

TShortintField::TShortintField(Rtl::TComponent* AOwner) : TIntegerField(AOwner) {
    SetDataType(ftShortint);
    SetRange(-128, 127);
}

TWordField::TWordField(Rtl::TComponent* AOwner) : TIntegerField(AOwner) {
    SetDataType(ftWord);
    SetRange(0, 65535);
}

TByteField::TByteField(Rtl::TComponent* AOwner) : TIntegerField(AOwner) {
    SetDataType(ftByte);
    SetRange(0, 255);
}

TAutoIncField::TAutoIncField(Rtl::TComponent* AOwner) : TIntegerField(AOwner) {
    SetDataType(ftAutoInc);
    SetAutoGenerateValue(arAutoInc);
}

// --- TLargeintField

TLargeintField::TLargeintField(Rtl::TComponent* AOwner)
    : TNumericField(AOwner), FMinRange(Int64Min), FMaxRange(Int64Max) {
    SetDataType(ftLargeint);
    SetDirectReads(drLargeInt);
}

Variant TLargeintField::ConvertValue(const Variant& V) const {
    if (V.IsNull() || V.IsEmpty()) return Variant::Null();
    std::int64_t i = VariantToInt64(V);
    // Limits are inclusive and start as the full 64-bit range, so this test matters once SetRange
    // has narrowed them. A long word field rejects -1 and 4294967296 here.
    if (i < FMinRange || i > FMaxRange) RangeError(Rtl::IntToStr(i), Rtl::IntToStr(FMinRange), Rtl::IntToStr(FMaxRange));
    return Variant(i);
}

void TLargeintField::SetAsString(const std::string& Value) {
    if (Value.empty()) Clear(); else SetData(ConvertValue(Value));
}
void TLargeintField::SetAsInteger(std::int32_t Value) { SetData(ConvertValue(Value)); }
void TLargeintField::SetAsLargeInt(std::int64_t Value) { SetData(ConvertValue(Value)); }
void TLargeintField::SetAsFloat(double Value) { SetData(ConvertValue(Value)); }
void TLargeintField::SetAsBCD(const Rtl::TBcd& Value) { SetData(ConvertValue(Value)); }
void TLargeintField::SetAsCurrency(Rtl::TCurrency Value) { SetData(ConvertValue(Value)); }

std::string TLargeintField::GetAsString() const {
    return ReadWith([&](const auto& v) { return Rtl::IntToStr(v.AsInt64()); }, std::string());
}
std::int32_t TLargeintField::GetAsInteger() const {
    std::int64_t i = GetAsLargeInt();
    // A stored value may be valid for the field and still too wide for this getter. 3000000000 in
    // a long word field reads well through GetAsLargeInt but raises here, where a bare cast would
    // change the number.
    if (i < Int32Min || i > Int32Max) RangeError(Rtl::IntToStr(i), Rtl::IntToStr(Int32Min), Rtl::IntToStr(Int32Max));
    return static_cast<std::int32_t>(i);
}
std::int64_t TLargeintField::GetAsLargeInt() const {
    return ReadWith([&](const auto& v) { return v.AsInt64(); }, std::int64_t{0});
}
double TLargeintField::GetAsFloat() const { return static_cast<double>(GetAsLargeInt()); }
// Scaling by 10000 could overflow 64 bits, so the value goes through a decimal and BcdToCurrency
// reports what does not fit.
Rtl::TCurrency TLargeintField::GetAsCurrency() const { return BcdToCurrency(GetAsBCD()); }
Rtl::TBcd TLargeintField::GetAsBCD() const { return Rtl::TBcd::FromInt64(GetAsLargeInt()); }

TLongWordField::TLongWordField(Rtl::TComponent* AOwner) : TLargeintField(AOwner) {
    SetDataType(ftLongWord);
    // The upper limit, 2^32 - 1, is beyond a signed 32-bit integer, which is why this class builds
    // on the 64-bit one.
    SetRange(0, 4294967295LL);
}

// --- TFloatField

TFloatField::TFloatField(Rtl::TComponent* AOwner) : TNumericField(AOwner) {
    SetDirectReads(drFloat);
    SetDataType(ftFloat);
    SetPrecision(15);
}

double TFloatField::Checked(double Value) const {
    // Rounding to single comes before the limit test, so the limits are applied to the number that
    // will be stored. 0.1 becomes about 0.1000000015.
    if (FSingle) Value = static_cast<double>(static_cast<float>(Value));
    // As with integers, two zeros mean no limits, and setting one value brings both into force.
    if ((FMinValue != 0 || FMaxValue != 0) && (Value < FMinValue || Value > FMaxValue))
        RangeError(Rtl::FloatToStr(Value), Rtl::FloatToStr(FMinValue), Rtl::FloatToStr(FMaxValue));
    return Value;
}

Variant TFloatField::ConvertValue(const Variant& V) const {
    if (V.IsNull() || V.IsEmpty()) return Variant::Null();
    return Variant(Checked(VariantToDouble(V)));
}

void TFloatField::SetAsString(const std::string& Value) {
    if (Rtl::Trim(Value).empty()) Clear(); else SetData(ConvertValue(Value));
}
void TFloatField::SetAsInteger(std::int32_t Value) { SetAsFloat(Value); }
// A double holds whole numbers exactly up to 2^53. Larger ones may move to a neighbour:
// 9007199254740993 is stored as 9007199254740992.
void TFloatField::SetAsLargeInt(std::int64_t Value) { SetAsFloat(static_cast<double>(Value)); }
void TFloatField::SetAsFloat(double Value) { SetData(Variant(Checked(Value))); }
void TFloatField::SetAsBCD(const Rtl::TBcd& Value) { SetAsFloat(Value.ToDouble()); }
void TFloatField::SetAsCurrency(Rtl::TCurrency Value) { SetAsFloat(Value.ToDouble()); }

std::string TFloatField::GetAsString() const {
    return ReadWith([&](const auto& v) { return Rtl::FloatToStr(v.AsDouble()); }, std::string());
}
double TFloatField::GetAsFloat() const {
    return ReadWith([&](const auto& v) { return v.AsDouble(); }, 0.0);
}
std::int64_t TFloatField::GetAsLargeInt() const {
    double d = GetAsFloat();
    std::int64_t i;
    // Rounds half away from zero, so 2.5 reads as 3 and -2.5 as -3. NaN, infinities and values
    // such as 1e19 raise an error. GetAsInteger builds on this result and then applies the 32-bit
    // limits.
    if (!RoundToInt64(d, i)) throw Rtl::EConvertError(Rtl::Format(Rtl::SInvalidInteger, {Rtl::FloatToStr(d)}));
    return i;
}
std::int32_t TFloatField::GetAsInteger() const {
    std::int64_t i = GetAsLargeInt();
    if (i < Int32Min || i > Int32Max)
        throw Rtl::EConvertError(Rtl::Format(Rtl::SInvalidInteger, {Rtl::FloatToStr(GetAsFloat())}));
    return static_cast<std::int32_t>(i);
}
Rtl::TCurrency TFloatField::GetAsCurrency() const { return Rtl::TCurrency::FromDouble(GetAsFloat()); }
Rtl::TBcd TFloatField::GetAsBCD() const { return Rtl::TBcd::FromDouble(GetAsFloat()); }

TCurrencyField::TCurrencyField(Rtl::TComponent* AOwner) : TFloatField(AOwner) {
    SetDataType(ftCurrency);
    SetCurrency(true);
}

TSingleField::TSingleField(Rtl::TComponent* AOwner) : TFloatField(AOwner) {
    SetDataType(ftSingle);
    SetPrecision(7);
    SetSinglePrecision(true);
}

TExtendedField::TExtendedField(Rtl::TComponent* AOwner) : TFloatField(AOwner) {
    SetDataType(ftExtended);
    // Values still take the inherited path through double, so the higher precision setting adds no
    // digits to what is stored.
    SetPrecision(19);
}

// --- exact decimals

TCustomBcdField::TCustomBcdField(Rtl::TComponent* AOwner) : TNumericField(AOwner) {}

void TCustomBcdField::CheckTypeSize(int Value) {
    // For exact decimals the size is checked as a scale, the number of decimals, from 0 up to
    // FMaxScale.
    if (Value < 0 || Value > FMaxScale) DatabaseError(SInvalidFieldSize);
}

Variant TCustomBcdField::ConvertValue(const Variant& V) const {
    if (V.IsNull() || V.IsEmpty()) return Variant::Null();
    // The field's size is not applied at this point; the decimal goes on with the digits it has.
    return Variant(VariantToBcd(V));
}

void TCustomBcdField::SetAsString(const std::string& Value) {
    if (Rtl::Trim(Value).empty()) Clear(); else SetData(ConvertValue(Value));
}
void TCustomBcdField::SetAsInteger(std::int32_t Value) { SetData(Variant(Rtl::TBcd::FromInt64(Value))); }
void TCustomBcdField::SetAsLargeInt(std::int64_t Value) { SetData(Variant(Rtl::TBcd::FromInt64(Value))); }
void TCustomBcdField::SetAsFloat(double Value) { SetData(Variant(Rtl::TBcd::FromDouble(Value))); }
void TCustomBcdField::SetAsBCD(const Rtl::TBcd& Value) { SetData(Variant(Value)); }
// Carries the ten-thousandths over as a decimal of scale 4, so 12.34 passes as 123400 and no
// binary rounding comes in.
void TCustomBcdField::SetAsCurrency(Rtl::TCurrency Value) { SetData(Variant(Rtl::TBcd::FromScaled(Value.Scaled, 4))); }

Rtl::TBcd TCustomBcdField::GetAsBCD() const {
    Variant v;
    // A field without a value gives a default TBcd, and the numeric getters below build on that.
    // GetAsString makes its own test so that null reads as empty text and not as a number.
    return GetData(v) ? v.AsBcd() : Rtl::TBcd();
}
std::string TCustomBcdField::GetAsString() const {
    Variant v;
    return GetData(v) ? v.AsBcd().ToString() : std::string();
}
std::int64_t TCustomBcdField::GetAsLargeInt() const {
    std::int64_t i;
    Rtl::TBcd b = GetAsBCD();
    if (!b.ToScaled(0, i)) throw Rtl::EConvertError(Rtl::Format(Rtl::SInvalidInteger, {b.ToString()}));
    return i;
}
std::int32_t TCustomBcdField::GetAsInteger() const {
    std::int64_t i = GetAsLargeInt();
    // The value has already passed the 64-bit conversion, so this test catches what lies between
    // the two widths, such as 3000000000. The message shows the stored decimal, including any
    // decimals.
    if (i < Int32Min || i > Int32Max)
        throw Rtl::EConvertError(Rtl::Format(Rtl::SInvalidInteger, {GetAsBCD().ToString()}));
    return static_cast<std::int32_t>(i);
}
double TCustomBcdField::GetAsFloat() const { return GetAsBCD().ToDouble(); }
Rtl::TCurrency TCustomBcdField::GetAsCurrency() const { return BcdToCurrency(GetAsBCD()); }

TBCDField::TBCDField(Rtl::TComponent* AOwner) : TCustomBcdField(AOwner) {
    SetDataType(ftBCD);
    SetPrecision(18);
    TField::SetSize(4);
}

TFMTBCDField::TFMTBCDField(Rtl::TComponent* AOwner) : TCustomBcdField(AOwner) {
    SetDataType(ftFMTBcd);
    // Raises the limit that CheckTypeSize tests, so sizes up to 64 are accepted; the starting size
    // stays at 4, as in TBCDField.
    SetMaxScale(64);
    SetPrecision(15);
    TField::SetSize(4);
}

}  // namespace Zavolant::Db
