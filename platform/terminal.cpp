// platform/terminal.cpp - the screen drawn on a terminal of at least 80x25: the bottom 25 rows,
// changed cells only; in colour unless NO_COLOR is set; as UTF-8, or as ASCII look-alikes in a
// locale without it. What the terminal shows is kept here, so a flush sends only what changed.
#include "platform/terminal.h"

#include <array>
#include <csignal>
#include <string>
#include <string_view>

#include <unistd.h>

#include "platform/code_pages.h"
#include "platform/plain_output.h"
#include "platform/screen.h"
#include "platform/terminal_choice.h"

namespace platform {

namespace {

// What the terminal shows of the screen, so a flush draws only what changed.
struct TerminalState {
    bool drawn;                 // the console's screen is drawn on the terminal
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

TerminalState terminal = {};

// Read by the signal handlers, so they are kept apart from the rest of the state.
volatile std::sig_atomic_t drawnForSignal = 0;
volatile std::sig_atomic_t colourForSignal = 0;
volatile std::sig_atomic_t bottomTextForSignal = 0;  // screen row 25 shows a character

// The ANSI colour number of each CGA colour 0 to 7 (CGA counts blue as 1, ANSI red as 1).
constexpr std::array<std::uint8_t, 8> AnsiColour = {{0, 4, 2, 6, 1, 5, 3, 7}};

// One write(2) and nothing else, for a signal handler; whatever does not go out is dropped.
void WriteForSignal(std::string_view bytes)
{
    const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    static_cast<void>(written);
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
void AppendChangedCells(std::string& out, const Screen& screen)
{
    bool positionKnown = false;
    unsigned atColumn = 0;
    unsigned atRow = 0;
    int colours = -1;
    for (unsigned row = 1; row <= ScreenRows; ++row) {
        for (unsigned column = 1; column <= ScreenColumns; ++column) {
            const std::size_t i = CellIndex(column, row);
            const std::uint8_t character = screen.cells[i];
            const std::uint8_t attribute = screen.cells[i + 1];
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
    terminal.shown = screen.cells;
    terminal.shownKnown = true;
}

// Blanks, the null character and the no-break space all show as an empty cell.
bool BottomRowHoldsText(const Screen& screen)
{
    for (unsigned column = 1; column <= ScreenColumns; ++column) {
        const std::uint8_t character = screen.cells[CellIndex(column, ScreenRows)];
        if (character != Blank && character != 0x00 && character != 0xFF)
            return true;
    }
    return false;
}

}  // namespace

void ForgetTerminal()
{
    terminal = {};
    drawnForSignal = 0;
    colourForSignal = 0;
    bottomTextForSignal = 0;
}

void UseTerminal(const TerminalUse& use, unsigned firstRow)
{
    terminal.drawn = true;
    terminal.firstRow = firstRow;
    terminal.cursorVisible = true;
    terminal.cursorShownVisible = true;
    terminal.colour = use.colour;
    terminal.unicode = use.unicode;
    colourForSignal = use.colour ? 1 : 0;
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

// Brings the terminal in step: the changed cells, the bell, the cursor's place and visibility.
void DrawChanges()
{
    if (!terminal.drawn || OutputIsHeld())
        return;
    const Screen& screen = ConsoleScreen();
    std::string out;
    AppendChangedCells(out, screen);
    bottomTextForSignal = BottomRowHoldsText(screen) ? 1 : 0;
    if (terminal.bellPending) {
        out += '\a';
        terminal.bellPending = false;
    }
    if (terminal.cursorVisible != terminal.cursorShownVisible) {
        out += terminal.cursorVisible ? "\x1b[?25h" : "\x1b[?25l";
        terminal.cursorShownVisible = terminal.cursorVisible;
    }
    if (out.empty() && terminal.cursorColumn == screen.column && terminal.cursorRow == screen.row)
        return;
    AppendCursorAddress(out, screen.column, screen.row);
    terminal.cursorColumn = screen.column;
    terminal.cursorRow = screen.row;
    WriteOut(out);
    terminal.restored = false;
}

void BellWithNextDraw()
{
    terminal.bellPending = terminal.drawn;
}

void SetCursorVisible(bool visible)
{
    terminal.cursorVisible = visible;
}

// The terminal's cursor ends at column 1 of its last row, where the shell's prompt will go;
// when that row shows text (the banner's last row, say) a line end moves the screen up one row
// first, so the prompt does not overwrite it. The colours are reset before the line end, so
// the new row is blank in the terminal's own colours.
void RestoreTerminal()
{
    if (!terminal.drawn || terminal.restored)
        return;
    terminal.cursorVisible = true;
    DrawChanges();
    std::string out = terminal.colour ? "\x1b[0m" : "";
    AppendCursorAddress(out, 1, ScreenRows);
    if (BottomRowHoldsText(ConsoleScreen())) {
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
    return terminal.drawn;
}

void RingTerminalBell()
{
    if (!terminal.drawn)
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
        WriteForSignal(ColourReset);
    WriteForSignal(CursorReset);
    if (bottomTextForSignal != 0)
        WriteForSignal(LineEnd);
}

}  // namespace platform
