// platform/console.cpp - the emulated 80x25 screen and its teletype output, shown on the host in
// one of two ways: drawn on a terminal of at least 80x25 (the bottom 25 rows, changed cells
// only; in colour unless NO_COLOR is set; as UTF-8, or as ASCII look-alikes in a locale without
// it), or as plain text lines on standard output for a pipe, a file, a dumb or a small terminal.
#include "platform/console.h"

#include <array>
#include <csignal>
#include <cstring>
#include <string>

#include <unistd.h>

#include "platform/code_pages.h"
#include "platform/notes.h"
#include "platform/process.h"
#include "platform/terminal.h"
#include "platform/terminal_choice.h"

namespace platform {

namespace {

enum class Showing : std::uint8_t { Plain, Drawn };

// Positions are screen coordinates counted from 1; the cursor always stands inside the window.
struct Console {
    std::array<std::uint8_t, ScreenBytes> cells;  // character, then attribute, row by row
    std::uint8_t left, top, right, bottom;         // the window
    std::uint8_t column, row;                      // the cursor
    std::uint8_t attribute;                        // for the text written from now on
    Showing showing;
    std::string pendingLine;  // plain: the text of the current line not yet written out
    bool held;                // a quiet run: nothing reaches the host until ShowHeldConsole
    std::string heldOutput;   // plain and held: the lines that would have been written out
};

// What the terminal shows of the screen, so a flush draws only what changed.
struct TerminalState {
    std::array<std::uint8_t, ScreenBytes> shown;
    bool shownKnown;            // false until the whole screen has been drawn once
    unsigned firstRow;          // the terminal row (from 1) that shows screen row 1
    bool cursorVisible;         // as the program asked
    bool cursorShownVisible;    // as the terminal was last told
    bool bellPending;           // a BEL to send with the next flush
    std::uint8_t cursorColumn;  // where the terminal's cursor was last put; 0 when not known
    std::uint8_t cursorRow;
    bool restored;              // RestoreConsole has run and nothing changed since
    bool colour;                // colour escapes are sent
    bool unicode;               // characters go out as UTF-8, else as ASCII look-alikes
};

constexpr std::uint8_t Blank = 0x20;
constexpr std::uint8_t StartAttribute = 0x07;

std::array<std::uint8_t, ScreenBytes> BlankScreen()
{
    std::array<std::uint8_t, ScreenBytes> cells{};
    for (std::size_t i = 0; i < ScreenBytes; i += 2) {
        cells[i] = Blank;
        cells[i + 1] = StartAttribute;
    }
    return cells;
}

Console console = {BlankScreen(), 1, 1, ScreenColumns, ScreenRows, 1, 1, StartAttribute,
                   Showing::Plain, {}, false, {}};
TerminalState terminal = {};

// Read by the signal handlers, so they are kept apart from the rest of the state.
volatile std::sig_atomic_t drawnForSignal = 0;
volatile std::sig_atomic_t colourForSignal = 0;
volatile std::sig_atomic_t bottomTextForSignal = 0;  // screen row 25 shows a character

// The ANSI colour number of each CGA colour 0 to 7 (CGA counts blue as 1, ANSI red as 1).
constexpr std::array<std::uint8_t, 8> AnsiColour = {{0, 4, 2, 6, 1, 5, 3, 7}};

// Writes every byte to standard output if it can. A closed pipe or a full disk on standard
// output must not stop a run that prunes files, so errors are dropped. A held console keeps the
// bytes instead; only plain output gets this far while held, a drawn screen is not drawn.
void WriteOut(std::string_view bytes)
{
    if (console.held) {
        console.heldOutput += bytes;
        return;
    }
    static_cast<void>(WriteStandardOutput(bytes));
}

// One write(2) and nothing else, for a signal handler; whatever does not go out is dropped.
void WriteOnce(std::string_view bytes)
{
    const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    static_cast<void>(written);
}

std::size_t CellIndex(unsigned column, unsigned row)
{
    return ((row - 1u) * ScreenColumns + (column - 1u)) * 2u;
}

void AppendCursorAddress(std::string& out, unsigned column, unsigned row)
{
    out += "\x1b[" + std::to_string(terminal.firstRow + row - 1u) + ";" + std::to_string(column) + "H";
}

// Foreground from bits 0-3 (8 to 15 bright), background from bits 4-6, blink from bit 7.
void AppendColours(std::string& out, std::uint8_t attribute)
{
    const unsigned foreground = attribute & 0x0Fu;
    const unsigned background = (attribute >> 4) & 0x07u;
    out += "\x1b[0;";
    out += std::to_string((foreground < 8 ? 30u : 90u) + AnsiColour[foreground & 0x07u]);
    out += ';';
    out += std::to_string(40u + AnsiColour[background]);
    if ((attribute & 0x80u) != 0)
        out += ";5";
    out += "m";
}

// The terminal's cells are written in screen order. After a character in column 80 the
// terminal's cursor position is not relied on (terminals differ in how they hold a pending wrap),
// so the next cell is addressed afresh.
void AppendChangedCells(std::string& out)
{
    bool positionKnown = false;
    unsigned atColumn = 0;
    unsigned atRow = 0;
    int colours = -1;
    for (unsigned row = 1; row <= ScreenRows; ++row) {
        for (unsigned column = 1; column <= ScreenColumns; ++column) {
            const std::size_t i = CellIndex(column, row);
            const std::uint8_t character = console.cells[i];
            const std::uint8_t attribute = console.cells[i + 1];
            if (terminal.shownKnown && terminal.shown[i] == character && terminal.shown[i + 1] == attribute)
                continue;
            if (!positionKnown || atColumn != column || atRow != row)
                AppendCursorAddress(out, column, row);
            if (terminal.colour && colours != attribute) {
                AppendColours(out, attribute);
                colours = attribute;
            }
            if (terminal.unicode)
                AppendUtf8(out, Cp437[character]);
            else
                out += AsciiLookAlike(character);
            positionKnown = column < ScreenColumns;
            atColumn = column + 1u;
            atRow = row;
        }
    }
    terminal.shown = console.cells;
    terminal.shownKnown = true;
}

// Blanks, the null character and the no-break space all show as an empty cell.
bool BottomRowHoldsText()
{
    for (unsigned column = 1; column <= ScreenColumns; ++column) {
        const std::uint8_t character = console.cells[CellIndex(column, ScreenRows)];
        if (character != Blank && character != 0x00 && character != 0xFF)
            return true;
    }
    return false;
}

// Brings the terminal in step: the changed cells, the bell, the cursor's place and visibility.
void DrawChanges()
{
    if (console.showing != Showing::Drawn || console.held)
        return;
    std::string out;
    AppendChangedCells(out);
    bottomTextForSignal = BottomRowHoldsText() ? 1 : 0;
    if (terminal.bellPending) {
        out += '\a';
        terminal.bellPending = false;
    }
    if (terminal.cursorVisible != terminal.cursorShownVisible) {
        out += terminal.cursorVisible ? "\x1b[?25h" : "\x1b[?25l";
        terminal.cursorShownVisible = terminal.cursorVisible;
    }
    if (out.empty() && terminal.cursorColumn == console.column && terminal.cursorRow == console.row)
        return;
    AppendCursorAddress(out, console.column, console.row);
    terminal.cursorColumn = console.column;
    terminal.cursorRow = console.row;
    WriteOut(out);
    terminal.restored = false;
}

// Plain output: the text of the current line, ended by LF.
void EmitPendingLine()
{
    console.pendingLine += '\n';
    WriteOut(console.pendingLine);
    console.pendingLine.clear();
}

// A line of plain output ends when the cursor goes to another row by a move of the program's
// own (a line end already ended it), so text written at two rows comes out as two lines.
void MoveCursorTo(std::uint8_t column, std::uint8_t row)
{
    if (console.showing == Showing::Plain && row != console.row && !console.pendingLine.empty())
        EmitPendingLine();
    console.column = column;
    console.row = row;
}

void FillCells(unsigned firstColumn, unsigned lastColumn, unsigned row)
{
    for (unsigned column = firstColumn; column <= lastColumn; ++column) {
        const std::size_t i = CellIndex(column, row);
        console.cells[i] = Blank;
        console.cells[i + 1] = console.attribute;
    }
}

// The window's rows move up one; its new bottom row is blank in the current attribute.
void ScrollWindow()
{
    const std::size_t width = (console.right - console.left + 1u) * 2u;
    for (unsigned row = console.top; row < console.bottom; ++row)
        std::memmove(&console.cells[CellIndex(console.left, row)],
                     &console.cells[CellIndex(console.left, row + 1u)], width);
    FillCells(console.left, console.right, console.bottom);
}

void LineFeed()
{
    if (console.row == console.bottom)
        ScrollWindow();
    else
        ++console.row;
    if (console.showing == Showing::Plain)
        EmitPendingLine();
}

// Whether plain output takes a character's byte as it is, or the caller gives the plain line
// its text itself (text from outside, shown with glyphs for its controls).
enum class PlainCopy : std::uint8_t { Byte, Elsewhere };

void PutCharacter(char byte, PlainCopy copy = PlainCopy::Byte)
{
    const std::size_t i = CellIndex(console.column, console.row);
    console.cells[i] = static_cast<std::uint8_t>(byte);
    console.cells[i + 1] = console.attribute;
    if (console.showing == Showing::Plain && copy == PlainCopy::Byte)
        console.pendingLine += byte;
    if (console.column < console.right) {
        ++console.column;
        return;
    }
    // Past the right edge: column 1 of the next row. The plain line goes on unbroken.
    console.column = console.left;
    if (console.row == console.bottom)
        ScrollWindow();
    else
        ++console.row;
}

void WriteByte(char byte)
{
    switch (byte) {
    case '\r':
        console.column = console.left;
        break;
    case '\n':
        LineFeed();
        break;
    case '\a':
        // The bell goes out with the flush that ends this text.
        terminal.bellPending = console.showing == Showing::Drawn;
        break;
    case '\b':
        if (console.column > console.left)
            --console.column;
        break;
    default:
        PutCharacter(byte);
        break;
    }
}

// A plain line of text from outside, as no terminal takes any byte of it for a control: the
// bytes of a control show as the drawn screen shows them, their code page glyphs in UTF-8.
// Every other byte passes as it is.
std::string PlainOutsideText(std::string_view text)
{
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const TerminalUnit unit = NextTerminalUnit(text, at);
        for (std::size_t i = at; i < at + unit.length; ++i) {
            if (unit.control)
                AppendUtf8(out, Cp437[static_cast<unsigned char>(text[i])]);
            else
                out += text[i];
        }
        at += unit.length;
    }
    return out;
}

// Room for the screen: what the user had scrolls up and stays in the terminal's history. The
// rows it takes are cleared whole, so a terminal wider than the screen shows nothing beside it.
// Then the whole screen as it stands.
void BeginDrawing()
{
    drawnForSignal = 1;
    std::string room(ScreenRows, '\n');
    if (terminal.colour)
        room += "\x1b[0m";
    AppendCursorAddress(room, 1, 1);
    room += "\x1b[J";
    WriteOut(room);
    DrawChanges();
}

}  // namespace

