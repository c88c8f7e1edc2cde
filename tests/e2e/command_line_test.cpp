// tests/e2e/command_line_test.cpp - the program among other system tools: --help and --version
// answered before any run starts, every other spelling still a parameter file, and the plain
// output a scheduled run mails to the operator.
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using e2e::Monday;
using testsupport::Copyright;

using testsupport::CrLf;
using testsupport::Exists;
using testsupport::Listing;
using testsupport::MaskTimes;
using testsupport::ReadFile;
using e2e::RunBinary;
using e2e::RunResult;
using testsupport::Stamp;
using testsupport::WriteFile;

using CommandLineTest = testsupport::Scratch;

TEST_F(CommandLineTest, HelpAndVersionAnswerOnStandardOutputAndTouchNothing)
{
    // An activity log ending in a Ctrl-Z mark: a run would cut the mark and append a record.
    const std::string activity = CrLf({Stamp("05-09-93"), Stamp("05-09-93"), ""}) + "\x1a";
    WriteFile("TANSIVEX.LOG", activity);
    WriteFile("TANSIVEX.TMP", "left over");

    const RunResult version = RunBinary(Monday, {"--version"});
    SCOPED_TRACE(testing::Message() << version);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "tansivex 1.0\n" + std::string(Copyright) + "\n");
    EXPECT_EQ(version.err, "");

    const RunResult help = RunBinary(Monday, {"--help"});
    SCOPED_TRACE(testing::Message() << help);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_TRUE(help.out.starts_with("Usage: tansivex [option]... type logfile days\n"
                                     "       tansivex [option]... [@]paramfile\n"
                                     "       tansivex --help\n"
                                     "       tansivex --version\n"));
    EXPECT_NE(help.out.find("\nLog types: FRONTDOOR SLACTIVITY SLFILES PPAGE ROBOCOMM SQUISH TIC TVAULT\n"
                            "           VALENCE TANSIVEX TBS TRIBBS\n"),
              std::string::npos);
    for (const char* option : {"-n, --dry-run", "-q, --quiet", "-k, --keep-going", "  --on-or-after ", "-c, --check",
                               "--help",
                               "--version", "tansivex(1)"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;

    for (const RunResult* run : {&version, &help}) {
        SCOPED_TRACE(run->command);
        // Plain text: printable characters and LF line ends, nothing for a terminal to act on.
        for (const char c : run->out)
            ASSERT_TRUE(c == '\n' || (c >= ' ' && c <= '~')) << testing::PrintToString(run->out);
        // Every line fits a terminal of 80 columns.
        std::istringstream lines(run->out);
        for (std::string line; std::getline(lines, line);)
            EXPECT_LE(line.size(), 79u) << line;
    }
    EXPECT_EQ(Listing(), (std::vector<std::string>{"TANSIVEX.LOG", "TANSIVEX.TMP"}));
    EXPECT_EQ(ReadFile("TANSIVEX.LOG"), activity);
    EXPECT_EQ(ReadFile("TANSIVEX.TMP"), "left over");
}

TEST_F(CommandLineTest, HelpInAnEmptyDirectoryCreatesNoActivityLog)
{
    for (const char* word : {"--help", "--version"}) {
        const RunResult run = RunBinary(Monday, {word});
        SCOPED_TRACE(testing::Message() << run);
        EXPECT_EQ(run.exitCode, 0);
    }
    EXPECT_EQ(Listing(), std::vector<std::string>{});
}

// The version goes out like any other write: an output that cannot take it is a disk write
// error, not a silent success.
TEST_F(CommandLineTest, VersionToAFullDeviceIsADiskWriteError)
{
    const std::string command = std::string("exec '") + TANSIVEX_BINARY + "' --version > /dev/full";
    const RunResult run = e2e::RunCommand({"sh", "-c", command});
    SCOPED_TRACE(testing::Message() << run);
    EXPECT_EQ(run.exitCode, 101);
    EXPECT_EQ(Listing(), std::vector<std::string>{});
}

// What a terminal of 80x25 receives, through script(1): its own pseudo-terminal of that size, of
// a kind that draws the screen whatever the caller's TERM (a CI runner often has none).
RunResult RunOnTerminal(const std::string& argument)
{
    const std::string command =
        std::string("stty cols 80 rows 25; TERM=xterm exec '") + TANSIVEX_BINARY + "' " + argument;
    return e2e::RunCommand({"script", "-qec", command, "/dev/null"});
}

// On a terminal the answer is the same plain text: no banner, no screen, no escape sequence.
TEST_F(CommandLineTest, OnATerminalTheAnswerIsPlainText)
{
    // The same terminal for a parameter file name: the program draws its screen there.
    const RunResult drawn = RunOnTerminal("-h");
    ASSERT_NE(drawn.out.find('\x1b'), std::string::npos) << drawn;
    std::filesystem::remove("TANSIVEX.LOG");
    std::filesystem::remove("TANSIVEX.LCK");

    const RunResult version = RunOnTerminal("--version");
    SCOPED_TRACE(testing::Message() << version);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "tansivex 1.0\r\n" + std::string(Copyright) + "\r\n");
    const RunResult help = RunOnTerminal("--help");
    SCOPED_TRACE(testing::Message() << help);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: tansivex [option]... type logfile days\r\n"));
    EXPECT_EQ(help.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(Listing(), std::vector<std::string>{});
}

// Only --help and --version, in lower case and alone, are options. Everything else keeps its old
// meaning: one word is a parameter file, two are a command-line error.
TEST_F(CommandLineTest, EveryOtherSpellingKeepsItsOldMeaning)
{
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string message;
    };
    const Case cases[] = {
        {{"-h"}, 4, "Parameter File -H not found."},
        {{"--HELP"}, 4, "Parameter File --HELP not found."},
        {{"--Version"}, 4, "Parameter File --VERSION not found."},
        {{"-v"}, 4, "Parameter File -V not found."},
        {{"/?"}, 4, "Parameter File /? not found."},
        {{"@--help"}, 4, "Parameter File --HELP not found."},
        {{"--help", "--version"}, 1, "Command line error."},
        {{"--version", "TBS.LOG", "7"}, 3, "Unknown Log Type - --VERSION"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove("TANSIVEX.LOG");
        const RunResult run = RunBinary(Monday, c.arguments);
        SCOPED_TRACE(testing::Message() << run);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.out, "\n" + c.message + "\nTANSIVEX Terminating!\nError level = " +
                               std::to_string(c.exitCode) + "\n" + std::string(Copyright) + "\n");
        EXPECT_EQ(MaskTimes(ReadFile("TANSIVEX.LOG")),
                  CrLf({Stamp("05-10-93"), c.message, "TANSIVEX Terminating!",
                        "Error level = " + std::to_string(c.exitCode), Stamp("05-10-93"), ""}));
    }
}

