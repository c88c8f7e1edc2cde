// tests/pruner/job_test.cpp - the per-log job: its lines on the console and in the activity log,
// and the log's size after the pass.
#include "pruner/job.h"

#include <gtest/gtest.h>

#include <string>

#include "pruner/activity_log.h"
#include "tests/pruner/support.h"
#include "tests/support/scratch.h"

namespace {

using support::CrLf;
using support::ScreenRow;
using testsupport::ReadBytesOrMissing;
using testsupport::WriteBytes;

class RunJobTest : public testsupport::Scratch {
protected:
    void SetUp() override
    {
        testsupport::Scratch::SetUp();
        support::ResetScreen();
        pruner::OpenActivityLog(false);
    }
};

std::string Padded(std::string_view text)
{
    return std::string(text) + std::string(80 - text.size(), ' ');
}

// No line of a log of 1980 carries a cut-off date of this century, so the log stays whole and
// its size is the size before the pass. The days text is shown as it was written.
TEST_F(RunJobTest, AnnouncesAndReportsTheSize)
{
    WriteBytes("X.LOG", CrLf({"01-01-1980 a", "01-02-1980 b"}));
    pruner::RunJob("TBS", "X.LOG", "007", 7);
    pruner::CloseActivityLog();
    EXPECT_EQ(ScreenRow(1), Padded("Processing X.LOG"));
    EXPECT_EQ(ScreenRow(2), Padded("     Keeping 007 days."));
    EXPECT_EQ(ScreenRow(3), Padded("X.LOG is now 28 bytes."));
    EXPECT_EQ(ReadBytesOrMissing("TANSIVEX.LOG"),
              CrLf({"Processing X.LOG", "     Keeping 007 days.", "     X.LOG is 28 bytes."}));
    EXPECT_EQ(ReadBytesOrMissing("TANSIVEX.TMP"), "");
}

TEST_F(RunJobTest, EmptyLogIsZeroBytes)
{
    WriteBytes("E.LOG", "");
    pruner::RunJob("TRIBBS", "E.LOG", "+7", 7);
    pruner::CloseActivityLog();
    EXPECT_EQ(ScreenRow(3), Padded("E.LOG is now 0 bytes."));
    EXPECT_EQ(ReadBytesOrMissing("TANSIVEX.LOG"), CrLf({"Processing E.LOG", "     Keeping +7 days.", "     E.LOG is 0 bytes."}));
}

// The size is the log's after the pass: four lines of 17 bytes from three days back on.
TEST_F(RunJobTest, ReportsThePrunedSize)
{
    std::string log;
    for (int back = 9; back >= 0; --back)
        log += support::TbsStamp(back) + " line\r\n";
    WriteBytes("X.LOG", log);
    pruner::RunJob("TBS", "X.LOG", "3", 3);
    pruner::CloseActivityLog();
    EXPECT_EQ(ScreenRow(3), Padded("X.LOG is now 68 bytes."));
    EXPECT_EQ(ReadBytesOrMissing("TANSIVEX.LOG"), CrLf({"Processing X.LOG", "     Keeping 3 days.", "     X.LOG is 68 bytes."}));
}

// Lines joined from a long name keep their first 255 characters.
TEST_F(RunJobTest, LongNamesAreCutAt255Characters)
{
    const std::string name = std::string(246, 'N') + ".LOG";
    WriteBytes(name, "x\r\n");
    pruner::RunJob("TBS", name, "7", 7);
    pruner::CloseActivityLog();
    const std::string processing = ("Processing " + name).substr(0, 255);
    const std::string size = ("     " + name + " is 3 bytes.").substr(0, 255);
    EXPECT_EQ(ReadBytesOrMissing("TANSIVEX.LOG"), CrLf({processing, "     Keeping 7 days.", size}));
}

}  // namespace
