// tests/e2e/screen_test.cpp - the 80x25 screen on a real terminal (a tmux pane): the banner, the
// output window and the layouts the stops leave behind; the terminal as every way out of the
// run leaves it; and the screen without colours, in ASCII, or as plain lines where it cannot
// be drawn.
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using e2e::Cells;
using testsupport::CrLf;
using e2e::PaneSize;
using e2e::Row;
using e2e::RowIsBlank;
using e2e::Screen;
using testsupport::WriteFile;

using ScreenTest = testsupport::Scratch;

constexpr const char* Monday = "1993-05-10 12:00:00";  // 7 days back is Monday 3 May 1993
const std::string Copyright = "Copyright (C) 2026 The TANSIVEX authors";
const std::string DatedLog = CrLf({"05-02-1993 gone", "05-03-1993 kept"});
const std::string KeptPart = CrLf({"05-03-1993 kept"});

// The pane's programs run in a UTF-8 locale with colours, whatever the tests' own environment
// says; the tests of other settings say so themselves.
const std::vector<std::string> InColour = {"env", "-u", "NO_COLOR", "LC_ALL=C.UTF-8"};

// How the banner's characters reach the pane: code page 437 as Unicode, or ASCII look-alikes.
struct Glyphs {
    std::string block, horizontal, vertical, topLeft, topRight, bottomLeft, bottomRight;
};
const Glyphs Unicode = {"\u2588", "\u2550", "\u2551", "\u2554", "\u2557", "\u255a", "\u255d"};
const Glyphs Ascii = {"#", "=", "|", "+", "+", "+", "+"};

