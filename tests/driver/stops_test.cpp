// tests/driver/stops_test.cpp - the stamp line, the file probe, the log type check and the fatal
// stop: its screen, its activity log entries, its console lines and its exit code.
#include "driver/stops.h"

#include <gtest/gtest.h>

#include <array>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

#include "driver/banner.h"
#include "platform/console.h"
#include "pruner/activity_log.h"
#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/screen.h"
#include "tests/support/text.h"

namespace {

using testsupport::AttributeAt;
using testsupport::Cells;
using testsupport::CharacterAt;
using testsupport::ConsoleOfChild;
using testsupport::MaskedStamp;
using testsupport::MaskStamps;
using testsupport::Padded;
using testsupport::ReadFile;
using testsupport::WriteFile;

// Today's date as MM-DD-YY by the C library's local time, not by the program's calendar.
std::string LocalDateStamp()
{
    const std::time_t now = std::time(nullptr);
    char text[16];
    std::strftime(text, sizeof text, "%m-%d-%y", std::localtime(&now));
    return text;
}

TEST(StampLineTest, DashesTodaysDateAndTheTime)
{
    const std::string before = LocalDateStamp();
    const std::string line = driver::StampLine();
    const std::string after = LocalDateStamp();
    ASSERT_EQ(MaskStamps(line), MaskedStamp) << line;
    // The first 20 characters are the TANSIVEX log type's key for today.
    const std::string date = line.substr(12, 8);
    EXPECT_TRUE(date == before || date == after) << line;
}

class FileExistsTest : public testsupport::Scratch {};

TEST_F(FileExistsTest, OnlyFilesThatOpenForWriting)
{
    WriteFile("PRESENT.LOG", "x");
    WriteFile("RO.LOG", "x");
    testsupport::MakeReadOnly("RO.LOG");
    std::filesystem::create_directory("DIR");
    std::filesystem::create_directory("SUB");
    WriteFile("SUB/INNER.LOG", "");
    struct Case { std::string_view name; bool exists; };
    constexpr Case cases[] = {
        {"PRESENT.LOG", true},
        {"present.log", true},     // DOS names are found regardless of case
        {"SUB\\INNER.LOG", true},  // and '\' separates their components
        {"MISSING.LOG", false},
        {"", false},
        {"DIR", false},            // a directory is no file
        {"RO.LOG", false},         // a read-only file cannot be pruned, so it counts as absent
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "\"" << c.name << "\"");
        EXPECT_EQ(driver::FileExists(c.name), c.exists);
    }
}

// The program can hold only a few files open at once, so a probe that left its file open
// would soon find nothing.
TEST_F(FileExistsTest, LeavesNoFileOpen)
{
    WriteFile("PRESENT.LOG", "x");
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(driver::FileExists("PRESENT.LOG")) << "probe " << i;
}

class CheckLogTypeDeathTest : public testsupport::Scratch {};

TEST_F(CheckLogTypeDeathTest, AcceptsEachOfTheTwelveKeywords)
{
    ConsoleOfChild(
        [] {
            for (const std::string_view type : {"FRONTDOOR", "SLACTIVITY", "SLFILES", "PPAGE", "ROBOCOMM", "SQUISH",
                                                "TIC", "TVAULT", "VALENCE", "TANSIVEX", "TBS", "TRIBBS"})
                driver::CheckLogType(type);
        },
        0);
}

class StopTest : public testsupport::Scratch {};
class StopDeathTest : public testsupport::Scratch {};

