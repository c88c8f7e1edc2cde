// calendar/stamps.h - the date and time stamps of the activity log: MM-DD-YY and HH:MM:SS.
#pragma once
#include <string>

#include "platform/clock.h"

namespace calendar {

std::string DateStamp(const platform::Date& date);
std::string TimeStamp(const platform::Time& time);  // the hundredths are dropped
std::string DateStamp();  // reads the clock
std::string TimeStamp();  // reads the clock

}  // namespace calendar
