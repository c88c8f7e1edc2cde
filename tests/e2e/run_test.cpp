// tests/e2e/run_test.cpp - the three-argument form end to end: refused command lines and their
// run records, the days text, DOS file names, and the activity log the run appends to.
#include "tests/e2e/support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

using e2e::Monday;
using e2e::RunBinary;
using e2e::RunResult;
using testsupport::CrLf;
using testsupport::Exists;
using testsupport::FatalOutput;
using testsupport::MaskTimes;
using testsupport::ReadFile;
using testsupport::Stamp;
using testsupport::WriteFile;

using RunTest = testsupport::Scratch;

// A TBS log with a line for each cut-off date the tests below reach from Monday 10 May 1993.
const std::string DatedLog = CrLf({
    "04-04-1992 older",
    "04-05-1992 four hundred days back",
    "04-09-1993 thirty-one days back",
    "04-10-1993 thirty days back",
    "05-02-1993 eight days back",
    "05-03-1993 seven days back",
    "05-09-1993 yesterday",
    "05-10-1993 today",
});

std::string FatalRecord(const std::string& message, int code)
{
    return CrLf({Stamp("05-10-93"), message, "TANSIVEX Terminating!", "Error level = " + std::to_string(code),
                 Stamp("05-10-93"), ""});
}

TEST_F(RunTest, RefusedCommandLinesStopWithTheFirstFaultInOrderDaysTypeFile)
{
    struct Case {
        const char* why;
        std::vector<std::string> arguments;
        int exitCode;
        std::string message;
        std::string note = {};  // the line on standard error, when it says more than the message
    };
    const std::string days = "Days to keep log MUST be greater than 0.";
    const Case cases[] = {
        {"no arguments", {}, 1, "Command line error."},
        {"two arguments", {"TBS", "TBS.LOG"}, 1, "Command line error."},
        {"four arguments", {"TBS", "TBS.LOG", "7", "8"}, 1, "Command line error."},
        {"zero days", {"TBS", "TBS.LOG", "0"}, 2, days},
        {"negative days", {"TBS", "TBS.LOG", "-5"}, 2, days},
        {"trailing letter", {"TBS", "TBS.LOG", "7x"}, 2, days},
        {"no number", {"TBS", "TBS.LOG", "abc"}, 2, days},
        {"a dollar sign without hex digits", {"TBS", "TBS.LOG", "$"}, 2, days},
        {"a sign without digits", {"TBS", "TBS.LOG", "+"}, 2, days},
        // 2^32 + 7 does not fit a signed 32-bit number; wrapping it would keep 7 days.
        {"beyond 32 bits", {"TBS", "TBS.LOG", "4294967303"}, 2, days},
        {"bad days before a bad type", {"FOO", "TBS.LOG", "abc"}, 2, days},
        {"unknown type", {"FOO", "TBS.LOG", "7"}, 3, "Unknown Log Type - FOO"},
        {"unknown type shown upper-cased", {"tvaultx", "TBS.LOG", "7"}, 3, "Unknown Log Type - TVAULTX"},
        {"bad type before a missing file", {"FOO", "MISSING.LOG", "7"}, 3, "Unknown Log Type - FOO"},
        {"missing file, DOS path", {"FRONTDOOR", "c:\\logs\\fd.log", "7"}, 4,
         "Log File - C:\\LOGS\\FD.LOG NOT FOUND.", "C:\\LOGS\\FD.LOG: its folder is not found"},
        {"missing file", {"TBS", "NOSUCH.LOG", "7"}, 4, "Log File - NOSUCH.LOG NOT FOUND.", "NOSUCH.LOG is not found"},
        {"a directory is no log", {"TBS", "LOGDIR", "7"}, 4, "Log File - LOGDIR NOT FOUND.", "LOGDIR is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::filesystem::remove("TANSIVEX.LOG");
        std::filesystem::create_directory("LOGDIR");
        WriteFile("TBS.LOG", DatedLog);
        const RunResult run = RunBinary(Monday, c.arguments);
        SCOPED_TRACE(testing::Message() << run);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.out, FatalOutput(c.message, c.exitCode));
        EXPECT_EQ(run.err, "tansivex: " + (c.note.empty() ? c.message : c.note) + "\n");
        EXPECT_GE(run.seconds, 0.4) << "the alarm chirp sounds for about 0.4 seconds";
        EXPECT_EQ(ReadFile("TBS.LOG"), DatedLog);
        EXPECT_EQ(MaskTimes(ReadFile("TANSIVEX.LOG")), FatalRecord(c.message, c.exitCode));
        EXPECT_FALSE(Exists("TANSIVEX.TMP"));
    }
}

