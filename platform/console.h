// platform/console.h - the emulated 80x25 colour text screen: screen memory, the BIOS-style
// window with its cursor and teletype output, and how that screen reaches the host: drawn on a
// terminal of at least 80x25 that can address its cursor, otherwise as plain text lines on
// standard output. The one screen header outside platform/; behind it, one room per concern:
// the screen's cells, window and cursor (screen), its drawing on a terminal (terminal), the
// plain and held-back output (plain_output), the code pages as constant data (code_pages) and
// the host probe with the choice between them (terminal_choice).
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace platform {

constexpr std::uint8_t ScreenColumns = 80;
constexpr std::uint8_t ScreenRows = 25;
constexpr std::size_t ScreenBytes = 4000;  // 25 rows of 80 cells: character, then attribute

// Whether the screen reaches the host as the run goes, or is held back (a quiet run): kept as it
// would have been shown, and shown only if ShowHeldConsole is called, which a stop does.
enum class ConsoleOutput : std::uint8_t { Shown, HeldBack };

// Decides how the screen is shown and sets 80x25 colour text: the window is the whole screen,
// the attribute 0x07, the cursor at (1,1). Called once, first thing in the run.
void StartConsole(ConsoleOutput output = ConsoleOutput::Shown);
// A held-back console shows what it holds, as it would have shown it, and from then on shows
// its output as it goes. The speaker's sound (the chirp of a stop) and an exit with any code but
// 0 (every stop, and a run that skipped an entry) call it; on a shown console it does nothing.
void ShowHeldConsole();

// Screen memory, as a program writing to segment B800h sees it. The copy is shown as it stands.
void CopyToScreenMemory(std::span<const std::uint8_t, ScreenBytes> image);

// The window in screen coordinates counted from 1; the cursor goes to its top-left cell.
// A window that does not fit on the screen is ignored.
void SetWindow(std::uint8_t left, std::uint8_t top, std::uint8_t right, std::uint8_t bottom);
void SetWholeScreenWindow();  // rows 1 to 25, columns 1 to 80
void ClearWindow();      // blanks in the current attribute; the cursor goes to (1,1)
void ClearToEndOfRow();  // from the cursor to the window's right edge; the cursor stays
// Window-relative, counted from 1. A position outside the window is ignored.
void MoveCursor(std::uint8_t column, std::uint8_t row);
void SetTextAttribute(std::uint8_t attribute);

// Teletype output at the cursor in the current attribute: wraps at the window's right edge and
// scrolls the window at its bottom row. CR goes to column 1, LF one row down, BEL rings, BS
// steps back; every other byte is a code page 437 character.
void WriteText(std::string_view text);
void WriteLine(std::string_view text);  // the text, then CR LF
// The same for a text that holds text from outside (a name, a parameter-file line), which no
// byte of may steer the screen or the terminal: every byte is a character, none a control, and
// plain output shows the bytes a terminal would take for a control as their glyphs in UTF-8.
void WriteOutsideText(std::string_view text);
void WriteOutsideLine(std::string_view text);  // the text, then CR LF

void SetCursorShape(std::uint8_t startLine, std::uint8_t endLine);  // BIOS scan lines

void FlushConsole();    // brings the host terminal in step with the screen
// At the end of the run: the terminal's cursor shown at the start of its last row, on a fresh
// line when the screen's last row holds text, and its colours reset; safe to call twice.
void RestoreConsole();

}  // namespace platform
