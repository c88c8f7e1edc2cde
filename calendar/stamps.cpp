// calendar/stamps.cpp - the date and time stamps of the activity log.
#include "calendar/stamps.h"

#include "calendar/text.h"

namespace calendar {

std::string DateStamp(const platform::Date& date)
{
    // The last two digits of the four-digit year.
    const std::string year = ZeroPad(date.year, 4);
    return ZeroPad(date.month, 2) + "-" + ZeroPad(date.day, 2) + "-" + year.substr(2, 2);
}

std::string TimeStamp(const platform::Time& time)
{
    return ZeroPad(time.hour, 2) + ":" + ZeroPad(time.minute, 2) + ":" + ZeroPad(time.second, 2);
}

std::string DateStamp()
{
    return DateStamp(platform::Today());
}

std::string TimeStamp()
{
    return TimeStamp(platform::TimeOfDay());
}

}  // namespace calendar
