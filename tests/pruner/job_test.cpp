// tests/pruner/job_test.cpp - the per-log job: its lines on the console and in the activity log,
// and the log's size after the pass.
#include "pruner/job.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/console.h"
#include "pruner/activity_log.h"
#include "tests/pruner/support.h"
#include "tests/support/files.h"
#include "tests/support/screen.h"
#include "tests/support/text.h"

namespace {

using testsupport::CrLf;
using testsupport::Padded;
using testsupport::ReadFile;
using testsupport::Row;
using testsupport::WriteFile;

class RunJobTest : public testsupport::Scratch {
protected:
    void SetUp() override
    {
        testsupport::Scratch::SetUp();
        prunertest::ResetScreen();
        pruner::OpenActivityLog();
    }
};

// Saturday 2 January 2027: three days back is 30 December 2026.
constexpr platform::Date Today = {2027, 1, 2, 6};

// A real run's job from the command line, its days valid; the check has not taken its log.
pruner::Job CommandLineJob(std::string_view type, std::string_view logName, std::string_view daysText,
                           std::uint16_t days)
{
    return {std::string(type), std::string(logName), std::string(daysText), 0, pruner::FindLogType(type), days,
            pruner::CutMatch::CutOffDay, pruner::JobWrites::Real, {false, ".", {}, 0}, {{}, false}, {}};
}

void RunJobOn(const platform::Date& today, std::string_view type, std::string_view logName, std::string_view daysText,
              std::uint16_t days, pruner::CutMatch match = pruner::CutMatch::CutOffDay)
{
    pruner::Job job = CommandLineJob(type, logName, daysText, days);
    job.cutMatch = match;
    pruner::RunJobOn(today, job);
}

// Screen memory stays where it is, so one view of it serves every test.
const testsupport::ScreenImage Screen = testsupport::ScreenMemory();

// No line of a log of 1980 carries the cut-off date, so the log stays whole and its size is the
// size before the pass. The days text is shown as it was written.
TEST_F(RunJobTest, AnnouncesAndReportsTheSize)
{
    WriteFile("X.LOG", CrLf({"01-01-1980 a", "01-02-1980 b"}));
    RunJobOn(Today, "TBS", "X.LOG", "007", 7);
    pruner::CloseActivityLog();
    EXPECT_EQ(Row(Screen, 1), Padded("Processing X.LOG"));
    EXPECT_EQ(Row(Screen, 2), Padded("     Keeping 007 days."));
    EXPECT_EQ(Row(Screen, 3), Padded("X.LOG is now 28 bytes."));
    EXPECT_EQ(ReadFile("TANSIVEX.LOG"),
              CrLf({"Processing X.LOG", "     Keeping 007 days.", "     X.LOG is 28 bytes."}));
    EXPECT_EQ(ReadFile("TANSIVEX.TMP"), "");
}

TEST_F(RunJobTest, EmptyLogIsZeroBytes)
{
    WriteFile("E.LOG", "");
    RunJobOn(Today, "TRIBBS", "E.LOG", "+7", 7);
    pruner::CloseActivityLog();
    EXPECT_EQ(Row(Screen, 3), Padded("E.LOG is now 0 bytes."));
    EXPECT_EQ(ReadFile("TANSIVEX.LOG"), CrLf({"Processing E.LOG", "     Keeping +7 days.", "     E.LOG is 0 bytes."}));
}

// The size is the log's after the pass: four lines of 17 bytes from three days back on.
TEST_F(RunJobTest, ReportsThePrunedSize)
{
    WriteFile("X.LOG", CrLf({"12-24-2026 line", "12-25-2026 line", "12-26-2026 line", "12-27-2026 line",
                             "12-28-2026 line", "12-29-2026 line", "12-30-2026 line", "12-31-2026 line",
                             "01-01-2027 line", "01-02-2027 line"}));
    RunJobOn(Today, "TBS", "X.LOG", "3", 3);
    pruner::CloseActivityLog();
    EXPECT_EQ(Row(Screen, 3), Padded("X.LOG is now 68 bytes."));
    EXPECT_EQ(ReadFile("X.LOG"), CrLf({"12-30-2026 line", "12-31-2026 line", "01-01-2027 line", "01-02-2027 line"}));
    EXPECT_EQ(ReadFile("TANSIVEX.LOG"), CrLf({"Processing X.LOG", "     Keeping 3 days.", "     X.LOG is 68 bytes."}));
}

// The cut-off rule is the job's own: a job that cuts at later dates too leaves nothing behind for
// the next job, which cuts only at the cut-off day. Three days back is 30 December 2026, which
// the log has no line of.
TEST_F(RunJobTest, EachJobCarriesItsOwnCutOffRule)
{
    const std::string log = CrLf({"12-29-2026 a", "12-31-2026 b"});
    WriteFile("X.LOG", log);
    RunJobOn(Today, "TBS", "X.LOG", "3", 3, pruner::CutMatch::OnOrAfter);
    EXPECT_EQ(ReadFile("X.LOG"), CrLf({"12-31-2026 b"}));
    WriteFile("X.LOG", log);
    RunJobOn(Today, "TBS", "X.LOG", "3", 3);
    pruner::CloseActivityLog();
    EXPECT_EQ(ReadFile("X.LOG"), log);
}

// Lines joined from a long name keep their first 255 characters.
TEST_F(RunJobTest, LongNamesAreCutAt255Characters)
{
    const std::string name = std::string(246, 'N') + ".LOG";
    WriteFile(name, "x\r\n");
    RunJobOn(Today, "TBS", name, "7", 7);
    pruner::CloseActivityLog();
    const std::string processing = ("Processing " + name).substr(0, 255);
    const std::string size = ("     " + name + " is 3 bytes.").substr(0, 255);
    EXPECT_EQ(ReadFile("TANSIVEX.LOG"), CrLf({processing, "     Keeping 7 days.", size}));
}

}  // namespace
