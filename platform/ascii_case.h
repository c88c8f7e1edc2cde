// platform/ascii_case.h - the one case fold of the program: only the letters a to z have an
// upper case; every other byte, 128 to 255 included, is its own, whatever the host's locale.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

constexpr char AsciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string AsciiUpperCase(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper)
        c = AsciiUpper(c);
    return upper;
}

// True when the two differ at most in the case of the letters a to z.
constexpr bool SameIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiUpper(a[i]) != AsciiUpper(b[i]))
            return false;
    }
    return true;
}

}  // namespace platform
