// tests/driver/parameter_file_test.cpp - the entry line split, and parameter files run from
// their name to the last entry or to the entry that stops the run.
#include "driver/parameter_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

#include "pruner/activity_log.h"
#include "tests/driver/support.h"
#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/text.h"

namespace {

using drivertest::FatalLines;
using drivertest::JobLines;
using testsupport::ConsoleOfChild;
using testsupport::MaskStamps;
using testsupport::ReadFile;
using testsupport::WriteFile;

TEST(SplitEntryLineTest, FirstBlankThenFirstBlankOfTheRest)
{
    struct Case { std::string_view line, type, file, days; };
    constexpr Case cases[] = {
        {"TBS TBS.LOG 7", "TBS", "TBS.LOG", "7"},
        {"TBS TBS.LOG  7", "TBS", "TBS.LOG", " 7"},         // the days keep the second blank
        {"TBS  TBS.LOG 7", "TBS", "", "TBS.LOG 7"},         // two blanks after the type: no file
        {"TBS TBS.LOG", "TBS", "", "TBS.LOG"},              // only type and file: the file is taken as days
        {"TBS TBS.LOG 7 ", "TBS", "TBS.LOG", "7 "},         // a trailing blank stays in the days
        {"TBS A B C", "TBS", "A", "B C"},                   // the days run to the end of the line
        {"TBS", "", "", "TBS"},                             // no blank: the whole line is the rest
        {" TBS TBS.LOG 7", "", "TBS", "TBS.LOG 7"},         // a blank first: no type
        {"TBS ", "TBS", "", ""},                            // a blank last: nothing after it
        {"TBS\tTBS.LOG 7", "TBS\tTBS.LOG", "", "7"},        // a tab separates nothing,
        {"TBS A\tB 7\t", "TBS", "A\tB", "7\t"},            // not even in the rest
        {"  ", "", "", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "\"" << c.line << "\"");
        const driver::EntryLine entry = driver::SplitEntryLine(c.line);
        EXPECT_EQ(entry.typeText, c.type);
        EXPECT_EQ(entry.logName, c.file);
        EXPECT_EQ(entry.daysText, c.days);
    }
}

// No line of these logs is stamped with a recent day, so every job leaves them whole.
constexpr std::string_view OneLog = "01-01-1990 old\r\n";   // 16 bytes, TBS form
constexpr std::string_view TwoLog = "01/01/90 older\r\n";   // 16 bytes, TVAULT form

class ParameterFileTest : public testsupport::Scratch {
protected:
    void SetUp() override
    {
        Scratch::SetUp();
        WriteFile("ONE.LOG", OneLog);
        WriteFile("TWO.LOG", TwoLog);
    }

