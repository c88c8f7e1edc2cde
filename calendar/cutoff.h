// calendar/cutoff.h - the cut-off date: the calendar date that lies the days to keep before
// today, in the form the log formats write it, and the century rule.
#pragma once
#include <cstdint>

#include "platform/clock.h"

namespace calendar {

struct CutoffDate {
    std::uint16_t month;    // 1 to 12
    std::uint16_t day;      // 1 to 31; 0 for a date before 1900, which no log can carry
    std::uint16_t yy;       // year - 1900 up to 1999, year - 2000 from 2000 on
    std::uint16_t weekday;  // 0 = Sunday, derived from today's weekday
};

bool IsLeapYear(std::int32_t year);
// year * 1000 + the day of year of that date.
std::int32_t DayOfYearStamp(std::int32_t month, std::int32_t day, std::int32_t year);
// The date that lies days before today, with its weekday counted back from today's.
CutoffDate ComputeCutoff(const platform::Date& today, std::int32_t days);
// yy 90 to 99 are the 1990s, yy 0 to 89 the years 2000 to 2089.
std::uint16_t FourDigitYear(std::uint16_t yy);

}  // namespace calendar
