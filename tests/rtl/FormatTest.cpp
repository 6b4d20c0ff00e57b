// Format, text comparison and the number <-> text routines.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "rtl/Exceptions.h"
#include "rtl/SysUtils.h"

using namespace Zavolant::Rtl;

namespace {

// In the table of failing formats Expected is nullptr and is not looked at; Fmt doubles as the
// label of a failed check.
struct FormatCase {
    const char* Fmt;
    std::vector<FormatArg> Args;
    const char* Expected;
};

// Rounding is half away from zero on the decimal digits: 2.5 gives "3", and 1.005 gives "1.01"
// although the nearest double lies slightly below 1.005. A result that rounds to zero loses its
// minus sign, so -0.001 gives "0.00". For %e the precision counts all the digits of the mantissa,
// not those after the point: "%.3e" gives "1.23E-004", and -9.99 at two digits carries over to
// "-1.0E+001".
TEST(FormatTest, FormatsEachSpecifier) {
    // An int and a long long of -1 print differently under %u, as 32 and 64 bits. Precision cuts
    // text but pads integers with zeros, the sign not counted: "%.4d" of -42 is "-0042". An
    // explicit index also moves the position for what follows, so in "%1:s %0:s %s" the last item
    // takes argument 1 and prints "b".
    const FormatCase cases[] = {
        {"%s", {"abc"}, "abc"},
        {"[%-6s]", {"ab"}, "[ab    ]"},
        {"[%6s]", {"ab"}, "[    ab]"},
        {"%.2s", {"abcdef"}, "ab"},
        {"%S=%D", {"k", 3}, "k=3"},
        {"%d", {42}, "42"},
        {"[%5d|%-5d]", {42, 42}, "[   42|42   ]"},
        {"%.4d", {-42}, "-0042"},
        {"%d", {std::numeric_limits<long long>::min()}, "-9223372036854775808"},
        {"%u", {-1}, "4294967295"},
        {"%u", {-1LL}, "18446744073709551615"},
        {"%x", {255}, "FF"},
        {"%.4x", {255}, "00FF"},
        {"%x", {-1}, "FFFFFFFF"},
        {"%f", {1.5}, "1.50"},
        {"%.3f", {-2.0}, "-2.000"},
        {"%.2f", {1.005}, "1.01"},
        {"%.0f", {2.5}, "3"},
        {"%.2f", {-0.001}, "0.00"},
        {"%8.3f", {3.14159}, "   3.142"},
        {"%.1f", {99.96}, "100.0"},
        {"%n", {1234567.891}, "1,234,567.89"},
        {"%.0n", {-1000.0}, "-1,000"},
        {"%.1n", {999.0}, "999.0"},
        {"%e", {1234.5}, "1.23450000000000E+003"},
        {"%.3e", {0.00012345}, "1.23E-004"},
        {"%.2e", {-9.99}, "-1.0E+001"},
        {"%g", {1.5}, "1.5"},
        {"%g", {0.1 + 0.2}, "0.3"},
        {"%g", {1e20}, "1E20"},
        {"%g", {0.00001}, "0.00001"},
        {"%g", {0.000001}, "1E-6"},
        {"%0:s-%1:s-%0:s", {"a", "b"}, "a-b-a"},
        {"%1:s %0:s %s", {"a", "b"}, "b a b"},
        {"100%%", {}, "100%"},
        {"no args", {}, "no args"},
    };
    for (const auto& c : cases) EXPECT_EQ(Format(c.Fmt, c.Args), c.Expected) << c.Fmt;
}

TEST(FormatTest, InitializerListForm) { EXPECT_EQ(Format("%s has %d rows", {"T1", 3}), "T1 has 3 rows"); }

// Numbers are not converted between kinds: %f refuses the integer 1 and %x refuses 1.5. The other
// rows run out of arguments, name an index past the list, use an unknown letter, or stop before
// the specifier is complete.
TEST(FormatTest, MissingOrMismatchedArgumentRaises) {
    const FormatCase cases[] = {
        {"%d", {"x"}, nullptr},  {"%s", {1}, nullptr},    {"%d %d", {1}, nullptr}, {"%f", {1}, nullptr},
        {"%x", {1.5}, nullptr},  {"%q", {1}, nullptr},    {"abc %", {}, nullptr},  {"%5", {1}, nullptr},
        {"%2:s", {"a"}, nullptr}, {"%.s", {"a"}, nullptr},
    };
    for (const auto& c : cases) {
        try {
            Format(c.Fmt, c.Args);
            ADD_FAILURE() << "no error for " << c.Fmt;
        } catch (const EConvertError& e) {
            // The message quotes the whole format string, not just the specifier at fault.
            EXPECT_EQ(e.Message(), std::string("Format '") + c.Fmt + "' invalid or incompatible with argument");
        }
    }
}

TEST(TextTest, CompareTextFoldsAsciiOnly) {
    struct Case {
        const char* A;
        const char* B;
        int Sign;
    };
    const Case cases[] = {
        {"abc", "ABC", 0}, {"a", "b", -1},  {"B", "a", 1},  {"ab", "abc", -1},
        {"", "", 0},       {"abc", "", 1},  {"_", "a", 1},  // folded to upper case, '_' (0x5F) sorts after 'A'
        {"\xC3\xA4", "\xC3\x84", 1},                        // non-ASCII letters are not folded
    };
    for (const auto& c : cases) {
        int r = CompareText(c.A, c.B);
        // Only the sign of the result is relied on: a difference of 32 becomes 1 - 0 = 1.
        EXPECT_EQ((r > 0) - (r < 0), c.Sign) << c.A << " vs " << c.B;
        EXPECT_EQ(SameText(c.A, c.B), c.Sign == 0);
    }
    // Here case counts: 'a' (0x61) follows 'B' (0x42), whereas CompareText puts "a" before "B".
    EXPECT_GT(CompareStr("a", "B"), 0);
    EXPECT_EQ(CompareStr("a", "a"), 0);
    EXPECT_EQ(UpperCase("MiXed 1\xC3\xA4"), "MIXED 1\xC3\xA4");
    EXPECT_EQ(LowerCase("MiXed"), "mixed");
}

TEST(TextTest, TrimRemovesBlanksAndControls) {
    EXPECT_EQ(Trim("  a b \t\r\n"), "a b");
    EXPECT_EQ(Trim("\x01x\x1f"), "x");
    EXPECT_EQ(Trim(" \t "), "");
    EXPECT_EQ(TrimLeft("  a "), "a ");
    EXPECT_EQ(TrimRight("  a "), "  a");
}

// A length of 0 means the bytes at that offset do not start a well-formed sequence. The overlong
// three-byte row would decode to U+07FF, which fits in two bytes. "\xC3" and "A" are separate
// literals because A is a hex digit and would otherwise join the escape.
TEST(TextTest, Utf8SequenceLengthAcceptsOnlyWellFormedSequences) {
    const struct {
        std::string Bytes;
        std::size_t Length;
    } cases[] = {
        {"a", 1},
        {"\xC3\xA9", 2},
        {"\xE2\x82\xAC", 3},
        {"\xF0\x9F\x98\x80", 4},
        {"\xC0\x80", 0},            // overlong
        {"\xE0\x9F\xBF", 0},        // overlong three-byte form
        {"\xED\xA0\x80", 0},        // surrogate
        {"\xF4\x90\x80\x80", 0},    // past U+10FFFF
        {"\xE2\x82", 0},            // cut short
        {"\xC3" "A", 0},            // no continuation byte
        {"\x80", 0},                // a continuation byte alone
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8SequenceLength(c.Bytes, 0), c.Length) << c.Bytes.size();
}

TEST(TextTest, PosAndStringReplace) {
    // Positions count from 1, which leaves 0 free for "not found"; an empty search text also gives
    // 0.
    EXPECT_EQ(Pos("b", "abcb"), 2);
    EXPECT_EQ(Pos("x", "abc"), 0);
    EXPECT_EQ(Pos("", "abc"), 0);
    EXPECT_EQ(StringReplace("a-b-c", "-", "+"), "a+b+c");
    // The first flag chooses between replacing all occurrences and just the first; the second,
    // used below, ignores letter case.
    EXPECT_EQ(StringReplace("a-b-c", "-", "", false), "ab-c");
    EXPECT_EQ(StringReplace("Abc aBC", "bc", "X", true, true), "AX aX");
    // The search goes on after the inserted text; rescanning it would never end, as the
    // replacement contains the pattern.
    EXPECT_EQ(StringReplace("aaa", "a", "aa"), "aaaaaa");
}

TEST(TextTest, FileNameParts) {
    EXPECT_EQ(ExtractFilePath("/tmp/dir/a.db"), "/tmp/dir/");
    EXPECT_EQ(ExtractFilePath("a.db"), "");
    EXPECT_EQ(ExtractFileName("/tmp/dir/a.db"), "a.db");
    EXPECT_EQ(ExtractFileExt("/tmp/dir/a.tar.gz"), ".gz");
    // A dot in a folder name does not start an extension.
    EXPECT_EQ(ExtractFileExt("/tmp/d.ir/file"), "");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/tmp"), "/tmp/");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/tmp/"), "/tmp/");
    EXPECT_FALSE(FileExists("/nonexistent/zavolant/file"));
    EXPECT_FALSE(FileExists("/tmp"));  // a folder is not a file
}

