// platform/screen.h - the emulated screen itself: screen memory, the window, the cursor and the
// attribute, and the teletype's wrap at the window's right edge and scroll at its bottom row.
// Nothing here reaches the host; the console shows the screen on it after every change.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/console.h"

namespace platform {

// Positions are screen coordinates counted from 1; the cursor always stands inside the window.
struct Screen {
    std::array<std::uint8_t, ScreenBytes> cells;  // character, then attribute, row by row
    std::uint8_t left, top, right, bottom;         // the window
    std::uint8_t column, row;                      // the cursor
    std::uint8_t attribute;                        // for the text written from now on
};

constexpr std::uint8_t Blank = 0x20;
constexpr std::uint8_t StartAttribute = 0x07;

// Blanks in attribute 0x07, the window the whole screen, the cursor at (1,1).
Screen StartScreen();
// The console's screen, which lives as long as the run: what the terminal draws.
const Screen& ConsoleScreen();

inline std::size_t CellIndex(unsigned column, unsigned row)
{
    return ((row - 1u) * ScreenColumns + (column - 1u)) * 2u;
}

// Blanks in the current attribute from the first column to the last of the row.
void FillCells(Screen& screen, unsigned firstColumn, unsigned lastColumn, unsigned row);
void ScrollWindow(Screen& screen);
// The character at the cursor in the current attribute; the cursor moves one cell on.
void PutCharacter(Screen& screen, char byte);
void LineFeed(Screen& screen);  // one row down, or the window scrolls at its bottom row

}  // namespace platform
