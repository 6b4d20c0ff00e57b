/*
 * Stores a decimal number as a string of digits, a count of the digits that lie after the point,
 * and a sign. Parsing is the main way in: a double is first printed as text and then parsed, while
 * an integer sets the digits directly. On the way out, the digits either get a point put into them
 * or pass through a 64-bit magnitude with a range check. Comparison and the zero test rely on
 * three rules kept throughout: no leading zeros, zero is spelled "0", and zero is never negative.
 */
#include "rtl/Bcd.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "rtl/Exceptions.h"
#include "rtl/RtlConsts.h"
#include "rtl/SysUtils.h"

namespace Zavolant::Rtl {

namespace {

// Limits the digit count and the scale separately: 0.05 is one digit, 5, with scale 2.
constexpr int MaxDigits = 64;

// An empty string also becomes "0", so the result has at least one digit.
void StripLeadingZeros(std::string& Digits) {
    size_t p = Digits.find_first_not_of('0');
    if (p == std::string::npos)
        Digits = "0";
    else if (p > 0)
        Digits.erase(0, p);
}

// Adds one to a string of decimal digits.
void Increment(std::string& Digits) {
    // Trailing nines turn to zeros and the digit before them goes up: 199 becomes 200. When all
    // are nines the string grows by one digit, 99 to 100.
    int i = static_cast<int>(Digits.size()) - 1;
    while (i >= 0 && Digits[static_cast<size_t>(i)] == '9') Digits[static_cast<size_t>(i--)] = '0';
    if (i < 0)
        Digits.insert(Digits.begin(), '1');
    else
        Digits[static_cast<size_t>(i)]++;
}

[[noreturn]] void Overflow() { throw EConvertError("BCD overflow"); }

// Magnitude as an unsigned 64-bit number; false when it does not fit.
bool DigitsToU64(const std::string& Digits, std::uint64_t& Value) {
    auto r = std::from_chars(Digits.data(), Digits.data() + Digits.size(), Value);
    return r.ec == std::errc() && r.ptr == Digits.data() + Digits.size();
}

// The negative range reaches one further than the positive one. That extra magnitude,
// 9223372036854775808, has no positive int64 form to negate, so it is mapped to the minimum
// directly.
bool SignedFromMagnitude(bool Negative, std::uint64_t Mag, std::int64_t& Value) {
    constexpr auto Max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (Negative) {
        if (Mag > Max + 1) return false;
        Value = Mag == Max + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(Mag);
    } else {
        if (Mag > Max) return false;
        Value = static_cast<std::int64_t>(Mag);
    }
    return true;
}

}  // namespace

TBcd TBcd::FromInt64(std::int64_t Value) {
    TBcd r;
    // Negating in unsigned arithmetic also works for the smallest int64, where -Value would
    // overflow.
    std::uint64_t mag = Value < 0 ? 0 - static_cast<std::uint64_t>(Value) : static_cast<std::uint64_t>(Value);
    r.FDigits = std::to_string(mag);
    r.FNegative = Value < 0;
    return r;
}

TBcd TBcd::FromDouble(double Value) {
    if (!std::isfinite(Value)) throw EConvertError(Format(SInvalidBcd, {FloatToStr(Value)}));
    char buf[64];
    // 0.1 is printed as 1e-01, which parses to digit 1 with scale 1. A value such as 1e300 needs
    // more than 64 digits, so FromString raises.
    auto r = std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::scientific);
    return FromString(std::string(buf, r.ptr));
}

TBcd TBcd::FromString(const std::string& Text) {
    TBcd r;
    if (!TryFromString(Text, r)) throw EConvertError(Format(SInvalidBcd, {Text}));
    return r;
}

// Result is written only on success; a failed parse leaves it as it was.
bool TBcd::TryFromString(const std::string& Text, TBcd& Result) {
    const std::string& s = Text;
    size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    std::string digits;
    int fraction = 0;
    bool point = false;
    bool any = false;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c >= '0' && c <= '9') {
            digits += c;
            any = true;
            if (point) ++fraction;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!any) return false;
    long exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool eneg = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) eneg = s[i++] == '-';
        size_t start = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            exponent = exponent * 10 + (s[i] - '0');
            // Stops the exponent before it can overflow, and bounds the zeros appended below.
            if (exponent > 100000) return false;
            ++i;
        }
        if (i == start) return false;
        if (eneg) exponent = -exponent;
    }
    if (i != s.size()) return false;
    // 1.25e1 has digits 125, two fraction digits and exponent 1, so scale 1: 12.5. A negative
    // scale is turned into zeros: 12e3 becomes 12000 with scale 0.
    long scale = fraction - exponent;
    if (scale < 0) {
        digits.append(static_cast<size_t>(-scale), '0');
        scale = 0;
    }
    StripLeadingZeros(digits);
    // Fraction zeros beyond the limits carry no value and may go.
    while (scale > 0 && (static_cast<int>(digits.size()) > MaxDigits || scale > MaxDigits) && digits.size() > 1 &&
           digits.back() == '0') {
        digits.pop_back();
        --scale;
    }
    // Zero keeps its value at any scale, so 0e-100 is accepted with scale 64 instead of being
    // refused.
    if (digits == "0" && scale > MaxDigits) scale = MaxDigits;
    if (static_cast<int>(digits.size()) > MaxDigits || scale > MaxDigits) return false;
    Result.FDigits = std::move(digits);
    Result.FScale = static_cast<int>(scale);
    Result.FNegative = neg && Result.FDigits != "0";
    return true;
}