std::vector<std::string> Joined(std::vector<std::string> first, const std::vector<std::string>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

std::string Repeat(const std::string& cell, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += cell;
    return text;
}

std::string Padded(const std::string& text)
{
    return text + std::string(80 - text.size(), ' ');
}

// The banner rows from the notice box down; top is the pane row that shows the screen's row 1,
// 0 or less once the screen has scrolled up past the pane's top.
void ExpectBannerFrame(const Screen& screen, int top, const Glyphs& glyphs)
{
    const int box = top + 7;
    EXPECT_EQ(Cells(screen, box, 1, 3), "   ");
    EXPECT_EQ(Cells(screen, box, 4, 75), glyphs.topLeft + Repeat(glyphs.horizontal, 70) + glyphs.topRight);
    EXPECT_EQ(Cells(screen, box, 76, 80), "     ");
    for (int row = box + 1; row <= box + 6; ++row) {
        SCOPED_TRACE(testing::Message() << "notice box row " << row);
        EXPECT_EQ(Cells(screen, row, 4, 4), glyphs.vertical);
        EXPECT_EQ(Cells(screen, row, 75, 75), glyphs.vertical);
    }
    EXPECT_EQ(Cells(screen, box + 7, 4, 75), glyphs.bottomLeft + Repeat(glyphs.horizontal, 70) + glyphs.bottomRight);
    EXPECT_TRUE(RowIsBlank(screen, top + 15));
    EXPECT_EQ(Row(screen, top + 16), Repeat(glyphs.horizontal, 80));
    EXPECT_EQ(Row(screen, top + 23), Repeat(glyphs.horizontal, 80));
    EXPECT_EQ(Row(screen, top + 24), std::string(80 - Copyright.size(), ' ') + Copyright);
}

// The logo's rows on the pane: full blocks shaded with double-line characters, and nothing else.
void ExpectLogo(const Screen& screen, int firstRow, int lastRow, const Glyphs& glyphs)
{
    const std::string logoCharacters[] = {" ", glyphs.block, glyphs.topLeft, glyphs.topRight, glyphs.bottomLeft,
                                          glyphs.bottomRight, glyphs.horizontal, glyphs.vertical};
    int blocks = 0;
    for (int row = firstRow; row <= lastRow; ++row) {
        SCOPED_TRACE(testing::Message() << "logo on pane row " << row);
        EXPECT_NE(Cells(screen, row, 1, 76), std::string(76, ' '));
        for (int column = 1; column <= 76; ++column) {
            const std::string cell = Cells(screen, row, column, column);
            blocks += cell == glyphs.block ? 1 : 0;
            EXPECT_NE(std::find(std::begin(logoCharacters), std::end(logoCharacters), cell), std::end(logoCharacters))
                << "column " << column << " holds " << cell;
        }
    }
    EXPECT_GT(blocks, 0);
}

// Every select-graphic-rendition sequence (ESC [ parameters m) in the bytes, in order.
std::vector<std::string> RenditionSequences(std::string_view bytes)
{
    std::vector<std::string> sequences;
    for (std::size_t at = bytes.find("\x1b["); at != std::string_view::npos; at = bytes.find("\x1b[", at + 1)) {
        const std::size_t end = bytes.find_first_not_of("0123456789;", at + 2);
        if (end != std::string_view::npos && bytes[end] == 'm')
            sequences.emplace_back(bytes.substr(at, end - at + 1));
    }
    return sequences;
}

// However the run ended: the cursor shown, the colours back to the terminal's own, and the
// cursor at the start of the pane's last row, which is free for the shell's prompt.
void ExpectTerminalInOrder(const Screen& screen, int rows = 25)
{
    EXPECT_TRUE(screen.cursorVisible);
    const std::vector<std::string> renditions = RenditionSequences(screen.received);
    ASSERT_FALSE(renditions.empty()) << "the screen was drawn in colour";
    EXPECT_EQ(renditions.back(), "\x1b[0m") << "the colours are reset last";
    EXPECT_EQ(screen.cursorColumn, 1);
    EXPECT_EQ(screen.cursorRow, rows);
    EXPECT_TRUE(RowIsBlank(screen, rows)) << "the prompt's row holds nothing of the screen";
}

// strace options that make the work file's erase fail: the file-trouble stop after a full copy.
std::vector<std::string> WorkFileCannotBeErased()
{
    return {"-P", "TANSIVEX.TMP", "-P", e2e::AbsolutePath("TANSIVEX.TMP"), "-e", "trace=unlink,unlinkat",
            "-e", "inject=unlink,unlinkat:error=EACCES:when=2+"};
}

TEST_F(ScreenTest, NormalRunKeepsTheBannerAndShowsTheJobInTheWindow)
{
    WriteFile("TBS.LOG", DatedLog);
    int exitCode = -1;
    const Screen screen = e2e::RunOnScreen(Monday, {"TBS", "TBS.LOG", "7"}, exitCode, InColour);
    SCOPED_TRACE(testing::Message() << "screen:\n" << screen.captured);
    EXPECT_EQ(exitCode, 0);

    // The line end after the run has moved the whole screen up one row: the logo's first row
    // went into the pane's history.
    ExpectLogo(screen, 1, 5, Unicode);
    EXPECT_EQ(Cells(screen, 5, 77, 79), "1.0");
    EXPECT_TRUE(RowIsBlank(screen, 6));
    ExpectBannerFrame(screen, 0, Unicode);

    EXPECT_EQ(Row(screen, 17), Padded("Processing TBS.LOG"));
    EXPECT_EQ(Row(screen, 18), Padded("     Keeping 7 days."));
    EXPECT_EQ(Row(screen, 19), Padded("TBS.LOG is now 17 bytes."));
    for (int row = 20; row <= 22; ++row)
        EXPECT_TRUE(RowIsBlank(screen, row)) << "row " << row;
    ExpectTerminalInOrder(screen);
}

// Three jobs write nine lines: the window scrolls within rows 18 to 23 and the banner stays.
// Every line ends with a line end, so the window's bottom row is empty after the last one.
TEST_F(ScreenTest, OutputWindowScrollsWithinItsRows)
{
    for (const char* name : {"A.LOG", "B.LOG", "C.LOG"})
        WriteFile(name, DatedLog);
    WriteFile("LOGS.PRM", CrLf({"header", "header", "header", "TBS A.LOG 7", "TBS B.LOG 7", "TBS C.LOG 7"}));
    int exitCode = -1;
    const Screen screen = e2e::RunOnScreen(Monday, {"@LOGS.PRM"}, exitCode, InColour);
    SCOPED_TRACE(testing::Message() << "screen:\n" << screen.captured);
    EXPECT_EQ(exitCode, 0);

    EXPECT_EQ(Cells(screen, 5, 77, 79), "1.0");
    ExpectBannerFrame(screen, 0, Unicode);
    const std::vector<std::string> window = {
        "     Keeping 7 days.", "B.LOG is now 17 bytes.", "Processing C.LOG", "     Keeping 7 days.",
        "C.LOG is now 17 bytes.", "",
    };
    for (int row = 18; row <= 23; ++row)
        EXPECT_EQ(Row(screen, row - 1), Padded(window[static_cast<std::size_t>(row - 18)])) << "row " << row;
    ExpectTerminalInOrder(screen);
}

// A fatal stop writes five lines from the bottom row of the whole screen: everything, banner
// included, moves up five rows, and the messages stand in rows 21 to 24. The note on standard
// error that gives the faulty line's place then follows on the terminal, two rows long, and
// moves it all up two rows more; the row after it is empty. The program adds no line end of its
// own: the prompt takes that empty row.
TEST_F(ScreenTest, FatalStopScrollsTheWholeScreenFiveRows)
{
    WriteFile("A.LOG", DatedLog);
    WriteFile("LOGS.PRM", CrLf({"header", "header", "header", "TBS A.LOG 7", "FOO B.LOG 7"}));
    int exitCode = -1;
    const Screen screen = e2e::RunOnScreen(Monday, {"@LOGS.PRM"}, exitCode, InColour);
    SCOPED_TRACE(testing::Message() << "screen:\n" << screen.captured);
    EXPECT_EQ(exitCode, 3);

    // The logo's last row, with the version, has scrolled off the top (its cells are UTF-8, so
    // the version is looked for, not counted to).
    const auto versionRow = [](const std::string& line) { return line.find("1.0") != std::string::npos; };
    EXPECT_TRUE(std::any_of(screen.history.begin(), screen.history.end(), versionRow));
    const int shift = 2;  // the rows of the note
    ExpectBannerFrame(screen, -4 - shift, Unicode);
    EXPECT_EQ(Row(screen, 13 - shift), Padded("Processing A.LOG"));
    EXPECT_EQ(Row(screen, 14 - shift), Padded("     Keeping 7 days."));
    EXPECT_EQ(Row(screen, 15 - shift), Padded("A.LOG is now 17 bytes."));
    for (int row = 16; row <= 18; ++row)
        EXPECT_TRUE(RowIsBlank(screen, row - shift)) << "row " << row;
    EXPECT_EQ(Row(screen, 21 - shift), Padded("Unknown Log Type - FOO"));
    EXPECT_EQ(Row(screen, 22 - shift), Padded("TANSIVEX Terminating!"));
    EXPECT_EQ(Row(screen, 23 - shift), Padded("Error level = 3"));
    EXPECT_EQ(Row(screen, 24 - shift), Padded(Copyright));
    EXPECT_EQ(Row(screen, 23), "tansivex: LOGS.PRM:5: FOO is no log type: write one of FRONTDOOR SLACTIVITY SLFI");
    EXPECT_EQ(Row(screen, 24), Padded("LES PPAGE ROBOCOMM SQUISH TIC TVAULT VALENCE TANSIVEX TBS TRIBBS"));
    EXPECT_TRUE(RowIsBlank(screen, 25));
    ExpectTerminalInOrder(screen);
}

// The file-trouble notice: two lines centred on rows 10 and 11 of the screen, which the line
// end after the run and the line on standard error below it have moved up two rows.
TEST_F(ScreenTest, FileTroubleNoticeIsCentred)
{
    if (!e2e::StraceWorks())
        GTEST_SKIP() << "strace cannot trace a child process here (ptrace refused): no file trouble to show";
    WriteFile("TBS.LOG", DatedLog);
    WriteFile("TANSIVEX.TMP", "");
    int exitCode = -1;
    const Screen screen = e2e::RunOnScreen(Monday, {"TBS", "TBS.LOG", "7"}, exitCode,
                                           Joined(InColour, e2e::Strace(WorkFileCannotBeErased())));
    SCOPED_TRACE(testing::Message() << "screen:\n" << screen.captured);
    EXPECT_EQ(exitCode, 252);
    // "Trouble with TANSIVEX.TMP" has 25 characters: column 40 - 12; "Terminating Program" has 19.
    EXPECT_EQ(Row(screen, 8), std::string(27, ' ') + "Trouble with TANSIVEX.TMP" + std::string(28, ' '));
    EXPECT_EQ(Row(screen, 9), std::string(30, ' ') + "Terminating Program" + std::string(31, ' '));
    EXPECT_EQ(Row(screen, 23), std::string(80 - Copyright.size(), ' ') + Copyright);
    EXPECT_TRUE(Row(screen, 24).starts_with("tansivex: TANSIVEX.TMP:")) << "the stop's reason, below the screen";
    ExpectTerminalInOrder(screen);
}

// A run-time error report stands in the output window; the run ends from there, with its reason
// in words below the screen.
TEST_F(ScreenTest, RunTimeErrorLeavesTheTerminalInOrder)
{
    WriteFile("TBS.LOG", DatedLog);
    WriteFile("TANSIVEX.LOG", "");
    testsupport::MakeReadOnly("TANSIVEX.LOG");
    int exitCode = -1;
    const Screen screen = e2e::RunOnScreen(Monday, {"TBS", "TBS.LOG", "7"}, exitCode, InColour);
    SCOPED_TRACE(testing::Message() << "screen:\n" << screen.captured);
    EXPECT_EQ(exitCode, 5);
    EXPECT_EQ(Cells(screen, 16, 1, 21), "Runtime error 005 at ");
    EXPECT_EQ(Row(screen, 23), std::string(80 - Copyright.size(), ' ') + Copyright);
    EXPECT_EQ(Row(screen, 24), Padded("tansivex: TANSIVEX.LOG is read-only"));
    ExpectTerminalInOrder(screen);
}

// The screen takes the pane's bottom 25 rows from its first column, whatever the pane's size;
// the lines the pane held before scroll up out of its way, into the history where needed, and
// stay in order above it.
const std::string EarlierLines = "printf 'earlier 1\\nearlier 2\\nearlier 3\\n'";

// The pane's lines from the oldest in its history down to its last row, trailing blanks cut.
std::vector<std::string> EveryLine(const Screen& screen)
{
    std::vector<std::string> lines = screen.history;
    for (std::size_t row = 1; row <= screen.rows.size(); ++row)
        lines.push_back(Cells(screen, static_cast<int>(row), 1, static_cast<int>(screen.rows[row - 1].size())));
    for (std::string& line : lines)
        line.erase(line.find_last_not_of(' ') + 1);
    return lines;
}

void ExpectEarlierLinesKept(const Screen& screen)
{
    const std::vector<std::string> lines = EveryLine(screen);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "earlier 1");
    EXPECT_EQ(lines[1], "earlier 2");
    EXPECT_EQ(lines[2], "earlier 3");
}

