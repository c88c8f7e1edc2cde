// tests/platform/console_test.cpp - the emulated screen as screen memory shows it (windows,
// ignored moves, wrapping, scrolling of the window alone, clearing, control characters), the
// plain text lines the console writes when standard output is not a terminal, and how it
// decides to show the screen on a host terminal.
#include "platform/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <ostream>
#include <string>

#include "platform/code_pages.h"
#include "platform/speaker.h"
#include "platform/terminal_choice.h"
#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/screen.h"

namespace {

using platform::ClearToEndOfRow;
using platform::ClearWindow;
using testsupport::CursorColumn;
using testsupport::CursorRow;
using platform::MoveCursor;
using platform::SetTextAttribute;
using platform::SetWindow;
using platform::WriteLine;
using platform::WriteText;
using testsupport::AttributeAt;
using testsupport::Cells;
using testsupport::CharacterAt;

// Screen memory stays where it is, so one view of it serves every test.
const testsupport::ScreenImage Screen = testsupport::ScreenMemory();

// Every cell: the character 'a' + (row + column) % 26, attribute 0x1E.
std::array<std::uint8_t, platform::ScreenBytes> Pattern()
{
    // Every byte is set below: two bytes for each of the 80 x 25 cells, character first and
    // attribute second.
    std::array<std::uint8_t, platform::ScreenBytes> image{};
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
            // Cells lie row after row from the top left, and rows and columns count from 1 while
            // the array counts from 0. Column 11 of row 5 is cell 4 * 80 + 10 = 330, so its
            // character is byte 660 and its attribute byte 661.
            const std::size_t i = static_cast<std::size_t>(((row - 1) * 80 + (column - 1)) * 2);
            // Cells next to each other in a row or in a column always differ, so text that slid by
            // one place in either direction cannot pass for the original. Column 21 of row 5 gives
            // 26 % 26 = 0, an 'a', and column 22 gives a 'b'.
            image[i] = static_cast<std::uint8_t>('a' + (row + column) % 26);
            image[i + 1] = 0x1E;
        }
    return image;
}

// What Pattern() puts in one cell, for tests that check a cell was left alone. The formula has to
// stay the same as the one in Pattern(). The column comes first here, as in CharacterAt, whereas
// PatternCharacters and Cells take the row first.
char PatternAt(int column, int row)
{
    return static_cast<char>('a' + (row + column) % 26);
}

// The pattern's text for part of a row, in the argument order of Cells so that the two can be
// compared directly. Both ends are included: row 6, columns 11 to 13, gives "rst".
std::string PatternCharacters(int row, int first, int last)
{
    std::string text;
    for (int column = first; column <= last; ++column)
        text += PatternAt(column, row);
    return text;
}

// The window, cursor, attribute and cells belong to the process and not to the fixture, so each
// test begins with StartConsole to shed what the one before it left.
class ConsoleTest : public testing::Test {
protected:
    void SetUp() override { platform::StartConsole(); }
};

TEST_F(ConsoleTest, StartsBlankWithTheWholeScreenAsWindow)
{
    // SetUp has already started the console once, so the window, the attribute, the cursor and
    // some cells are all changed first. Otherwise a second StartConsole that did nothing would
    // pass too.
    SetWindow(10, 10, 20, 12);
    SetTextAttribute(0x4E);
    WriteText("dirt");
    platform::StartConsole();

    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
            ASSERT_EQ(CharacterAt(Screen, column, row), 0x20) << column << "," << row;
            ASSERT_EQ(AttributeAt(Screen, column, row), 0x07) << column << "," << row;
        }
    EXPECT_EQ(CursorColumn(), 1);
    EXPECT_EQ(CursorRow(), 1);
    // The window set above has 11 columns and 3 rows, and a move outside the window is ignored.
    // The cursor can reach 80, 25 only if the window was reset.
    MoveCursor(80, 25);  // the whole screen is the window again
    EXPECT_EQ(CursorColumn(), 80);
    EXPECT_EQ(CursorRow(), 25);
    WriteText("Z");
    // Writing in the last cell wraps and scrolls at once, so the Z is looked up on row 24 and not
    // on row 25. Its attribute would be 0x4E had the current attribute outlived the restart.
    EXPECT_EQ(AttributeAt(Screen, 80, 24), 0x07);
}

