// platform/screen.cpp - the emulated screen's cells, window and cursor, changed as the BIOS
// changes them: the window scrolls alone and the cursor wraps inside it.
#include "platform/screen.h"

#include <cstring>

namespace platform {

namespace {

std::array<std::uint8_t, ScreenBytes> BlankScreen()
{
    std::array<std::uint8_t, ScreenBytes> cells{};
    for (std::size_t i = 0; i < ScreenBytes; i += 2) {
        cells[i] = Blank;
        cells[i + 1] = StartAttribute;
    }
    return cells;
}

}  // namespace

Screen StartScreen()
{
    return {BlankScreen(), 1, 1, ScreenColumns, ScreenRows, 1, 1, StartAttribute};
}

void FillCells(Screen& screen, unsigned firstColumn, unsigned lastColumn, unsigned row)
{
    for (unsigned column = firstColumn; column <= lastColumn; ++column) {
        const std::size_t i = CellIndex(column, row);
        screen.cells[i] = Blank;
        screen.cells[i + 1] = screen.attribute;
    }
}

// The window's rows move up one; its new bottom row is blank in the current attribute.
void ScrollWindow(Screen& screen)
{
    const std::size_t width = (screen.right - screen.left + 1u) * 2u;
    for (unsigned row = screen.top; row < screen.bottom; ++row)
        std::memmove(&screen.cells[CellIndex(screen.left, row)],
                     &screen.cells[CellIndex(screen.left, row + 1u)], width);
    FillCells(screen, screen.left, screen.right, screen.bottom);
}

void PutCharacter(Screen& screen, char byte)
{
    const std::size_t i = CellIndex(screen.column, screen.row);
    screen.cells[i] = static_cast<std::uint8_t>(byte);
    screen.cells[i + 1] = screen.attribute;
    if (screen.column < screen.right) {
        ++screen.column;
        return;
    }
    // Past the right edge: column 1 of the next row.
    screen.column = screen.left;
    if (screen.row == screen.bottom)
        ScrollWindow(screen);
    else
        ++screen.row;
}

void LineFeed(Screen& screen)
{
    if (screen.row == screen.bottom)
        ScrollWindow(screen);
    else
        ++screen.row;
}

}  // namespace platform