// A scheduled run as cron makes it: a bare environment, no terminal, standard output to a file
// that is mailed to the operator. The mail must read as plain lines in the order of the run,
// with a fatal stop's lines last.
TEST_F(CommandLineTest, ScheduledRunMailsPlainLinesInOrder)
{
    std::vector<std::string> cron = {"env", "-i", "PATH=/usr/bin:/bin", "SHELL=/bin/sh", "HOME=/root",
                                     "LOGNAME=root"};
    // A sanitized build needs its options under faketime (see .ci/run).
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name))
            cron.push_back(std::string(name) + "=" + value);
    }
    WriteFile("A.LOG", CrLf({"05-02-1993 gone", "05-03-1993 kept A"}));
    WriteFile("B.LOG", CrLf({"05/04/93 no line of the cut-off day"}));
    WriteFile("NIGHTLY.PRM", CrLf({"nightly", ";", ";", "TBS A.LOG 7", "TVAULT B.LOG 7", "FOO A.LOG 7"}));

    const RunResult run = RunBinary(Monday, {"@NIGHTLY.PRM"}, cron);
    SCOPED_TRACE(testing::Message() << run);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.out, std::string("Processing A.LOG\n"
                                   "     Keeping 7 days.\n"
                                   "A.LOG is now 19 bytes.\n"
                                   "Processing B.LOG\n"
                                   "     Keeping 7 days.\n"
                                   "B.LOG is now 37 bytes.\n"
                                   "\n"
                                   "Unknown Log Type - FOO\n"
                                   "TANSIVEX Terminating!\n"
                                   "Error level = 3\n") +
                           std::string(Copyright) + "\n")
        << testing::PrintToString(run.out);
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
    // The stop's reason goes to standard error, which cron mails as well, after the note that
    // says where the parameter file is wrong.
    EXPECT_EQ(run.err, "tansivex: NIGHTLY.PRM:6: FOO is no log type: write one of FRONTDOOR SLACTIVITY SLFILES PPAGE "
                       "ROBOCOMM SQUISH TIC TVAULT VALENCE TANSIVEX TBS TRIBBS\n"
                       "tansivex: Unknown Log Type - FOO\n");
}

}  // namespace
