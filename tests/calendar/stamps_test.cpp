// tests/calendar/stamps_test.cpp - the date and time stamps of the activity log.
#include "calendar/stamps.h"

#include <gtest/gtest.h>

namespace {

// Checks that both stamps hold three two-digit numbers, padded with zeros: the date joined by
// hyphens, the time by colons.
TEST(DateStampTest, MonthDayAndTheLastTwoDigitsOfTheYear)
{
    EXPECT_EQ(calendar::DateStamp(platform::Date{2000, 1, 5, 3}), "01-05-00");
    EXPECT_EQ(calendar::DateStamp(platform::Date{1996, 3, 9, 6}), "03-09-96");
    EXPECT_EQ(calendar::DateStamp(platform::Date{2026, 12, 22, 2}), "12-22-26");
}

TEST(TimeStampTest, DropsTheHundredths)
{
    // Hundredths are cut, not rounded: 9.87 seconds stay 09.
    EXPECT_EQ(calendar::TimeStamp(platform::Time{7, 5, 9, 87}), "07:05:09");
    EXPECT_EQ(calendar::TimeStamp(platform::Time{0, 0, 0, 0}), "00:00:00");
    EXPECT_EQ(calendar::TimeStamp(platform::Time{23, 59, 59, 99}), "23:59:59");
}

}  // namespace
