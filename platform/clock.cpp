// platform/clock.cpp - the date and time of day in local time, read from the real-time clock
// (so a clock pinned from outside, as libfaketime does, is what the program sees), and the delay.
#include "platform/clock.h"

#include <cerrno>
#include <ctime>

#include "platform/console.h"
#include "platform/retry.h"

namespace platform {

namespace {

struct LocalNow {
    std::tm fields;
    long nanoseconds;
};

LocalNow ReadLocalNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    LocalNow local{};
    ::localtime_r(&now.tv_sec, &local.fields);
    local.nanoseconds = now.tv_nsec;
    return local;
}

}  // namespace

Date Today()
{
    const LocalNow now = ReadLocalNow();
    return {static_cast<std::uint16_t>(now.fields.tm_year + 1900), static_cast<std::uint16_t>(now.fields.tm_mon + 1),
            static_cast<std::uint16_t>(now.fields.tm_mday), static_cast<std::uint16_t>(now.fields.tm_wday)};
}

Time TimeOfDay()
{
    const LocalNow now = ReadLocalNow();
    return {static_cast<std::uint16_t>(now.fields.tm_hour), static_cast<std::uint16_t>(now.fields.tm_min),
            static_cast<std::uint16_t>(now.fields.tm_sec), static_cast<std::uint16_t>(now.nanoseconds / 10000000)};
}

// A signal that interrupts the sleep does not shorten it: the rest is slept afterwards.
void Delay(std::uint16_t milliseconds)
{
    FlushConsole();
    timespec remaining{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    RetryWhileInterrupted([&] { return ::nanosleep(&remaining, &remaining); });
}

}  // namespace platform