TEST_F(RunTest, ReadOnlyLogCountsAsAbsentEvenForRoot)
{
    WriteFile("TBS.LOG", DatedLog);
    testsupport::MakeReadOnly("TBS.LOG");
    const RunResult run = RunBinary(Monday, {"TBS", "TBS.LOG", "7"});
    SCOPED_TRACE(testing::Message() << run);
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_EQ(run.out, FatalOutput("Log File - TBS.LOG NOT FOUND.", 4));
    EXPECT_EQ(ReadFile("TBS.LOG"), DatedLog);
    EXPECT_EQ(MaskTimes(ReadFile("TANSIVEX.LOG")), FatalRecord("Log File - TBS.LOG NOT FOUND.", 4));
}

// The days text is shown as written; its value picks the cut-off date.
TEST_F(RunTest, AcceptedDaysTexts)
{
    struct Case {
        const char* why;
        std::vector<std::string> arguments;
        std::string keeping;  // the days text as the run shows it
        std::string kept;     // the log afterwards
        bool pruned;          // false: no matching line, the work file stays empty
    };
    const Case cases[] = {
        {"plain days", {"TBS", "TBS.LOG", "7"}, "7",
         CrLf({"05-03-1993 seven days back", "05-09-1993 yesterday", "05-10-1993 today"}), true},
        {"lower-case type", {"tbs", "TBS.LOG", "7"}, "7",
         CrLf({"05-03-1993 seven days back", "05-09-1993 yesterday", "05-10-1993 today"}), true},
        {"plus sign", {"TBS", "TBS.LOG", "+7"}, "+7",
         CrLf({"05-03-1993 seven days back", "05-09-1993 yesterday", "05-10-1993 today"}), true},
        {"leading zeros", {"TBS", "TBS.LOG", "007"}, "007",
         CrLf({"05-03-1993 seven days back", "05-09-1993 yesterday", "05-10-1993 today"}), true},
        {"hexadecimal", {"TBS", "TBS.LOG", "$1E"}, "$1E",
         CrLf({"04-10-1993 thirty days back", "05-02-1993 eight days back", "05-03-1993 seven days back",
               "05-09-1993 yesterday", "05-10-1993 today"}),
         true},
        {"lower-case hexadecimal", {"TBS", "TBS.LOG", "$1f"}, "$1f",
         CrLf({"04-09-1993 thirty-one days back", "04-10-1993 thirty days back", "05-02-1993 eight days back",
               "05-03-1993 seven days back", "05-09-1993 yesterday", "05-10-1993 today"}),
         true},
        // More than a year back is computed in full: 400 days before 10 May 1993 is 5 April 1992.
        {"four hundred days", {"TBS", "TBS.LOG", "400"}, "400", DatedLog.substr(DatedLog.find("04-05-1992")), true},
        // Held at 65535, which reaches before 1900; wrapped to 0 or 1 it would keep today or
        // yesterday only.
        {"65536 days", {"TBS", "TBS.LOG", "65536"}, "65536", DatedLog, false},
        {"65537 days", {"TBS", "TBS.LOG", "65537"}, "65537", DatedLog, false},
        {"65535 days", {"TBS", "TBS.LOG", "65535"}, "65535", DatedLog, false},
        // The command tail is split again at blanks: one argument holding a blank is two words.
        {"arguments split at a blank", {"TBS TBS.LOG", "7"}, "7",
         CrLf({"05-03-1993 seven days back", "05-09-1993 yesterday", "05-10-1993 today"}), true},
        {"arguments split at a tab", {"TBS\tTBS.LOG\t7"}, "7",
         CrLf({"05-03-1993 seven days back", "05-09-1993 yesterday", "05-10-1993 today"}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::filesystem::remove("TANSIVEX.LOG");
        std::filesystem::remove("TANSIVEX.TMP");
        WriteFile("TBS.LOG", DatedLog);
        const RunResult run = RunBinary(Monday, c.arguments);
        SCOPED_TRACE(testing::Message() << run);
        const std::string size = std::to_string(c.kept.size());
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, "Processing TBS.LOG\n     Keeping " + c.keeping + " days.\nTBS.LOG is now " + size +
                               " bytes.\n");
        EXPECT_EQ(ReadFile("TBS.LOG"), c.kept);
        EXPECT_EQ(MaskTimes(ReadFile("TANSIVEX.LOG")),
                  CrLf({Stamp("05-10-93"), "Processing TBS.LOG", "     Keeping " + c.keeping + " days.",
                        "     TBS.LOG is " + size + " bytes.", Stamp("05-10-93"), ""}));
        if (c.pruned) {
            EXPECT_FALSE(Exists("TANSIVEX.TMP"));
        } else {
            ASSERT_TRUE(Exists("TANSIVEX.TMP"));
            EXPECT_EQ(ReadFile("TANSIVEX.TMP"), "");
        }
    }
}

// DOS names: every component is found whatever its case, '\' separates, and the name the run
// shows is the upper-cased one while the file on disk keeps its own name.
TEST_F(RunTest, FindsLogsByDosNames)
{
    std::filesystem::create_directory("logs");
    const std::string log = CrLf({"----------  Sun 02 May 93, FD 2.02", "  gone",
                                  "----------  Mon 03 May 93, FD 2.02", "  kept"});
    const std::string kept = CrLf({"----------  Mon 03 May 93, FD 2.02", "  kept"});
    WriteFile("logs/fd.log", log);
    const std::uint64_t inode = e2e::Inode("logs/fd.log");

    const RunResult run = RunBinary(Monday, {"frontdoor", "logs\\fd.log", "7"});
    SCOPED_TRACE(testing::Message() << run);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "Processing LOGS\\FD.LOG\n     Keeping 7 days.\nLOGS\\FD.LOG is now " +
                           std::to_string(kept.size()) + " bytes.\n");
    EXPECT_EQ(ReadFile("logs/fd.log"), kept);
    EXPECT_EQ(e2e::Inode("logs/fd.log"), inode);
    EXPECT_FALSE(Exists("LOGS"));
    EXPECT_FALSE(Exists("logs/FD.LOG"));
    EXPECT_FALSE(Exists("TANSIVEX.TMP"));
}

