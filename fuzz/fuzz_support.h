// fuzz/fuzz_support.h - what the fuzz targets share: how an input names a rule, a key and two
// sizes ahead of the text, and a scratch directory with whole files written and read back.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pruner/log_types.h"

namespace fuzz {

// A search drawn from an input. The input is: byte 0 the rule, byte 1 a window's column, byte
// 2 the key's length, bytes 3 and 4 two sizes the target reads as its own, then the key and
// then the text. Byte 0 % 16 below 12 is that catalogue row; 12 to 15 is WholeLine, Prefix,
// Window or Anywhere with a window from column 1 + byte 1 % 16. The key has 1 + byte 2 % 64
// bytes, though a Window rule takes as many as its window is wide unless byte 2 is 128 or
// more. A window of the input's own is as wide as its key.
struct Search {
    pruner::LogTypeRule rule;
    std::string key;           // never empty
    std::uint8_t sizes[2];     // bytes 3 and 4
    std::string_view text;     // the rest of the input, as a log holds it
};

// False when the input is too short to name a search with a key.
bool ReadSearch(std::string_view input, Search& search);

// The input's bytes as text.
std::string_view AsText(const std::uint8_t* data, std::size_t size);

// Ends the run as a crash, so that libFuzzer keeps the input, after saying what disagreed.
[[noreturn]] void Mismatch(std::string_view what);

// Makes a new empty directory the current one for the rest of the run; it is removed when the
// run ends.
void EnterScratchDirectory();
void WriteBytes(const std::string& name, std::string_view bytes);
std::string ReadBytes(const std::string& name);

}  // namespace fuzz
