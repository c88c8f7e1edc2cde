// calendar/text.h - the small text operations and the name tables the log formats use.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace calendar {

constexpr std::array<std::string_view, 7> DayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
// Indexed by month - 1.
constexpr std::array<std::string_view, 12> MonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// value in decimal, left-filled with "0" to at least width characters, never shortened.
std::string ZeroPad(std::uint16_t value, std::uint16_t width);
// Only the letters a to z change; every other byte, 128 to 255 included, stays.
std::string UpperCase(std::string_view text);
// A text joined from pieces keeps its first 255 characters.
std::string CutText(std::string text);

}  // namespace calendar
