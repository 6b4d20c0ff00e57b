// Date and time: day numbers, parts to the millisecond, time stamps and text.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <tuple>

#include "rtl/DateTime.h"
#include "rtl/Exceptions.h"

using namespace Zavolant::Rtl;

namespace {

// Calendar parts in the argument order of EncodeDateTime: M is the month, N the minute and Z the
// milliseconds.
struct Parts {
    int Y, M, D, H, N, S, Z;
};

// Instants chosen around leap days, century rules, the 1899 origin and the
// ends of the supported range.
const Parts Instants[] = {
    {2000, 2, 29, 23, 59, 59, 999}, {2024, 2, 29, 0, 0, 0, 1},      {2023, 3, 1, 12, 0, 0, 0},
    {1900, 2, 28, 23, 59, 59, 999}, {1900, 3, 1, 0, 0, 0, 0},       {2100, 2, 28, 11, 11, 11, 111},
    {1600, 2, 29, 8, 30, 0, 500},   {1899, 12, 30, 23, 59, 59, 999}, {1899, 12, 29, 6, 0, 0, 0},
    {1899, 12, 31, 0, 0, 0, 1},     {1, 1, 1, 0, 0, 0, 0},          {1, 1, 1, 23, 59, 59, 999},
    {9999, 12, 31, 23, 59, 59, 999}, {1970, 1, 1, 0, 0, 0, 0},
};

// Decodes once and compares part by part with EXPECT, so one run shows every part that is off, for
// instance a carry that spoils both second and minute.
void ExpectParts(TDateTime v, const Parts& p) {
    int y, m, d, h, n, s, z;
    DecodeDateTime(v, y, m, d, h, n, s, z);
    EXPECT_EQ(y, p.Y);
    EXPECT_EQ(m, p.M);
    EXPECT_EQ(d, p.D);
    EXPECT_EQ(h, p.H);
    EXPECT_EQ(n, p.N);
    EXPECT_EQ(s, p.S);
    EXPECT_EQ(z, p.Z);
}

TEST(DateTimeTest, DayNumbersMatchThePlatformOrigin) {
    struct Case {
        int Y, M, D;
        double Value;
    };
    // Values are whole days counted from 1899-12-30, which is 0. The next day, 1899-12-31, is 1,
    // so 1900-01-01 is 2, and dates before the origin are negative.
    const Case cases[] = {{1899, 12, 30, 0},     {1899, 12, 29, -1},       {1900, 1, 1, 2},
                          {1970, 1, 1, 25569},   {2000, 1, 1, 36526},      {1, 1, 1, -693593},
                          {9999, 12, 31, 2958465}};
    for (const auto& c : cases) EXPECT_EQ(EncodeDate(c.Y, c.M, c.D).Value, c.Value) << c.Y << "-" << c.M;
    EXPECT_EQ(EncodeTime(6, 0, 0, 0).Value, 0.25);
    // 24:00:00.000 is accepted as the end of the day and gives a full 1.0, the next midnight.
    // InvalidPartsRaise shows that one millisecond more is refused.
    EXPECT_EQ(EncodeTime(24, 0, 0, 0).Value, 1.0);
}

TEST(DateTimeTest, PartsRoundTripToTheMillisecond) {
    for (const auto& p : Instants) {
        SCOPED_TRACE(testing::Message() << p.Y << "-" << p.M << "-" << p.D << " " << p.H << ":" << p.N << ":" << p.S
                                        << "." << p.Z);
        TDateTime v = EncodeDateTime(p.Y, p.M, p.D, p.H, p.N, p.S, p.Z);
        ExpectParts(v, p);
        // These comparisons are exact, without tolerance: each conversion must come back to the
        // very double that EncodeDateTime produced, not merely to one near it.
        EXPECT_EQ(MSecsSince1899ToDateTime(DateTimeToMSecsSince1899(v)), v);
        EXPECT_EQ(TimeStampToDateTime(DateTimeToTimeStamp(v)), v);
        EXPECT_EQ(SQLTimeStampToDateTime(DateTimeToSQLTimeStamp(v)), v);
        // The instant on 1899-12-30 is written as a time alone, because its day number is zero. It
        // survives only because the reader puts a bare time back on that same day.
        EXPECT_EQ(StrToDateTime(DateTimeToStr(v)), v) << DateTimeToStr(v);

        TSQLTimeStamp sql = DateTimeToSQLTimeStamp(v);
        EXPECT_EQ(sql.Year, p.Y);
        // Fractions holds milliseconds here, so 500 means half a second.
        EXPECT_EQ(sql.Fractions, static_cast<std::uint32_t>(p.Z));
        EXPECT_EQ(MSecsToSQLTimeStamp(SQLTimeStampToMSecs(sql)), sql);
        // Both scales count milliseconds with 0001-01-01 as day 1. The largest value, near 3.2e14,
        // is well below 2^53, so the double holds it exactly and the cast loses nothing.
        EXPECT_EQ(SQLTimeStampToMSecs(sql), static_cast<std::int64_t>(TimeStampToMSecs(DateTimeToTimeStamp(v))));
    }
}

TEST(DateTimeTest, EveryDayFrom1600To2400DecodesBack) {
    // Runs along as the number the next valid day must have. A skipped or doubled day number shows
    // at once, which a plain encode and decode of single dates would miss.
    double expected = EncodeDate(1600, 1, 1).Value;
    for (int y = 1600; y <= 2400; ++y)
        for (int m = 1; m <= 12; ++m)
            for (int d = 1; d <= 31; ++d) {
                // The loops offer 31 days for every month and leave the month lengths to
                // IsValidDate. A real day wrongly refused here still fails the test, since the
                // following date would be one ahead of expected.
                if (!IsValidDate(y, m, d)) continue;
                TDateTime v = EncodeDate(y, m, d);
                // ASSERT rather than EXPECT: one wrong day would shift all later ones and flood
                // the output with hundreds of thousands of failures.
                ASSERT_EQ(v.Value, expected) << y << "-" << m << "-" << d;
                int yy, mm, dd;
                DecodeDate(v, yy, mm, dd);
                ASSERT_TRUE(yy == y && mm == m && dd == d) << y << "-" << m << "-" << d;
                expected += 1;
            }
}

// At the far ends of the range the double has the fewest bits for the time;
// every second of the day, at its last millisecond, must still come back.
TEST(DateTimeTest, LastMillisecondOfEverySecondAtTheRangeEnds) {
    for (int year : {1, 9999}) {
        int month = year == 1 ? 1 : 12, day = year == 1 ? 1 : 31;
        for (int s = 0; s < 86400; ++s) {
            // Splits the second of the day: s = 3661 becomes 01:01:01.999. At 999 milliseconds the
            // smallest rounding upwards would carry into the next second, and at s = 86399 into
            // the next day.
            TDateTime v = EncodeDateTime(year, month, day, s / 3600, s / 60 % 60, s % 60, 999);
            int h, n, sec, z;
            DecodeTime(v, h, n, sec, z);
            // Joins the parts into one count of milliseconds, so a carry across any of them shows
            // as a single mismatch. For s = 3661 both sides are 3661999.
            ASSERT_EQ(((h * 60 + n) * 60 + sec) * 1000 + z, s * 1000 + 999) << year << " second " << s;
        }
    }
}

TEST(DateTimeTest, ValuesBefore1899KeepThePositiveTimeFraction) {
    // 1899-12-29 06:00 is day -1 with a quarter day: -1.25, not -0.75.
    TDateTime v = EncodeDateTime(1899, 12, 29, 6, 0, 0, 0);
    EXPECT_EQ(v.Value, -1.25);
    ExpectParts(TDateTime(-1.25), {1899, 12, 29, 6, 0, 0, 0});
    // One day back and six hours forward gives -64800000. Multiplying -1.25 by the milliseconds of
    // a day would give -108000000, so day and fraction have to be converted separately.
    EXPECT_EQ(DateTimeToMSecsSince1899(v), -86400000 + 21600000);
    TTimeStamp ts = DateTimeToTimeStamp(v);
    // The stamp keeps the same split: the day moves one below DateDelta while the time stays a
    // positive count from midnight, 21600000 for 06:00.
    EXPECT_EQ(ts.Date, DateDelta - 1);
    EXPECT_EQ(ts.Time, 21600000);
    EXPECT_EQ(DateTimeToStr(v), "1899-12-29 06:00:00");
}

TEST(DateTimeTest, TimeStampScale) {
    // DateDelta is the stamp day of 1899-12-30. With 0001-01-01 at -693593 days and stamp day 1,
    // it comes to 693594.
    EXPECT_EQ(DateTimeToTimeStamp(TDateTime(0)).Date, DateDelta);
    EXPECT_EQ(DateTimeToTimeStamp(EncodeDate(1, 1, 1)).Date, 1);
    TTimeStamp ts;
    ts.Date = 1;
    ts.Time = 5;
    // One day of 86400000 plus 5 milliseconds. Day 1 counts as a full day, so the first valid
    // instant is 86400000 and not 0.
    EXPECT_EQ(TimeStampToMSecs(ts), 86400005.0);
    TTimeStamp back = MSecsToTimeStamp(86400005.0);
    EXPECT_EQ(back.Date, 1);
    EXPECT_EQ(back.Time, 5);
    TSQLTimeStamp first{1, 1, 1, 0, 0, 0, 0};
    EXPECT_EQ(SQLTimeStampToMSecs(first), 86400000);

    // Stamp days start at 1, so 0 lies before the supported range.
    ts.Date = 0;
    EXPECT_THROW(TimeStampToDateTime(ts), EConvertError);
    ts.Date = 1;
    // A stamp's time must stay below one day, so the 24:00 that EncodeTime accepts is refused
    // here. The date is valid again, which leaves the time as the only possible cause.
    ts.Time = 86400000;
    EXPECT_THROW(TimeStampToDateTime(ts), EConvertError);
}

TEST(DateTimeTest, InvalidPartsRaise) {
    struct Case {
        int Y, M, D;
    };
    // 1900 is divisible by 100 but not by 400, so it has no 29 February. The rows for 0 and 10000
    // sit just outside the year range 1 to 9999.
    for (const auto& c : {Case{2023, 2, 29}, Case{1900, 2, 29}, Case{2000, 13, 1}, Case{0, 1, 1}, Case{2000, 4, 31},
                          Case{10000, 1, 1}, Case{2000, 0, 1}, Case{2000, 1, 0}}) {
        EXPECT_FALSE(IsValidDate(c.Y, c.M, c.D));
        try {
            EncodeDate(c.Y, c.M, c.D);
            ADD_FAILURE() << c.Y << "-" << c.M << "-" << c.D;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), "Invalid argument to date encode");
        }
    }
    EXPECT_TRUE(IsValidDate(2000, 2, 29));
    EXPECT_FALSE(IsValidDate(2100, 2, 29));
    // The three leading zeros fill the date fields, which this loop does not use. Each row breaks
    // one limit only, and the first is the millisecond after the permitted 24:00:00.000.
    for (const auto& t : {Parts{0, 0, 0, 24, 0, 0, 1}, Parts{0, 0, 0, 23, 60, 0, 0}, Parts{0, 0, 0, 0, 0, 60, 0},
                          Parts{0, 0, 0, 0, 0, 0, 1000}, Parts{0, 0, 0, -1, 0, 0, 0}}) {
        EXPECT_FALSE(IsValidTime(t.H, t.N, t.S, t.Z));
        EXPECT_THROW(EncodeTime(t.H, t.N, t.S, t.Z), EConvertError);
    }
    TSQLTimeStamp bad{2023, 13, 1, 0, 0, 0, 0};
    EXPECT_THROW(SQLTimeStampToDateTime(bad), EConvertError);
    // Everything but the fraction is valid, so the throw shows that the conversion to milliseconds
    // checks it too instead of carrying 1000 into the next second.
    TSQLTimeStamp badFraction{2023, 1, 1, 0, 0, 0, 1000};
    EXPECT_THROW(SQLTimeStampToMSecs(badFraction), EConvertError);
}