TEST_F(ConsoleTest, CopiedImageIsScreenMemoryAsItStands)
{
    const auto image = Pattern();
    // The cursor leaves the corner first, so that a copy which reset it to 1, 1 would show.
    MoveCursor(5, 6);
    platform::CopyToScreenMemory(image);
    // The second range is given by its start alone, so screen memory must hold at least as many
    // bytes as the image.
    EXPECT_TRUE(std::equal(image.begin(), image.end(), testsupport::ScreenMemory().begin()));
    EXPECT_EQ(CursorColumn(), 5);
    EXPECT_EQ(CursorRow(), 6);
}

TEST_F(ConsoleTest, WindowPutsTheCursorAtItsCornerAndTextThere)
{
    // Away from the corner beforehand, so that the 1, 1 expected next can only come from
    // SetWindow.
    MoveCursor(40, 20);
    SetWindow(11, 5, 30, 9);
    EXPECT_EQ(CursorColumn(), 1);
    EXPECT_EQ(CursorRow(), 1);
    SetTextAttribute(0x4E);
    WriteText("AB");
    // One cell more on each side of the text shows that it starts exactly at screen column 11 and
    // spills nowhere.
    EXPECT_EQ(Cells(Screen, 5, 10, 13), " AB ");
    EXPECT_EQ(AttributeAt(Screen, 11, 5), 0x4E);
    EXPECT_EQ(AttributeAt(Screen, 13, 5), 0x07);
    // The cursor is counted within the window: column 3 here is screen column 13.
    EXPECT_EQ(CursorColumn(), 3);

    MoveCursor(20, 4);  // window-relative: screen column 30, row 8
    WriteText("C");
    EXPECT_EQ(CharacterAt(Screen, 30, 8), 'C');
    // Column 30 is the window's right edge, so nothing may appear in the column after it, although
    // the screen goes on there.
    EXPECT_EQ(CharacterAt(Screen, 31, 8), ' ');
}

TEST_F(ConsoleTest, WindowThatDoesNotFitIsIgnored)
{
    struct Case { std::uint8_t left, top, right, bottom; const char* why; };
    constexpr Case cases[] = {
        {0, 5, 30, 9, "left column 0"},
        {11, 0, 30, 9, "top row 0"},
        {11, 5, 81, 9, "right of column 80"},
        {11, 5, 30, 26, "below row 25"},
        {31, 5, 30, 9, "left beyond right"},
        {11, 10, 30, 9, "top below bottom"},
    };
    // Each case starts from a fresh console, so a window wrongly accepted in one case cannot
    // disturb the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        platform::StartConsole();
        SetWindow(11, 5, 30, 9);
        // Screen column 11 + 3 - 1 = 13 and row 5 + 2 - 1 = 6, where the X is looked for below. A
        // window that was accepted would move the cursor to its own corner, so an unmoved cursor
        // already shows the refusal.
        MoveCursor(3, 2);
        SetWindow(c.left, c.top, c.right, c.bottom);
        EXPECT_EQ(CursorColumn(), 3);
        EXPECT_EQ(CursorRow(), 2);
        WriteText("X");
        EXPECT_EQ(CharacterAt(Screen, 13, 6), 'X');  // still the old window
    }
}

TEST_F(ConsoleTest, OneColumnWindowIsAWindow)
{
    // Left equal to right is the narrowest window that counts, the neighbour of the refused case
    // with left beyond right. Each character fills its row and wraps, so two characters leave the
    // cursor on the window's row 3.
    SetWindow(40, 3, 40, 6);
    WriteText("ab");
    EXPECT_EQ(CharacterAt(Screen, 40, 3), 'a');
    EXPECT_EQ(CharacterAt(Screen, 40, 4), 'b');
    EXPECT_EQ(CharacterAt(Screen, 41, 3), ' ');
    EXPECT_EQ(CursorRow(), 3);
}

