#pragma once
// An exact decimal number of up to 64 significant digits: sign, digits and a
// scale (digits after the point). Values survive text round trips exactly.
#include <cstdint>
#include <string>

namespace Zavolant::Rtl {

class TBcd {
public:
    TBcd() = default;  // zero, scale 0
    static TBcd FromInt64(std::int64_t Value);
    // Shortest text that reads back to the same double.
    static TBcd FromDouble(double Value);
    // Accepts [+-]digits[.digits] and a trailing exponent e[+-]n; EConvertError otherwise.
    static TBcd FromString(const std::string& Text);
    static bool TryFromString(const std::string& Text, TBcd& Result);
    // Unscaled integer with a scale, as servers deliver 64-bit decimals.
    static TBcd FromScaled(std::int64_t Unscaled, int Scale);

    // Plain decimal text, '.' as the point, no exponent, scale digits kept.
    std::string ToString() const;
    double ToDouble() const;
    // EConvertError on overflow; fraction truncated toward zero.
    std::int64_t ToInt64() const;
    // Unscaled value at the given scale (rounded half away from zero); false on overflow.
    bool ToScaled(int Scale, std::int64_t& Unscaled) const;

    bool IsNegative() const { return FNegative; }
    bool IsZero() const;
    int Precision() const;  // significant digits, at least 1
    int Scale() const { return FScale; }
    // Same value at another scale, rounded half away from zero.
    TBcd Rescaled(int Scale) const;

    // Numeric comparison regardless of scale: -1, 0, 1.
    static int Compare(const TBcd& A, const TBcd& B);
    friend bool operator==(const TBcd& A, const TBcd& B) { return Compare(A, B) == 0; }
    friend bool operator<(const TBcd& A, const TBcd& B) { return Compare(A, B) < 0; }

private:
    bool FNegative = false;
    std::string FDigits = "0";  // no leading zeros (except a lone "0"); includes scale digits
    int FScale = 0;
};

}  // namespace Zavolant::Rtl