void StartConsole(ConsoleOutput output)
{
    console = {BlankScreen(), 1, 1, ScreenColumns, ScreenRows, 1, 1, StartAttribute, Showing::Plain, {},
               output == ConsoleOutput::HeldBack, {}};
    terminal = {};
    drawnForSignal = 0;
    colourForSignal = 0;
    bottomTextForSignal = 0;
    const std::string codeset = UserCodeset();
    const HostTerminal host = ReadHostTerminal(codeset);
    const TerminalUse use = ChooseTerminalUse(host);
    if (!use.drawn)
        return;
    console.showing = Showing::Drawn;
    terminal.firstRow = host.rows - ScreenRows + 1u;
    terminal.cursorVisible = true;
    terminal.cursorShownVisible = true;
    terminal.colour = use.colour;
    terminal.unicode = use.unicode;
    colourForSignal = use.colour ? 1 : 0;
    if (!console.held)
        BeginDrawing();
}

// The terminal has not been touched while the console was held: a drawn screen starts now, as
// it stands, and plain output writes the lines it kept.
void ShowHeldConsole()
{
    if (!console.held)
        return;
    console.held = false;
    if (console.showing == Showing::Drawn) {
        BeginDrawing();
        return;
    }
    WriteOut(console.heldOutput);
    console.heldOutput.clear();
}