TEST_F(ConsoleTest, MoveOutsideTheWindowIsIgnored)
{
    SetWindow(11, 5, 30, 9);  // 20 columns, 5 rows
    struct Case { std::uint8_t column, row; bool moves; };
    constexpr Case cases[] = {
        {1, 1, true},     {20, 5, true},    // both corners are inside
        {0, 1, false},    {1, 0, false},    // counted from 1
        {21, 1, false},   {1, 6, false},    // one past the window, though still on the screen
        {255, 255, false}, {169, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "MoveCursor(" << int{c.column} << ", " << int{c.row} << ")");
        // A known place inside the window before every case: an ignored move must leave the cursor
        // exactly here, not clamp it to the nearest edge.
        MoveCursor(3, 2);
        MoveCursor(c.column, c.row);
        EXPECT_EQ(CursorColumn(), c.moves ? c.column : 3);
        EXPECT_EQ(CursorRow(), c.moves ? c.row : 2);
    }
}

TEST_F(ConsoleTest, TextWrapsAtTheWindowsRightEdge)
{
    // The pattern fills the screen so that a character written outside the window, or an erased
    // cell, would show.
    platform::CopyToScreenMemory(Pattern());
    SetWindow(11, 5, 20, 9);
    WriteText("0123456789AB");
    EXPECT_EQ(Cells(Screen, 5, 11, 20), "0123456789");
    EXPECT_EQ(Cells(Screen, 6, 11, 12), "AB");
    EXPECT_EQ(CharacterAt(Screen, 21, 5), PatternAt(21, 5));  // nothing beyond the edge
    // The cell right after the B: wrapping goes on to the next row without clearing the rest of
    // it.
    EXPECT_EQ(CharacterAt(Screen, 13, 6), PatternAt(13, 6));
    EXPECT_EQ(CursorColumn(), 3);
    EXPECT_EQ(CursorRow(), 2);

    // Filling a row exactly moves the cursor to the next row at once.
    MoveCursor(1, 3);
    // Ten characters in ten columns. The wrap is not put off until another character arrives.
    WriteText("abcdefghij");
    EXPECT_EQ(CursorColumn(), 1);
    EXPECT_EQ(CursorRow(), 4);
}

TEST_F(ConsoleTest, LineEndOnTheBottomRowScrollsTheWindowAlone)
{
    platform::CopyToScreenMemory(Pattern());
    SetWindow(11, 5, 20, 7);
    SetTextAttribute(0x4F);
    ClearWindow();
    // Three rows hold the three texts, so the line end after "third" is the one that scrolls:
    // "first" is lost, "second" moves up to screen row 5, "third" to row 6, and row 7 becomes
    // blank.
    WriteLine("first");
    WriteLine("second");
    WriteText("third");
    // Changed only now, so that the row scrolled in can be told from the rows that moved up and
    // kept 0x4F.
    SetTextAttribute(0x2A);
    WriteText("\r\n");

    EXPECT_EQ(Cells(Screen, 5, 11, 20), "second    ");
    EXPECT_EQ(Cells(Screen, 6, 11, 20), "third     ");
    EXPECT_EQ(Cells(Screen, 7, 11, 20), "          ");
    for (int column = 11; column <= 20; ++column) {
        EXPECT_EQ(AttributeAt(Screen, column, 6), 0x4F) << column;
        EXPECT_EQ(AttributeAt(Screen, column, 7), 0x2A) << column;  // the new row takes the current attribute
    }
    EXPECT_EQ(CursorColumn(), 1);
    EXPECT_EQ(CursorRow(), 3);
    // Around the window, the screen has not moved.
    for (int row : {4, 8})
        EXPECT_EQ(Cells(Screen, row, 1, 80), PatternCharacters(row, 1, 80)) << "row " << row;
    // Columns 10 and 21 touch the window on either side; a scroll that moved whole screen rows
    // would change them.
    for (int row = 5; row <= 7; ++row) {
        EXPECT_EQ(CharacterAt(Screen, 10, row), PatternAt(10, row)) << row;
        EXPECT_EQ(CharacterAt(Screen, 21, row), PatternAt(21, row)) << row;
        EXPECT_EQ(AttributeAt(Screen, 21, row), 0x1E) << row;
    }
}

TEST_F(ConsoleTest, WrapOnTheLastCellScrolls)
{
    // Y goes to column 79 and Z to column 80 of the bottom row, the last cell of the screen. The
    // wrap that follows finds no row below, so both move up to row 24 and the cursor waits at the
    // start of an empty row 25.
    MoveCursor(79, 25);
    WriteText("YZ");
    EXPECT_EQ(Cells(Screen, 24, 79, 80), "YZ");
    EXPECT_EQ(Cells(Screen, 25, 1, 80), std::string(80, ' '));
    EXPECT_EQ(CursorColumn(), 1);
    EXPECT_EQ(CursorRow(), 25);
}

