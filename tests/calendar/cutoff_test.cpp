// tests/calendar/cutoff_test.cpp - the cut-off date, the day-of-year stamp and the century rule.
#include "calendar/cutoff.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Comparing dates as text makes a failed test print both of them in full.
std::string Show(const calendar::CutoffDate& date)
{
    return std::to_string(date.month) + "/" + std::to_string(date.day) + "/" + std::to_string(date.yy) +
           " wd" + std::to_string(date.weekday);
}

// Today's date, its weekday with 0 for Sunday, and the days to go back. The expected date lists
// month, day, two-digit year and weekday, in the order of CutoffDate's fields.
struct CutoffCase {
    const char* name;
    int year, month, day, weekday, days;
    calendar::CutoffDate expected;
};

class CutoffTest : public testing::TestWithParam<CutoffCase> {};

TEST_P(CutoffTest, LandsOnTheRightDay)
{
    const CutoffCase& c = GetParam();
    // The rows hold plain ints, so each is cast here: braces don't allow an implicit narrowing to
    // 16 bits.
    const calendar::CutoffDate got = calendar::ComputeCutoff(
        {static_cast<std::uint16_t>(c.year), static_cast<std::uint16_t>(c.month), static_cast<std::uint16_t>(c.day),
         static_cast<std::uint16_t>(c.weekday)},
        c.days);
    EXPECT_EQ(Show(got), Show(c.expected));
}

// Each weekday follows from today's alone: WeekdayWraps goes 9 days back from Monday, and 1 - 9 =
// -8 wraps to 6, a Saturday. BackIntoFebruary passes 2 and 1 March, then 28, 27 and 26 February.
// Dates before 1900 come out as month 1, day 0, year 0, yet their weekday is still counted: 36525
// days are 6 more than whole weeks, which takes Saturday to 0. The last row uses the largest
// number a 16-bit daysToKeep can hold. GoogleTest builds test names from the row names, so they
// must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Calendar, CutoffTest, testing::Values(
    CutoffCase{"WithinTheMonth", 1995, 6, 21, 3, 7, {6, 14, 95, 3}},
    CutoffCase{"BackIntoFebruary", 1995, 3, 3, 5, 5, {2, 26, 95, 0}},
    CutoffCase{"BackIntoLastYear", 1996, 1, 10, 3, 14, {12, 27, 95, 3}},
    CutoffCase{"MarchOfALeapYear", 1996, 3, 10, 0, 5, {3, 5, 96, 2}},
    CutoffCase{"BackIntoLeapDay", 1996, 3, 2, 6, 2, {2, 29, 96, 4}},
    CutoffCase{"FromLeapDayToJanuary", 1996, 2, 29, 4, 29, {1, 31, 96, 3}},
    CutoffCase{"WeekdayWraps", 1997, 5, 12, 1, 9, {5, 3, 97, 6}},
    CutoffCase{"FirstOfTheMonth", 1995, 12, 31, 0, 30, {12, 1, 95, 5}},
    CutoffCase{"LastDayOfALeapYear", 1997, 1, 5, 0, 5, {12, 31, 96, 2}},
    CutoffCase{"YearTwoThousand", 2000, 1, 5, 3, 3, {1, 2, 0, 0}},
    CutoffCase{"BackIntoTheNineties", 2000, 1, 2, 0, 5, {12, 28, 99, 2}},
    CutoffCase{"BackIntoTwoThousand", 2001, 1, 3, 3, 10, {12, 24, 0, 0}},
    CutoffCase{"AWholeLeapYear", 1997, 1, 1, 3, 366, {1, 1, 96, 1}},
    // More than a calendar year back: borrowed in full rather than left at day 0.
    CutoffCase{"OneDayPastAYear", 1997, 1, 1, 3, 367, {12, 31, 95, 0}},
    CutoffCase{"FourHundredDays", 1997, 1, 1, 3, 400, {11, 28, 95, 2}},
    CutoffCase{"TwoYearsAcrossALeapDay", 2026, 12, 22, 2, 730, {12, 22, 24, 0}},
    CutoffCase{"IntoTheSeventies", 1980, 1, 1, 2, 1, {12, 31, 79, 1}},
    CutoffCase{"LeapDayOfTheFirstClockYear", 1980, 3, 1, 6, 1, {2, 29, 80, 5}},
    // 1900 had no 29 February: 36,524 days before 1 January 2000 is 1 January 1900.
    CutoffCase{"FirstDayOf1900", 2000, 1, 1, 6, 36524, {1, 1, 0, 1}},
    // Before 1900 no two-digit year can be formed, so no log line can carry the date.
    CutoffCase{"Before1900", 2000, 1, 1, 6, 36525, {1, 0, 0, 0}},
    CutoffCase{"MostDaysFromTheFirstClockYear", 1980, 1, 1, 2, 65535, {1, 0, 0, 1}}),
    [](const testing::TestParamInfo<CutoffCase>& row) { return std::string(row.param.name); });

// The stamp is the year times 1000 plus the day of the year: 1 March 1996 is day 31 + 29 + 1 = 61,
// so 1996061.
TEST(DayOfYearStampTest, CountsLeapDaysFromMarch)
{
    struct Case { int month, day, year, stamp; };
    constexpr Case cases[] = {
        {1, 1, 1995, 1995001},
        {2, 28, 1996, 1996059},
        {2, 29, 1996, 1996060},   // the leap day itself is day 60
        {3, 1, 1996, 1996061},    // March moves on by one in a leap year
        {3, 1, 1995, 1995060},
        {12, 31, 1996, 1996366},
        {12, 31, 1995, 1995365},
    };
    for (const Case& c : cases) {
        // All rows share one EXPECT line, so the trace is what tells which row failed.
        SCOPED_TRACE(testing::Message() << c.month << "/" << c.day << "/" << c.year);
        EXPECT_EQ(calendar::DayOfYearStamp(c.month, c.day, c.year), c.stamp);
    }
}

// 2000 is a leap year because it divides by 400, while 1900 divides only by 100.
TEST(LeapYearTest, EveryFourthYearButNot1900)
{
    EXPECT_TRUE(calendar::IsLeapYear(1996));
    EXPECT_TRUE(calendar::IsLeapYear(2000));
    EXPECT_TRUE(calendar::IsLeapYear(2096));
    EXPECT_FALSE(calendar::IsLeapYear(1997));
    EXPECT_FALSE(calendar::IsLeapYear(1900));
}

// The rows 89 and 90 pin both sides of the change of century: up to 89 a year belongs to the
// 2000s, from 90 on to the 1900s. Keys with a four-digit year depend on this rule through
// PieceText.
TEST(FourDigitYearTest, CenturyRule)
{
    struct Case { std::uint16_t yy, year; };
    constexpr Case cases[] = {{0, 2000}, {3, 2003}, {79, 2079}, {89, 2089}, {90, 1990}, {99, 1999}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "yy " << c.yy);
        EXPECT_EQ(calendar::FourDigitYear(c.yy), c.year);
    }
}

}  // namespace
