// pruner/record_text.h - what the program's own records (the replacement record, the record of an
// append to an archive) write their bytes with: a checksum that tells a whole record from a torn
// or spoiled one, and bytes of any value as hexadecimal digits that no name can break.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace pruner {

// 64-bit FNV-1a of the text.
std::uint64_t Checksum(std::string_view text);
// The value of a lower-case hexadecimal digit; -1 for any other character.
int HexDigit(char digit);
// Two lower-case hexadecimal digits a byte.
std::string HexadecimalBytes(std::string_view bytes);
// The bytes HexadecimalBytes wrote; false for any other text (odd length, a digit out of place).
bool FromHexadecimal(std::string_view text, std::string& bytes);

}  // namespace pruner
