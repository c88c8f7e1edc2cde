// tests/e2e/check_test.cpp - "--check" and "-c": every line of a parameter file that would stop a
// run reported in one go, each entry's log looked at as the run would, the exit code the run
// would end with, and not one file changed, created or locked.
#include "tests/e2e/support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/xattr.h>
#include <unistd.h>

namespace {

using e2e::Monday;
using e2e::RunBinary;
using e2e::RunResult;
using testsupport::ClearDirectory;
using testsupport::CrLf;
using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::Stamp;
using testsupport::WriteFile;

using CheckTest = testsupport::Scratch;

const std::string Log = CrLf({"05-02-1993 gone", "05-03-1993 kept"});
const std::string Gap = CrLf({"05-01-1993 old", "05-06-1993 later"});
const std::string Types = "FRONTDOOR SLACTIVITY SLFILES PPAGE ROBOCOMM SQUISH TIC TVAULT VALENCE TANSIVEX TBS TRIBBS";

// One parameter file with every mistake the notes tell apart, between entries that would run.
TEST_F(CheckTest, ReportsEveryLineThatWouldStopARunAndChangesNothing)
{
    WriteFile("A.LOG", Log);
    WriteFile("GAP.LOG", Gap);
    WriteFile("TANSIVEX.LOG", CrLf({Stamp("05-09-93"), Stamp("05-09-93"), ""}));
    WriteFile("LOGS.PRM", CrLf({"h", "TBS A.LOG 7", "h", "TBS A.LOG 7", "TBS  A.LOG 7", "TBS\tA.LOG 7", "; comment",
                                "# comment", "FOO A.LOG 7", "TBS GAP.LOG 7", "TBS A.LOG 7 ", "TBS A.LOG", "",
                                "TBS A.LOG 0"}));
    const auto before = e2e::TreeSnapshot();
    const RunResult run = RunBinary(Monday, {"--check", "@LOGS.PRM"});
    SCOPED_TRACE(testing::Message() << run);
    // The first line that stops a run is line 5, with code 4.
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_EQ(run.out, "LOGS.PRM:4: A.LOG: 17 bytes cut, 17 kept\n"
                       "LOGS.PRM:5: Log File -  NOT FOUND.\n"
                       "LOGS.PRM:6: Unknown Log Type - TBS\tA.LOG\n"
                       "LOGS.PRM:7: Unknown Log Type - ;\n"
                       "LOGS.PRM:8: Unknown Log Type - #\n"
                       "LOGS.PRM:9: Unknown Log Type - FOO\n"
                       "LOGS.PRM:10: GAP.LOG: no line of the cut-off day: kept whole at 34 bytes\n"
                       "LOGS.PRM:11: Days to keep log MUST be greater than 0.\n"
                       "LOGS.PRM:12: Log File -  NOT FOUND.\n"
                       "LOGS.PRM:13: Unknown Log Type - \n"
                       "LOGS.PRM:14: Days to keep log MUST be greater than 0.\n"
                       "Check done: a run would stop with exit code 4.\n");
    const std::string notes[] = {
        "LOGS.PRM:2: lines 1 to 3 are the header, so this line is not read, though it names a log: put three "
        "header lines above the entries",
        "LOGS.PRM:5: two blanks in a row after the type leave the log file name empty: write one blank only",
        "LOGS.PRM:6: a tab at column 4, where only a blank separates type, file and days: write one blank instead",
        "LOGS.PRM:7: this file has no comments: every line from line 4 on names a log; remove the line, or move "
        "its text into header lines 1 to 3",
        "LOGS.PRM:8: this file has no comments: every line from line 4 on names a log; remove the line, or move "
        "its text into header lines 1 to 3",
        "LOGS.PRM:9: FOO is no log type: write one of " + Types,
        "GAP.LOG has no line of 05-03-1993, the cut-off day: kept whole; --on-or-after would cut 16 bytes off it",
        "LOGS.PRM:11: a blank after the days: remove it, nothing may follow the number",
        "LOGS.PRM:12: no days after the log file, so the file is read as the days and the name is empty: write the "
        "type, the log file and the days, with one blank between each",
        "LOGS.PRM:13: an empty line, read as an entry with no type: every line from line 4 on names a log, so "
        "remove it",
        "LOGS.PRM:14: the days 0 are no whole number of 1 or more: write the days to keep as 7, +7 or $1E",
    };
    std::string err;
    for (const std::string& note : notes)
        err += "tansivex: " + note + "\n";
    EXPECT_EQ(run.err, err);
    EXPECT_EQ(e2e::TreeSnapshot(), before);
}

struct CodeCase {
    const char* why;
    std::vector<std::string> arguments;
    int exitCode;
    std::string end;  // of standard output
};

// The exit code is the one the run would end with; a check that runs into a stop the run would
// make at once (a bad command line, a missing parameter file) makes that very stop, and still
// changes nothing.
TEST_F(CheckTest, EndsWithTheCodeOfTheRun)
{
    const CodeCase cases[] = {
        {"every entry would run", {"-c", "GOOD.PRM"}, 0, "Check done: a run would end with exit code 0.\n"},
        {"one job", {"-c", "TBS", "A.LOG", "7"}, 0, "Check done: a run would end with exit code 0.\n"},
        {"one job's days come first", {"-c", "FOO", "A.LOG", "0"}, 2,
         testsupport::FatalOutput("Days to keep log MUST be greater than 0.", 2)},
        {"one job's log is missing", {"--check", "TBS", "GONE.LOG", "7"}, 4,
         testsupport::FatalOutput("Log File - GONE.LOG NOT FOUND.", 4)},
        {"no parameter file", {"-c", "@NONE.PRM"}, 4, testsupport::FatalOutput("Parameter File NONE.PRM not found.", 4)},
        {"a bad entry after good ones", {"-c", "BAD.PRM"}, 3, "Check done: a run would stop with exit code 3.\n"},
        {"-k ends with the same code", {"-c", "-k", "BAD.PRM"}, 3, "Check done: a run would stop with exit code 3.\n"},
        {"no entry", {"-c", "EMPTY.PRM"}, 0, "Check done: a run would end with exit code 0.\n"},
    };
    for (const CodeCase& c : cases) {
        SCOPED_TRACE(c.why);
        ClearDirectory();
        WriteFile("A.LOG", Log);
        WriteFile("GOOD.PRM", CrLf({"h", "h", "h", "TBS A.LOG 7", "tbs a.log 7"}));
        WriteFile("BAD.PRM", CrLf({"h", "h", "h", "TBS A.LOG 7", "FOO A.LOG 7", "TBS GONE.LOG 7"}));
        WriteFile("EMPTY.PRM", CrLf({"h", "h", "h"}));
        const auto before = e2e::TreeSnapshot();
        const RunResult run = RunBinary(Monday, c.arguments);
        SCOPED_TRACE(testing::Message() << run);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(run.out.ends_with(c.end));
        // No run lock, no activity log, no work file: nothing made, nothing changed.
        EXPECT_EQ(e2e::TreeSnapshot(), before);
    }
}

// A log another program holds locked is reported, not waited for; a run lock another run holds
// is not waited for either, since the check takes no lock.
TEST_F(CheckTest, AsksAboutLocksAndTakesNone)
{
    WriteFile("A.LOG", Log);
    const RunResult locked = RunBinary(Monday, {"-c", "TBS", "A.LOG", "7"}, {"flock", "-x", "A.LOG"});
    SCOPED_TRACE(testing::Message() << locked);
    EXPECT_EQ(locked.exitCode, 4);
    EXPECT_TRUE(locked.out.ends_with(testsupport::FatalOutput("Log File - A.LOG NOT FOUND.", 4)));
    EXPECT_TRUE(locked.err.starts_with("tansivex: A.LOG is locked by another program: a run now would wait for it a "
                                       "few seconds, then stop\n"));
    EXPECT_EQ(ReadFile("A.LOG"), Log);

    WriteFile("TANSIVEX.LCK", "");
    const RunResult running = RunBinary(Monday, {"-c", "TBS", "A.LOG", "7"}, {"flock", "-x", "TANSIVEX.LCK"});
    SCOPED_TRACE(testing::Message() << running);
    EXPECT_EQ(running.exitCode, 0);
    EXPECT_EQ(running.out, "A.LOG: 17 bytes cut, 17 kept\nCheck done: a run would end with exit code 0.\n");
    EXPECT_EQ(ReadFile("A.LOG"), Log);
}

// A log that carries the mark of a rewrite some run left unfinished stops the run with access
// denied; the check says so at its line, goes on with the lines below, and ends with that code,
// the first the run would meet. The mark stays.
TEST_F(CheckTest, LogLeftHalfRewrittenStopsAtItsLine)
{
    WriteFile("A.LOG", Log);
    WriteFile("B.LOG", Log);
    const std::string record = e2e::AbsolutePath("gone") + "/TANSIVEX.RPL";
    ASSERT_EQ(setxattr("A.LOG", "user.tansivex.rewrite", record.data(), record.size(), 0), 0);
    WriteFile("LOGS.PRM", CrLf({"h", "h", "h", "TBS B.LOG 7", "TBS A.LOG 7", "FOO B.LOG 7"}));
    const auto before = e2e::TreeSnapshot();
    const RunResult run = RunBinary(Monday, {"-c", "LOGS.PRM"});
    SCOPED_TRACE(testing::Message() << run);
    EXPECT_EQ(run.exitCode, 5);
    EXPECT_EQ(run.out, "LOGS.PRM:4: B.LOG: 17 bytes cut, 17 kept\n"
                       "LOGS.PRM:5: A.LOG: half rewritten: the run stops here\n"
                       "LOGS.PRM:6: Unknown Log Type - FOO\n"
                       "Check done: a run would stop with exit code 5.\n");
    EXPECT_TRUE(run.err.starts_with("tansivex: LOGS.PRM:5: A.LOG is half rewritten by a run that did not finish, "
                                    "recorded in " + record + ": run tansivex in that folder first\n"));
    EXPECT_EQ(e2e::TreeSnapshot(), before);
    std::string mark(record.size(), '\0');
    EXPECT_EQ(getxattr("A.LOG", "user.tansivex.rewrite", mark.data(), mark.size()),
              static_cast<ssize_t>(record.size()));
    EXPECT_EQ(mark, record);

    // The run itself stops there with the same code, B.LOG pruned before it.
    const RunResult real = RunBinary(Monday, {"LOGS.PRM"});
    SCOPED_TRACE(testing::Message() << real);
    EXPECT_EQ(real.exitCode, 5);
    EXPECT_EQ(ReadFile("B.LOG"), CrLf({"05-03-1993 kept"}));
    EXPECT_EQ(ReadFile("A.LOG"), Log);
}

// The run lock of another user's runs stops a run with access denied, and the note says to run as
// that user; the check ends the same way.
TEST_F(CheckTest, AnotherUsersRunLockSaysWhoToRunAs)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "another user's file needs root to make";
    for (const char* option : {"", "-c"}) {
        SCOPED_TRACE(option);
        ClearDirectory();
        WriteFile("A.LOG", Log);
        WriteFile("TANSIVEX.LCK", "");
        ASSERT_EQ(chown("TANSIVEX.LCK", 65534, 65534), 0);
        std::vector<std::string> arguments = {"TBS", "A.LOG", "7"};
        if (*option != '\0')
            arguments.insert(arguments.begin(), option);
        const RunResult run = RunBinary(Monday, arguments);
        SCOPED_TRACE(testing::Message() << run);
        EXPECT_EQ(run.exitCode, 5);
        EXPECT_NE(run.out.find("Runtime error 005 at "), std::string::npos);
        EXPECT_EQ(run.err, "tansivex: TANSIVEX.LCK belongs to user nobody, not to user root: not used; run as "
                           "nobody, whose files these are\n");
        EXPECT_EQ(ReadFile("A.LOG"), Log);
    }
}

}  // namespace