void CopyToScreenMemory(std::span<const std::uint8_t, ScreenBytes> image)
{
    std::memcpy(console.cells.data(), image.data(), ScreenBytes);
    DrawChanges();
}

std::span<const std::uint8_t, ScreenBytes> ScreenMemory()
{
    return std::span<const std::uint8_t, ScreenBytes>(console.cells);
}

void SetWindow(std::uint8_t left, std::uint8_t top, std::uint8_t right, std::uint8_t bottom)
{
    if (left < 1 || left > right || right > ScreenColumns || top < 1 || top > bottom || bottom > ScreenRows)
        return;
    console.left = left;
    console.top = top;
    console.right = right;
    console.bottom = bottom;
    MoveCursorTo(left, top);
    DrawChanges();
}

void SetWholeScreenWindow()
{
    SetWindow(1, 1, ScreenColumns, ScreenRows);
}

void ClearWindow()
{
    for (unsigned row = console.top; row <= console.bottom; ++row)
        FillCells(console.left, console.right, row);
    MoveCursorTo(console.left, console.top);
    DrawChanges();
}

void ClearToEndOfRow()
{
    FillCells(console.column, console.right, console.row);
    DrawChanges();
}

void MoveCursor(std::uint8_t column, std::uint8_t row)
{
    if (column < 1 || row < 1 || column > console.right - console.left + 1 || row > console.bottom - console.top + 1)
        return;
    MoveCursorTo(static_cast<std::uint8_t>(console.left + column - 1),
                 static_cast<std::uint8_t>(console.top + row - 1));
    DrawChanges();
}