// Columns beyond the screen's 80 stay empty on the rows it takes.
void ExpectNothingBesideTheScreen(const Screen& screen, PaneSize size)
{
    for (int row = size.rows - 24; row <= size.rows; ++row)
        EXPECT_EQ(Cells(screen, row, 81, size.columns), std::string(static_cast<std::size_t>(size.columns - 80), ' '))
            << "row " << row;
}

constexpr PaneSize PaneSizes[] = {{80, 25}, {132, 43}, {100, 30}};

TEST_F(ScreenTest, ScreenTakesTheBottomRowsAndPushesEarlierLinesUp)
{
    for (const PaneSize size : PaneSizes) {
        SCOPED_TRACE(testing::Message() << "pane " << size.columns << "x" << size.rows);
        WriteFile("TBS.LOG", DatedLog);
        int exitCode = -1;
        const Screen screen =
            e2e::RunOnScreen(Monday, {"TBS", "TBS.LOG", "7"}, exitCode, InColour, size, EarlierLines);
        SCOPED_TRACE(testing::Message() << "screen:\n" << screen.captured);
        EXPECT_EQ(exitCode, 0);
        ExpectEarlierLinesKept(screen);
        // Screen row 1 stood on pane row rows - 24; the line end after the run moved it up one.
        const int top = size.rows - 25;
        ExpectBannerFrame(screen, top, Unicode);
        EXPECT_EQ(Cells(screen, top + 5, 77, 79), "1.0");
        EXPECT_EQ(Row(screen, top + 17), Padded("Processing TBS.LOG"));
        ExpectNothingBesideTheScreen(screen, size);
        ExpectTerminalInOrder(screen, size.rows);
    }
}

