// tests/support/screen.cpp - cells of a screen image.
#include "tests/support/screen.h"

#include "platform/screen.h"

namespace testsupport {
namespace {

// Turns a column and row into a byte offset that every cell and row reader here goes through, with
// no range check on either number.
std::size_t CellIndex(int column, int row)
{
    // Column 80 of row 25 gives (24 * 80 + 79) * 2 = 3998, its attribute being byte 3999, the
    // last.
    return static_cast<std::size_t>(((row - 1) * 80 + (column - 1)) * 2);
}

}  // namespace

std::uint8_t CharacterAt(ScreenImage screen, int column, int row)
{
    return screen[CellIndex(column, row)];
}

std::uint8_t AttributeAt(ScreenImage screen, int column, int row)
{
    return screen[CellIndex(column, row) + 1];
}

std::string Cells(ScreenImage screen, int row, int first, int last)
{
    std::string text;
    for (int column = first; column <= last; ++column)
        text += static_cast<char>(CharacterAt(screen, column, row));
    return text;
}

std::string Row(ScreenImage screen, int row)
{
    return Cells(screen, row, 1, 80);
}

std::string Padded(std::string_view text)
{
    return std::string(text) + std::string(80 - text.size(), ' ');
}

ScreenImage ScreenMemory()
{
    return ScreenImage(platform::ConsoleScreen().cells);
}

std::uint8_t CursorColumn()
{
    const platform::Screen& screen = platform::ConsoleScreen();
    return static_cast<std::uint8_t>(screen.column - screen.left + 1);
}

std::uint8_t CursorRow()
{
    const platform::Screen& screen = platform::ConsoleScreen();
    return static_cast<std::uint8_t>(screen.row - screen.top + 1);
}

}  // namespace testsupport