TEST(DateTimeTest, TextForms) {
    struct Case {
        TDateTime Value;
        const char* Text;
    };
    // The written form leaves out what is zero: no time at midnight, no date on day zero, no
    // milliseconds when there are none. Zero itself would leave nothing, so it is written as the
    // date 1899-12-30.
    const Case cases[] = {
        {EncodeDate(2024, 2, 29), "2024-02-29"},
        {EncodeTime(13, 5, 7, 0), "13:05:07"},
        {EncodeTime(0, 0, 0, 10), "00:00:00.010"},
        {EncodeDateTime(2024, 2, 29, 13, 5, 7, 9), "2024-02-29 13:05:07.009"},
        {EncodeDate(1, 1, 1), "0001-01-01"},
        {TDateTime(0), "1899-12-30"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DateTimeToStr(c.Value), c.Text);
        EXPECT_EQ(StrToDateTime(c.Text), c.Value) << c.Text;
    }
    TDateTime v = EncodeDateTime(2024, 2, 29, 13, 5, 7, 9);
    EXPECT_EQ(DateToStr(v), "2024-02-29");
    EXPECT_EQ(TimeToStr(v), "13:05:07.009");
    EXPECT_EQ(StrToDateTime("2024-02-29T13:05:07.009"), v);
    // Outer spaces are ignored and the seconds may be missing. Two spaces between date and time
    // are refused, as BadTextRaises shows.
    EXPECT_EQ(StrToDateTime(" 2024-02-29 13:05 "), EncodeDateTime(2024, 2, 29, 13, 5, 0, 0));
    // Digits after the point are a decimal fraction, so ".5" is 500 milliseconds and not 5.
    EXPECT_EQ(StrToDateTime("13:05:07.5"), EncodeTime(13, 5, 7, 500));
}