    // The activity log after RunParameterFile(argument) ran in a child that ended with the code.
    static std::string RunFile(std::string_view argument, int code)
    {
        std::filesystem::remove("TANSIVEX.LOG");
        ConsoleOfChild(
            [argument] {
                pruner::OpenActivityLog();
                driver::RunParameterFile(argument);
                pruner::CloseActivityLog();
            },
            code);
        return MaskStamps(ReadFile("TANSIVEX.LOG"));
    }
};

TEST_F(ParameterFileTest, SkipsThreeHeaderLinesThenRunsEveryEntryInOrder)
{
    // Run, either header entry would stop the run: a missing file, an empty type.
    WriteFile("LOGS.PRM",
              "TBS MISSING.LOG 7\r\n"
              "header two\r\n"
              "\r\n"
              "tbs one.log 7\r\n"
              "tvault two.log  30\r\n"
              "TBS ONE.LOG $1e\r\n");
    EXPECT_EQ(RunFile("logs.prm", 0),
              JobLines("ONE.LOG", "7", "16") + JobLines("TWO.LOG", " 30", "16") + JobLines("ONE.LOG", "$1E", "16"));
}

TEST_F(ParameterFileTest, NamedWithOrWithoutOneLeadingAt)
{
    WriteFile("LOGS.PRM", "h\r\nh\r\nh\r\nTBS ONE.LOG 7\r\n");
    for (const std::string_view argument : {"LOGS.PRM", "@LOGS.PRM", "@logs.prm", "logs.prm"}) {
        SCOPED_TRACE(argument);
        EXPECT_EQ(RunFile(argument, 0), JobLines("ONE.LOG", "7", "16"));
    }
}

TEST_F(ParameterFileTest, FilesWithoutEntryLinesRunNoJob)
{
    struct Case { std::string_view why, content; };
    constexpr Case cases[] = {
        {"empty", ""},
        {"one line", "TBS ONE.LOG 7\r\n"},
        {"three lines", "h\r\nh\r\nTBS ONE.LOG 7\r\n"},
        {"three lines, the last without a line end", "h\r\nh\r\nTBS ONE.LOG 7"},
        {"a Ctrl-Z after the last line end", "h\r\nh\r\nh\r\n\x1A"},
        {"nothing after a Ctrl-Z is read", "h\r\nh\r\nh\r\n\x1ATBS MISSING.LOG 7\r\n"},
        {"LF line ends: the whole file is the first header line", "h\nh\nh\nTBS ONE.LOG 7\nTBS MISSING.LOG 7\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        WriteFile("LOGS.PRM", c.content);
        EXPECT_EQ(RunFile("LOGS.PRM", 0), "");
    }
}

TEST_F(ParameterFileTest, LastEntryWithoutLineEndIsRun)
{
    WriteFile("LOGS.PRM", "h\r\nh\r\nh\r\nTBS ONE.LOG 7\r\nTBS TWO.LOG 9");
    EXPECT_EQ(RunFile("LOGS.PRM", 0), JobLines("ONE.LOG", "7", "16") + JobLines("TWO.LOG", "9", "16"));
}

// Only the first 255 characters of a line count: here the junk that would spoil the days text
// lies beyond them. The job's "Keeping" line, 256 characters long, is itself cut to 255.
TEST_F(ParameterFileTest, LongEntryLineIsCutBeforeItIsSplit)
{
    const std::string days = std::string(242, '0') + "7";
    WriteFile("LOGS.PRM", "h\r\nh\r\nh\r\nTBS ONE.LOG " + days + " junk\r\n");
    EXPECT_EQ(RunFile("LOGS.PRM", 0), "Processing ONE.LOG\r\n"
                                      "     Keeping " + std::string(242, '0') + "\r\n"
                                      "     ONE.LOG is 16 bytes.\r\n");
}

// A parameter file run that stops: the argument, the file's text (none when absent) and what
// the activity log holds after the stop.
struct StopCase {
    const char* name;
    const char* argument;
    const char* content;
    bool readOnly;
    int code;
    std::string log;
};

// Failures name the row rather than dumping its bytes.
void PrintTo(const StopCase& row, std::ostream* out)
{
    *out << row.name;
}

class ParameterFileDeathTest : public ParameterFileTest, public testing::WithParamInterface<StopCase> {};

TEST_P(ParameterFileDeathTest, StopsWithTheEntriesAboveDone)
{
    const StopCase& c = GetParam();
    if (c.content != nullptr) {
        WriteFile("LOGS.PRM", c.content);
        if (c.readOnly)
            testsupport::MakeReadOnly("LOGS.PRM");
    }
    WriteFile("RO.LOG", OneLog);
    testsupport::MakeReadOnly("RO.LOG");
    EXPECT_EQ(RunFile(c.argument, c.code), c.log);
}

INSTANTIATE_TEST_SUITE_P(Driver, ParameterFileDeathTest, testing::Values(
    StopCase{"MissingFile", "@missing.prm", nullptr, false, 4,
             FatalLines("Parameter File MISSING.PRM not found.", "4")},
    // "@" alone leaves an empty name, which is never found.
    StopCase{"AtAlone", "@", nullptr, false, 4, FatalLines("Parameter File  not found.", "4")},
    // Only one "@" is dropped.
    StopCase{"SecondAtStays", "@@logs.prm", "h\r\nh\r\nh\r\n", false, 4,
             FatalLines("Parameter File @LOGS.PRM not found.", "4")},
    // Readable, but the probe asks for write access.
    StopCase{"ReadOnlyFile", "LOGS.PRM", "h\r\nh\r\nh\r\n", true, 4,
             FatalLines("Parameter File LOGS.PRM not found.", "4")},
    // Two line ends after the last entry: an empty entry line with an empty type.
    StopCase{"EmptyLineAtTheEnd", "LOGS.PRM", "h\r\nh\r\nh\r\nTBS ONE.LOG 7\r\n\r\n", false, 3,
             JobLines("ONE.LOG", "7", "16") + FatalLines("Unknown Log Type - ", "3")},
    // Type, file, days: the type is judged first.
    StopCase{"BadTypeMissingFileBadDays", "LOGS.PRM", "h\r\nh\r\nh\r\nfoo missing.log 0\r\n", false, 3,
             FatalLines("Unknown Log Type - FOO", "3")},
    StopCase{"TabAfterTheType", "LOGS.PRM", "h\r\nh\r\nh\r\nTBS\tONE.LOG 7\r\n", false, 3,
             FatalLines("Unknown Log Type - TBS\tONE.LOG", "3")},
    // Then the file, shown upper-cased.
    StopCase{"MissingFileBadDays", "LOGS.PRM", "h\r\nh\r\nh\r\ntbs missing.log 0\r\n", false, 4,
             FatalLines("Log File - MISSING.LOG NOT FOUND.", "4")},
    StopCase{"ReadOnlyLog", "LOGS.PRM", "h\r\nh\r\nh\r\nTBS RO.LOG 7\r\n", false, 4,
             FatalLines("Log File - RO.LOG NOT FOUND.", "4")},
    StopCase{"TwoBlanksAfterTheType", "LOGS.PRM", "h\r\nh\r\nh\r\nTBS  ONE.LOG 7\r\n", false, 4,
             FatalLines("Log File -  NOT FOUND.", "4")},
    StopCase{"OnlyTypeAndFile", "LOGS.PRM", "h\r\nh\r\nh\r\nTBS ONE.LOG\r\n", false, 4,
             FatalLines("Log File -  NOT FOUND.", "4")},
    // The days last, once type and file have passed.
    StopCase{"BlankAfterTheDays", "LOGS.PRM", "h\r\nh\r\nh\r\nTBS ONE.LOG 7 \r\n", false, 2,
             FatalLines("Days to keep log MUST be greater than 0.", "2")},
    StopCase{"ZeroDays", "LOGS.PRM", "h\r\nh\r\nh\r\nTBS ONE.LOG 0\r\n", false, 2,
             FatalLines("Days to keep log MUST be greater than 0.", "2")},
    // Each entry is checked just before its own job: the one above is done, the one below never runs.
    StopCase{"FaultInTheMiddle", "LOGS.PRM", "h\r\nh\r\nh\r\nTBS ONE.LOG 7\r\nTBS MISSING.LOG 7\r\nTBS TWO.LOG 7\r\n",
             false, 4, JobLines("ONE.LOG", "7", "16") + FatalLines("Log File - MISSING.LOG NOT FOUND.", "4")}),
    [](const testing::TestParamInfo<StopCase>& row) { return std::string(row.param.name); });

}  // namespace