TEST_F(ScreenTest, FatalStopLeavesTheBottomRowToThePrompt)
{
    for (const PaneSize size : PaneSizes) {
        SCOPED_TRACE(testing::Message() << "pane " << size.columns << "x" << size.rows);
        int exitCode = -1;
        const Screen screen = e2e::RunOnScreen(Monday, {"FOO", "TBS.LOG", "7"}, exitCode, InColour, size, EarlierLines);
        SCOPED_TRACE(testing::Message() << "screen:\n" << screen.captured);
        EXPECT_EQ(exitCode, 3);
        ExpectEarlierLinesKept(screen);
        ExpectBannerFrame(screen, size.rows - 24 - 5, Unicode);
        EXPECT_EQ(Row(screen, size.rows - 4), Padded("Unknown Log Type - FOO"));
        EXPECT_EQ(Row(screen, size.rows - 1), Padded(Copyright));
        ExpectNothingBesideTheScreen(screen, size);
        ExpectTerminalInOrder(screen, size.rows);
    }
}

// Ctrl-C, a request to terminate and a hang-up, each while the program sleeps in the
// file-trouble stop, with the notice in red on the screen.
struct SignalCase {
    const char* name;
    int signalNumber;
    int exitCode;        // as the pane's shell sees it; -1 when the signal ended the program
    const char* killed;  // how strace saw the program end then
};

