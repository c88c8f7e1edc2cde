// driver/days.cpp - reading the days text: a signed 32-bit whole number in decimal or in "$"
// hexadecimal, then the days to keep it gives.
#include "driver/days.h"

namespace driver {

namespace {

// The magnitude of the most negative 32-bit number; a positive value must stay below it.
constexpr std::int64_t MagnitudeLimit = 2147483648;
// Larger counts keep any log whole anyway; holding them here keeps 65536 from wrapping to 0.
constexpr std::int32_t MostDaysToKeep = 65535;

// The digit's value in the base, or -1 when the character is not one of its digits.
int DigitValue(char character, int base)
{
    if (character >= '0' && character <= '9')
        return character - '0';
    if (base != 16)
        return -1;
    if (character >= 'A' && character <= 'F')
        return character - 'A' + 10;
    if (character >= 'a' && character <= 'f')
        return character - 'a' + 10;
    return -1;
}

}  // namespace

bool ParseWholeNumber(std::string_view text, std::int32_t& value)
{
    // Only the blank is skipped: a tab in front makes the text no number.
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    }
    if (i == text.size())
        return false;
    // Every character to the end must be a digit, so a trailing blank refuses the text too.
    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const int digit = DigitValue(text[i], base);
        if (digit < 0)
            return false;
        magnitude = magnitude * base + digit;
        if (magnitude > MagnitudeLimit)
            return false;
    }
    if (!negative && magnitude == MagnitudeLimit)
        return false;
    value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
    return true;
}

bool ParseDaysToKeep(std::string_view daysText, std::uint16_t& daysToKeep)
{
    std::int32_t value = 0;
    if (!ParseWholeNumber(daysText, value) || value <= 0)
        return false;
    daysToKeep = static_cast<std::uint16_t>(value > MostDaysToKeep ? MostDaysToKeep : value);
    return true;
}

}  // namespace driver
