// pruner/record_text.cpp - the checksum and the hexadecimal bytes of the program's own records.
#include "pruner/record_text.h"

namespace pruner {

int HexDigit(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    return -1;
}

std::uint64_t Checksum(std::string_view text)
{
    std::uint64_t hash = 14695981039346656037ull;  // 64-bit FNV-1a
    for (const char byte : text) {
        // Without the cast, a byte of 0x80 or more would be sign-extended where char is signed and
        // flip the hash's upper bits too.
        hash ^= static_cast<unsigned char>(byte);
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string HexadecimalBytes(std::string_view bytes)
{
    std::string text;
    for (const char byte : bytes) {
        // High half first: 0xA7 gives "a", then "7". The cast keeps the index within 0 to 15.
        text += "0123456789abcdef"[static_cast<unsigned char>(byte) >> 4];
        text += "0123456789abcdef"[static_cast<unsigned char>(byte) & 15u];
    }
    return text;
}

bool FromHexadecimal(std::string_view text, std::string& bytes)
{
    // An even length also keeps text[i + 1] below within the text.
    if (text.size() % 2 != 0)
        return false;
    // An odd length leaves bytes untouched; a bad digit leaves those decoded before it.
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = HexDigit(text[i]);
        const int low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes += static_cast<char>(high * 16 + low);
    }
    return true;
}

}  // namespace pruner
