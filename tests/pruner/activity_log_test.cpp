// tests/pruner/activity_log_test.cpp - the activity log: created or appended to, written
// through, and pruned as a TANSIVEX log while it is open.
#include "pruner/activity_log.h"

#include <gtest/gtest.h>

#include "tests/pruner/support.h"

#include <string>

#include "pruner/log_types.h"
#include "pruner/pass.h"
#include "tests/support/files.h"
#include "tests/support/text.h"

namespace {

using testsupport::CrLf;
using testsupport::ReadFile;
using testsupport::WriteFile;

class ActivityLogTest : public testsupport::Scratch {};

TEST_F(ActivityLogTest, CreatedWhenAbsentAppendedToWhenPresent)
{
    pruner::OpenActivityLog();
    pruner::WriteActivityLine("first run");
    pruner::CloseActivityLog();
    EXPECT_EQ(ReadFile("TANSIVEX.LOG"), "first run\r\n");

    // An end mark of another program is cut off before the new lines.
    WriteFile("TANSIVEX.LOG", "first run\r\n\x1a");
    pruner::OpenActivityLog();
    pruner::WriteActivityLine("second run");
    pruner::CloseActivityLog();
    EXPECT_EQ(ReadFile("TANSIVEX.LOG"), "first run\r\nsecond run\r\n");
}

// Each line is in the file as soon as it is written, before the log is closed.
TEST_F(ActivityLogTest, LinesAreWrittenThrough)
{
    pruner::OpenActivityLog();
    pruner::WriteActivityLine("----------  05-10-93  10:00:00");
    EXPECT_EQ(ReadFile("TANSIVEX.LOG"), "----------  05-10-93  10:00:00\r\n");
    pruner::CloseActivityLog();
}

// A job that prunes the open activity log: the earlier runs from the matching stamp on, then
// the whole current run, each line once and in order.
TEST_F(ActivityLogTest, PrunedWhileOpen)
{
    WriteFile("TANSIVEX.LOG", CrLf({"----------  05-01-93  09:00:00", "Processing A.LOG", "----------  05-01-93  09:00:01",
                                   "", "----------  05-03-93  09:00:00", "Processing B.LOG",
                                   "----------  05-03-93  09:00:01", ""}));
    pruner::OpenActivityLog();
    pruner::WriteActivityLine("----------  05-10-93  10:00:00");
    pruner::WriteActivityLine("Processing TANSIVEX.LOG");
    prunertest::PruneNamed(*pruner::FindLogType("TANSIVEX"), "----------  05-03-93", "TANSIVEX.LOG");
    pruner::WriteActivityLine("     TANSIVEX.LOG is 193 bytes.");
    pruner::WriteActivityLine("----------  05-10-93  10:00:02");
    pruner::CloseActivityLog();
    EXPECT_EQ(ReadFile("TANSIVEX.LOG"),
              CrLf({"----------  05-03-93  09:00:00", "Processing B.LOG", "----------  05-03-93  09:00:01", "",
                    "----------  05-10-93  10:00:00", "Processing TANSIVEX.LOG", "     TANSIVEX.LOG is 193 bytes.",
                    "----------  05-10-93  10:00:02"}));
}

}  // namespace