TEST_F(ConsoleTest, ControlCharactersMoveTheCursorWithoutCells)
{
    SetWindow(11, 5, 30, 9);
    // The X takes the place of the a and leaves the cursor in column 2, where the line feed below
    // starts from.
    WriteText("abc\rX");
    EXPECT_EQ(Cells(Screen, 5, 11, 13), "Xbc");  // CR: back to column 1, nothing erased
    WriteText("\n");
    EXPECT_EQ(CursorColumn(), 2);  // LF: one row down, same column
    EXPECT_EQ(CursorRow(), 2);
    // From column 2 the first backspace reaches column 1 and the other two have no effect; they do
    // not climb to the row above.
    WriteText("\b\b\bY");
    EXPECT_EQ(CharacterAt(Screen, 11, 6), 'Y');  // BS stops at column 1
    EXPECT_EQ(CharacterAt(Screen, 12, 6), ' ');
    WriteText("\a");
    EXPECT_EQ(CursorColumn(), 2);  // BEL: neither a cell nor a move
    EXPECT_EQ(CharacterAt(Screen, 12, 6), ' ');
    // The length is given because a plain literal would end at its zero byte. The cursor still
    // stands in window column 2, so the two bytes land in screen columns 12 and 13.
    WriteText(std::string_view("\0\x1b", 2));  // any other byte is a character
    EXPECT_EQ(CharacterAt(Screen, 12, 6), 0x00);
    EXPECT_EQ(CharacterAt(Screen, 13, 6), 0x1B);
}

// Text from outside never moves the cursor or rings: every byte takes a cell, controls too.
TEST_F(ConsoleTest, OutsideTextPutsEveryByteInACell)
{
    // Seven bytes counting the final zero, hence the explicit length, and seven cells: the cursor
    // ends in column 8 of the same row.
    platform::WriteOutsideText(std::string_view("a\r\n\a\b\x1b\0", 7));
    EXPECT_EQ(CursorColumn(), 8);
    EXPECT_EQ(CursorRow(), 1);
    const std::string_view cells("a\r\n\a\b\x1b\0", 7);
    for (std::size_t i = 0; i < cells.size(); ++i)
        EXPECT_EQ(CharacterAt(Screen, static_cast<int>(i + 1), 1), static_cast<std::uint8_t>(cells[i]))
            << "column " << i + 1;
}

TEST_F(ConsoleTest, ClearWindowBlanksOnlyTheWindow)
{
    platform::CopyToScreenMemory(Pattern());
    SetWindow(11, 5, 20, 7);
    // Neither at the corner nor on the window's first row, so the test shows that clearing covers
    // the whole window and not just what follows the cursor.
    MoveCursor(4, 3);
    SetTextAttribute(0x3C);
    ClearWindow();
    EXPECT_EQ(CursorColumn(), 1);
    EXPECT_EQ(CursorRow(), 1);
    for (int row = 5; row <= 7; ++row) {
        SCOPED_TRACE(testing::Message() << "row " << row);
        EXPECT_EQ(Cells(Screen, row, 11, 20), std::string(10, ' '));
        // Cleared cells take the current attribute, not the one they had (0x1E) nor the one a
        // fresh console has.
        EXPECT_EQ(AttributeAt(Screen, 11, row), 0x3C);
        EXPECT_EQ(AttributeAt(Screen, 20, row), 0x3C);
        EXPECT_EQ(CharacterAt(Screen, 10, row), PatternAt(10, row));
        EXPECT_EQ(CharacterAt(Screen, 21, row), PatternAt(21, row));
    }
    EXPECT_EQ(CharacterAt(Screen, 11, 4), PatternAt(11, 4));
    EXPECT_EQ(CharacterAt(Screen, 11, 8), PatternAt(11, 8));
}

