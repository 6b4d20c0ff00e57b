// The condition a generated where clause writes for a value it read: "=" for
// most types, a time stamp's millisecond for time stamps; and the upper end
// of that millisecond across a second, a day and the days before 1899-12-30.
#include <gtest/gtest.h>

#include "db/WhereMatch.h"

using namespace Zavolant;
using namespace Zavolant::Db;
using Rtl::EncodeDateTime;
using Rtl::Variant;

namespace {

TEST(WhereMatchTest, TimeStampsAreMatchedWithinTheirMillisecond) {
    const struct {
        TFieldType Type;
        std::string Expected;
    } cases[] = {
        {ftDateTime, "S >= :A and S < :B"},
        {ftTimeStamp, "S >= :A and S < :B"},
        {ftTimeStampOffset, "S >= :A and S < :B"},
        {ftDate, "S = :A"},
        {ftTime, "S = :A"},
        {ftInteger, "S = :A"},
        {ftString, "S = :A"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WhereMatch(c.Type, "S", ":A", ":B"), c.Expected) << FieldTypeName(c.Type);
        EXPECT_EQ(MatchesMillisecond(c.Type), c.Expected.find(">=") != std::string::npos) << FieldTypeName(c.Type);
    }
}

TEST(WhereMatchTest, NextMillisecond) {
    const struct {
        Variant Value, Expected;
    } cases[] = {
        {EncodeDateTime(2024, 5, 6, 7, 8, 9, 123), EncodeDateTime(2024, 5, 6, 7, 8, 9, 124)},
        {EncodeDateTime(2024, 5, 6, 7, 8, 9, 999), EncodeDateTime(2024, 5, 6, 7, 8, 10, 0)},
        {EncodeDateTime(2023, 12, 31, 23, 59, 59, 999), EncodeDateTime(2024, 1, 1, 0, 0, 0, 0)},
        {EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), EncodeDateTime(1899, 12, 29, 6, 0, 0, 1)},
        {EncodeDateTime(1899, 12, 29, 23, 59, 59, 999), EncodeDateTime(1899, 12, 30, 0, 0, 0, 0)},
        {Variant::Null(), Variant::Null()},
    };
    for (const auto& c : cases) {
        const Variant next = NextMillisecond(c.Value);
        EXPECT_TRUE(next == c.Expected) << (c.Value.IsNull() ? "null" : Rtl::DateTimeToStr(c.Value.AsDateTime()));
    }
}

}  // namespace