// The stop as a job would meet it: the banner up, a line in the output window and the job's own
// colour in force. Five line ends scroll the whole screen up by five rows.
TEST_F(StopTest, FatalEntriesEndAtTheBottomOfTheWholeScreen)
{
    const std::array<std::uint8_t, 4000> banner = driver::BannerImage();
    platform::CopyToScreenMemory(banner);
    platform::SetTextAttribute(0x0F);
    platform::SetWindow(1, 18, 80, 23);
    platform::ClearWindow();
    platform::WriteLine("Processing TBS.LOG");
    platform::SetTextAttribute(0x4E);
    pruner::OpenActivityLog();
    driver::WriteFatalEntries(2, "Days to keep log MUST be greater than 0.");
    pruner::CloseActivityLog();

    const testsupport::ScreenImage screen = testsupport::ScreenMemory();
    struct Case { int row; std::string text; };
    const Case rows[] = {
        {21, Padded("Days to keep log MUST be greater than 0.")},
        {22, Padded("TANSIVEX Terminating!")},
        {23, Padded("Error level = 2")},
        {24, Padded(testsupport::Copyright)},
        {25, Padded("")},
    };
    for (const Case& c : rows) {
        SCOPED_TRACE(testing::Message() << "row " << c.row);
        EXPECT_EQ(Cells(screen, c.row, 1, 80), c.text);
        for (int column = 1; column <= 80; ++column)
            EXPECT_EQ(AttributeAt(screen, column, c.row), 0x0F) << "column " << column;
    }
    EXPECT_EQ(testsupport::CursorColumn(), 1);
    EXPECT_EQ(testsupport::CursorRow(), 25);
    // Everything above moved up five rows: the logo's last row is now row 1, the job's line
    // row 13 and the banner's copyright row is row 20.
    EXPECT_EQ(Cells(screen, 1, 1, 80), Cells(banner, 6, 1, 80));
    EXPECT_EQ(Cells(screen, 13, 1, 80), Padded("Processing TBS.LOG"));
    EXPECT_EQ(CharacterAt(screen, 1, 19), 0xCD);
    EXPECT_EQ(Cells(screen, 20, 1, 80), Cells(banner, 25, 1, 80));
    EXPECT_EQ(AttributeAt(screen, 80, 20), 0x19);

    EXPECT_EQ(MaskStamps(ReadFile("TANSIVEX.LOG")),
              "Days to keep log MUST be greater than 0.\r\n"
              "TANSIVEX Terminating!\r\n"
              "Error level = 2\r\n" + std::string(MaskedStamp) + "\r\n"
              "\r\n");
}

TEST_F(StopDeathTest, FatalStopClosesTheRunRecordAndExitsWithTheCode)
{
    WriteFile("TANSIVEX.LOG", "earlier run\r\n");
    const std::string console = ConsoleOfChild(
        [] {
            pruner::OpenActivityLog();
            pruner::WriteActivityLine("opening line");
            driver::FatalStop(4, "Log File - X.LOG NOT FOUND.");
        },
        4);
    EXPECT_EQ(MaskStamps(ReadFile("TANSIVEX.LOG")),
              "earlier run\r\n"
              "opening line\r\n"
              "Log File - X.LOG NOT FOUND.\r\n"
              "TANSIVEX Terminating!\r\n"
              "Error level = 4\r\n" + std::string(MaskedStamp) + "\r\n"
              "\r\n");
    // The console's lines, in order, after the one empty line.
    EXPECT_EQ(console, testsupport::FatalOutput("Log File - X.LOG NOT FOUND.", 4));
}

TEST_F(StopDeathTest, UnknownLogTypeStopsWithCodeThree)
{
    struct Case { std::string type; std::string message; };
    const Case cases[] = {
        {"frontdoor", "Unknown Log Type - frontdoor"},  // the test is exact: callers upper-case
        {"TBS ", "Unknown Log Type - TBS "},
        // A message joined from pieces keeps its first 255 characters.
        {std::string(300, 'Q'), "Unknown Log Type - " + std::string(255 - 19, 'Q')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.substr(0, 40));
        std::filesystem::remove("TANSIVEX.LOG");
        ConsoleOfChild(
            [&c] {
                pruner::OpenActivityLog();
                driver::CheckLogType(c.type);
            },
            3);
        EXPECT_EQ(MaskStamps(ReadFile("TANSIVEX.LOG")),
                  c.message + "\r\nTANSIVEX Terminating!\r\nError level = 3\r\n" + std::string(MaskedStamp) +
                      "\r\n\r\n");
    }
}

}  // namespace
