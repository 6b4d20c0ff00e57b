/*
 * Turns numbers into text and back, and handles strings, UTF-8 lengths and file names. Format
 * walks its pattern in FormatImpl, which picks an argument for a specifier and hands floats to the
 * Decimal helpers: ToDecimal15 yields digits, RoundDigits shortens them, and a layout function
 * places point and exponent. FloatToStr makes its own digits but shares the general layout.
 * Integer parsing goes through ParseInt64, with the raising and defaulting variants built on the
 * Try forms. Letter case is folded for ASCII alone, and nothing here keeps state between calls.
 */
#include "rtl/SysUtils.h"

#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "rtl/Exceptions.h"
#include "rtl/RtlConsts.h"

namespace Zavolant::Rtl {

namespace {

// Bytes outside a..z pass unchanged, so the bytes of a multi-byte UTF-8 character survive folding
// and the length of a text stays the same.
char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A finite double as decimal digits: value = 0.D1D2D3... * 10^Exp.
struct Decimal {
    // May be set for a zero too (from -0.0 or after rounding), so the layout functions write the
    // minus only when Digits is not empty.
    bool Negative = false;
    std::string Digits;  // no leading or trailing zeros; empty for zero
    // The number of digits before the decimal point when positive: 12.5 is Digits "125" with Exp
    // 2, and 0.05 is "5" with Exp -1.
    int Exp = 0;
};

// The digits of a double rounded to 15 significant places, as the platform
// does before any float format: 1.005 shows as "1.01" at two decimals.
Decimal ToDecimal15(double v) {
    Decimal d;
    d.Negative = std::signbit(v);
    char buf[64];
    // One digit before the point and 14 after it make the 15 significant ones. 1.005 is stored
    // slightly below its decimal value, but prints here as 1.00500000000000e+00, so a later
    // rounding to two decimals sees a clean 5 and goes up.
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(v));
    std::string s(buf);
    auto e = s.find('e');
    int exp10 = std::atoi(s.c_str() + e + 1);
    for (size_t i = 0; i < e; ++i)
        if (s[i] != '.') d.Digits += s[i];
    // The scientific form has one digit before the point and Decimal has none, hence the added
    // one: 1.005 becomes "1005" with Exp 1.
    d.Exp = exp10 + 1;
    while (!d.Digits.empty() && d.Digits.back() == '0') d.Digits.pop_back();
    size_t lead = d.Digits.find_first_not_of('0');
    // Stripping the trailing zeros of a zero leaves no digits at all; this gives zero its single
    // form, empty Digits and Exp 0.
    if (lead == std::string::npos) {
        d.Digits.clear();
        d.Exp = 0;
    }
    return d;
}

// Keeps Count leading digits, rounding half away from zero.
void RoundDigits(Decimal& d, int Count) {
    // With no more digits than asked for there is nothing to round. Missing places are not filled
    // in here, since DigitAt supplies their zeros.
    if (Count >= static_cast<int>(d.Digits.size())) return;
    // The rounding place lies more than one position left of the first digit, so the value is
    // below half a unit and becomes zero: 0.001 at one decimal has Exp -2 and Count -1.
    if (Count < 0) {
        d.Digits.clear();
        d.Exp = 0;
        return;
    }
    // Count 0 is valid and looks at the first digit. 0.05 at one decimal has Exp -1 and Count 0:
    // the 5 rounds up, no digit is left to raise, and the insertion below makes it "1" with Exp 0,
    // which is 0.1.
    bool up = d.Digits[static_cast<size_t>(Count)] >= '5';
    d.Digits.resize(static_cast<size_t>(Count));
    if (up) {
        int i = Count - 1;
        while (i >= 0 && d.Digits[static_cast<size_t>(i)] == '9') {
            d.Digits[static_cast<size_t>(i)] = '0';
            --i;
        }
        // The carry ran past the first digit, so the number gains a place. 9.995 cut to three
        // digits goes from "999" to "000", then "1000" with Exp 2, which is 10.
        if (i < 0) {
            d.Digits.insert(d.Digits.begin(), '1');
            d.Exp += 1;
        } else {
            d.Digits[static_cast<size_t>(i)]++;
        }
    }
    while (!d.Digits.empty() && d.Digits.back() == '0') d.Digits.pop_back();
    // Rounding down to nothing must give the same form as a true zero, or the leftover exponent
    // would mislead the layout functions.
    if (d.Digits.empty()) d.Exp = 0;
}

// Positions outside the stored digits read as '0', on both sides. That fills the zeros between the
// point and the first digit (negative i) as well as those after the last one.
char DigitAt(const Decimal& d, int i) {
    return (i >= 0 && i < static_cast<int>(d.Digits.size())) ? d.Digits[static_cast<size_t>(i)] : '0';
}

std::string SpecialText(double v) {
    if (std::isnan(v)) return "NAN";
    return v < 0 ? "-INF" : "INF";
}

// Fixed notation with Decimals places; Thousands adds ',' every three digits.
std::string FormatFixed(double v, int Decimals, bool Thousands) {
    if (!std::isfinite(v)) return SpecialText(v);
    Decimal d = ToDecimal15(v);
    // Exp digits stand before the point, so Exp + Decimals is how many to keep. This must come
    // before the integer part is built, because a carry can raise Exp.
    RoundDigits(d, d.Exp + Decimals);
    std::string intPart;
    if (d.Exp <= 0)
        intPart = "0";
    else
        for (int i = 0; i < d.Exp; ++i) intPart += DigitAt(d, i);
    if (Thousands) {
        std::string grouped;
        int n = static_cast<int>(intPart.size());
        for (int i = 0; i < n; ++i) {
            // A comma goes before a digit when the count of digits from it to the end is a
            // multiple of three: 1234567 gets them at i = 1 and i = 4, giving 1,234,567. The sign
            // is added later so that it is not counted.
            if (i > 0 && (n - i) % 3 == 0) grouped += ',';
            grouped += intPart[static_cast<size_t>(i)];
        }
        intPart = grouped;
    }
    // The sign is decided after rounding, so -0.004 at two decimals shows as "0.00" and not
    // "-0.00".
    std::string out = (d.Negative && !d.Digits.empty()) ? "-" : "";
    out += intPart;
    if (Decimals > 0) {
        out += '.';
        for (int i = 0; i < Decimals; ++i) out += DigitAt(d, d.Exp + i);
    }
    return out;
}

// "d.dddE+ddd": Precision significant digits, exponent signed, three digits at least.
std::string FormatExponent(double v, int Precision) {
    if (!std::isfinite(v)) return SpecialText(v);
    Decimal d = ToDecimal15(v);
    if (Precision < 1) Precision = 1;
    RoundDigits(d, Precision);
    std::string out = (d.Negative && !d.Digits.empty()) ? "-" : "";
    out += DigitAt(d, 0);
    if (Precision > 1) {
        out += '.';
        for (int i = 1; i < Precision; ++i) out += DigitAt(d, i);
    }
    // Back to one digit before the point: 1234.5 at three digits is "123" with Exp 4, written
    // 1.23E+003. Zero has no digits and would otherwise show an exponent of -1.
    int exp10 = d.Digits.empty() ? 0 : d.Exp - 1;
    char buf[16];
    std::snprintf(buf, sizeof buf, "E%c%03d", exp10 < 0 ? '-' : '+', exp10 < 0 ? -exp10 : exp10);
    return out + buf;
}

// The general form: fixed while the integer part has at most Precision digits
// and the value is at least 0.00001, else "d.dddE[-]n"; no trailing zeros.
std::string FormatGeneral(Decimal d, int Precision) {
    std::string out = (d.Negative && !d.Digits.empty()) ? "-" : "";
    if (d.Digits.empty()) return "0";
    // Exp -4 is the smallest fixed case, 0.00001; 0.000001 has Exp -5 and comes out as 1E-6. At
    // the upper end, with Precision 15, 1E15 has Exp 16 and takes the exponent form.
    if (d.Exp <= Precision && d.Exp > -5) {
        if (d.Exp <= 0) {
            out += "0.";
            out.append(static_cast<size_t>(-d.Exp), '0');
            out += d.Digits;
        } else {
            for (int i = 0; i < d.Exp; ++i) out += DigitAt(d, i);
            if (static_cast<int>(d.Digits.size()) > d.Exp) out += '.' + d.Digits.substr(static_cast<size_t>(d.Exp));
        }
        return out;
    }
    out += d.Digits[0];
    if (d.Digits.size() > 1) out += '.' + d.Digits.substr(1);
    out += 'E' + std::to_string(d.Exp - 1);
    return out;
}

[[noreturn]] void FormatError(std::string_view Fmt) {
    throw EConvertError("Format '" + std::string(Fmt) + "' invalid or incompatible with argument");
}

[[noreturn]] void IntError(const std::string& S) {
    throw EConvertError(Format(SInvalidInteger, {S}));
}

std::string UnsignedText(const FormatArg& a, int Base) {
    // A 32-bit argument is cut to 32 bits first, so that a -1 prints as FFFFFFFF and not as
    // sixteen F's from its sign extension.
    std::uint64_t u = a.Is32() ? static_cast<std::uint32_t>(a.Int()) : static_cast<std::uint64_t>(a.Int());
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, u, Base);
    std::string s(buf, r.ptr);
    if (Base == 16)
        for (char& c : s) c = FoldAscii(c);
    return s;
}

