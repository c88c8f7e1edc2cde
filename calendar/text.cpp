// calendar/text.cpp - zero padding, upper case and the 255-character text limit.
#include "calendar/text.h"

#include "platform/ascii_case.h"
#include "platform/files.h"

namespace calendar {

std::string ZeroPad(std::uint16_t value, std::uint16_t width)
{
    std::string text = std::to_string(value);
    // Sizes are unsigned, so without this test 123 at width 2 would wrap 2 - 3 round to a huge
    // fill count.
    if (text.size() < width)
        text.insert(0, width - text.size(), '0');
    return text;
}

std::string UpperCase(std::string_view text)
{
    return platform::AsciiUpperCase(text);
}

std::string CutText(std::string text)
{
    // Without this test, resize would lengthen a shorter text with null characters.
    if (text.size() > platform::MaxTextLength)
        text.resize(platform::MaxTextLength);
    return text;
}

}  // namespace calendar