TEST(IntTextTest, StrToIntAcceptsDecimalAndHex) {
    struct Case {
        const char* Text;
        int Value;
    };
    // Hex text may fill all 32 bits and is then read as two's complement, so "$FFFFFFFF" is -1.
    // The lowest int is spelled as a subtraction because 2147483648 does not fit an int literal.
    const Case cases[] = {{"12", 12},          {" -7", -7},          {"+5", 5},     {"$FF", 255},
                          {"0x10", 16},        {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
                          {"$FFFFFFFF", -1},   {"007", 7}};
    for (const auto& c : cases) {
        EXPECT_EQ(StrToInt(c.Text), c.Value) << c.Text;
        // The default 99 equals none of the expected values, so falling back to it would be
        // noticed.
        EXPECT_EQ(StrToIntDef(c.Text, 99), c.Value);
    }
    EXPECT_EQ(StrToInt64("9223372036854775807"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(StrToInt64("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(StrToInt64("4294967296"), 4294967296LL);
}

TEST(IntTextTest, StrToIntRejectsBadText) {
    // A trailing blank is refused here, although a leading one is accepted above.
    for (const char* text : {"", " ", "abc", "12 ", "1.5", "2147483648", "-2147483649", "--1", "12a", "$", "0x", "+"}) {
        try {
            StrToInt(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), std::string("'") + text + "' is not a valid integer value");
        }
        int v = 5;
        EXPECT_FALSE(TryStrToInt(text, v));
        // On failure the output variable keeps its earlier value.
        EXPECT_EQ(v, 5);
        EXPECT_EQ(StrToIntDef(text, -3), -3);
    }
    EXPECT_THROW(StrToInt64("9223372036854775808"), EConvertError);
    EXPECT_THROW(StrToInt64("-9223372036854775809"), EConvertError);
}

TEST(IntTextTest, IntToStrAndHex) {
    EXPECT_EQ(IntToStr(-12), "-12");
    EXPECT_EQ(IntToStr(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(IntToHex(255, 4), "00FF");
    // The width is a minimum: longer values are not cut, and -1 shows all 64 bits.
    EXPECT_EQ(IntToHex(0xABCDEF, 2), "ABCDEF");
    EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFFFFFFFFFF");
}

TEST(FloatTextTest, FloatToStrGivesShortestForm) {
    struct Case {
        double Value;
        const char* Text;
    };
    // The text is the shortest that reads back as the same double, so 0.1 + 0.2 needs 17 digits,
    // while %g above rounds it to "0.3". Exponent form begins at 1E15; the 15-digit value just
    // below is written out in full.
    const Case cases[] = {
        {0.0, "0"},           {-0.0, "0"},
        {1.5, "1.5"},         {-2.0, "-2"},
        {0.1, "0.1"},         {0.1 + 0.2, "0.30000000000000004"},
        {1e15, "1E15"},       {123456789012345.0, "123456789012345"},
        {0.00001, "0.00001"}, {1.5e-7, "1.5E-7"},
        {1e300, "1E300"},     {-1.25e-300, "-1.25E-300"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
    };
    for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.Value), c.Text);
}

TEST(FloatTextTest, RoundTripsThroughText) {
    // Includes subnormals such as 5e-324, the smallest positive double, and 2^52 + 1, where
    // neighbouring doubles are 1 apart. The comparison is exact, so one lost digit can fail it.
    const double values[] = {0.1,     1.0 / 3,   2.0 / 3,    1e-5,  9.999999999999999e22,
                             1e-320,  123.456,   -7.25e100, 5e-324, std::numeric_limits<double>::max(),
                             4503599627370497.0, 0.30000000000000004};
    for (double v : values) EXPECT_EQ(StrToFloat(FloatToStr(v)), v) << FloatToStr(v);
}

TEST(FloatTextTest, StrToFloatAcceptsAndRejects) {
    // Unlike StrToInt, blanks are accepted on both sides.
    EXPECT_EQ(StrToFloat(" 1.5 "), 1.5);
    EXPECT_EQ(StrToFloat("1e3"), 1000.0);
    EXPECT_EQ(StrToFloat("-2.5E-1"), -0.25);
    EXPECT_EQ(StrToFloat("+4"), 4.0);
    // "inf" and "nan" are refused, so the words FloatToStr gives for non-finite values are not
    // covered by the round trip above.
    for (const char* text : {"", "abc", "1,5", "inf", "nan", "1.5x", "--1", "+-1", "1e", "0x10"}) {
        try {
            StrToFloat(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), std::string("'") + text + "' is not a valid floating point value");
        }
    }
}

}  // namespace
