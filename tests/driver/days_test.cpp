// tests/driver/days_test.cpp - the days text: which texts are whole numbers, their values, and
// the days to keep they give.
#include "driver/days.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace {

TEST(WholeNumberTest, ReadsDecimalAndHexadecimalWithinThirtyTwoBits)
{
    struct Case { std::string_view text; std::int32_t value; };
    constexpr Case cases[] = {
        {"0", 0},
        {"7", 7},
        {"+7", 7},                           // a plus sign is allowed
        {"-5", -5},
        {"-0", 0},
        {"$1E", 30},                         // "$" makes the digits hexadecimal
        {"$1e", 30},                         // in either case
        {"$aBcD", 0xABCD},
        {"+$1E", 30},                        // the sign comes before the "$"
        {"-$1E", -30},
        {"   12", 12},                       // leading blanks are skipped
        {"0000000000000000000007", 7},       // leading zeros do not count towards the range
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},    // the most negative value fits
        {"$7FFFFFFF", 2147483647},
        {"-$80000000", -2147483647 - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "\"" << c.text << "\"");
        std::int32_t value = 12345;
        EXPECT_TRUE(driver::ParseWholeNumber(c.text, value));
        EXPECT_EQ(value, c.value);
    }
}

TEST(WholeNumberTest, RefusesAnythingElse)
{
    constexpr std::string_view texts[] = {
        "",                      // empty
        "   ",                   // blanks only
        "+", "-", "$", "+$", "-$",  // a sign or "$" without digits
        "\t12",                  // a tab is not skipped like a blank
        "12 ",                   // nothing may follow the last digit, not even a blank
        "12\t",
        "7x", "abc", "7 days",
        "1E",                    // hexadecimal digits need the "$"
        "$G", "$1G",
        "+ 7",                   // no blank between the sign and the digits
        "--7", "+-7", "$-1", "$+1", "$$1",
        "1 2",
        "2147483648",            // one past the largest value: not a number, not wrapped
        "-2147483649",
        "$80000000",
        "$FFFFFFFF",             // not read as -1
        "99999999999999999999",  // far too large, however it would wrap
        "$100000007",
    };
    for (const std::string_view text : texts) {
        SCOPED_TRACE(testing::Message() << "\"" << text << "\"");
        std::int32_t value = 0;
        EXPECT_FALSE(driver::ParseWholeNumber(text, value));
    }
}

TEST(DaysToKeepTest, PositiveWholeNumbersHeldAtTheLargestCount)
{
    struct Case { std::string_view text; std::uint16_t days; };
    constexpr Case cases[] = {
        {"1", 1},
        {"+7", 7},
        {"$1E", 30},
        {" 7", 7},              // a parameter file line with two blanks before the days
        {"65535", 65535},
        {"65536", 65535},       // held, not wrapped round to 0
        {"65543", 65535},       // held, not wrapped round to 7
        {"$10001", 65535},
        {"2147483647", 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "\"" << c.text << "\"");
        std::uint16_t days = 0;
        EXPECT_TRUE(driver::ParseDaysToKeep(c.text, days));
        EXPECT_EQ(days, c.days);
    }
}

TEST(DaysToKeepTest, RefusesZeroNegativeAndNonNumbers)
{
    constexpr std::string_view texts[] = {
        "0", "-0", "$0", "-5", "-65536", "-2147483648", "7x", "abc", "", "7 ", "\t7", "2147483648",
    };
    for (const std::string_view text : texts) {
        SCOPED_TRACE(testing::Message() << "\"" << text << "\"");
        std::uint16_t days = 0;
        EXPECT_FALSE(driver::ParseDaysToKeep(text, days));
    }
}

}  // namespace