TEST(DateTimeTest, BadTextRaises) {
    for (const char* text : {"", "abc", "2024-02-30", "2024-02-29 25:00:00", "2024-02-29 13:05:07x", "2024-2",
                             "13:", "2024-02-29  13:05", "13:05:07."}) {
        // Starts at 7.0 so that the check below can tell an untouched result from one reset to
        // zero: a failed attempt must leave the caller's value alone.
        TDateTime out(7.0);
        EXPECT_FALSE(TryStrToDateTime(text, out)) << text;
        EXPECT_EQ(out.Value, 7.0);
        try {
            StrToDateTime(text);
            ADD_FAILURE() << text;
        } catch (const EConvertError& e) {
            // The message quotes the text exactly as passed, and for empty input that means a bare
            // pair of quotes.
            EXPECT_EQ(e.Message(), std::string("'") + text + "' is not a valid date and time");
        }
    }
}

TEST(DateTimeTest, NowIsTodayWithATime) {
    // Date is read before Now, so now cannot fall behind today even if midnight passes between the
    // two calls. In that case the difference goes slightly above 1, which the limit of 2.0 allows.
    TDateTime today = Date();
    TDateTime now = Now();
    EXPECT_EQ(today.Value, static_cast<double>(static_cast<long long>(today.Value)));
    EXPECT_GE(now.Value, today.Value);
    EXPECT_LT(now.Value - today.Value, 2.0);
}

}  // namespace

