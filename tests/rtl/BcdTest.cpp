// The exact decimal: text round trips, scale handling, rounding, comparison.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "rtl/Bcd.h"
#include "rtl/Exceptions.h"

using namespace Zavolant::Rtl;

namespace {

// The scale is the number of digits kept after the point, so trailing zeros count and leading ones
// do not. An exponent moves the point: 1.5e-2 has one decimal plus two, giving scale 3 and 0.015,
// while 1e3 is written out as 1000 with scale 0, never a negative one.
TEST(BcdTest, TextRoundTripsKeepTheScale) {
    struct Case {
        const char* Text;
        const char* Canonical;
        int Scale;
    };
    const Case cases[] = {
        {"0", "0", 0},
        {"1", "1", 0},
        {"-1", "-1", 0},
        {"0.50", "0.50", 2},
        {"123.456", "123.456", 3},
        {"-0.001", "-0.001", 3},
        {"00012.3400", "12.3400", 4},
        {"+5", "5", 0},
        {"-0", "0", 0},
        {"-0.00", "0.00", 2},
        {"1e3", "1000", 0},
        {"1.5e-2", "0.015", 3},
        {"12.5E+1", "125", 0},
        {"9223372036854775808", "9223372036854775808", 0},
        {"99999999999999999999999999999999.99999999999999999999999999999999",
         "99999999999999999999999999999999.99999999999999999999999999999999", 32},
        {"-0.0000000000000000000000000000000000000000000000000000000000000001",
         "-0.0000000000000000000000000000000000000000000000000000000000000001", 64},
    };
    for (const auto& c : cases) {
        TBcd b = TBcd::FromString(c.Text);
        EXPECT_EQ(b.ToString(), c.Canonical) << c.Text;
        EXPECT_EQ(b.Scale(), c.Scale) << c.Text;
        // Parsing the canonical text again must give the same text, so values can be stored as
        // strings and reread without drifting.
        EXPECT_EQ(TBcd::FromString(b.ToString()).ToString(), c.Canonical);
    }
    // A zero carries no sign, even when the text had one.
    EXPECT_FALSE(TBcd::FromString("-0.00").IsNegative());
    EXPECT_TRUE(TBcd::FromString("-0.00").IsZero());
    // Precision counts the digits on both sides of the point, here 3 + 3. In 0.05 the zero before
    // the point is left out but the one after it counts, which gives 2.
    EXPECT_EQ(TBcd::FromString("123.456").Precision(), 6);
    EXPECT_EQ(TBcd::FromString("0.05").Precision(), 2);
    EXPECT_EQ(TBcd().ToString(), "0");
}

// Both entry points must reject the same texts. Blanks are not trimmed and a comma is no decimal
// point; 65 ones and 1e70 are well formed but need more than 64 digits.
TEST(BcdTest, BadTextRaises) {
    const std::string tooLong(65, '1');
    for (const std::string& text : {std::string(""), std::string("abc"), std::string("1.2.3"), std::string("1e"),
                                   std::string("--1"), std::string("1 "), std::string(" 1"), std::string("1,5"),
                                   std::string("-"), tooLong, std::string("1e70")}) {
        // The 7 is a marker: a failed attempt has to leave the caller's value untouched.
        TBcd out = TBcd::FromInt64(7);
        EXPECT_FALSE(TBcd::TryFromString(text, out)) << text;
        EXPECT_EQ(out.ToString(), "7");
        try {
            TBcd::FromString(text);
            ADD_FAILURE() << text;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), "'" + text + "' is not a valid BCD value");
        }
    }
    // Zeros past the 64 digits say nothing and are dropped.
    EXPECT_EQ(TBcd::FromString("1." + std::string(70, '0')).ToString(), "1." + std::string(63, '0'));
}

// Pairs such as 2 and 10 would come out wrong if compared as text, and -2 and -10 if the sign were
// ignored.
TEST(BcdTest, ComparesNumericallyAcrossScales) {
    struct Case {
        const char* A;
        const char* B;
        int Result;
    };
    const Case cases[] = {
        {"1.0", "1", 0},       {"1.10", "1.1", 0},    {"-0.0", "0", 0},     {"2", "10", -1},
        {"-2", "-10", 1},      {"0.001", "0.0001", 1}, {"-1", "0", -1},     {"99.99", "100", -1},
        {"100.000", "99.999", 1}, {"-0.5", "-0.50", 0}, {"0.1", "-0.1", 1}, {"12345678901234567890.1", "12345678901234567890.09", 1},
    };
    for (const auto& c : cases) {
        TBcd a = TBcd::FromString(c.A), b = TBcd::FromString(c.B);
        EXPECT_EQ(TBcd::Compare(a, b), c.Result) << c.A << " vs " << c.B;
        // Swapping the operands must negate the result exactly, which catches a branch that
        // handles only one side having the longer fraction.
        EXPECT_EQ(TBcd::Compare(b, a), -c.Result) << c.B << " vs " << c.A;
        // Equality follows the numeric value, so 1.0 equals 1 although their texts and scales
        // differ.
        EXPECT_EQ(a == b, c.Result == 0);
        EXPECT_EQ(a < b, c.Result < 0);
    }
}