TEST_F(ConsoleTest, ClearToEndOfRowStopsAtTheWindowsEdge)
{
    platform::CopyToScreenMemory(Pattern());
    SetWindow(11, 5, 20, 7);
    // Screen column 14 of row 6. The cell under the cursor is cleared as well, so columns 14 to 20
    // turn blank, seven cells, and columns 11 to 13 keep the pattern.
    MoveCursor(4, 2);
    SetTextAttribute(0x3C);
    ClearToEndOfRow();
    EXPECT_EQ(CursorColumn(), 4);
    EXPECT_EQ(CursorRow(), 2);
    EXPECT_EQ(Cells(Screen, 6, 11, 20), PatternCharacters(6, 11, 13) + std::string(7, ' '));
    EXPECT_EQ(AttributeAt(Screen, 13, 6), 0x1E);
    EXPECT_EQ(AttributeAt(Screen, 14, 6), 0x3C);
    EXPECT_EQ(CharacterAt(Screen, 21, 6), PatternAt(21, 6));
    EXPECT_EQ(CharacterAt(Screen, 14, 5), PatternAt(14, 5));
}

// Plain output: lines ended by LF, no escape bytes, nothing for the banner or the speaker.
struct PlainCase {
    // Also the last part of the test's name, so it must be unique in the table and made of
    // letters, digits and underscores only, as googletest requires.
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*body)();
    std::string_view expected;
};

// Found by googletest through its argument type, so that a failing case is shown by its name and
// not as a dump of the struct's bytes.
void PrintTo(const PlainCase& c, std::ostream* stream)
{
    *stream << c.name;
}

// A body that leaves its last line open still expects a final LF. WriteText and WriteLine pass
// high bytes as they are; only outside text is turned into glyphs, and valid UTF-8 in it passes. A
// sequence cut short does not: of E2 80 the E2 passes and the 80 becomes U+00C7. The sequence C2
// 85 encodes a control, so each of its bytes gets a glyph. Literals such as "\xc2" "A" are split
// because the A would otherwise be read as another hex digit.
const PlainCase PlainCases[] = {
    {"EmptyLine", [] { WriteLine(""); }, "\n"},
    {"CarriageReturnNeitherEndsNorErases", [] { WriteText("abc\rxy"); WriteText("\r\n"); }, "abcxy\n"},
    {"BellAndBackspaceAreNotCopied", [] { WriteText("a\a\bb\r\n"); }, "ab\n"},
    {"WrapDoesNotBreakTheLine",
     [] { SetWindow(1, 1, 10, 25); WriteText("0123456789012345678901234\r\n"); },
     "0123456789012345678901234\n"},
    {"TextsOnTwoRowsAreTwoLines", [] { WriteText("one"); MoveCursor(1, 3); WriteText("two"); }, "one\ntwo\n"},
    {"MoveOnTheSameRowKeepsTheLine", [] { WriteText("left"); MoveCursor(40, 1); WriteText("right"); }, "leftright\n"},
    {"IgnoredMoveKeepsTheLine", [] { WriteText("a"); MoveCursor(81, 2); WriteText("b"); }, "ab\n"},
    {"NewWindowOnAnotherRowEndsTheLine", [] { WriteText("a"); SetWindow(1, 10, 80, 12); WriteText("b"); }, "a\nb\n"},
    {"ClearWindowFromAnotherRowEndsTheLine", [] { MoveCursor(1, 5); WriteText("a"); ClearWindow(); WriteText("b"); },
     "a\nb\n"},
    {"ClearWindowOnTheSameRowKeepsTheLine", [] { WriteText("a"); ClearWindow(); WriteText("b"); }, "ab\n"},
    {"FlushEndsAPendingLine", [] { WriteText("a"); platform::FlushConsole(); WriteText("b"); }, "a\nb\n"},
    {"FlushWithNothingPendingWritesNothing", [] { platform::FlushConsole(); platform::FlushConsole(); }, ""},
    {"StopLayoutAtTheBottomRow",
     [] { SetWindow(1, 1, 80, 25); MoveCursor(1, 25); WriteLine(""); WriteLine("Error level = 3"); },
     "\nError level = 3\n"},
    {"BytesPassUnchanged", [] { WriteLine("\xDB\xCD\x80 \x7F"); }, "\xDB\xCD\x80 \x7F\n"},
    // Text from outside: what a terminal would take for a control shows as its glyph.
    {"OutsideEscBellAndLineEndsAreGlyphs", [] { platform::WriteOutsideLine("a\x1b]0;t\a\r\n\bb"); },
     "a\u2190]0;t\u2022\u266a\u25d9\u25d8b\n"},
    {"OutsideDelAndC1AreGlyphs", [] { platform::WriteOutsideLine("\x7f\x9b\xc2\x85."); },
     "\u2302\u00a2\u252c\u00e0.\n"},
    {"OutsideTabUtf8AndOtherBytesPass",
     [] { platform::WriteOutsideLine("\t\xc3\xa9\xc5\x9f\xe2\x80\xa2\xe9\xc2" "A"); },
     "\t\xc3\xa9\xc5\x9f\xe2\x80\xa2\xe9\xc2" "A\n"},
    {"OutsideCutUtf8LeavesItsC1ByteAGlyph",
     [] { platform::WriteOutsideText("\xe2\x80"); platform::WriteOutsideLine("x"); },
     "\xe2\u00c7x\n"},
    {"BannerCursorAndSpeakerWriteNothing",
     [] {
         std::array<std::uint8_t, platform::ScreenBytes> image{};
         image.fill(0xDB);
         platform::CopyToScreenMemory(image);
         platform::SetCursorShape(0x20, 0);
         platform::SetCursorShape(6, 7);
         platform::Sound(500);
         platform::Sound(600);
         platform::NoSound();
         WriteText("\a");
         // Called twice because the second call must be as silent as the first.
         platform::RestoreConsole();
         platform::RestoreConsole();
     },
     ""},
};