// The parts a date-time text names, as the drivers read text-stored values.
TEST(DateTimeParts, TextToPartsAndBack) {
    struct Case {
        const char* Text;
        bool Ok;
        // Left empty in the rows with Ok false, where the loop moves on before comparing it.
        Zavolant::Rtl::TDateTimeParts Parts;
    };
    const Case cases[] = {
        {"2024-02-29 23:59:59.999", true, {2024, 2, 29, 23, 59, 59, 999}},
        {"2024-02-29T08:05", true, {2024, 2, 29, 8, 5, 0, 0}},
        {"0001-01-01", true, {1, 1, 1, 0, 0, 0, 0}},
        {"12:30:15.1239", true, {1899, 12, 30, 12, 30, 15, 123}},  // time only: day zero, finer digits dropped
        {"2023-02-29", false, {}},                                   // no such day
        {"2024-13-01", false, {}},
        {"25:00", false, {}},
        {"2024-01-01x", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        Zavolant::Rtl::TDateTimeParts p;
        ASSERT_EQ(c.Ok, Zavolant::Rtl::TryParseDateTimeParts(c.Text, p));
        if (!c.Ok) continue;
        // Ties all seven parts into tuples, so one comparison covers them without needing an
        // equality operator on the struct.
        EXPECT_EQ(std::tie(p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second, p.MSec),
                  std::tie(c.Parts.Year, c.Parts.Month, c.Parts.Day, c.Parts.Hour, c.Parts.Minute, c.Parts.Second,
                           c.Parts.MSec));
        // Goes through the double and back, which checks that neither conversion shifts the
        // milliseconds the parser found.
        Zavolant::Rtl::TDateTimeParts back = Zavolant::Rtl::DateTimeToParts(Zavolant::Rtl::PartsToDateTime(p));
        EXPECT_EQ(std::tie(back.Year, back.Month, back.Day, back.Hour, back.Minute, back.Second, back.MSec),
                  std::tie(p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second, p.MSec));
    }
}

// The fixed-width text codec the drivers and the data packet share: every
// form against printf, written into a reused string, and read back.
TEST(DateTimeText, WritesAsPrintfAndReadsBack) {
    using Zavolant::Rtl::TDateTimeParts;
    using Zavolant::Rtl::TDateTimeText;
    // Hides the C function inside this test. All seven parts are passed every time, and a shorter
    // format such as "%04d-%02d-%02d" simply ignores the rest.
    auto printf = [](const char* Format, const TDateTimeParts& P) {
        char buf[64];
        std::snprintf(buf, sizeof buf, Format, P.Year, P.Month, P.Day, P.Hour, P.Minute, P.Second, P.MSec);
        return std::string(buf);
    };
    // Needs its own call because the arguments above start with the year; a format for the time
    // alone would print the date parts instead.
    auto timeOnly = [&](const TDateTimeParts& P) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", P.Hour, P.Minute, P.Second, P.MSec);
        return std::string(buf);
    };
    // Longer than any form written below, so a writer that overwrote the front without shortening
    // the string would leave a visible tail.
    std::string reused = "left over from an earlier, longer binding";
    const TDateTimeParts cases[] = {
        {1, 1, 1, 0, 0, 0, 0},          {1899, 12, 30, 0, 0, 0, 0}, {2024, 2, 29, 23, 59, 59, 999},
        {9999, 12, 31, 12, 30, 45, 5},  {1900, 1, 1, 0, 0, 0, 1},
        {12345, 6, 7, 8, 9, 10, 11},  // wider than four digits: still as printf writes it
    };
    for (const auto& p : cases) {
        const std::string stamp = printf("%04d-%02d-%02d %02d:%02d:%02d.%03d", p);
        SCOPED_TRACE(stamp);
        struct Form {
            TDateTimeText What;
            char Separator;
            // Affects only the date: the compact stamp drops the hyphens but keeps the colons, as
            // in 20240229T23:59:59.999.
            bool Compact;
            std::string Expected;
        };
        const Form forms[] = {
            {TDateTimeText::TimeStamp, ' ', false, stamp},
            {TDateTimeText::TimeStamp, 'T', true, printf("%04d%02d%02dT%02d:%02d:%02d.%03d", p)},
            {TDateTimeText::Date, ' ', false, printf("%04d-%02d-%02d", p)},
            {TDateTimeText::Date, ' ', true, printf("%04d%02d%02d", p)},
            {TDateTimeText::Time, ' ', false, timeOnly(p)},
        };
        for (const Form& f : forms) {
            EXPECT_EQ(Zavolant::Rtl::FormatIsoDateTime(p, f.What, f.Separator, f.Compact), f.Expected);
            Zavolant::Rtl::AssignIsoDateTime(reused, p, f.What, f.Separator, f.Compact);
            EXPECT_EQ(reused, f.Expected);
            TDateTimeParts back;
            const bool read = Zavolant::Rtl::ParseIsoDateTime(f.Expected, f.What, back, f.Compact);
            // A year such as 12345 is written with five digits, but the reader takes exactly four
            // and must refuse it. The time form carries no year, so it still has to read back.
            if (p.Year > 9999 && f.What != TDateTimeText::Time) {
                EXPECT_FALSE(read) << f.Expected;
                continue;
            }
            ASSERT_TRUE(read) << f.Expected;
            // Compares the text written again, not the parts, since a date form loses the time and
            // a time form loses the date. Only what the form carries can come back.
            EXPECT_EQ(Zavolant::Rtl::FormatIsoDateTime(back, f.What, f.Separator, f.Compact), f.Expected);
        }
        // The general reader agrees on the stored form.
        TDateTimeParts general;
        EXPECT_EQ(Zavolant::Rtl::TryParseDateTimeParts(stamp, general), p.Year <= 9999);
    }
}