TBcd TBcd::FromScaled(std::int64_t Unscaled, int Scale) {
    if (Scale < 0 || Scale > MaxDigits) Overflow();
    TBcd r = FromInt64(Unscaled);
    r.FScale = Scale;
    return r;
}

std::string TBcd::ToString() const {
    std::string d = FDigits;
    // Pads so that a digit stands before the point: 5 with scale 2 becomes 005, then 0.05.
    if (static_cast<int>(d.size()) <= FScale) d.insert(0, static_cast<size_t>(FScale) + 1 - d.size(), '0');
    if (FScale > 0) d.insert(d.size() - static_cast<size_t>(FScale), 1, '.');
    return FNegative ? "-" + d : d;
}

double TBcd::ToDouble() const {
    std::string s = ToString();
    double v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

std::int64_t TBcd::ToInt64() const {
    // Cutting off the scale digits truncates toward zero: -12.9 gives -12. With no digits before
    // the point the whole part is 0.
    std::string whole = static_cast<int>(FDigits.size()) > FScale ? FDigits.substr(0, FDigits.size() - static_cast<size_t>(FScale)) : "0";
    std::uint64_t mag = 0;
    std::int64_t v = 0;
    if (!DigitsToU64(whole, mag) || !SignedFromMagnitude(FNegative, mag, v)) Overflow();
    return v;
}

bool TBcd::ToScaled(int Scale, std::int64_t& Unscaled) const {
    if (Scale < 0 || Scale > MaxDigits) return false;
    std::string digits = FDigits;
    // Widening appends zeros here rather than through Rescaled; a result too long for 64 bits is
    // caught by DigitsToU64. Narrowing needs the rounding in Rescaled: 1.25 at scale 1 gives 13.
    if (Scale >= FScale) {
        if (digits != "0") digits.append(static_cast<size_t>(Scale - FScale), '0');
    } else {
        TBcd r;
        try {
            r = Rescaled(Scale);
        } catch (const EConvertError&) {
            return false;
        }
        digits = r.FDigits;
    }
    std::uint64_t mag = 0;
    return DigitsToU64(digits, mag) && SignedFromMagnitude(FNegative, mag, Unscaled);
}

bool TBcd::IsZero() const { return FDigits == "0"; }

// Digits needed to hold the value at its scale: 0.05 needs two.
int TBcd::Precision() const { return std::max(static_cast<int>(FDigits.size()), std::max(FScale, 1)); }

TBcd TBcd::Rescaled(int Scale) const {
    if (Scale < 0) Scale = 0;
    if (Scale > MaxDigits) Overflow();
    TBcd r = *this;
    if (Scale >= FScale) {
        if (r.FDigits != "0") r.FDigits.append(static_cast<size_t>(Scale - FScale), '0');
    } else {
        auto drop = static_cast<size_t>(FScale - Scale);
        // More places are dropped than there are digits, so the first dropped digit is an unstored
        // zero and the value rounds down: 0.05 at scale 0 is 0.
        if (drop > r.FDigits.size()) {
            r.FDigits = "0";
        } else {
            // Only the first dropped digit decides the rounding. For 0.05 at scale 1 it is the 5:
            // the digits become empty, then 0, then 1, giving 0.1.
            bool up = r.FDigits[r.FDigits.size() - drop] >= '5';
            r.FDigits.resize(r.FDigits.size() - drop);
            if (r.FDigits.empty()) r.FDigits = "0";
            if (up) Increment(r.FDigits);
        }
    }
    r.FScale = Scale;
    if (static_cast<int>(r.FDigits.size()) > MaxDigits) Overflow();
    // Rounding can reach zero, as with -0.4 at scale 0, and zero must not keep the sign.
    if (r.FDigits == "0") r.FNegative = false;
    return r;
}

int TBcd::Compare(const TBcd& A, const TBcd& B) {
    if (A.IsZero() && B.IsZero()) return 0;
    if (A.FNegative != B.FNegative) return A.FNegative ? -1 : 1;
    // Align both magnitudes: same number of integer digits, same scale.
    int scale = std::max(A.FScale, B.FScale);
    std::string a = A.FDigits, b = B.FDigits;
    if (a != "0") a.append(static_cast<size_t>(scale - A.FScale), '0');
    if (b != "0") b.append(static_cast<size_t>(scale - B.FScale), '0');
    StripLeadingZeros(a);
    StripLeadingZeros(b);
    // Without leading zeros the longer string is the larger number, and strings of equal length
    // order like numbers. 1.5 and 1.25 are compared as 150 and 125.
    int mag = a.size() != b.size() ? (a.size() < b.size() ? -1 : 1) : (a < b ? -1 : (a > b ? 1 : 0));
    return A.FNegative ? -mag : mag;
}

}  // namespace Zavolant::Rtl