// Scratch supplies the fixture and WithParamInterface supplies GetParam. Googletest runs suites
// whose names end in DeathTest ahead of the others.
class PlainOutputDeathTest : public testsupport::Scratch, public testing::WithParamInterface<PlainCase> {};

TEST_P(PlainOutputDeathTest, WritesExactlyTheseBytes)
{
    const PlainCase& c = GetParam();
    // StartConsole belongs inside the child, ahead of the body, so that every case begins with a
    // blank console and no line pending there.
    const std::string output = testsupport::ConsoleOfChild([&c] {
        platform::StartConsole();
        c.body();
    });
    EXPECT_EQ(output, c.expected);
    // This holds the table to the rule as well: a row that expected an escape byte would fail here
    // even if the output matched it.
    EXPECT_EQ(output.find('\x1b'), std::string::npos);
}

// The case's name replaces the default running number, giving for instance
// Console/PlainOutputDeathTest.WritesExactlyTheseBytes/EmptyLine.
INSTANTIATE_TEST_SUITE_P(Console, PlainOutputDeathTest, testing::ValuesIn(PlainCases),
                         [](const testing::TestParamInfo<PlainCase>& row) { return std::string(row.param.name); });

// The drawn screen needs a terminal that can address its cursor and holds 80x25 cells;
// anything else gets the plain lines.
TEST(TerminalUseTest, DrawsOnlyOnAnAddressableTerminalOfTheScreensSize)
{
    struct Case { bool isTerminal; const char* term; unsigned columns, rows; bool drawn; const char* why; };
    // Each refused row departs from the first in one respect only, the kind of output, TERM or the
    // size, so a failure points at the condition that broke.
    constexpr Case cases[] = {
        {true, "xterm", 80, 25, true, "exactly the screen's size"},
        {true, "tmux-256color", 132, 43, true, "larger in both directions"},
        {true, "xterm", 79, 25, false, "one column short"},
        {true, "xterm", 80, 24, false, "one row short"},
        {true, "xterm", 0, 0, false, "a terminal that does not say its size"},
        {false, "xterm", 80, 25, false, "a pipe or a file, whatever TERM says"},
        {true, "dumb", 80, 25, false, "a dumb terminal"},
        {true, nullptr, 80, 25, false, "TERM unset"},
        {true, "", 80, 25, false, "TERM empty"},
        {true, "dumber", 80, 25, true, "only the kind dumb itself is dumb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // NO_COLOR stays unset and the codeset stays UTF-8, since neither is under test here.
        const platform::HostTerminal host = {c.isTerminal, c.term, nullptr, "UTF-8", c.columns, c.rows};
        EXPECT_EQ(platform::ChooseTerminalUse(host).drawn, c.drawn);
    }
}

TEST(TerminalUseTest, NoColorOfAnyValueButTheEmptyTextDropsTheColours)
{
    struct Case { const char* noColor; bool colour; };
    constexpr Case cases[] = {
        {nullptr, true},  // unset
        {"", true},       // set but empty counts as unset
        {"1", false},
        {"0", false},     // any value, even one that reads as "no"
        {"false", false},
    };
    for (const Case& c : cases) {
        // Unset is spelled out because a null pointer has no text to print; an empty value shows
        // as nothing after the name.
        SCOPED_TRACE(testing::Message() << "NO_COLOR " << (c.noColor == nullptr ? "unset" : c.noColor));
        const platform::HostTerminal host = {true, "xterm", c.noColor, "UTF-8", 80, 25};
        const platform::TerminalUse use = platform::ChooseTerminalUse(host);
        // NO_COLOR takes away the colours and not the drawing: a terminal that qualifies is still
        // drawn on.
        EXPECT_TRUE(use.drawn) << "the screen is drawn all the same";
        EXPECT_EQ(use.colour, c.colour);
    }
}

TEST(TerminalUseTest, OnlyAUtf8LocaleGetsUnicode)
{
    struct Case { const char* codeset; bool unicode; };
    // Case and the hyphen do not matter, but the rest must match in full: UTF-16 shares its
    // beginning with UTF-8 and is refused.
    constexpr Case cases[] = {
        {"UTF-8", true},            // as the C library names it
        {"utf-8", true},            // in either case
        {"UTF8", true},             // without the hyphen
        {"ANSI_X3.4-1968", false},  // the C and POSIX locales
        {"ISO-8859-1", false},      // bytes above 127 mean other characters there
        {"UTF-16", false},
        {"", false},                // a locale that could not be set
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codeset);
        const platform::HostTerminal host = {true, "xterm", nullptr, c.codeset, 80, 25};
        EXPECT_EQ(platform::ChooseTerminalUse(host).unicode, c.unicode);
    }
}

