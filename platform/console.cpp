// platform/console.cpp - the emulated 80x25 screen and its teletype output, shown on the host in
// one of two ways: drawn on a terminal of at least 80x25 (the bottom 25 rows, changed cells
// only; in colour unless NO_COLOR is set; as UTF-8, or as ASCII look-alikes in a locale without
// it), or as plain text lines on standard output for a pipe, a file, a dumb or a small terminal.
#include "platform/console.h"

#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/notes.h"
#include "platform/process.h"
#include "platform/terminal.h"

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

// Code page 437 as Unicode code points. 0x00 and 0xFF show as blanks.
constexpr std::array<char16_t, 256> Cp437 = {{
    // 0x00
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    // 0x10
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    // 0x20
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    // 0x30
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    // 0x40
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    // 0x50
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    // 0x60
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    // 0x70
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    // 0x80
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    // 0x90
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    // 0xA0
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    // 0xB0
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    // 0xC0
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    // 0xD0
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // 0xE0
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    // 0xF0
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x0020,
}};
static_assert(Cp437[0x7F] == 0x2302 && Cp437[0xFE] == 0x25A0, "a code page row is missing");

// Code page 437 for a terminal that does not take UTF-8: every character becomes printable
// ASCII, so no byte of the screen can reach the terminal as a control code or as half of a
// character in another set. Lines and corners become - | = +, blocks and shades #, letters with
// accents their plain letter.
constexpr std::string_view AsciiLookAlikes =
    " oo*****#o#oo***"    // 0x00  smileys, card suits, bullets, notes
    "><|!PS-|^v><L-^v"    // 0x10  triangles, arrows, pilcrow, section
    " !\"#$%&'()*+,-./"  // 0x20  ASCII from here to 0x7E
    "0123456789:;<=>?"    // 0x30
    "@ABCDEFGHIJKLMNO"    // 0x40
    "PQRSTUVWXYZ[\\]^_"   // 0x50
    "`abcdefghijklmno"    // 0x60
    "pqrstuvwxyz{|}~^"    // 0x70  0x7F: the house
    "CueaaaaceeeiiiAA"    // 0x80  accented letters
    "EaAooouuyOUcLYPf"    // 0x90  accented letters, currency signs
    "aiounNao?--//!<>"    // 0xA0  accented letters, fractions, guillemets
    "###|++++++|+++++"    // 0xB0  shades, single and double box lines
    "++++-++++++++=++"    // 0xC0
    "+++++++++++#####"    // 0xD0  box lines, full and half blocks
    "aBGpSsutFOOd8oen"    // 0xE0  Greek letters, infinity
    "=+><||/~o..vn2# ";   // 0xF0  maths signs, square, no-break space
static_assert(AsciiLookAlikes.size() == 256, "a look-alike row is missing or too long");

constexpr bool LookAlikesArePrintable()
{
    for (std::size_t i = 0; i < AsciiLookAlikes.size(); ++i) {
        if (AsciiLookAlikes[i] < 0x20 || AsciiLookAlikes[i] > 0x7E)
            return false;
        if (i >= 0x20 && i <= 0x7E && AsciiLookAlikes[i] != static_cast<char>(i))
            return false;
    }
    return true;
}
static_assert(LookAlikesArePrintable(), "a look-alike is not printable ASCII or ASCII is shifted");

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

void AppendUtf8(std::string& out, char16_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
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

// The character set of the user's locale, read without leaving the program in it: only LC_CTYPE
// is set from the environment, and it is put back at once. A locale that cannot be set gives
// no character set, and the screen then goes out in ASCII, which every terminal shows.
std::string UserCodeset()
{
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    const std::string previous = current != nullptr ? current : "C";
    if (std::setlocale(LC_CTYPE, "") == nullptr)
        return "";
    const std::string codeset = ::nl_langinfo(CODESET);
    std::setlocale(LC_CTYPE, previous.c_str());
    return codeset;
}

HostTerminal ReadHostTerminal(const std::string& codeset)
{
    HostTerminal host = {false, std::getenv("TERM"), std::getenv("NO_COLOR"), codeset, 0, 0};
    if (::isatty(STDOUT_FILENO) != 1)
        return host;
    host.isTerminal = true;
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
        host.columns = size.ws_col;
        host.rows = size.ws_row;
    }
    return host;
}

bool EqualsIgnoringCase(std::string_view text, std::string_view upper)
{
    if (text.size() != upper.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i] >= 'a' && text[i] <= 'z' ? static_cast<char>(text[i] - 'a' + 'A') : text[i];
        if (c != upper[i])
            return false;
    }
    return true;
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

// A dumb terminal, or one whose kind is not known, may not take cursor addressing: it gets
// plain lines like a pipe. NO_COLOR counts when it is set to anything but the empty text.
TerminalUse ChooseTerminalUse(const HostTerminal& host)
{
    const bool knownKind = host.term != nullptr && host.term[0] != '\0' && std::string_view(host.term) != "dumb";
    const bool fits = host.columns >= ScreenColumns && host.rows >= ScreenRows;
    const bool colour = host.noColor == nullptr || host.noColor[0] == '\0';
    const bool unicode = EqualsIgnoringCase(host.codeset, "UTF-8") || EqualsIgnoringCase(host.codeset, "UTF8");
    return {host.isTerminal && knownKind && fits, colour, unicode};
}

char AsciiLookAlike(std::uint8_t character)
{
    return AsciiLookAlikes[character];
}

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
