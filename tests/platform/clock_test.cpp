// tests/platform/clock_test.cpp - the clock against the C library's own local time, and the
// length of a delay.
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

namespace {

// The weekday counts from Sunday and the month from 1, as std::tm does not.
TEST(ClockTest, TodayIsTheLocalDate)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Reading the C library's clock on both sides of Today() brackets it: if both readings
        // fall on the same day of the month, today must carry that day too.
        const std::time_t before = std::time(nullptr);
        const platform::Date today = platform::Today();
        const std::time_t after = std::time(nullptr);
        // std::localtime hands back shared storage, so each result is copied before the next call
        // can overwrite it.
        const std::tm local = *std::localtime(&before);
        const std::tm localAfter = *std::localtime(&after);
        if (local.tm_mday != localAfter.tm_mday)
            continue;  // midnight passed meanwhile
        EXPECT_EQ(today.year, local.tm_year + 1900);
        EXPECT_EQ(today.month, local.tm_mon + 1);
        EXPECT_EQ(today.day, local.tm_mday);
        EXPECT_EQ(today.weekday, local.tm_wday);
        return;
    }
    FAIL() << "the date kept changing";
}

TEST(ClockTest, TimeOfDayIsTheLocalTime)
{
    const std::time_t now = std::time(nullptr);
    const platform::Time time = platform::TimeOfDay();
    const std::tm local = *std::localtime(&now);
    const int expected = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    const int got = time.hour * 3600 + time.minute * 60 + time.second;
    // The modulo carries the difference over midnight: 86399 expected and 0 got give (0 - 86399 +
    // 86400) % 86400 = 1, within the 2 seconds allowed. A clock one second behind gives 86399 and
    // fails.
    EXPECT_LE((got - expected + 86400) % 86400, 2) << time.hour << ":" << time.minute << ":" << time.second;
    EXPECT_LT(time.hundredths, 100);
}

TEST(ClockTest, DelayWaitsAtLeastTheMilliseconds)
{
    // 1200 goes past a whole second, so a delay that kept only the part below it would end after
    // 200 ms.
    for (const std::uint16_t milliseconds : {std::uint16_t{30}, std::uint16_t{1200}}) {
        SCOPED_TRACE(testing::Message() << milliseconds << " ms");
        const auto start = std::chrono::steady_clock::now();
        platform::Delay(milliseconds);
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_GE(waited, std::chrono::milliseconds(milliseconds));
        EXPECT_LT(waited, std::chrono::milliseconds(milliseconds + 1000));
    }
}

}  // namespace