TEST(BcdTest, IntegerConversions) {
    const std::int64_t min = std::numeric_limits<std::int64_t>::min();
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    for (std::int64_t v : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{42}, min, max}) {
        TBcd b = TBcd::FromInt64(v);
        EXPECT_EQ(b.ToString(), std::to_string(v));
        EXPECT_EQ(b.ToInt64(), v);
    }
    EXPECT_EQ(TBcd::FromString("-12.9").ToInt64(), -12);  // truncated toward zero
    EXPECT_EQ(TBcd::FromString("12.9").ToInt64(), 12);
    // This is one above the largest 64-bit integer. The same magnitude with a minus sign is the
    // smallest one and still fits, so the limit depends on the sign.
    EXPECT_THROW(TBcd::FromString("9223372036854775808").ToInt64(), EConvertError);
    EXPECT_EQ(TBcd::FromString("-9223372036854775808").ToInt64(), min);
    EXPECT_THROW(TBcd::FromString("-9223372036854775809").ToInt64(), EConvertError);
}

TEST(BcdTest, ScaledValues) {
    EXPECT_EQ(TBcd::FromScaled(12345, 2).ToString(), "123.45");
    EXPECT_EQ(TBcd::FromScaled(-5, 3).ToString(), "-0.005");
    EXPECT_EQ(TBcd::FromScaled(0, 2).ToString(), "0.00");
    // The smallest integer has no positive counterpart in 64 bits, so its magnitude cannot be
    // obtained by simply negating it.
    EXPECT_EQ(TBcd::FromScaled(std::numeric_limits<std::int64_t>::min(), 4).ToString(), "-922337203685477.5808");

    struct Case {
        const char* Text;
        int Scale;
        bool Ok;
        std::int64_t Unscaled;
    };
    const Case cases[] = {
        {"12.345", 2, true, 1235},  {"12.345", 4, true, 123450}, {"-0.5", 0, true, -1},  {"0.49", 0, true, 0},
        {"-12.345", 2, true, -1235}, {"0", 5, true, 0},          {"922337203685477.5807", 4, true, 9223372036854775807},
        {"922337203685477.5808", 4, false, 0}, {"1e30", 0, false, 0},
    };
    // ToScaled multiplies by ten to the given scale and rounds: 12.345 at scale 2 is 1234.5, which
    // becomes 1235. Overflow is reported by the return value, and the output is inspected only on
    // success.
    for (const auto& c : cases) {
        std::int64_t u = -99;
        EXPECT_EQ(TBcd::FromString(c.Text).ToScaled(c.Scale, u), c.Ok) << c.Text;
        if (c.Ok) {
            EXPECT_EQ(u, c.Unscaled) << c.Text;
        }
    }
}

// Rounding may carry into a new digit, as 9.99 does on its way to 10.0, and a larger scale pads
// with zeros, as in 1.500.
TEST(BcdTest, RescaleRoundsHalfAwayFromZero) {
    struct Case {
        const char* Text;
        int Scale;
        const char* Result;
    };
    const Case cases[] = {
        {"1.25", 1, "1.3"},   {"-1.25", 1, "-1.3"}, {"1.24", 1, "1.2"},   {"9.99", 1, "10.0"},
        {"1.5", 3, "1.500"},  {"0.004", 2, "0.00"}, {"-0.004", 2, "0.00"}, {"0.005", 2, "0.01"},
        {"0.0005", 0, "0"},   {"-0.5", 0, "-1"},    {"99.5", 0, "100"},
    };
    for (const auto& c : cases) {
        TBcd r = TBcd::FromString(c.Text).Rescaled(c.Scale);
        EXPECT_EQ(r.ToString(), c.Result) << c.Text << " at " << c.Scale;
        EXPECT_EQ(r.Scale(), c.Scale);
    }
    // Rounding away the last non-zero digit must also clear the sign.
    EXPECT_FALSE(TBcd::FromString("-0.004").Rescaled(2).IsNegative());
}

// A double converts to the short decimal that reads back as the same double, not to its full
// binary expansion: 0.1 gives 0.1. That is why exact equality is expected on the way back.
TEST(BcdTest, DoubleConversions) {
    struct Case {
        double Value;
        const char* Text;
    };
    const Case cases[] = {{0.1, "0.1"},   {-2.5, "-2.5"}, {1e20, "100000000000000000000"},
                          {0.0, "0"},     {1.0 / 3, "0.3333333333333333"}, {123.456, "123.456"}};
    for (const auto& c : cases) {
        TBcd b = TBcd::FromDouble(c.Value);
        EXPECT_EQ(b.ToString(), c.Text);
        EXPECT_EQ(b.ToDouble(), c.Value);
    }
    EXPECT_THROW(TBcd::FromDouble(std::numeric_limits<double>::quiet_NaN()), EConvertError);
    EXPECT_THROW(TBcd::FromDouble(std::numeric_limits<double>::infinity()), EConvertError);
    // The sum of 0.1 and 0.2 is not the double nearest to 0.3, so all 17 digits matter here.
    EXPECT_EQ(TBcd::FromString("0.30000000000000004").ToDouble(), 0.1 + 0.2);
}

}  // namespace
