// platform/console.cpp - the console as the program calls it: each call changes the emulated
// screen, then shows the change on the host, drawn on a terminal of at least 80x25 or as plain
// text lines on standard output for a pipe, a file, a dumb or a small terminal.
#include "platform/console.h"

#include <cstring>
#include <string>

#include "platform/plain_output.h"
#include "platform/screen.h"
#include "platform/terminal.h"
#include "platform/terminal_choice.h"

namespace platform {

namespace {

Screen screen = StartScreen();

// A line of plain output ends when the cursor goes to another row by a move of the program's
// own (a line end already ended it), so text written at two rows comes out as two lines.
void MoveCursorTo(std::uint8_t column, std::uint8_t row)
{
    if (!ScreenIsDrawn() && row != screen.row && PlainLinePending())
        EmitPendingLine();
    screen.column = column;
    screen.row = row;
}

void WriteLineFeed()
{
    LineFeed(screen);
    if (!ScreenIsDrawn())
        EmitPendingLine();
}

// Whether plain output takes a character's byte as it is, or the caller gives the plain line
// its text itself (text from outside, shown with glyphs for its controls).
enum class PlainCopy : std::uint8_t { Byte, Elsewhere };

// A wrap past the window's right edge does not end the plain line: it goes on unbroken.
void WriteCharacter(char byte, PlainCopy copy = PlainCopy::Byte)
{
    if (!ScreenIsDrawn() && copy == PlainCopy::Byte)
        AddToPlainLine(byte);
    PutCharacter(screen, byte);
}

void WriteByte(char byte)
{
    switch (byte) {
    case '\r':
        screen.column = screen.left;
        break;
    case '\n':
        WriteLineFeed();
        break;
    case '\a':
        // The bell goes out with the flush that ends this text.
        BellWithNextDraw();
        break;
    case '\b':
        if (screen.column > screen.left)
            --screen.column;
        break;
    default:
        WriteCharacter(byte);
        break;
    }
}

}  // namespace

void StartConsole(ConsoleOutput output)
{
    screen = StartScreen();
    StartPlainOutput(output);
    ForgetTerminal();
    const std::string codeset = UserCodeset();
    const HostTerminal host = ReadHostTerminal(codeset);
    const TerminalUse use = ChooseTerminalUse(host);
    if (!use.drawn)
        return;
    UseTerminal(use, host.rows - ScreenRows + 1u);
    if (!OutputIsHeld())
        BeginDrawing();
}

// The terminal has not been touched while the console was held: a drawn screen starts now, as
// it stands, and plain output writes the lines it kept.
void ShowHeldConsole()
{
    if (!OutputIsHeld())
        return;
    StopHolding();
    if (ScreenIsDrawn()) {
        BeginDrawing();
        return;
    }
    WriteHeldOutput();
}

void CopyToScreenMemory(std::span<const std::uint8_t, ScreenBytes> image)
{
    std::memcpy(screen.cells.data(), image.data(), ScreenBytes);
    DrawChanges();
}

const Screen& ConsoleScreen()
{
    return screen;
}

void SetWindow(std::uint8_t left, std::uint8_t top, std::uint8_t right, std::uint8_t bottom)
{
    if (left < 1 || left > right || right > ScreenColumns || top < 1 || top > bottom || bottom > ScreenRows)
        return;
    screen.left = left;
    screen.top = top;
    screen.right = right;
    screen.bottom = bottom;
    MoveCursorTo(left, top);
    DrawChanges();
}

void SetWholeScreenWindow()
{
    SetWindow(1, 1, ScreenColumns, ScreenRows);
}

void ClearWindow()
{
    for (unsigned row = screen.top; row <= screen.bottom; ++row)
        FillCells(screen, screen.left, screen.right, row);
    MoveCursorTo(screen.left, screen.top);
    DrawChanges();
}

void ClearToEndOfRow()
{
    FillCells(screen, screen.column, screen.right, screen.row);
    DrawChanges();
}

void MoveCursor(std::uint8_t column, std::uint8_t row)
{
    if (column < 1 || row < 1 || column > screen.right - screen.left + 1 || row > screen.bottom - screen.top + 1)
        return;
    MoveCursorTo(static_cast<std::uint8_t>(screen.left + column - 1),
                 static_cast<std::uint8_t>(screen.top + row - 1));
    DrawChanges();
}

void SetTextAttribute(std::uint8_t attribute)
{
    screen.attribute = attribute;
}

void WriteText(std::string_view text)
{
    for (const char byte : text)
        WriteByte(byte);
    DrawChanges();
}

void WriteOutsideText(std::string_view text)
{
    for (const char byte : text)
        WriteCharacter(byte, PlainCopy::Elsewhere);
    if (!ScreenIsDrawn())
        AddOutsideTextToPlainLine(text);
    DrawChanges();
}

void WriteOutsideLine(std::string_view text)
{
    WriteOutsideText(text);
    WriteByte('\r');
    WriteByte('\n');
    DrawChanges();
}

void WriteLine(std::string_view text)
{
    std::string line(text);
    line += "\r\n";
    WriteText(line);
}

// Bit 5 of the start line switches the cursor off; a start line at or above the end line
// within the cell's 32 scan lines shows it. Other shapes leave the cursor as it was.
void SetCursorShape(std::uint8_t startLine, std::uint8_t endLine)
{
    if ((startLine & 0x20u) != 0)
        SetCursorVisible(false);
    else if (startLine <= endLine)
        SetCursorVisible(true);
    DrawChanges();
}

void FlushConsole()
{
    if (!ScreenIsDrawn()) {
        if (PlainLinePending())
            EmitPendingLine();
        return;
    }
    DrawChanges();
}

void RestoreConsole()
{
    if (OutputIsHeld())
        return;  // the terminal was never touched
    if (!ScreenIsDrawn()) {
        FlushConsole();
        return;
    }
    RestoreTerminal();
}

}  // namespace platform
