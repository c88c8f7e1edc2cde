// calendar/cutoff.cpp - the cut-off date. Dates more than a year back are computed in full,
// borrowing as many years as the days to keep reach, so 400 days really keeps 400 days.
#include "calendar/cutoff.h"

#include <array>

namespace calendar {
namespace {

constexpr std::array<std::int32_t, 12> MonthLengths = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr std::int32_t FirstYearWithTwoDigits = 1900;  // yy cannot be formed for a year before it

std::int32_t MonthLength(std::int32_t month, std::int32_t year)
{
    if (month == 2 && IsLeapYear(year))
        return 29;
    return MonthLengths[static_cast<std::size_t>(month - 1)];
}

}  // namespace

// Every fourth year, with the Gregorian exception for centuries. From 1901 to 2099, the years a
// clock in 1980 to 2099 gives, this is the plain every-fourth-year rule; the exception matters
// only for a cut-off date reaching back across 1900, which was no leap year.
bool IsLeapYear(std::int32_t year)
{
    if (year % 4 != 0)
        return false;
    return year % 100 != 0 || year % 400 == 0;
}

std::int32_t DayOfYearStamp(std::int32_t month, std::int32_t day, std::int32_t year)
{
    std::int32_t dayOfYear = day;
    for (std::int32_t before = 1; before < month; ++before)
        dayOfYear += MonthLengths[static_cast<std::size_t>(before - 1)];
    if (IsLeapYear(year) && month >= 3)
        ++dayOfYear;
    return year * 1000 + dayOfYear;
}

CutoffDate ComputeCutoff(const platform::Date& today, std::int32_t days)
{
    std::int32_t year = today.year;
    const std::int32_t weekday = today.weekday;
    std::int32_t j = DayOfYearStamp(today.month, today.day, year) - year * 1000 - days;
    while (j < 1) {
        --year;
        j += IsLeapYear(year) ? 366 : 365;
    }

    // The weekday comes from the one the clock reports for today, not from the date.
    std::int32_t cutoffWeekday = weekday - days % 7;
    if (cutoffWeekday < 0)
        cutoffWeekday += 7;
    const auto weekdayField = static_cast<std::uint16_t>(cutoffWeekday);

    // No log can carry a date whose two-digit year cannot be formed: day 0 says so.
    if (year < FirstYearWithTwoDigits)
        return {1, 0, 0, weekdayField};

    const auto yy = static_cast<std::uint16_t>(year >= 2000 ? year - 2000 : year - 1900);
    std::int32_t cutoffMonth = 1;
    if (j >= 32) {
        while (MonthLength(cutoffMonth, year) < j) {
            j -= MonthLength(cutoffMonth, year);
            ++cutoffMonth;
        }
    }
    return {static_cast<std::uint16_t>(cutoffMonth), static_cast<std::uint16_t>(j), yy, weekdayField};
}

std::uint16_t FourDigitYear(std::uint16_t yy)
{
    if (yy >= 90 && yy <= 99)
        return static_cast<std::uint16_t>(1900 + yy);
    return static_cast<std::uint16_t>(2000 + yy);
}

}  // namespace calendar
