// fuzz/days_fuzz.cpp - the days text against its syntax read word for word: blanks only in
// front, an optional sign, decimal digits or "$" and hexadecimal digits, nothing after, and a
// value within the signed 32-bit range; the days to keep are such a number above 0, held at
// 65535.
#include <charconv>
#include <cstdint>
#include <limits>
#include <string_view>

#include "driver/days.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr std::string_view DecimalDigits = "0123456789";
constexpr std::string_view HexadecimalDigits = "0123456789ABCDEFabcdef";
constexpr std::int64_t MostDays = 65535;

bool ReferenceWholeNumber(std::string_view text, std::int64_t& value)
{
    std::size_t at = text.find_first_not_of(' ');
    if (at == std::string_view::npos)
        return false;
    const bool negative = text[at] == '-';
    if (text[at] == '+' || text[at] == '-')
        ++at;
    const bool hexadecimal = at < text.size() && text[at] == '$';
    if (hexadecimal)
        ++at;
    const std::string_view digits = text.substr(at);
    if (digits.empty() || digits.find_first_not_of(hexadecimal ? HexadecimalDigits : DecimalDigits) != std::string_view::npos)
        return false;
    std::int64_t magnitude = 0;
    const std::from_chars_result read =
        std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, hexadecimal ? 16 : 10);
    if (read.ec != std::errc{})
        return false;  // beyond 63 bits, so far beyond 32
    value = negative ? -magnitude : magnitude;
    return value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = fuzz::AsText(data, size);
    std::int64_t expected = 0;
    const bool isNumber = ReferenceWholeNumber(text, expected);
    std::int32_t value = 0;
    if (driver::ParseWholeNumber(text, value) != isNumber)
        fuzz::Mismatch(isNumber ? "a whole number refused" : "not a whole number, yet taken");
    if (isNumber && value != expected)
        fuzz::Mismatch("the whole number's value");

    std::uint16_t days = 0;
    const bool daysValid = isNumber && expected > 0;
    if (driver::ParseDaysToKeep(text, days) != daysValid)
        fuzz::Mismatch(daysValid ? "days to keep refused" : "days to keep taken from an invalid text");
    if (daysValid && days != (expected > MostDays ? MostDays : expected))
        fuzz::Mismatch("the days to keep");
    return 0;
}