std::uint8_t CursorColumn()
{
    return static_cast<std::uint8_t>(console.column - console.left + 1);
}

std::uint8_t CursorRow()
{
    return static_cast<std::uint8_t>(console.row - console.top + 1);
}

void SetTextAttribute(std::uint8_t attribute)
{
    console.attribute = attribute;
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
        PutCharacter(byte, PlainCopy::Elsewhere);
    if (console.showing == Showing::Plain)
        console.pendingLine += PlainOutsideText(text);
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
    for (const char byte : text)
        WriteByte(byte);
    WriteByte('\r');
    WriteByte('\n');
    DrawChanges();
}

// Bit 5 of the start line switches the cursor off; a start line at or above the end line
// within the cell's 32 scan lines shows it. Other shapes leave the cursor as it was.
void SetCursorShape(std::uint8_t startLine, std::uint8_t endLine)
{
    if ((startLine & 0x20u) != 0)
        terminal.cursorVisible = false;
    else if (startLine <= endLine)
        terminal.cursorVisible = true;
    DrawChanges();
}

// Ctrl-C reaches the program as a signal from the terminal, never as a key read through the
// console, so there is no checking to switch: StartProcess decides what Ctrl-C does.
void SetCtrlBreakChecking(bool on)
{
    static_cast<void>(on);
}

void FlushConsole()
{
    if (console.showing == Showing::Plain) {
        if (!console.pendingLine.empty())
            EmitPendingLine();
        return;
    }
    DrawChanges();
}

// The terminal's cursor ends at column 1 of its last row, where the shell's prompt will go;
// when that row shows text (the banner's last row, say) a line end moves the screen up one row
// first, so the prompt does not overwrite it. The colours are reset before the line end, so
// the new row is blank in the terminal's own colours.
void RestoreConsole()
{
    if (console.held)
        return;  // the terminal was never touched
    if (console.showing == Showing::Plain) {
        FlushConsole();
        return;
    }
    if (terminal.restored)
        return;
    terminal.cursorVisible = true;
    DrawChanges();
    std::string out = terminal.colour ? "\x1b[0m" : "";
    AppendCursorAddress(out, 1, ScreenRows);
    if (BottomRowHoldsText()) {
        out += '\n';
        // The terminal no longer shows the screen where it was drawn.
        terminal.shownKnown = false;
    }
    WriteOut(out);
    bottomTextForSignal = 0;
    terminal.cursorColumn = 0;
    terminal.restored = true;
}

bool ScreenIsDrawn()
{
    return console.showing == Showing::Drawn;
}

void RingTerminalBell()
{
    if (console.showing != Showing::Drawn)
        return;
    terminal.bellPending = true;
    DrawChanges();
}

// Only write(2) and the flags: a signal may arrive in the middle of any other call. An escape
// sequence cut short by the signal is ended by the ESC that starts the reset. Row 999 is beyond
// every terminal, which puts the cursor on its last row instead.
void ResetTerminalAfterSignal()
{
    if (drawnForSignal == 0)
        return;
    static constexpr std::string_view ColourReset = "\x1b[0m";
    static constexpr std::string_view CursorReset = "\x1b[?25h\x1b[999;1H";
    static constexpr std::string_view LineEnd = "\n";
    if (colourForSignal != 0)
        WriteOnce(ColourReset);
    WriteOnce(CursorReset);
    if (bottomTextForSignal != 0)
        WriteOnce(LineEnd);
}

}  // namespace platform