// Only lengthens: a Precision that is negative (not given) or smaller than the text leaves it as
// it is. Digits must come without a sign, as the zeros go in front.
std::string PadDigits(std::string Digits, int Precision) {
    if (Precision > static_cast<int>(Digits.size()))
        Digits.insert(0, static_cast<size_t>(Precision) - Digits.size(), '0');
    return Digits;
}

// Raises EConvertError on a malformed specifier, a missing argument or one of the wrong kind;
// there is no conversion between integers and floats. Surplus arguments are ignored.
std::string FormatImpl(std::string_view Fmt, const FormatArg* Args, size_t Count) {
    std::string out;
    size_t next = 0;
    size_t i = 0;
    while (i < Fmt.size()) {
        char c = Fmt[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        ++i;
        if (i < Fmt.size() && Fmt[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // Advances i past the digits and reports whether there were any. The limit is tested after
        // each digit, so value cannot overflow however long the number is.
        auto readNumber = [&](int& value) {
            bool any = false;
            value = 0;
            while (i < Fmt.size() && Fmt[i] >= '0' && Fmt[i] <= '9') {
                value = value * 10 + (Fmt[i] - '0');
                if (value > 100000) FormatError(Fmt);
                any = true;
                ++i;
            }
            return any;
        };
        // [index ":"] ["-"] [width] ["." prec] type
        int number = 0;
        bool haveNumber = readNumber(number);
        if (haveNumber && i < Fmt.size() && Fmt[i] == ':') {
            // An explicit index also moves the running position: after "%1:s" the next plain "%s"
            // takes argument 2.
            next = static_cast<size_t>(number);
            ++i;
            haveNumber = false;
        }
        // The first number is either an index or, without a colon, the width already. In the
        // latter case a '-' may no longer follow, so "%5-d" fails as an unknown type.
        bool left = false;
        if (!haveNumber && i < Fmt.size() && Fmt[i] == '-') {
            left = true;
            ++i;
        }
        int width = -1;
        if (haveNumber)
            width = number;
        else if (readNumber(number))
            width = number;
        int precision = -1;
        if (i < Fmt.size() && Fmt[i] == '.') {
            ++i;
            if (!readNumber(precision)) FormatError(Fmt);
        }
        if (i >= Fmt.size()) FormatError(Fmt);
        char type = FoldAscii(Fmt[i++]);
        if (next >= Count) FormatError(Fmt);
        const FormatArg& a = Args[next++];
        std::string text;
        switch (type) {
            case 'S':
                if (a.GetKind() != FormatArg::Kind::String) FormatError(Fmt);
                text = a.String();
                // For a text the precision is a maximum length, counted in bytes.
                if (precision >= 0 && static_cast<size_t>(precision) < text.size())
                    text.resize(static_cast<size_t>(precision));
                break;
            case 'D': {
                if (a.GetKind() != FormatArg::Kind::Int) FormatError(Fmt);
                std::int64_t v = a.Int();
                // Negating in unsigned arithmetic also works for the lowest 64-bit value, whose
                // magnitude does not fit in a signed one. The sign is put before the padded
                // digits, so -5 with "%.3d" gives -005.
                std::uint64_t mag = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
                text = (v < 0 ? "-" : "") + PadDigits(std::to_string(mag), precision);
                break;
            }
            case 'U':
                if (a.GetKind() != FormatArg::Kind::Int) FormatError(Fmt);
                text = PadDigits(UnsignedText(a, 10), precision);
                break;
            case 'X':
                if (a.GetKind() != FormatArg::Kind::Int) FormatError(Fmt);
                text = PadDigits(UnsignedText(a, 16), precision);
                break;
            case 'F':
            case 'N':
                if (a.GetKind() != FormatArg::Kind::Float) FormatError(Fmt);
                text = FormatFixed(a.Float(), precision < 0 ? 2 : std::min(precision, 18), type == 'N');
                break;
            case 'E':
                if (a.GetKind() != FormatArg::Kind::Float) FormatError(Fmt);
                text = FormatExponent(a.Float(), precision < 0 ? 15 : std::min(precision, 18));
                break;
            case 'G': {
                if (a.GetKind() != FormatArg::Kind::Float) FormatError(Fmt);
                if (!std::isfinite(a.Float())) {
                    text = SpecialText(a.Float());
                    break;
                }
                // The precision is held to 1..15, as ToDecimal15 yields no more than 15 digits.
                // 1234.5 with "%.3g" is rounded to "123" with Exp 4, which exceeds 3, and so reads
                // 1.23E3.
                int p = (precision < 0 || precision > 15) ? 15 : std::max(precision, 1);
                Decimal d = ToDecimal15(a.Float());
                RoundDigits(d, p);
                text = FormatGeneral(d, p);
                break;
            }
            default:
                FormatError(Fmt);
        }
        // The width is a minimum: longer text is not cut. Without '-' the blanks go on the left.
        if (width > static_cast<int>(text.size())) {
            std::string pad(static_cast<size_t>(width) - text.size(), ' ');
            text = left ? text + pad : pad + text;
        }
        out += text;
    }
    return out;
}

// Control characters count as blanks too. The cast keeps bytes from 0x80 up, parts of UTF-8
// characters, from being negative where char is signed and thus taken for blanks.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Optional blanks, sign, then decimal digits or '$'/"0x" hex; nothing after.
bool ParseInt64(std::string_view s, std::int64_t& value) {
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        neg = s[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < s.size() && s[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Catches an empty text, a lone sign and a bare "$" or "0x".
    if (i >= s.size()) return false;
    std::uint64_t mag = 0;
    auto r = std::from_chars(s.data() + i, s.data() + s.size(), mag, base);
    // Parsing must reach the end of the text, so trailing blanks fail, as does a magnitude beyond
    // 64 bits. A second sign fails too, because an unsigned from_chars accepts none.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
    if (base == 16 && !neg) {
        // Hex spells a bit pattern: "$FFFFFFFFFFFFFFFF" is -1.
        value = static_cast<std::int64_t>(mag);
        return true;
    }
    constexpr std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (neg) {
        // The negative range reaches one further than the positive. That last magnitude, 2^63, is
        // mapped to the minimum directly, since it cannot be held as a positive value and then
        // negated.
        if (mag > limit + 1) return false;
        value = mag == limit + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(mag);
    } else {
        if (mag > limit) return false;
        value = static_cast<std::int64_t>(mag);
    }
    return true;
}

}  // namespace

std::string Format(std::string_view Fmt, std::initializer_list<FormatArg> Args) {
    return FormatImpl(Fmt, Args.begin(), Args.size());
}

std::string Format(std::string_view Fmt, const std::vector<FormatArg>& Args) {
    return FormatImpl(Fmt, Args.data(), Args.size());
}

// Compares byte by byte as unsigned values, so non-ASCII characters sort after ASCII ones. Folding
// is to upper case, which places '_' after the letters. When one text is the start of the other,
// the shorter comes first.
int CompareText(std::string_view A, std::string_view B) {
    size_t n = std::min(A.size(), B.size());
    for (size_t i = 0; i < n; ++i) {
        auto a = static_cast<unsigned char>(FoldAscii(A[i]));
        auto b = static_cast<unsigned char>(FoldAscii(B[i]));
        if (a != b) return a < b ? -1 : 1;
    }
    return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
}

bool SameText(std::string_view A, std::string_view B) { return A.size() == B.size() && CompareText(A, B) == 0; }

int CompareStr(std::string_view A, std::string_view B) {
    int r = A.compare(B);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

std::string UpperCase(std::string_view S) {
    std::string r(S);
    for (char& c : r) c = FoldAscii(c);
    return r;
}

std::string LowerCase(std::string_view S) {
    std::string r(S);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

// TrimRight's result is a temporary that lives until the whole expression ends, and TrimLeft
// returns a copy, so no view outlasts its text.
std::string Trim(std::string_view S) { return TrimLeft(TrimRight(S)); }

std::string TrimLeft(std::string_view S) {
    size_t i = 0;
    while (i < S.size() && IsBlank(S[i])) ++i;
    return std::string(S.substr(i));
}

std::string TrimRight(std::string_view S) {
    size_t n = S.size();
    while (n > 0 && IsBlank(S[n - 1])) --n;
    return std::string(S.substr(0, n));
}

std::string IntToStr(std::int64_t Value) { return std::to_string(Value); }

// A negative Value shows its 64-bit pattern, so -1 gives sixteen F's whatever Digits says. Digits
// is a minimum length: 255 with 4 gives 00FF.
std::string IntToHex(std::int64_t Value, int Digits) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<std::uint64_t>(Value), 16);
    std::string s(buf, r.ptr);
    for (char& c : s) c = FoldAscii(c);
    return PadDigits(std::move(s), Digits);
}

int StrToInt(const std::string& S) {
    int v = 0;
    if (!TryStrToInt(S, v)) IntError(S);
    return v;
}

std::int64_t StrToInt64(const std::string& S) {
    std::int64_t v = 0;
    if (!TryStrToInt64(S, v)) IntError(S);
    return v;
}

int StrToIntDef(const std::string& S, int Default) {
    int v = 0;
    return TryStrToInt(S, v) ? v : Default;
}

// Value is written only on success, which lets callers keep their own default.
bool TryStrToInt(const std::string& S, int& Value) {
    std::int64_t v = 0;
    if (!ParseInt64(S, v)) return false;
    // Hex may spell a 32-bit pattern ("$FFFFFFFF" is -1).
    std::string t = Trim(S);
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) t.erase(0, 1);
    bool hex = !t.empty() && (t[0] == '$' || t.rfind("0x", 0) == 0 || t.rfind("0X", 0) == 0);
    // Only hex spellings wrap: "$FFFFFFFF" arrives as 4294967295 and becomes -1, while the decimal
    // "4294967295" stays out of range and fails below. So does "-$FFFFFFFF", which is already
    // negative here.
    if (hex && v > std::numeric_limits<std::int32_t>::max() && v <= 0xFFFFFFFFLL)
        v = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
    Value = static_cast<int>(v);
    return true;
}

bool TryStrToInt64(const std::string& S, std::int64_t& Value) { return ParseInt64(S, Value); }

std::string FloatToStr(double Value) {
    if (!std::isfinite(Value)) return SpecialText(Value);
    // Also covers -0.0, which therefore shows no sign.
    if (Value == 0) return "0";
    // Shortest round-trip digits, laid out in the general form.
    char buf[64];
    // Unlike the float formats of Format, this does not round to 15 digits, so the text reads back
    // as the same double: 0.1 + 0.2 gives 0.30000000000000004, where "%g" gives 0.3.
    auto r = std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::scientific);
    std::string s(buf, r.ptr);
    Decimal d;
    d.Negative = Value < 0;
    size_t e = s.find('e');
    for (size_t i = d.Negative ? 1 : 0; i < e; ++i)
        if (s[i] != '.') d.Digits += s[i];
    d.Exp = std::atoi(s.c_str() + e + 1) + 1;
    while (!d.Digits.empty() && d.Digits.back() == '0') d.Digits.pop_back();
    return FormatGeneral(d, 15);
}

double StrToFloat(const std::string& S) {
    double v = 0;
    if (!TryStrToFloat(S, v)) throw EConvertError("'" + S + "' is not a valid floating point value");
    return v;
}

bool TryStrToFloat(const std::string& S, double& Value) {
    std::string t = Trim(S);
    if (t.empty()) return false;
    size_t start = (t[0] == '+') ? 1 : 0;
    // from_chars takes no leading '+', so it is skipped above; without this test "+-1" would then
    // be read as -1.
    if (start == 1 && start < t.size() && t[start] == '-') return false;
    const char* first = t.data() + start;
    const char* last = t.data() + t.size();
    // Only plain decimal notation; no "inf", "nan" or hex floats.
    for (const char* p = first; p != last; ++p) {
        char c = *p;
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')) return false;
    }
    double v = 0;
    auto r = std::from_chars(first, last, v, std::chars_format::general);
    // Text left over, such as the second point in "1.2.3", fails here, and so does a value out of
    // a double's range, such as "1e999".
    if (r.ec != std::errc() || r.ptr != last) return false;
    Value = v;
    return true;
}

// Positions count from 1, so 0 is free to mean not found; an empty Sub also gives 0.
int Pos(std::string_view Sub, std::string_view S) {
    if (Sub.empty()) return 0;
    auto p = S.find(Sub);
    return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

std::string StringReplace(std::string_view S, std::string_view From, std::string_view To, bool ReplaceAll,
                          bool IgnoreCase) {
    // An empty From would match at every position without moving forward, and the loop would not
    // end.
    if (From.empty()) return std::string(S);
    // The search runs on folded copies, but the output is taken from S. Their positions agree
    // because folding does not change the length.
    std::string hay = IgnoreCase ? UpperCase(S) : std::string(S);
    std::string needle = IgnoreCase ? UpperCase(From) : std::string(From);
    std::string out;
    size_t pos = 0;
    while (true) {
        size_t hit = hay.find(needle, pos);
        if (hit == std::string::npos) break;
        out.append(S.substr(pos, hit - pos));
        out.append(To);
        // Continues behind the match in the source, so inserted text is not searched again:
        // replacing "a" by "aa" ends.
        pos = hit + From.size();
        if (!ReplaceAll) break;
    }
    out.append(S.substr(pos));
    return out;
}

std::size_t Utf8SequenceLength(std::string_view S, std::size_t I) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(S[k]); };
    unsigned char c = byte(I);
    if (c < 0x80) return 1;
    std::size_t len;
    unsigned cp;
    // Lead bytes C0 and C1 could only begin overlong forms, and F5 and above lie beyond the last
    // code point, so they fall through to 0, as do stray continuation bytes.
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07u;
    } else {
        return 0;
    }
    if (I + len > S.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        unsigned char t = byte(I + k);
        if ((t & 0xC0u) != 0x80u) return 0;
        cp = (cp << 6) | (t & 0x3Fu);
    }
    // Rejects overlong forms, surrogates and values past 10FFFF, which the byte patterns alone let
    // through. E2 82 AC decodes to 20AC and passes with length 3; ED A0 80 decodes to D800 and
    // fails.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

bool FileExists(const std::string& FileName) {
    struct stat st {};
    // stat follows symbolic links, so a link counts by its target. A directory gives false, as
    // does a path that stat cannot examine.
    return ::stat(FileName.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string ExtractFilePath(const std::string& FileName) {
    auto p = FileName.rfind('/');
    // The slash stays with the path, so this and ExtractFileName join up to the original name
    // again.
    return p == std::string::npos ? std::string() : FileName.substr(0, p + 1);
}

std::string ExtractFileName(const std::string& FileName) {
    auto p = FileName.rfind('/');
    return p == std::string::npos ? FileName : FileName.substr(p + 1);
}

std::string ExtractFileExt(const std::string& FileName) {
    // Searching for either character finds whether a dot comes after the last slash, so the dot in
    // "dir.d/file" is not taken for an extension. The result includes the dot: "x.tar.gz" gives
    // ".gz".
    auto p = FileName.find_last_of("./");
    if (p == std::string::npos || FileName[p] != '.') return std::string();
    return FileName.substr(p);
}

std::string IncludeTrailingPathDelimiter(const std::string& Path) {
    // An existing slash is not doubled; an empty Path becomes "/".
    if (!Path.empty() && Path.back() == '/') return Path;
    return Path + '/';
}

}  // namespace Zavolant::Rtl
