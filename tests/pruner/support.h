// tests/pruner/support.h - what the pruner's tests share besides the scratch directory: whether a
// file is there, lines in CR LF, and the screen's rows as text.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace support {

bool Exists(const std::string& name);

// Lines each followed by CR LF.
std::string CrLf(std::initializer_list<std::string_view> lines);

// Row 1 to 25 of screen memory: its 80 characters, and the attribute of one column.
std::string ScreenRow(int row);
std::uint8_t ScreenAttribute(int column, int row);
// The whole screen as the window, attribute 0x07, blank, the cursor at (1,1).
void ResetScreen();

}  // namespace support