// Every code page 437 character becomes one printable ASCII character (a table check at build
// time makes sure of that); these rows check that each keeps its look.
TEST(AsciiLookAlikeTest, ShapesKeepTheirLook)
{
    struct Case { std::uint8_t character; char lookAlike; const char* what; };
    // The rows at 0x07, 0x0A, 0x0D, 0x1B and 0x7F matter beyond looks: a byte copied unchanged
    // there would act as a control on the terminal.
    constexpr Case cases[] = {
        {0xC9, '+', "double top-left corner"},  {0xBB, '+', "double top-right corner"},
        {0xC8, '+', "double bottom-left corner"}, {0xBC, '+', "double bottom-right corner"},
        {0xCD, '=', "double horizontal"},       {0xBA, '|', "double vertical"},
        {0xC4, '-', "single horizontal"},       {0xB3, '|', "single vertical"},
        {0xC5, '+', "single cross"},            {0xCE, '+', "double cross"},
        {0xDB, '#', "full block"},              {0xDC, '#', "lower half block"},
        {0xB0, '#', "light shade"},             {0xFE, '#', "small square"},
        {0x00, ' ', "the null character"},      {0xFF, ' ', "the no-break space"},
        {0x1B, '<', "the arrow in the escape code's place, never ESC"},
        {0x07, '*', "the bullet in the bell's place"},
        {0x0A, '#', "in the line feed's place"},  {0x0D, '*', "the note in the carriage return's place"},
        {0x7F, '^', "the house in DEL's place"},
        {0x80, 'C', "C cedilla"},                {0x82, 'e', "e acute"},
        {0x9A, 'U', "U umlaut"},                 {0xE1, 'B', "sharp s"},
        {0xF8, 'o', "degree sign"},              {0xFD, '2', "superscript two"},
        {'A', 'A', "ASCII stays itself"},        {'~', '~', "the last ASCII character"},
    };
    for (const Case& c : cases) {
        // The cast makes the stream print a number; a std::uint8_t would be written as a
        // character, here often an unprintable one.
        SCOPED_TRACE(testing::Message() << c.what << " 0x" << std::hex << int{c.character});
        EXPECT_EQ(platform::AsciiLookAlike(c.character), c.lookAlike);
    }
}

}  // namespace
