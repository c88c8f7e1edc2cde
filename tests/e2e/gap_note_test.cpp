// tests/e2e/gap_note_test.cpp - a log kept whole for want of a line of the cut-off day says so on
// standard error when cutting at a later day would have cut it; a quiet run that went well, or a
// run that already cuts at later days, says nothing.
#include "tests/e2e/support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using e2e::Monday;
using e2e::RunBinary;
using e2e::RunResult;
using testsupport::ClearDirectory;
using testsupport::CrLf;
using testsupport::ReadFile;
using testsupport::WriteFile;

using GapNoteTest = testsupport::Scratch;

// Monday 10 May 1993, seven days kept: the cut-off day is 3 May. No line of it in any of these.
const std::string Gap = CrLf({"05-01-1993 old", "05-02-1993 old", "05-06-1993 later"});  // 32 bytes before the later line
const std::string OnlyLater = CrLf({"05-06-1993 later", "05-09-1993 later"});
const std::string OnlyOlder = CrLf({"05-01-1993 old", "05-02-1993 old"});
const std::string GapNote = "tansivex: GAP.LOG has no line of 05-03-1993, the cut-off day: kept whole; --on-or-after "
                            "would cut 32 bytes off it\n";

struct GapCase {
    const char* why;
    std::string log;
    std::vector<std::string> arguments;
    int exitCode;
    std::string err;    // all of standard error
    std::string after;  // GAP.LOG after the run
};

TEST_F(GapNoteTest, SaidExactlyWhenALaterDayWouldCut)
{
    const std::string cutLater = CrLf({"05-06-1993 later"});
    const std::string prm = "@LOGS.PRM";
    const GapCase cases[] = {
        {"older and later lines", Gap, {"TBS", "GAP.LOG", "7"}, 0, GapNote, Gap},
        {"from a parameter file", Gap, {prm}, 0, GapNote, Gap},
        {"a quiet run that went well holds it back", Gap, {"-q", "TBS", "GAP.LOG", "7"}, 0, "", Gap},
        {"cutting at later days already", Gap, {"--on-or-after", "TBS", "GAP.LOG", "7"}, 0, "", cutLater},
        {"a dry run shows it", Gap, {"-n", "TBS", "GAP.LOG", "7"}, 0, GapNote, Gap},
        {"a check shows it", Gap, {"-c", "TBS", "GAP.LOG", "7"}, 0, GapNote, Gap},
        {"a quiet check shows it", Gap, {"-q", "--check", "TBS", "GAP.LOG", "7"}, 0, GapNote, Gap},
        // The first line is of a later day: a cut there takes nothing off.
        {"only later lines", OnlyLater, {"TBS", "GAP.LOG", "7"}, 0, "", OnlyLater},
        {"only older lines", OnlyOlder, {"TBS", "GAP.LOG", "7"}, 0, "", OnlyOlder},
        {"a line of the cut-off day", CrLf({"05-01-1993 old", "05-03-1993 kept", "05-06-1993 later"}),
         {"TBS", "GAP.LOG", "7"}, 0, "", CrLf({"05-03-1993 kept", "05-06-1993 later"})},
    };
    for (const GapCase& c : cases) {
        SCOPED_TRACE(c.why);
        ClearDirectory();
        WriteFile("GAP.LOG", c.log);
        WriteFile("LOGS.PRM", CrLf({"h", "h", "h", "TBS GAP.LOG 7"}));
        const RunResult run = RunBinary(Monday, c.arguments);
        SCOPED_TRACE(testing::Message() << run);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(ReadFile("GAP.LOG"), c.after);
    }
}

// Standard output is what it always was: the log's size, no word of the gap.
TEST_F(GapNoteTest, StandardOutputStaysAsItWas)
{
    WriteFile("GAP.LOG", Gap);
    const RunResult run = RunBinary(Monday, {"TBS", "GAP.LOG", "7"});
    SCOPED_TRACE(testing::Message() << run);
    EXPECT_EQ(run.out, "Processing GAP.LOG\n     Keeping 7 days.\nGAP.LOG is now 50 bytes.\n");
}

// A quiet run that stops later shows everything, the note of the log kept whole included.
TEST_F(GapNoteTest, QuietRunThatStopsShowsIt)
{
    WriteFile("GAP.LOG", Gap);
    WriteFile("LOGS.PRM", CrLf({"h", "h", "h", "TBS GAP.LOG 7", "FOO GAP.LOG 7"}));
    const RunResult run = RunBinary(Monday, {"-q", "LOGS.PRM"});
    SCOPED_TRACE(testing::Message() << run);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_TRUE(run.err.starts_with(GapNote));
}

}  // namespace
