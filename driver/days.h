// driver/days.h - the days text: how the days to keep are written on the command line and in
// the parameter file.
#pragma once
#include <cstdint>
#include <string_view>

namespace driver {

// True when the text is a whole number (leading blanks, an optional sign, decimal digits or "$"
// and hexadecimal digits, nothing after them, within the signed 32-bit range); value is then set.
bool ParseWholeNumber(std::string_view text, std::int32_t& value);
// True when the days text is a whole number greater than 0. Values above 65535 are held at
// 65535, which keeps any log whole, rather than wrapping round to a short week.
bool ParseDaysToKeep(std::string_view daysText, std::uint16_t& daysToKeep);

}  // namespace driver