// What the codec's reader accepts and what it leaves to the general one.
TEST(DateTimeText, ReadsOnlyItsOwnForms) {
    using Zavolant::Rtl::TDateTimeParts;
    using Zavolant::Rtl::TDateTimeText;
    struct Case {
        const char* Text;
        TDateTimeText What;
        bool Compact;
        bool Ok;
        TDateTimeParts Parts;
    };
    // A stamp may stop after the date, but a date may not go on with a time. Compact text is read
    // only when Compact is set, and fraction digits past the third are cut off, not rounded.
    const Case cases[] = {
        {"2024-02-29 23:59:59.999", TDateTimeText::TimeStamp, false, true, {2024, 2, 29, 23, 59, 59, 999}},
        {"2024-02-29T23:59:59", TDateTimeText::TimeStamp, false, true, {2024, 2, 29, 23, 59, 59, 0}},
        {"2024-02-29", TDateTimeText::TimeStamp, false, true, {2024, 2, 29, 0, 0, 0, 0}},
        {"20240229T08:05:01.5", TDateTimeText::TimeStamp, true, true, {2024, 2, 29, 8, 5, 1, 500}},
        {"20240229", TDateTimeText::TimeStamp, false, false, {}},  // compact only when asked
        {"20240229", TDateTimeText::Date, true, true, {2024, 2, 29, 0, 0, 0, 0}},
        {"2024-02-29 10:00:00", TDateTimeText::Date, false, false, {}},  // a date alone
        {"12:30:15.123456789", TDateTimeText::Time, false, true, {1899, 12, 30, 12, 30, 15, 123}},
        {"12:30:15.1234567890", TDateTimeText::Time, false, false, {}},  // more than nine digits
        {"12:30:15.", TDateTimeText::Time, false, false, {}},
        {"12:30", TDateTimeText::Time, false, false, {}},  // the general reader's form, not this one's
        {"2023-02-29 00:00:00.000", TDateTimeText::TimeStamp, false, false, {}},  // no such day
        {"2024-01-01 24:00:01.000", TDateTimeText::TimeStamp, false, false, {}},
        {"2024-01-01 1x:00:00.000", TDateTimeText::TimeStamp, false, false, {}},
        {" 2024-01-01", TDateTimeText::TimeStamp, false, false, {}},
        {"", TDateTimeText::TimeStamp, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        TDateTimeParts p;
        // ASSERT, because p means nothing for the comparison below if the outcome differs from the
        // one expected.
        ASSERT_EQ(c.Ok, Zavolant::Rtl::ParseIsoDateTime(c.Text, c.What, p, c.Compact));
        if (!c.Ok) continue;
        EXPECT_EQ(std::tie(p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second, p.MSec),
                  std::tie(c.Parts.Year, c.Parts.Month, c.Parts.Day, c.Parts.Hour, c.Parts.Minute, c.Parts.Second,
                           c.Parts.MSec));
    }
}

// The stored-form fast read gives what the general codec gives, or leaves
// the text to it.
TEST(DateTimeText, StoredTimeStampFastReadAgreesWithCodec) {
    using Zavolant::Rtl::TDateTimeParts;
    using Zavolant::Rtl::TDateTimeText;
    struct Case {
        const char* Text;
        // False does not mean the text is bad: some rows are no valid instant at all, while others
        // are valid but not in the exact 23-character stored form.
        bool Fast;  // read by the fast path
    };
    // The accepted form is fixed: hyphens, one space, colons, a point and three fraction digits. A
    // T, a comma, slashes, or two or four fraction digits are all turned away.
    const Case cases[] = {
        {"2024-02-29 23:59:59.999", true},
        {"1899-12-30 00:00:00.000", true},
        {"1899-12-29 18:00:00.000", true},  // before day zero: the fraction counts forward
        {"0001-01-01 00:00:00.001", true},
        {"9999-12-31 23:59:59.999", true},
        {"2024-01-01 24:00:00.000", false},  // the end of the day: the general reader's
        {"2023-02-29 00:00:00.000", false},
        {"2024-13-01 00:00:00.000", false},
        {"0000-01-01 00:00:00.000", false},
        {"2024-01-01 23:60:00.000", false},
        {"2024-01-01 23:00:60.000", false},
        {"2024-01-01 1x:00:00.000", false},
        {"2024-01-01T10:00:00.000", false},
        {"2024-01-01 10:00:00,000", false},
        {"2024-01-01 10:00:00.0000", false},
        {"2024-01-01 10:00:00.00", false},
        {"2024/01/01 10:00:00.000", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        Zavolant::Rtl::TDateTime fast;
        ASSERT_EQ(c.Fast, Zavolant::Rtl::TryStoredTimeStampToDateTime(c.Text, fast));
        if (!c.Fast) continue;
        TDateTimeParts p;
        ASSERT_TRUE(Zavolant::Rtl::ParseIsoDateTime(c.Text, TDateTimeText::TimeStamp, p));
        // The two routes must agree to the last bit, so a stored value compares equal whichever
        // one read it. For 1899-12-29 18:00 that is -1.75, day -1 with three quarters, and not
        // -0.25.
        EXPECT_EQ(fast.Value, Zavolant::Rtl::PartsToDateTime(p).Value);
    }
}
