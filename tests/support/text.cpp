// tests/support/text.cpp - lines in CR LF, the fatal stop's output, stamp masking and readable bytes.
#include "tests/support/text.h"

#include <cstdint>
#include <cstdio>

namespace testsupport {
namespace {

// Builds expected texts and normalises actual ones so that the two can be compared exactly. Both
// masking functions go through MaskStampLines, which walks the text line by line and rewrites just
// the lines IsStampLine accepts. Stamp yields the form MaskTimes leaves behind, so the two must
// change together.
bool IsStampLine(std::string_view line)
{
    constexpr std::string_view Shape = "----------  99-99-99  99:99:99";
    if (line.size() != Shape.size())
        return false;
    for (std::size_t i = 0; i < Shape.size(); ++i) {
        const bool digit = line[i] >= '0' && line[i] <= '9';
        // A 9 in Shape accepts any digit and the rest must match exactly; values are not checked,
        // so 99-99-99 passes as a date.
        if (Shape[i] == '9' ? !digit : line[i] != Shape[i])
            return false;
    }
    return true;
}

enum class Masked : std::uint8_t { Time, DateAndTime };

std::string MaskStampLines(std::string_view text, Masked masked)
{
    std::string result(text);
    for (std::size_t start = 0; start < result.size();) {
        std::size_t end = result.find('\n', start);
        if (end == std::string::npos)
            end = result.size();
        // The end > start test keeps an empty first line from reading before the text.
        const std::size_t lineEnd = end > start && result[end - 1] == '\r' ? end - 1 : end;
        if (IsStampLine(std::string_view(result).substr(start, lineEnd - start))) {
            // Ten dashes and two blanks put the date at 12; its eight characters and two more
            // blanks put the time at 22. Each replacement is as long as what it replaces, so end
            // stays right.
            result.replace(start + 22, 8, "hh:mm:ss");
            if (masked == Masked::DateAndTime)
                result.replace(start + 12, 8, "mm-dd-yy");
        }
        start = end + 1;
    }
    return result;
}

}  // namespace

std::string CrLf(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

std::string FatalOutput(std::string_view message, int code)
{
    return "\n" + std::string(message) + "\nTANSIVEX Terminating!\nError level = " + std::to_string(code) + "\n" +
           std::string(Copyright) + "\n";
}

std::string Stamp(std::string_view dateStamp)
{
    return "----------  " + std::string(dateStamp) + "  hh:mm:ss";
}

std::string MaskTimes(std::string_view text)
{
    return MaskStampLines(text, Masked::Time);
}

std::string MaskStamps(std::string_view text)
{
    return MaskStampLines(text, Masked::DateAndTime);
}

std::string Visible(std::string_view bytes)
{
    std::string text;
    for (const char c : bytes) {
        // Where char is signed, byte 0xE9 would be negative and print as more than two hex digits;
        // unsigned, it is 233 and gives \xE9.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\r') {
            text += "\\r";
        } else if (c == '\n') {
            text += "\\n";
        } else if (c == '\\') {
            text += "\\\\";
        } else if (byte < 32 || byte > 126) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            text += hex;
        } else {
            text += c;
        }
    }
    return text;
}

}  // namespace testsupport
