// tests/e2e/screen_test.cpp - the 80x25 screen on a real terminal (a tmux pane): the banner, the
// output window and the layouts the stops leave behind.
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace {

using e2e::Cells;
using e2e::CrLf;
using e2e::Row;
using e2e::RowIsBlank;
using e2e::Screen;
using e2e::WriteFile;

using ScreenTest = e2e::EndToEnd;

constexpr const char* Monday = "1993-05-10 12:00:00";  // 7 days back is Monday 3 May 1993
const std::string Copyright = "Copyright (C) 2026 The TANSIVEX authors";

// Code page 437 as the terminal shows it.
const std::string FullBlock = "\u2588";
const std::string DoubleHorizontal = "\u2550";
const std::string DoubleVertical = "\u2551";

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

// The banner rows from the notice box down, shifted up by the rows the screen has scrolled.
void ExpectBannerFrame(const Screen& screen, int scrolled)
{
    const int box = 8 - scrolled;
    EXPECT_EQ(Cells(screen, box, 1, 3), "   ");
    EXPECT_EQ(Cells(screen, box, 4, 75), "\u2554" + Repeat(DoubleHorizontal, 70) + "\u2557");
    EXPECT_EQ(Cells(screen, box, 76, 80), "     ");
    for (int row = box + 1; row <= box + 6; ++row) {
        SCOPED_TRACE(testing::Message() << "notice box row " << row);
        EXPECT_EQ(Cells(screen, row, 4, 4), DoubleVertical);
        EXPECT_EQ(Cells(screen, row, 75, 75), DoubleVertical);
    }
    EXPECT_EQ(Cells(screen, box + 7, 4, 75), "\u255a" + Repeat(DoubleHorizontal, 70) + "\u255d");
    EXPECT_TRUE(RowIsBlank(screen, 16 - scrolled));
    EXPECT_EQ(Row(screen, 17 - scrolled), Repeat(DoubleHorizontal, 80));
    EXPECT_EQ(Row(screen, 24 - scrolled), Repeat(DoubleHorizontal, 80));
    EXPECT_EQ(Row(screen, 25 - scrolled), std::string(80 - Copyright.size(), ' ') + Copyright);
}

TEST_F(ScreenTest, NormalRunKeepsTheBannerAndShowsTheJobInTheWindow)
{
    WriteFile("TBS.LOG", CrLf({"05-02-1993 gone", "05-03-1993 kept"}));
    int exitCode = -1;
    const Screen screen = e2e::RunOnScreen(Monday, {"TBS", "TBS.LOG", "7"}, exitCode);
    SCOPED_TRACE(testing::Message() << "screen:\n" << screen.captured);
    EXPECT_EQ(exitCode, 0);

    // The logo: full blocks shaded with double-line characters, and nothing else.
    const std::string logoCharacters[] = {" ", FullBlock, "\u2554", "\u2557", "\u255a", "\u255d", DoubleHorizontal,
                                          DoubleVertical};
    int fullBlocks = 0;
    for (int row = 1; row <= 6; ++row) {
        SCOPED_TRACE(testing::Message() << "logo row " << row);
        EXPECT_NE(Cells(screen, row, 1, 76), std::string(76, ' '));
        for (int column = 1; column <= 76; ++column) {
            const std::string cell = Cells(screen, row, column, column);
            fullBlocks += cell == FullBlock ? 1 : 0;
            EXPECT_NE(std::find(std::begin(logoCharacters), std::end(logoCharacters), cell), std::end(logoCharacters))
                << "column " << column << " holds " << cell;
        }
    }
    EXPECT_GT(fullBlocks, 0);
    EXPECT_EQ(Cells(screen, 6, 77, 79), "1.0");
    EXPECT_TRUE(RowIsBlank(screen, 7));
    ExpectBannerFrame(screen, 0);

    EXPECT_EQ(Row(screen, 18), Padded("Processing TBS.LOG"));
    EXPECT_EQ(Row(screen, 19), Padded("     Keeping 7 days."));
    EXPECT_EQ(Row(screen, 20), Padded("TBS.LOG is now 17 bytes."));
    for (int row = 21; row <= 23; ++row)
        EXPECT_TRUE(RowIsBlank(screen, row)) << "row " << row;
    EXPECT_EQ(screen.cursorColumn, 1);
    EXPECT_EQ(screen.cursorRow, 25);
}

// Three jobs write nine lines: the window scrolls within rows 18 to 23 and the banner stays.
// Every line ends with a line end, so the window's bottom row is empty after the last one.
TEST_F(ScreenTest, OutputWindowScrollsWithinItsRows)
{
    for (const char* name : {"A.LOG", "B.LOG", "C.LOG"})
        WriteFile(name, CrLf({"05-02-1993 gone", "05-03-1993 kept"}));
    WriteFile("LOGS.PRM", CrLf({"header", "header", "header", "TBS A.LOG 7", "TBS B.LOG 7", "TBS C.LOG 7"}));
    int exitCode = -1;
    const Screen screen = e2e::RunOnScreen(Monday, {"@LOGS.PRM"}, exitCode);
    SCOPED_TRACE(testing::Message() << "screen:\n" << screen.captured);
    EXPECT_EQ(exitCode, 0);

    EXPECT_EQ(Cells(screen, 6, 77, 79), "1.0");
    ExpectBannerFrame(screen, 0);
    const std::vector<std::string> window = {
        "     Keeping 7 days.", "B.LOG is now 17 bytes.", "Processing C.LOG", "     Keeping 7 days.",
        "C.LOG is now 17 bytes.", "",
    };
    for (int row = 18; row <= 23; ++row)
        EXPECT_EQ(Row(screen, row), Padded(window[static_cast<std::size_t>(row - 18)])) << "row " << row;
    EXPECT_EQ(screen.cursorColumn, 1);
    EXPECT_EQ(screen.cursorRow, 25);
}

// A fatal stop writes five lines from the bottom row of the whole screen: everything, banner
// included, has moved up five rows, the messages stand in rows 21 to 24 and row 25 is empty.
TEST_F(ScreenTest, FatalStopScrollsTheWholeScreenFiveRows)
{
    WriteFile("A.LOG", CrLf({"05-02-1993 gone", "05-03-1993 kept"}));
    WriteFile("LOGS.PRM", CrLf({"header", "header", "header", "TBS A.LOG 7", "FOO B.LOG 7"}));
    int exitCode = -1;
    const Screen screen = e2e::RunOnScreen(Monday, {"@LOGS.PRM"}, exitCode);
    SCOPED_TRACE(testing::Message() << "screen:\n" << screen.captured);
    EXPECT_EQ(exitCode, 3);

    EXPECT_EQ(Cells(screen, 1, 77, 79), "1.0");
    ExpectBannerFrame(screen, 5);
    EXPECT_EQ(Row(screen, 13), Padded("Processing A.LOG"));
    EXPECT_EQ(Row(screen, 14), Padded("     Keeping 7 days."));
    EXPECT_EQ(Row(screen, 15), Padded("A.LOG is now 17 bytes."));
    for (int row = 16; row <= 18; ++row)
        EXPECT_TRUE(RowIsBlank(screen, row)) << "row " << row;
    EXPECT_EQ(Row(screen, 21), Padded("Unknown Log Type - FOO"));
    EXPECT_EQ(Row(screen, 22), Padded("TANSIVEX Terminating!"));
    EXPECT_EQ(Row(screen, 23), Padded("Error level = 3"));
    EXPECT_EQ(Row(screen, 24), Padded(Copyright));
    EXPECT_TRUE(RowIsBlank(screen, 25));
    EXPECT_EQ(screen.cursorColumn, 1);
    EXPECT_EQ(screen.cursorRow, 25);
}

// The file-trouble notice: two lines centred on rows 10 and 11 of the screen.
TEST_F(ScreenTest, FileTroubleNoticeIsCentred)
{
    if (!e2e::StraceWorks())
        GTEST_SKIP() << "strace cannot trace a child process here (ptrace refused): no file trouble to show";
    WriteFile("TBS.LOG", CrLf({"05-02-1993 gone", "05-03-1993 kept"}));
    WriteFile("TANSIVEX.TMP", "");
    const std::string work = e2e::AbsolutePath("TANSIVEX.TMP");
    int exitCode = -1;
    const Screen screen =
        e2e::RunOnScreen(Monday, {"TBS", "TBS.LOG", "7"}, exitCode,
                         e2e::Strace({"-P", "TANSIVEX.TMP", "-P", work, "-e", "trace=unlink,unlinkat", "-e",
                                      "inject=unlink,unlinkat:error=EACCES"}));
    SCOPED_TRACE(testing::Message() << "screen:\n" << screen.captured);
    EXPECT_EQ(exitCode, 252);
    // "Trouble with TANSIVEX.TMP" has 25 characters: column 40 - 12; "Terminating Program" has 19.
    EXPECT_EQ(Row(screen, 10), std::string(27, ' ') + "Trouble with TANSIVEX.TMP" + std::string(28, ' '));
    EXPECT_EQ(Row(screen, 11), std::string(30, ' ') + "Terminating Program" + std::string(31, ' '));
}

// A larger terminal shows the 80x25 screen in its bottom 25 rows, from its first column; a
// smaller one gets the plain lines.
TEST_F(ScreenTest, ScreenSitsAtTheBottomOfALargerTerminal)
{
    WriteFile("TBS.LOG", CrLf({"05-02-1993 gone", "05-03-1993 kept"}));
    int exitCode = -1;
    const Screen screen = e2e::RunOnScreen(Monday, {"TBS", "TBS.LOG", "7"}, exitCode, {}, {100, 30});
    SCOPED_TRACE(testing::Message() << "screen:\n" << screen.captured);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(Cells(screen, 11, 77, 79), "1.0");
    EXPECT_EQ(Row(screen, 22), Repeat(DoubleHorizontal, 80));
    EXPECT_EQ(Row(screen, 23), Padded("Processing TBS.LOG"));
    EXPECT_EQ(Row(screen, 29), Repeat(DoubleHorizontal, 80));
    EXPECT_EQ(Row(screen, 30), std::string(80 - Copyright.size(), ' ') + Copyright);
    EXPECT_EQ(screen.cursorColumn, 1);
    EXPECT_EQ(screen.cursorRow, 30);
}

TEST_F(ScreenTest, SmallerTerminalGetsPlainLines)
{
    WriteFile("TBS.LOG", CrLf({"05-02-1993 gone", "05-03-1993 kept"}));
    int exitCode = -1;
    const Screen screen = e2e::RunOnScreen(Monday, {"TBS", "TBS.LOG", "7"}, exitCode, {}, {79, 25});
    SCOPED_TRACE(testing::Message() << "screen:\n" << screen.captured);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(screen.captured.find(DoubleHorizontal), std::string::npos) << "no banner";
    EXPECT_NE(screen.captured.find("Processing TBS.LOG\n     Keeping 7 days.\nTBS.LOG is now 17 bytes.\n"),
              std::string::npos);
}

}  // namespace
