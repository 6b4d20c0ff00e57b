/*
 * Converts and compares the values a Variant can hold. Each As function switches on the stored
 * kind, reads or parses it, and raises EVariantError when that kind has no such reading or the
 * value does not fit. AsInteger builds on AsInt64, and AsCurrency goes through AsBcd for whole
 * numbers, decimals and texts. Equality and Compare share CompareNumbers, which picks 64-bit,
 * scaled, double or decimal arithmetic by the kinds involved. Arrays are held by shared pointer
 * and are copied only when Item is asked for a writable element.
 */
#include "rtl/Variant.h"

#include <cmath>
#include <limits>

#include "rtl/Exceptions.h"
#include "rtl/RtlConsts.h"
#include "rtl/SysUtils.h"

namespace Zavolant::Rtl {

namespace {

// Indexed by the ordinal of TVarType, so a new kind needs its name at the same position here.
const char* const TypeNames[] = {"Empty",    "Null",   "Boolean", "Integer", "Int64",  "Double",
                                 "Currency", "FMTBcd", "Date",    "String",  "Bytes",  "Array"};

const char* NameOf(TVarType t) { return TypeNames[static_cast<int>(t)]; }

// Raised when a kind or a text has no reading as the target. Being noreturn, it can end a function
// that returns a value without a return after it.
[[noreturn]] void CastError(TVarType From, TVarType To) {
    throw EVariantError(std::string("Could not convert variant of type (") + NameOf(From) + ") into type (" +
                        NameOf(To) + ")");
}

// Raised when the value is a number but lies outside the target's range.
[[noreturn]] void OverflowError(TVarType From, TVarType To) {
    throw EVariantError(std::string("Overflow while converting variant of type (") + NameOf(From) + ") into type (" +
                        NameOf(To) + ")");
}

// Boolean and Date are left out although AsDouble reads them, so they never equal a number: True
// is not equal to -1.
bool IsNumeric(TVarType t) {
    return t == TVarType::Integer || t == TVarType::Int64 || t == TVarType::Double || t == TVarType::Currency ||
           t == TVarType::Bcd;
}

// A double rounded to a whole number the way the platform rounds (half to
// even), checked against the range of 64-bit integers.
bool RoundToInt64(double v, std::int64_t& Out) {
    // NaN and the infinities have no whole-number reading, and casting them to an integer would be
    // undefined.
    if (!std::isfinite(v)) return false;
    double r = std::nearbyint(v);
    // The bounds are -2^63 and 2^63. The upper one is excluded because the largest 64-bit integer,
    // 2^63 - 1, has no exact double; the lower one is itself a valid result.
    if (r < -9223372036854775808.0 || r >= 9223372036854775808.0) return false;
    Out = static_cast<std::int64_t>(r);
    return true;
}

// Rounds half to even in integer arithmetic, with four implied decimals. 2.5 is stored as 25000,
// giving q = 2 and rem = 5000; q is even, so the result is 2. 3.5 gives q = 3, which is odd, and
// becomes 4. For -3.5 both q and rem are negative, and the step of -1 leads to -4.
std::int64_t CurrencyToInt64(TCurrency c) {
    std::int64_t q = c.Scaled / 10000;
    std::int64_t rem = c.Scaled % 10000;
    std::int64_t absRem = rem < 0 ? -rem : rem;
    if (absRem > 5000 || (absRem == 5000 && (q % 2 != 0))) q += rem < 0 ? -1 : 1;
    return q;
}

// Text of a currency without trailing zeros after the point.
std::string CurrencyToStr(TCurrency c) {
    std::string s = TBcd::FromScaled(c.Scaled, 4).ToString();
    while (s.back() == '0') s.pop_back();
    // The point goes only after the zeros: "12.0000" shrinks to "12." and then to "12", while
    // "12.5000" stops at "12.5".
    if (s.back() == '.') s.pop_back();
    return s;
}

// Category order used by Compare: Unassigned, Null, then kinds of value.
int Rank(TVarType t) {
    switch (t) {
        case TVarType::Empty: return 0;
        case TVarType::Null: return 1;
        case TVarType::Boolean: return 2;
        case TVarType::Date: return 4;
        case TVarType::String: return 5;
        case TVarType::Bytes: return 6;
        case TVarType::Array: return 7;
        default: return 3;  // numbers
    }
}

// Cuts a comparison result to -1, 0 or 1, since CompareText promises only its sign.
int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Needs only operator<, so it serves numbers as well as byte strings, which it orders
// lexicographically.
template <typename T>
int Cmp(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

// Rounds to four decimals, halves away from zero, unlike the half-to-even rounding used for whole
// numbers. The range is tested after scaling, because a finite v can still overflow once
// multiplied by 10000; NaN and the infinities fail the same test.
TCurrency TCurrency::FromDouble(double v) {
    double scaled = std::round(v * 10000.0);
    if (!std::isfinite(scaled) || scaled < -9223372036854775808.0 || scaled >= 9223372036854775808.0)
        throw EConvertError("Currency overflow");
    TCurrency c;
    c.Scaled = static_cast<std::int64_t>(scaled);
    return c;
}

Variant Variant::Null() {
    Variant v;
    v.FValue = NullTag{};
    return v;
}

// The items live behind a shared pointer, so copying an array variant copies the pointer and not
// the items.
Variant Variant::Array(std::vector<Variant> Items) {
    Variant v;
    v.FValue = std::make_shared<std::vector<Variant>>(std::move(Items));
    return v;
}

Variant VarArrayOf(std::vector<Variant> Items) { return Variant::Array(std::move(Items)); }

// Relies on the alternatives of FValue standing in the same order as the TVarType ordinals;
// reordering either one alone would mislabel stored values.
TVarType Variant::Type() const { return static_cast<TVarType>(FValue.index()); }

std::string Variant::TypeName() const { return NameOf(Type()); }

bool Variant::AsBoolean() const {
    switch (Type()) {
        case TVarType::Empty: return false;
        case TVarType::Boolean: return std::get<bool>(FValue);
        case TVarType::Integer: return std::get<std::int32_t>(FValue) != 0;
        case TVarType::Int64: return std::get<std::int64_t>(FValue) != 0;
        case TVarType::Double: return std::get<double>(FValue) != 0;
        case TVarType::Currency: return std::get<TCurrency>(FValue).Scaled != 0;
        case TVarType::Bcd: return !std::get<TBcd>(FValue).IsZero();
        case TVarType::Date: return std::get<TDateTime>(FValue).Value != 0;
        // The words are tried first, with blanks trimmed and letter case ignored, then any number:
        // " true " is true, "0" is false and "2.5" is true. Other texts raise the cast error, as
        // do Null, Bytes and Array.
        case TVarType::String: {
            const std::string& s = std::get<std::string>(FValue);
            std::string t = Trim(s);
            if (SameText(t, "True")) return true;
            if (SameText(t, "False")) return false;
            double d = 0;
            if (TryStrToFloat(s, d)) return d != 0;
            break;
        }
        default: break;
    }
    CastError(Type(), TVarType::Boolean);
}

// Converts through AsInt64 and then narrows. Errors are raised again so that the message names
// Integer as the target instead of Int64.
std::int32_t Variant::AsInteger() const {
    std::int64_t v = 0;
    try {
        v = AsInt64();
    } catch (const EVariantError&) {
        // Null, Bytes and Array have no whole-number reading, and a text that failed is reported
        // the same way. The kinds left over can only have failed on range.
        if (Type() == TVarType::String || Type() == TVarType::Null || Type() == TVarType::Bytes ||
            Type() == TVarType::Array)
            CastError(Type(), TVarType::Integer);
        OverflowError(Type(), TVarType::Integer);
    }
    // The value fits 64 bits but perhaps not 32: 3000000000 passes AsInt64 and is refused here
    // instead of being cut.
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        OverflowError(Type(), TVarType::Integer);
    return static_cast<std::int32_t>(v);
}

std::int64_t Variant::AsInt64() const {
    std::int64_t r = 0;
    switch (Type()) {
        case TVarType::Empty: return 0;
        case TVarType::Boolean: return std::get<bool>(FValue) ? -1 : 0;  // the platform's True is -1
        case TVarType::Integer: return std::get<std::int32_t>(FValue);
        case TVarType::Int64: return std::get<std::int64_t>(FValue);
        // Fractions are rounded, not dropped: 2.5 gives 2 and 3.5 gives 4.
        case TVarType::Double:
            if (!RoundToInt64(std::get<double>(FValue), r)) OverflowError(Type(), TVarType::Int64);
            return r;
        case TVarType::Date:
            if (!RoundToInt64(std::get<TDateTime>(FValue).Value, r)) OverflowError(Type(), TVarType::Int64);
            return r;
        case TVarType::Currency: return CurrencyToInt64(std::get<TCurrency>(FValue));
        case TVarType::Bcd:
            if (!std::get<TBcd>(FValue).ToScaled(0, r)) OverflowError(Type(), TVarType::Int64);
            return r;
        case TVarType::String: {
            const std::string& s = std::get<std::string>(FValue);
            // The integer reading comes first because a double holds whole numbers exactly only up
            // to 2^53: "9007199254740993" keeps its last digit here and would lose it below. The
            // float reading then takes texts such as "2.5", which gives 2.
            if (TryStrToInt64(s, r)) return r;
            double d = 0;
            if (TryStrToFloat(s, d)) {
                if (!RoundToInt64(d, r)) OverflowError(Type(), TVarType::Int64);
                return r;
            }
            break;
        }
        default: break;
    }
    CastError(Type(), TVarType::Int64);
}

// Gives True as -1, in line with AsInt64. An Int64 beyond 2^53 may be rounded to the nearest
// double, which is why CompareNumbers avoids this route for whole numbers.
double Variant::AsDouble() const {
    switch (Type()) {
        case TVarType::Empty: return 0;
        case TVarType::Boolean: return std::get<bool>(FValue) ? -1 : 0;
        case TVarType::Integer: return std::get<std::int32_t>(FValue);
        case TVarType::Int64: return static_cast<double>(std::get<std::int64_t>(FValue));
        case TVarType::Double: return std::get<double>(FValue);
        case TVarType::Currency: return std::get<TCurrency>(FValue).ToDouble();
        case TVarType::Bcd: return std::get<TBcd>(FValue).ToDouble();
        case TVarType::Date: return std::get<TDateTime>(FValue).Value;
        case TVarType::String: {
            double d = 0;
            if (TryStrToFloat(std::get<std::string>(FValue), d)) return d;
            break;
        }
        default: break;
    }
    CastError(Type(), TVarType::Double);
}

TCurrency Variant::AsCurrency() const {
    TCurrency c;
    switch (Type()) {
        case TVarType::Currency: return std::get<TCurrency>(FValue);
        case TVarType::Double:
        case TVarType::Date:
            try {
                return TCurrency::FromDouble(AsDouble());
            } catch (const EConvertError&) {
                // Turns the conversion error into an EVariantError that names the source kind, so
                // callers handle overflow alike for all kinds.
                OverflowError(Type(), TVarType::Currency);
            }
        case TVarType::Empty:
        case TVarType::Boolean:
        case TVarType::Integer:
        case TVarType::Int64:
        case TVarType::Bcd:
        case TVarType::String:
            // Through the exact decimal, so "0.1" is exactly 0.1000.
            if (!AsBcd().ToScaled(4, c.Scaled)) OverflowError(Type(), TVarType::Currency);
            return c;
        default: break;
    }
    CastError(Type(), TVarType::Currency);
}

TBcd Variant::AsBcd() const {
    switch (Type()) {
        case TVarType::Empty: return TBcd();
        case TVarType::Boolean: return TBcd::FromInt64(std::get<bool>(FValue) ? -1 : 0);
        case TVarType::Integer: return TBcd::FromInt64(std::get<std::int32_t>(FValue));
        case TVarType::Int64: return TBcd::FromInt64(std::get<std::int64_t>(FValue));
        case TVarType::Currency: return TBcd::FromScaled(std::get<TCurrency>(FValue).Scaled, 4);
        case TVarType::Bcd: return std::get<TBcd>(FValue);
        case TVarType::Double:
        case TVarType::Date:
            // NaN and the infinities are refused before the conversion, as they have no decimal
            // digits.
            if (!std::isfinite(AsDouble())) OverflowError(Type(), TVarType::Bcd);
            try {
                return TBcd::FromDouble(AsDouble());
            } catch (const EConvertError&) {
                OverflowError(Type(), TVarType::Bcd);
            }
        case TVarType::String: {
            TBcd b;
            if (TBcd::TryFromString(Trim(std::get<std::string>(FValue)), b)) return b;
            break;
        }
        default: break;
    }
    CastError(Type(), TVarType::Bcd);
}

// A number is taken directly as the date's underlying value, so Empty gives 0 and 1.5 gives a
// Value of 1.5. Texts are parsed as dates and not as numbers.
TDateTime Variant::AsDateTime() const {
    switch (Type()) {
        case TVarType::Date: return std::get<TDateTime>(FValue);
        case TVarType::String: {
            TDateTime d;
            if (TryStrToDateTime(std::get<std::string>(FValue), d)) return d;
            break;
        }
        // These kinds are listed so that they reach the cast error below and not the numeric
        // default.
        case TVarType::Null:
        case TVarType::Bytes:
        case TVarType::Array: break;
        default: return TDateTime(AsDouble());
    }
    CastError(Type(), TVarType::Date);
}

// Empty and Null both give an empty text, so the result cannot tell them from an empty string.
// Array is the one kind that fails.
std::string Variant::AsString() const {
    switch (Type()) {
        case TVarType::Empty:
        case TVarType::Null: return {};
        case TVarType::Boolean: return std::get<bool>(FValue) ? "True" : "False";
        case TVarType::Integer: return IntToStr(std::get<std::int32_t>(FValue));
        case TVarType::Int64: return IntToStr(std::get<std::int64_t>(FValue));
        case TVarType::Double: return FloatToStr(std::get<double>(FValue));
        case TVarType::Currency: return CurrencyToStr(std::get<TCurrency>(FValue));
        case TVarType::Bcd: return std::get<TBcd>(FValue).ToString();
        case TVarType::Date: return DateTimeToStr(std::get<TDateTime>(FValue));
        case TVarType::String: return std::get<std::string>(FValue);
        // The bytes are taken over one for one, with no decoding, so the text may hold zero bytes
        // or ill-formed UTF-8. AsBytes does the same in the other direction.
        case TVarType::Bytes: {
            const TBytes& b = *std::get<BytesPtr>(FValue);
            return std::string(b.begin(), b.end());
        }
        default: break;
    }
    CastError(Type(), TVarType::String);
}

// Only texts and byte strings have bytes to give; numbers, booleans, dates and arrays raise the
// cast error.
TBytes Variant::AsBytes() const {
    switch (Type()) {
        case TVarType::Empty:
        case TVarType::Null: return {};
        case TVarType::Bytes: return *std::get<BytesPtr>(FValue);
        case TVarType::String: {
            const std::string& s = std::get<std::string>(FValue);
            return TBytes(s.begin(), s.end());
        }
        default: break;
    }
    CastError(Type(), TVarType::Bytes);
}

int Variant::ArrayCount() const {
    if (!IsArray()) throw EVariantError(SVarNotArray);
    return static_cast<int>(std::get<ArrayPtr>(FValue)->size());
}

// Reading leaves the items shared; only the overload for a non-const variant separates them.
const Variant& Variant::Item(int Index) const {
    if (!IsArray()) throw EVariantError(SVarNotArray);
    const auto& items = *std::get<ArrayPtr>(FValue);
    if (Index < 0 || static_cast<size_t>(Index) >= items.size()) ListIndexError(Index);
    return items[static_cast<size_t>(Index)];
}

// Asking for a writable item already counts as a write, even if the caller only reads it. Do not
// keep the reference across a copy of the variant: the copy shares the items again, and a write
// through the old reference would show in both.
Variant& Variant::Item(int Index) {
    if (!IsArray()) throw EVariantError(SVarNotArray);
    auto& ptr = std::get<ArrayPtr>(FValue);
    // The index is checked before the items are separated, so a bad index costs no copy.
    if (Index < 0 || static_cast<size_t>(Index) >= ptr->size()) ListIndexError(Index);
    // Copies share their items until one of them writes.
    if (ptr.use_count() > 1) ptr = std::make_shared<std::vector<Variant>>(*ptr);
    return (*ptr)[static_cast<size_t>(Index)];
}

namespace {

// Numeric order of two numbers of any numeric kind, exact across kinds.
int CompareNumbers(const Variant& A, const Variant& B) {
    TVarType ta = A.Type(), tb = B.Type();
    bool intA = ta == TVarType::Integer || ta == TVarType::Int64;
    bool intB = tb == TVarType::Integer || tb == TVarType::Int64;
    // Whole numbers are compared as such, since doubles would merge neighbours beyond 2^53.
    if (intA && intB) return Cmp(A.AsInt64(), B.AsInt64());
    if (ta == TVarType::Currency && tb == TVarType::Currency) return Cmp(A.AsCurrency().Scaled, B.AsCurrency().Scaled);
    if (ta == TVarType::Double || tb == TVarType::Double) {
        double a = A.AsDouble(), b = B.AsDouble();
        // Two doubles, or a pair with NaN or an infinity, are settled here. A finite double
        // against another kind goes on to the decimals: Int64 9007199254740993 and Double
        // 9007199254740992 would look equal as doubles but differ there.
        if (ta == tb || !std::isfinite(a) || !std::isfinite(b)) {
            // NaN sorts before every other number and equals itself.
            if (std::isnan(a) || std::isnan(b)) return std::isnan(a) == std::isnan(b) ? 0 : (std::isnan(a) ? -1 : 1);
            return Cmp(a, b);
        }
    }
    try {
        return TBcd::Compare(A.AsBcd(), B.AsBcd());
    } catch (const Exception&) {
        // A double beyond the decimal's 64 digits: its magnitude alone decides.
        return Cmp(A.AsDouble(), B.AsDouble());
    }
}

}  // namespace

// Numbers are equal by value across kinds, so Integer 1 equals Currency 1. For the rest the kinds
// must match: the text "1" does not equal Integer 1.
bool operator==(const Variant& A, const Variant& B) {
    TVarType ta = A.Type(), tb = B.Type();
    if (IsNumeric(ta) && IsNumeric(tb)) {
        // NaN equals nothing here, not even itself, whereas Compare returns 0 for two NaNs so that
        // sorting stays consistent.
        if ((ta == TVarType::Double && std::isnan(A.AsDouble())) || (tb == TVarType::Double && std::isnan(B.AsDouble())))
            return false;
        return CompareNumbers(A, B) == 0;
    }
    if (ta != tb) return false;
    // Arrays and byte strings are held by pointer, so comparing FValue itself would compare
    // addresses; their contents are compared instead.
    if (ta == TVarType::Array) {
        const auto& a = *std::get<Variant::ArrayPtr>(A.FValue);
        const auto& b = *std::get<Variant::ArrayPtr>(B.FValue);
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!(a[i] == b[i])) return false;
        return true;
    }
    if (ta == TVarType::Bytes) return *std::get<Variant::BytesPtr>(A.FValue) == *std::get<Variant::BytesPtr>(B.FValue);
    return A.FValue == B.FValue;
}

// Orders first by Rank, so Empty comes before Null and Null before any value, and a number stands
// before a text whatever they contain.
int Variant::Compare(const Variant& A, const Variant& B, bool CaseInsensitive) {
    TVarType ta = A.Type(), tb = B.Type();
    int ra = Rank(ta), rb = Rank(tb);
    if (ra != rb) return ra < rb ? -1 : 1;
    // Looking at A's kind is enough: with equal ranks B has the same kind, or both are numbers and
    // reach the default.
    switch (ta) {
        case TVarType::Empty:
        case TVarType::Null: return 0;
        case TVarType::Boolean: return Cmp(A.AsBoolean(), B.AsBoolean());
        case TVarType::Date: return Cmp(A.AsDateTime().Value, B.AsDateTime().Value);
        case TVarType::String: {
            const auto& a = std::get<std::string>(A.FValue);
            const auto& b = std::get<std::string>(B.FValue);
            return CaseInsensitive ? Sign(CompareText(a, b)) : Sign(CompareStr(a, b));
        }
        case TVarType::Bytes: return Cmp(*std::get<BytesPtr>(A.FValue), *std::get<BytesPtr>(B.FValue));
        case TVarType::Array: {
            const auto& a = *std::get<ArrayPtr>(A.FValue);
            const auto& b = *std::get<ArrayPtr>(B.FValue);
            // The first differing item decides. If one array is the start of the other, the
            // shorter comes first: [1, 2] stands before [1, 2, 0]. CaseInsensitive is passed down
            // to nested arrays too.
            for (size_t i = 0; i < a.size() && i < b.size(); ++i)
                if (int c = Compare(a[i], b[i], CaseInsensitive)) return c;
            return Cmp(a.size(), b.size());
        }
        default: return CompareNumbers(A, B);
    }
}

}  // namespace Zavolant::Rtl
