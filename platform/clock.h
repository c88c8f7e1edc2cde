// platform/clock.h - the system clock in local time, and the millisecond delay.
#pragma once
#include <cstdint>

namespace platform {

struct Date {
    std::uint16_t year;     // four digits
    std::uint16_t month;    // 1 to 12
    std::uint16_t day;      // 1 to 31
    std::uint16_t weekday;  // 0 = Sunday
};
struct Time {
    std::uint16_t hour, minute, second, hundredths;
};

Date Today();
Time TimeOfDay();
void Delay(std::uint16_t milliseconds);  // brings the screen in step first

}  // namespace platform
