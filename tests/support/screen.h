// tests/support/screen.h - cells of an 80x25 screen image (screen memory, or the banner) by
// column and row, both counted from 1: two bytes a cell, the character, then the attribute; and
// the console's screen memory and cursor as the tests look at them.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace testsupport {

using ScreenImage = std::span<const std::uint8_t, 4000>;

std::uint8_t CharacterAt(ScreenImage screen, int column, int row);
std::uint8_t AttributeAt(ScreenImage screen, int column, int row);
// The characters of one row from column first to column last.
std::string Cells(ScreenImage screen, int row, int first, int last);
std::string Row(ScreenImage screen, int row);  // columns 1 to 80 of the row
// A row as it stands when text was written from column 1: the text, then blanks to column 80.
std::string Padded(std::string_view text);

// The console's screen memory as it stands now (the view follows every later change).
ScreenImage ScreenMemory();
// The console's cursor, relative to its window and counted from 1.
std::uint8_t CursorColumn();
std::uint8_t CursorRow();

}  // namespace testsupport
