// Variant: the three states, conversions and their errors, exact equality
// across numeric kinds, ordering and arrays.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "rtl/Exceptions.h"
#include "rtl/Variant.h"

using namespace Zavolant::Rtl;

namespace {

// Pins down Variant's behaviour through small fixed cases, most of them rows in tables that a loop
// walks. Literals in those rows turn into Variants implicitly, so the C++ type of a literal
// decides which kind is tested. Dec supplies decimal values from text, and ExpectVariantError
// compares the full text of a conversion error. The tests share no state and can run in any order;
// the equality and ordering loops also swap the operands, so a rule that holds in one direction
// only fails.
TBcd Dec(const char* text) { return TBcd::FromString(text); }

// Passes only if the call throws EVariantError with exactly this message. An exception of another
// type is not caught here and ends the calling test.
void ExpectVariantError(const std::function<void()>& call, const std::string& message) {
    try {
        call();
        // Reached only when the call returned normally. The failure is non-fatal, so the remaining
        // checks of the test still run.
        ADD_FAILURE() << "no error, expected: " << message;
    } catch (const EVariantError& e) {
        EXPECT_EQ(e.Message(), message);
    }
}

TEST(VariantTest, ThreeStatesStayApart) {
    Variant unassigned, null = Variant::Null(), zero(0), empty("");
    EXPECT_TRUE(unassigned.IsEmpty());
    EXPECT_FALSE(unassigned.IsNull());
    EXPECT_TRUE(null.IsNull());
    EXPECT_FALSE(null.IsEmpty());
    EXPECT_TRUE(VarIsNullOrEmpty(unassigned));
    EXPECT_TRUE(VarIsNullOrEmpty(null));
    EXPECT_FALSE(VarIsNullOrEmpty(zero));
    EXPECT_FALSE(VarIsNullOrEmpty(empty));

    EXPECT_TRUE(unassigned == Variant());
    EXPECT_TRUE(null == Variant::Null());
    // These values look like nothing but are assigned. Equality must not convert: an unassigned
    // variant reads as 0, "" and False, yet equals none of them.
    for (const Variant& v : {zero, empty, Variant(false), Variant(TBytes{})}) {
        EXPECT_FALSE(unassigned == v) << v.TypeName();
        EXPECT_FALSE(null == v) << v.TypeName();
    }
    EXPECT_FALSE(unassigned == null);
    EXPECT_EQ(unassigned.TypeName(), "Empty");
    EXPECT_EQ(null.TypeName(), "Null");
}

// An unassigned variant converts to the zero of each type tried here. Null gives only empty text
// and empty bytes; its numeric, Boolean and date conversions raise.
TEST(VariantTest, UnassignedReadsAsZeroNullOnlyAsText) {
    Variant unassigned;
    EXPECT_EQ(unassigned.AsInteger(), 0);
    EXPECT_EQ(unassigned.AsInt64(), 0);
    EXPECT_EQ(unassigned.AsDouble(), 0.0);
    EXPECT_FALSE(unassigned.AsBoolean());
    EXPECT_EQ(unassigned.AsString(), "");
    EXPECT_TRUE(unassigned.AsBcd().IsZero());
    EXPECT_EQ(unassigned.AsCurrency().Scaled, 0);

    Variant null = Variant::Null();
    EXPECT_EQ(null.AsString(), "");
    EXPECT_EQ(VarToStr(null), "");
    EXPECT_TRUE(null.AsBytes().empty());
    // The target is named as TypeName would name it, so AsBcd reports FMTBcd and AsDateTime
    // reports Date.
    const std::string prefix = "Could not convert variant of type (Null) into type (";
    ExpectVariantError([&] { null.AsInteger(); }, prefix + "Integer)");
    ExpectVariantError([&] { null.AsInt64(); }, prefix + "Int64)");
    ExpectVariantError([&] { null.AsDouble(); }, prefix + "Double)");
    ExpectVariantError([&] { null.AsBoolean(); }, prefix + "Boolean)");
    ExpectVariantError([&] { null.AsCurrency(); }, prefix + "Currency)");
    ExpectVariantError([&] { null.AsBcd(); }, prefix + "FMTBcd)");
    ExpectVariantError([&] { null.AsDateTime(); }, prefix + "Date)");
}

TEST(VariantTest, TypeFollowsTheStoredValue) {
    struct Case {
        Variant Value;
        TVarType Type;
        const char* Name;
    };
    // The kind comes from the C++ type, not the size of the value: 1 held as int64 stays Int64. A
    // uint16 always fits a 32-bit Integer, but the upper half of uint32 does not, so that type
    // goes to Int64. TCurrency counts ten-thousandths, so 15000 is 1.5.
    const Case cases[] = {
        {Variant(true), TVarType::Boolean, "Boolean"},
        {Variant(1), TVarType::Integer, "Integer"},
        {Variant(std::uint16_t{1}), TVarType::Integer, "Integer"},
        {Variant(std::uint32_t{1}), TVarType::Int64, "Int64"},
        {Variant(std::int64_t{1}), TVarType::Int64, "Int64"},
        {Variant(1.5), TVarType::Double, "Double"},
        {Variant(TCurrency{15000}), TVarType::Currency, "Currency"},
        {Variant(Dec("1.5")), TVarType::Bcd, "FMTBcd"},
        {Variant(TDateTime(1.5)), TVarType::Date, "Date"},
        {Variant("x"), TVarType::String, "String"},
        {Variant(TBytes{1, 2}), TVarType::Bytes, "Bytes"},
        {VarArrayOf({1, 2}), TVarType::Array, "Array"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.Value.Type(), c.Type) << c.Name;
        EXPECT_EQ(c.Value.TypeName(), c.Name);
    }
}

TEST(VariantTest, NumbersAreEqualExactlyAcrossKinds) {
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    struct Case {
        Variant A;
        Variant B;
        bool Equal;
    };
    // Numbers compare by value without being squeezed into a double, so max differs from 2^63 but
    // equals its own 19 digits as a decimal. A double meets a decimal by its shortest round-trip
    // digits: 0.1 equals Dec("0.1") although its binary value is slightly larger. Text, Booleans
    // and dates never equal a number in these rows, even where converting would match, as with
    // true and -1. Array elements follow the same rules, so 1 matches 1.0 inside an array.
    const Case cases[] = {
        {1, std::int64_t{1}, true},
        {1, 1.0, true},
        {1, Dec("1.00"), true},
        {1, TCurrency{10000}, true},
        {0.1, Dec("0.1"), true},
        {1.5, TCurrency{15000}, true},
        {Dec("2.50"), TCurrency{25000}, true},
        {max, 9223372036854775807.0, false},  // the double is 2^63
        {max, Dec("9223372036854775807"), true},
        {1, 2, false},
        {0.1 + 0.2, 0.3, false},
        {0.1 + 0.2, Dec("0.30000000000000004"), true},
        {1e300, 1, false},
        {1, "1", false},
        {true, -1, false},
        {TDateTime(1.0), 1.0, false},
        {TDateTime(1.0), TDateTime(1.0), true},
        {"a", "A", false},
        {"a", "a", true},
        {TBytes{1, 2}, TBytes{1, 2}, true},
        {TBytes{1, 2}, TBytes{1}, false},
        {VarArrayOf({1, "a"}), VarArrayOf({1.0, "a"}), true},
        {VarArrayOf({1, "a"}), VarArrayOf({1, "b"}), false},
        {VarArrayOf({1}), VarArrayOf({1, 1}), false},
        {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(), false},
    };
    for (const auto& c : cases) {
        // The streamed text is evaluated only when the check fails, so passing array rows never
        // reach AsString, which raises for arrays.
        EXPECT_EQ(c.A == c.B, c.Equal) << c.A.AsString() << " (" << c.A.TypeName() << ") vs " << c.B.AsString()
                                       << " (" << c.B.TypeName() << ")";
        EXPECT_EQ(c.B == c.A, c.Equal);
    }
}

TEST(VariantTest, CompareOrdersStatesThenValues) {
    struct Case {
        Variant A;
        Variant B;
        int Result;
        int ResultIgnoringCase;
    };
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    // Unassigned sorts before Null, and Null before any value here, even -5. Strings compare by
    // character code, so "a" (97) follows "B" (66) until case is ignored. A byte string that is a
    // prefix of another sorts first.
    const Case cases[] = {
        {Variant(), Variant::Null(), -1, -1},
        {Variant::Null(), -5, -1, -1},
        {Variant::Null(), Variant::Null(), 0, 0},
        {1, 1.5, -1, -1},
        {1.5, Dec("2"), -1, -1},
        {Dec("2.00"), 2, 0, 0},
        {TCurrency{-10000}, -2, 1, 1},
        {max, 9223372036854775807.0, -1, -1},
        {-1e300, std::numeric_limits<std::int64_t>::min(), -1, -1},
        {"a", "B", 1, -1},
        {"abc", "ABC", 1, 0},
        {"", "a", -1, -1},
        {TDateTime(2.0), TDateTime(1.5), 1, 1},
        {false, true, -1, -1},
        {TBytes{1}, TBytes{1, 0}, -1, -1},
        {VarArrayOf({1, "b"}), VarArrayOf({1, "a"}), 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Variant::Compare(c.A, c.B), c.Result) << c.A.AsString() << " vs " << c.B.AsString();
        // Swapping the operands must flip the sign exactly, so results are -1, 0 or 1 and not just
        // negative or positive.
        EXPECT_EQ(Variant::Compare(c.B, c.A), -c.Result);
        EXPECT_EQ(Variant::Compare(c.A, c.B, true), c.ResultIgnoringCase);
    }
}

TEST(VariantTest, ConversionsBetweenKinds) {
    EXPECT_EQ(Variant("42").AsInteger(), 42);
    EXPECT_EQ(Variant(" 7").AsInt64(), 7);
    EXPECT_EQ(Variant("1.5").AsDouble(), 1.5);
    EXPECT_EQ(Variant("2.5").AsInteger(), 2);  // float text, rounded half to even
    EXPECT_EQ(Variant(2.5).AsInteger(), 2);
    EXPECT_EQ(Variant(3.5).AsInteger(), 4);
    EXPECT_EQ(Variant(-2.5).AsInt64(), -2);
    EXPECT_EQ(Variant(TCurrency{25000}).AsInteger(), 2);
    EXPECT_EQ(Variant(TCurrency{35000}).AsInteger(), 4);
    // This is -1.5001, which goes to the nearest integer, -2, instead of being cut to -1.
    EXPECT_EQ(Variant(TCurrency{-15001}).AsInteger(), -2);
    // A decimal half goes up to 3 here, while the same 2.5 as double, currency or text gives 2.
    EXPECT_EQ(Variant(Dec("2.5")).AsInteger(), 3);
    // True converts to -1, yet equality above keeps true and -1 apart.
    EXPECT_EQ(Variant(true).AsInteger(), -1);
    EXPECT_EQ(Variant(std::int64_t{5}).AsDouble(), 5.0);

    EXPECT_EQ(Variant(true).AsString(), "True");
    EXPECT_EQ(Variant(false).AsString(), "False");
    EXPECT_EQ(Variant(-12).AsString(), "-12");
    EXPECT_EQ(Variant(1.5).AsString(), "1.5");
    EXPECT_EQ(Variant(0.1 + 0.2).AsString(), "0.30000000000000004");
    // A decimal keeps the scale it was written with, while currency text drops trailing zeros:
    // 15000 prints as 1.5, and -20000 as -2.
    EXPECT_EQ(Variant(Dec("1.50")).AsString(), "1.50");
    EXPECT_EQ(Variant(TCurrency{15000}).AsString(), "1.5");
    EXPECT_EQ(Variant(TCurrency{-20000}).AsString(), "-2");
    // A date without a time part prints the date alone; the next case adds the time with
    // milliseconds.
    EXPECT_EQ(Variant(EncodeDate(2024, 2, 29)).AsString(), "2024-02-29");
    EXPECT_EQ(Variant(EncodeDateTime(2024, 2, 29, 1, 2, 3, 4)).AsString(), "2024-02-29 01:02:03.004");
    EXPECT_EQ(VarToStr(Variant(TBytes{'a', 'b'})), "ab");

    for (const char* text : {"TRUE", "true", " True "}) EXPECT_TRUE(Variant(text).AsBoolean()) << text;
    // Text that is not a Boolean word is read as a number, and zero means False; "2" below is
    // therefore True.
    for (const char* text : {"false", "FALSE", "0", "0.0"}) EXPECT_FALSE(Variant(text).AsBoolean()) << text;
    EXPECT_TRUE(Variant("2").AsBoolean());
    EXPECT_FALSE(Variant(0).AsBoolean());
    EXPECT_TRUE(Variant(5).AsBoolean());
    // Any nonzero amount counts as True; rounding to an integer first would turn 0.01 into False.
    EXPECT_TRUE(Variant(Dec("0.01")).AsBoolean());

    EXPECT_EQ(Variant("2024-02-29").AsDateTime(), EncodeDate(2024, 2, 29));
    EXPECT_EQ(Variant(2.25).AsDateTime().Value, 2.25);
    EXPECT_EQ(Variant("0.1").AsCurrency().Scaled, 1000);
    EXPECT_EQ(Variant(1.5).AsCurrency().Scaled, 15000);
    // 1.23456 scales to 12345.6 and rounds to 12346.
    EXPECT_EQ(Variant(Dec("1.23456")).AsCurrency().Scaled, 12346);
    EXPECT_EQ(Variant("12.34").AsBcd().ToString(), "12.34");
    // Currency becomes a decimal with all four places, unlike its text form.
    EXPECT_EQ(Variant(TCurrency{15000}).AsBcd().ToString(), "1.5000");
    EXPECT_EQ(Variant(0.1).AsBcd().ToString(), "0.1");
    // The lowest int64 has no positive counterpart, so a conversion that negated it first would
    // overflow.
    EXPECT_EQ(Variant(std::numeric_limits<std::int64_t>::min()).AsBcd().ToString(), "-9223372036854775808");
    EXPECT_EQ(Variant("ab").AsBytes(), (TBytes{'a', 'b'}));
}

TEST(VariantTest, ConversionErrors) {
    // This wording covers values with no reading in the target type, such as "1,5" with a comma.
    // Numbers that are understood but out of range get the overflow wording below.
    const std::string cannot = "Could not convert variant of type (";
    ExpectVariantError([] { Variant("abc").AsInteger(); }, cannot + "String) into type (Integer)");
    ExpectVariantError([] { Variant("abc").AsDouble(); }, cannot + "String) into type (Double)");
    ExpectVariantError([] { Variant("yes").AsBoolean(); }, cannot + "String) into type (Boolean)");
    ExpectVariantError([] { Variant("1,5").AsBcd(); }, cannot + "String) into type (FMTBcd)");
    ExpectVariantError([] { Variant("someday").AsDateTime(); }, cannot + "String) into type (Date)");
    ExpectVariantError([] { Variant(1).AsBytes(); }, cannot + "Integer) into type (Bytes)");
    ExpectVariantError([] { Variant(TBytes{1}).AsInteger(); }, cannot + "Bytes) into type (Integer)");
    ExpectVariantError([] { VarArrayOf({1}).AsString(); }, cannot + "Array) into type (String)");

    const std::string overflow = "Overflow while converting variant of type (";
    ExpectVariantError([] { Variant(std::int64_t{3000000000}).AsInteger(); }, overflow + "Int64) into type (Integer)");
    ExpectVariantError([] { Variant(1e19).AsInt64(); }, overflow + "Double) into type (Int64)");
    ExpectVariantError([] { Variant(1e10).AsInteger(); }, overflow + "Double) into type (Integer)");
    ExpectVariantError([] { Variant(Dec("1e30")).AsInt64(); }, overflow + "FMTBcd) into type (Int64)");
    // 1e20 would need a Scaled of 1e24.
    ExpectVariantError([] { Variant(Dec("1e20")).AsCurrency(); }, overflow + "FMTBcd) into type (Currency)");
    // NaN fails every ordered comparison, so a range check written as "too small or too large"
    // would let it through; it must be reported as overflow.
    ExpectVariantError([] { Variant(std::numeric_limits<double>::quiet_NaN()).AsInteger(); },
                       overflow + "Double) into type (Integer)");
    // The range includes its lower bound.
    EXPECT_EQ(Variant(std::numeric_limits<std::int32_t>::min()).AsInteger(), std::numeric_limits<std::int32_t>::min());
}

TEST(VariantTest, ArraysShareUntilWritten) {
    Variant a = VarArrayOf({1, "a", Variant::Null()});
    EXPECT_TRUE(a.IsArray());
    EXPECT_EQ(a.ArrayCount(), 3);
    EXPECT_EQ(a.Item(1).AsString(), "a");
    EXPECT_TRUE(a.Item(2).IsNull());
    // Valid indexes are 0 to 2; both sides outside raise EListError, not the variant error used
    // for non-arrays.
    EXPECT_THROW(a.Item(3), EListError);
    EXPECT_THROW(a.Item(-1), EListError);
    ExpectVariantError([] { Variant(1).ArrayCount(); }, "Variant is not an array");
    ExpectVariantError([] { Variant(1).Item(0); }, "Variant is not an array");

    Variant b = a;
    // Item gives write access to the element in place. The write must reach b alone: a keeps 1
    // although b was copied from it.
    b.Item(0) = 5;
    EXPECT_EQ(a.Item(0).AsInteger(), 1);
    EXPECT_EQ(b.Item(0).AsInteger(), 5);
    EXPECT_FALSE(a == b);
}

TEST(VariantTest, CurrencyFromDoubleRoundsToFourDecimals) {
    EXPECT_EQ(TCurrency::FromDouble(1.23456).Scaled, 12346);
    EXPECT_EQ(TCurrency::FromDouble(-1.23456).Scaled, -12346);
    EXPECT_EQ(TCurrency::FromDouble(0.1).ToDouble(), 0.1);
    // The direct factory raises EConvertError, whereas the same overflow through
    // Variant::AsCurrency is an EVariantError naming both types.
    EXPECT_THROW(TCurrency::FromDouble(1e20), EConvertError);
}

}  // namespace