void PrintTo(const SignalCase& c, std::ostream* stream)
{
    *stream << c.name;
}

class SignalTest : public testsupport::Scratch, public testing::WithParamInterface<SignalCase> {};

TEST_P(SignalTest, EndsTheRunWithTheTerminalInOrder)
{
    const SignalCase& c = GetParam();
    if (!e2e::StraceWorks())
        GTEST_SKIP() << "strace cannot trace a child process here (ptrace refused): no file trouble to show";
    WriteFile("TBS.LOG", DatedLog);
    WriteFile("TANSIVEX.TMP", "");
    const std::string trace = e2e::AbsolutePath("calls.trace");
    const std::vector<std::string> strace = Joined({"strace", "-f", "-o", trace}, WorkFileCannotBeErased());

    // The log holds the kept part once the copy is done; the work file's erase fails next, and
    // the stop's chirp and five-second pause follow. A second later the program sleeps in them.
    bool sent = false;
    std::thread sender([&sent, signalNumber = c.signalNumber] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (testsupport::ReadFile("TBS.LOG") != KeptPart && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::seconds(1));
        sent = e2e::SignalProgram(signalNumber);
    });
    int exitCode = -1;
    const Screen screen = e2e::RunOnScreen(Monday, {"TBS", "TBS.LOG", "7"}, exitCode, Joined(InColour, strace));
    sender.join();
    SCOPED_TRACE(testing::Message() << "screen:\n" << screen.captured);
    ASSERT_TRUE(sent) << "the program was not found running";

    // faketime reports a program ended by a signal with an exit code of its own, so only the
    // trace tells how it ended.
    const std::string calls = testsupport::ReadFile(trace);
    if (c.killed != nullptr) {
        EXPECT_NE(calls.find(c.killed), std::string::npos) << calls;
    } else {
        EXPECT_EQ(exitCode, c.exitCode);
        EXPECT_EQ(calls.find("+++ killed by"), std::string::npos) << calls;
    }
    const std::vector<std::string> lines = EveryLine(screen);
    EXPECT_NE(std::find(lines.begin(), lines.end(), std::string(30, ' ') + "Terminating Program"), lines.end())
        << "the signal came during the stop";
    ExpectTerminalInOrder(screen);
}

INSTANTIATE_TEST_SUITE_P(Screen, SignalTest,
                         testing::Values(SignalCase{"CtrlC", SIGINT, 255, nullptr},
                                         SignalCase{"Terminate", SIGTERM, -1, "+++ killed by SIGTERM +++"},
                                         SignalCase{"HangUp", SIGHUP, -1, "+++ killed by SIGHUP +++"}),
                         [](const testing::TestParamInfo<SignalCase>& row) { return std::string(row.param.name); });

// NO_COLOR keeps the drawn screen, its characters and its cursor, without any rendition.
TEST_F(ScreenTest, NoColorDrawsTheScreenWithoutColours)
{
    WriteFile("TBS.LOG", DatedLog);
    int exitCode = -1;
    const Screen screen =
        e2e::RunOnScreen(Monday, {"TBS", "TBS.LOG", "7"}, exitCode, {"env", "NO_COLOR=1", "LC_ALL=C.UTF-8"});
    SCOPED_TRACE(testing::Message() << "screen:\n" << screen.captured);
    EXPECT_EQ(exitCode, 0);
    EXPECT_NE(screen.received.find("\x1b[25;1H"), std::string::npos) << "the cursor is addressed: drawn";
    EXPECT_EQ(RenditionSequences(screen.received), std::vector<std::string>{});
    ExpectBannerFrame(screen, 0, Unicode);
    EXPECT_EQ(Row(screen, 17), Padded("Processing TBS.LOG"));
    EXPECT_TRUE(screen.cursorVisible);
    EXPECT_EQ(screen.cursorColumn, 1);
    EXPECT_EQ(screen.cursorRow, 25);
    EXPECT_TRUE(RowIsBlank(screen, 25));
}

