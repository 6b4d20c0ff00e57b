// The date-time text the drivers write and read back (SQLite stores date-times
// as text): the hand-written formatter against printf, and the round trip.
#include <gtest/gtest.h>

#include <cstdio>

#include "dbx/drivers/DriverUtil.h"

namespace Zavolant::Dbx::DriverUtil {
namespace {

std::string Printf(const TDateTimeParts& P) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", P.Year, P.Month, P.Day, P.Hour, P.Minute,
                  P.Second, P.MSec);
    return buf;
}

TEST(DriverUtilTest, TimeStampTextMatchesPrintfAndReadsBack) {
    std::string reused = "left over from an earlier, longer binding";
    const TDateTimeParts cases[] = {
        {1, 1, 1, 0, 0, 0, 0},          {1899, 12, 30, 0, 0, 0, 0}, {2024, 2, 29, 23, 59, 59, 999},
        {9999, 12, 31, 12, 30, 45, 5},  {1900, 1, 1, 0, 0, 0, 1},
        {12345, 6, 7, 8, 9, 10, 11},  // wider than four digits: still as printf writes it
    };
    for (const auto& p : cases) {
        const std::string text = FormatIsoTimeStamp(p);
        EXPECT_EQ(text, Printf(p));
        // The in-place form writes the same texts into a reused string.
        const std::pair<TColumnType, std::string> forms[] = {{TColumnType::TimeStamp, text},
                                                             {TColumnType::Date, FormatIsoDate(p)},
                                                             {TColumnType::Time, FormatIsoTime(p)}};
        for (const auto& [type, expected] : forms) {
            AssignIsoDateTime(reused, p, type);
            EXPECT_EQ(reused, expected);
        }
        EXPECT_EQ(FormatIsoDate(p) + " " + FormatIsoTime(p), text);
        TDateTimeParts back;
        if (p.Year > 9999) {
            EXPECT_FALSE(Rtl::TryParseDateTimeParts(text, back)) << text;
            continue;
        }
        ASSERT_TRUE(Rtl::TryParseDateTimeParts(text, back)) << text;
        EXPECT_EQ(Printf(back), text);
    }
}

}  // namespace
}  // namespace Zavolant::Dbx::DriverUtil
