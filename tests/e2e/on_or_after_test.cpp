// tests/e2e/on_or_after_test.cpp - --on-or-after end to end: the cut falls at the first line of
// the cut-off date or of any later day up to today, in the three-argument form and in a run over
// a parameter file; the job's lines are those of any run.
#include "tests/e2e/support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using e2e::Monday;
using e2e::RunBinary;
using e2e::RunResult;
using testsupport::CrLf;
using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::WriteFile;

using OnOrAfterRunTest = testsupport::Scratch;

// Nothing was logged on Monday 3 May 1993, the cut-off date of seven days on Monday 10 May, nor
// on the two days after it.
const std::string QuietLog = CrLf({"05-01-1993 gone", "05-02-1993 gone", "05-06-1993 first kept", "05-09-1993 kept"});
const std::string QuietKept = CrLf({"05-06-1993 first kept", "05-09-1993 kept"});

TEST_F(OnOrAfterRunTest, CutsAtTheFirstLineOfALaterDay)
{
    WriteFile("X.LOG", QuietLog);
    const RunResult run = RunBinary(Monday, {"--on-or-after", "TBS", "X.LOG", "7"});
    SCOPED_TRACE(testing::Message() << run);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "Processing X.LOG\n     Keeping 7 days.\nX.LOG is now " + std::to_string(QuietKept.size()) +
                           " bytes.\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadFile("X.LOG"), QuietKept);
    EXPECT_FALSE(Exists("TANSIVEX.TMP"));

    // Without the option the quiet cut-off day keeps the whole log, as always.
    WriteFile("X.LOG", QuietLog);
    EXPECT_EQ(RunBinary(Monday, {"TBS", "X.LOG", "7"}).exitCode, 0);
    EXPECT_EQ(ReadFile("X.LOG"), QuietLog);
}

// The dry run shows the cut the real run then makes, changing nothing itself.
TEST_F(OnOrAfterRunTest, DryRunShowsTheSameCut)
{
    WriteFile("X.LOG", QuietLog);
    const RunResult preview = RunBinary(Monday, {"--on-or-after", "--dry-run", "TBS", "X.LOG", "7"});
    SCOPED_TRACE(testing::Message() << preview);
    EXPECT_EQ(preview.exitCode, 0);
    EXPECT_EQ(preview.out, "Processing X.LOG\n     Keeping 7 days.\n     Cut-off date 05-03-93, search key \"05-03-1993\".\n"
                           "     First match: line 3, byte 34.\n     Would remove 34 bytes and keep 40.\n");
    EXPECT_EQ(ReadFile("X.LOG"), QuietLog);
    EXPECT_EQ(RunBinary(Monday, {"--on-or-after", "TBS", "X.LOG", "7"}).exitCode, 0);
    EXPECT_EQ(ReadFile("X.LOG"), QuietKept);
}

// Every job of the parameter file cuts at later days: a TBS log and a FRONTDOOR log whose day
// header of the cut-off date is missing, each with its own days to keep.
TEST_F(OnOrAfterRunTest, EveryJobOfAParameterFileCutsAtLaterDays)
{
    WriteFile("A.LOG", QuietLog);
    const std::string frontdoor = CrLf({"----------  Fri 30 Apr 93, FD 2.02", "  old", "----------  Sat 08 May 93, FD 2.02",
                                        "  kept"});
    WriteFile("FD.LOG", frontdoor);
    WriteFile("NIGHTLY.PRM", CrLf({"TANSIVEX nightly logs", "; type file days", ";", "TBS A.LOG 7", "FRONTDOOR FD.LOG 9"}));
    const RunResult run = RunBinary(Monday, {"--on-or-after", "@NIGHTLY.PRM"});
    SCOPED_TRACE(testing::Message() << run);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(ReadFile("A.LOG"), QuietKept);
    EXPECT_EQ(ReadFile("FD.LOG"), CrLf({"----------  Sat 08 May 93, FD 2.02", "  kept"}));
    const std::vector<std::string> record = {
        "Processing A.LOG", "     Keeping 7 days.", "     A.LOG is " + std::to_string(QuietKept.size()) + " bytes.",
        "Processing FD.LOG", "     Keeping 9 days.", "     FD.LOG is 44 bytes.",
    };
    const std::string stamp = std::string(testsupport::MaskedStamp);
    std::vector<std::string> expected = {stamp};
    expected.insert(expected.end(), record.begin(), record.end());
    expected.push_back(stamp);
    expected.push_back("");
    EXPECT_EQ(testsupport::MaskStamps(ReadFile("TANSIVEX.LOG")), CrLf(expected));
}

}  // namespace