// In the C locale the terminal cannot be trusted with UTF-8: the screen goes out in ASCII.
TEST_F(ScreenTest, LocaleWithoutUtf8GetsAsciiLookAlikes)
{
    WriteFile("TBS.LOG", DatedLog);
    int exitCode = -1;
    const Screen screen =
        e2e::RunOnScreen(Monday, {"TBS", "TBS.LOG", "7"}, exitCode, {"env", "-u", "NO_COLOR", "LANG=C", "LC_ALL=C"});
    SCOPED_TRACE(testing::Message() << "screen:\n" << screen.captured);
    EXPECT_EQ(exitCode, 0);
    EXPECT_NE(screen.received.find("Processing"), std::string::npos) << "the pane's bytes were captured";
    const auto aboveAscii = std::find_if(screen.received.begin(), screen.received.end(),
                                         [](char byte) { return static_cast<unsigned char>(byte) > 127; });
    EXPECT_EQ(aboveAscii, screen.received.end()) << "at byte " << (aboveAscii - screen.received.begin()) << " of "
                                                 << testsupport::Visible(screen.received);
    ExpectLogo(screen, 1, 5, Ascii);
    ExpectBannerFrame(screen, 0, Ascii);
    ExpectTerminalInOrder(screen);
}

// A terminal that cannot address its cursor gets the plain lines, as a pipe does, without a
// single escape.
TEST_F(ScreenTest, DumbOrUnknownTerminalGetsPlainLines)
{
    const std::vector<std::string> settings[] = {
        {"env", "TERM=dumb"},
        {"env", "-u", "TERM"},
    };
    for (const std::vector<std::string>& setting : settings) {
        SCOPED_TRACE(setting.back());
        WriteFile("TBS.LOG", DatedLog);
        int exitCode = -1;
        const Screen screen = e2e::RunOnScreen(Monday, {"TBS", "TBS.LOG", "7"}, exitCode, Joined(InColour, setting));
        SCOPED_TRACE(testing::Message() << "screen:\n" << screen.captured);
        EXPECT_EQ(exitCode, 0);
        EXPECT_EQ(Row(screen, 1), Padded("Processing TBS.LOG"));
        EXPECT_EQ(Row(screen, 2), Padded("     Keeping 7 days."));
        EXPECT_EQ(Row(screen, 3), Padded("TBS.LOG is now 17 bytes."));
        EXPECT_TRUE(RowIsBlank(screen, 4));
        EXPECT_NE(screen.received.find("Processing TBS.LOG"), std::string::npos);
        EXPECT_EQ(screen.received.find('\x1b'), std::string::npos) << testsupport::Visible(screen.received);
    }
}

TEST_F(ScreenTest, SmallerTerminalGetsPlainLines)
{
    for (const PaneSize size : {PaneSize{79, 25}, PaneSize{80, 24}}) {
        SCOPED_TRACE(testing::Message() << "pane " << size.columns << "x" << size.rows);
        WriteFile("TBS.LOG", DatedLog);
        int exitCode = -1;
        const Screen screen = e2e::RunOnScreen(Monday, {"TBS", "TBS.LOG", "7"}, exitCode, InColour, size);
        SCOPED_TRACE(testing::Message() << "screen:\n" << screen.captured);
        EXPECT_EQ(exitCode, 0);
        EXPECT_EQ(screen.captured.find(Unicode.horizontal), std::string::npos) << "no banner";
        EXPECT_NE(screen.captured.find("Processing TBS.LOG\n     Keeping 7 days.\nTBS.LOG is now 17 bytes.\n"),
                  std::string::npos);
        EXPECT_EQ(screen.received.find('\x1b'), std::string::npos) << testsupport::Visible(screen.received);
    }
}

}  // namespace