TEST_F(RunTest, AnExactNameIsPreferredOverOneInAnotherCase)
{
    WriteFile("TBS.LOG", DatedLog);
    WriteFile("tbs.log", DatedLog);
    const RunResult run = RunBinary(Monday, {"tbs", "tbs.log", "1"});
    SCOPED_TRACE(testing::Message() << run);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(ReadFile("TBS.LOG"), CrLf({"05-09-1993 yesterday", "05-10-1993 today"}));
    EXPECT_EQ(ReadFile("tbs.log"), DatedLog);
}

TEST_F(RunTest, AppendsAfterAnEndMarkInTheLastHundredAndTwentyEightBytes)
{
    struct Case {
        const char* why;
        std::string before;  // the activity log before the run
        std::string kept;    // what of it stays in front of the new record
    };
    const std::string longLine = std::string(200, 'x') + "\r\n";
    const Case cases[] = {
        {"a mark at the end", CrLf({"earlier run"}) + "\x1a", CrLf({"earlier run"})},
        {"several marks", CrLf({"earlier run"}) + "\x1a\x1a\x1a", CrLf({"earlier run"})},
        {"bytes after the mark", CrLf({"earlier run"}) + "\x1astale bytes", CrLf({"earlier run"})},
        {"a mark further back stays", "\x1a" + longLine, "\x1a" + longLine},
        {"the first mark of the last 128 bytes", "\x1a" + longLine + "ok\r\n\x1a" + "a\x1a",
         "\x1a" + longLine + "ok\r\n"},
        {"no mark", CrLf({"earlier run"}), CrLf({"earlier run"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        WriteFile("TANSIVEX.LOG", c.before);
        WriteFile("TBS.LOG", DatedLog);
        const RunResult run = RunBinary(Monday, {"TBS", "TBS.LOG", "1"});
        SCOPED_TRACE(testing::Message() << run);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(MaskTimes(ReadFile("TANSIVEX.LOG")),
                  c.kept + CrLf({Stamp("05-10-93"), "Processing TBS.LOG", "     Keeping 1 days.",
                                 "     TBS.LOG is 40 bytes.", Stamp("05-10-93"), ""}));
    }
}

TEST_F(RunTest, StampLinesCarryTheDateAndTimeOfTheRun)
{
    WriteFile("TBS.LOG", CrLf({"12-31-1999 gone", "01-02-2000 kept"}));
    const RunResult run = RunBinary("2000-01-05 07:05:01", {"TBS", "TBS.LOG", "3"});
    SCOPED_TRACE(testing::Message() << run);
    EXPECT_EQ(run.exitCode, 0);
    // The clock runs on from the pinned moment, so allow the run a few seconds.
    const std::regex record("----------  01-05-00  07:05:0[1-9]\r\n"
                            "Processing TBS\\.LOG\r\n"
                            "     Keeping 3 days\\.\r\n"
                            "     TBS\\.LOG is 17 bytes\\.\r\n"
                            "----------  01-05-00  07:05:[0-9][0-9]\r\n"
                            "\r\n");
    EXPECT_TRUE(std::regex_match(ReadFile("TANSIVEX.LOG"), record)) << ReadFile("TANSIVEX.LOG");
}

// A TANSIVEX job on the open activity log itself: the earlier runs from the cut-off day's first
// stamp line on, then the whole record of this run, each line once and in order.
TEST_F(RunTest, PrunesTheActivityLogItself)
{
    const std::vector<std::string> earlier = {
        "----------  05-01-93  09:00:00", "Processing A.LOG", "     Keeping 3 days.", "     A.LOG is 10 bytes.",
        "----------  05-01-93  09:00:01", "",
        "----------  05-03-93  09:00:00", "Processing B.LOG", "     Keeping 4 days.", "     B.LOG is 20 bytes.",
        "----------  05-03-93  09:00:02", "",
        "----------  05-03-93  21:30:00", "Command line error.", "TANSIVEX Terminating!", "Error level = 1",
        "----------  05-03-93  21:30:00", "",
        "----------  05-07-93  09:00:00", "Processing C.LOG", "     Keeping 5 days.", "     C.LOG is 30 bytes.",
        "----------  05-07-93  09:00:03", "",
    };
    WriteFile("TANSIVEX.LOG", CrLf(earlier) + "\x1a");
    const std::uint64_t inode = e2e::Inode("TANSIVEX.LOG");

    const RunResult run = RunBinary(Monday, {"tansivex", "tansivex.log", "7"});
    SCOPED_TRACE(testing::Message() << run);
    EXPECT_EQ(run.exitCode, 0);

    const std::vector<std::string> keptRuns(earlier.begin() + 6, earlier.end());
    // The size is taken after the pass, when the file holds the kept runs and this run's
    // first three lines.
    const std::string afterPass = CrLf(keptRuns) + CrLf({"----------  05-10-93  12:00:00",
                                                          "Processing TANSIVEX.LOG", "     Keeping 7 days."});
    const std::string size = std::to_string(afterPass.size());
    EXPECT_EQ(run.out, "Processing TANSIVEX.LOG\n     Keeping 7 days.\nTANSIVEX.LOG is now " + size + " bytes.\n");
    EXPECT_EQ(MaskTimes(ReadFile("TANSIVEX.LOG")),
              MaskTimes(CrLf(keptRuns)) + CrLf({Stamp("05-10-93"), "Processing TANSIVEX.LOG", "     Keeping 7 days.",
                                                "     TANSIVEX.LOG is " + size + " bytes.", Stamp("05-10-93"), ""}));
    EXPECT_EQ(e2e::Inode("TANSIVEX.LOG"), inode);
    EXPECT_FALSE(Exists("TANSIVEX.TMP"));
}

// The activity log cannot be created over a read-only file: the run-time error report, and
// nothing is written anywhere.
TEST_F(RunTest, ReadOnlyActivityLogEndsWithARunTimeError)
{
    WriteFile("TANSIVEX.LOG", CrLf({"earlier run"}));
    testsupport::MakeReadOnly("TANSIVEX.LOG");
    WriteFile("TBS.LOG", DatedLog);
    const RunResult run = RunBinary(Monday, {"TBS", "TBS.LOG", "7"});
    SCOPED_TRACE(testing::Message() << run);
    EXPECT_EQ(run.exitCode, 5);
    EXPECT_TRUE(std::regex_match(run.out, std::regex("Runtime error 005 at [^ ]+:[0-9]+\\.\n"))) << run.out;
    EXPECT_EQ(ReadFile("TANSIVEX.LOG"), CrLf({"earlier run"}));
    EXPECT_EQ(ReadFile("TBS.LOG"), DatedLog);
}

// A read-only work file cannot be created: the pass ends with the run-time error report before
// the log is touched, and the activity log keeps the record's first lines without its end.
TEST_F(RunTest, ReadOnlyWorkFileEndsWithARunTimeError)
{
    WriteFile("TANSIVEX.TMP", "left over");
    testsupport::MakeReadOnly("TANSIVEX.TMP");
    WriteFile("TBS.LOG", DatedLog);
    const RunResult run = RunBinary(Monday, {"TBS", "TBS.LOG", "7"});
    SCOPED_TRACE(testing::Message() << run);
    EXPECT_EQ(run.exitCode, 5);
    EXPECT_TRUE(std::regex_match(run.out, std::regex("Processing TBS\\.LOG\n     Keeping 7 days\\.\n"
                                                     "Runtime error 005 at [^ ]+:[0-9]+\\.\n")))
        << run.out;
    EXPECT_EQ(ReadFile("TBS.LOG"), DatedLog);
    EXPECT_EQ(ReadFile("TANSIVEX.TMP"), "left over");
    EXPECT_EQ(MaskTimes(ReadFile("TANSIVEX.LOG")),
              CrLf({Stamp("05-10-93"), "Processing TBS.LOG", "     Keeping 7 days."}));
}

// The README's first command: the sample script prunes a month of lines to the last 8 days
// (7 back and today), three lines a day, on whatever day it runs.
TEST_F(RunTest, SampleScriptReallyPrunes)
{
    const RunResult run = e2e::RunCommand({"bash", std::string(TANSIVEX_SOURCE_DIR) + "/sample/run", TANSIVEX_BINARY});
    SCOPED_TRACE(testing::Message() << run);
    EXPECT_EQ(run.exitCode, 0);
    std::smatch found;
    ASSERT_TRUE(std::regex_search(run.out, found, std::regex("Scratch directory: (/[^\n]+)\n")));
    const std::filesystem::path directory = found[1].str();
    EXPECT_EQ(ReadFile(directory / "SAMPLE.LOG").size(), 8u * (50u + 56u + 63u)) << "eight days of three lines";
    EXPECT_NE(run.out.find("SAMPLE.LOG is now "), std::string::npos);
    EXPECT_NE(run.out.find("  93 lines"), std::string::npos);
    EXPECT_NE(run.out.find("  24 lines"), std::string::npos);
    EXPECT_FALSE(Exists(directory / "TANSIVEX.TMP"));
    std::filesystem::remove_all(directory);
}

}  // namespace
