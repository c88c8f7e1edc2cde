// pruner/file_trouble.h - the stop that ends the run when a replacement cannot be done, and the
// two screen operations it uses.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace pruner {

constexpr std::uint8_t FileTroubleExitCode = 252;

// Shows "Trouble with " and the name, then "Terminating Program", in red, chirps, waits five
// seconds, sets the cursor's shape and ends the run with exit code 252.
[[noreturn]] void FileTroubleStop(std::string_view fileName);
// The notice's first line: "Trouble with " and the name, cut to the length of a text.
std::string TroubleLine(std::string_view fileName);
// Clears the row of the current window and writes the text at column 40 - length / 2, counted in
// 8 bits: a move outside the window is ignored by the console.
void CentreLine(std::uint8_t row, std::string_view text);
void SetNormalCursor();  // the BIOS cursor shape of scan lines 6 to 7

}  // namespace pruner
