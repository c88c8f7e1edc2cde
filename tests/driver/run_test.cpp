// tests/driver/run_test.cpp - the run sequence end to end inside the process: the run record it
// leaves in the activity log, what reaches the console, and the exit code of every way out.
#include "driver/run.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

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

const std::string StampLine = std::string(testsupport::MaskedStamp) + "\r\n";
// No line of this log is stamped with a recent day, so a job leaves it whole.
constexpr std::string_view TbsLog = "01-01-1990 old\r\n";  // 16 bytes

class RunDeathTest : public testsupport::Scratch {};

TEST_F(RunDeathTest, ThreeArgumentsCreateTheActivityLogAndRunTheJob)
{
    WriteFile("TBS.LOG", TbsLog);
    const std::string console = ConsoleOfChild([] { driver::RunProgram({"tbs", "tbs.log", "+$1e"}); });
    // Type and file are upper-cased; the days text is shown as typed.
    EXPECT_EQ(console, "Processing TBS.LOG\n     Keeping +$1e days.\nTBS.LOG is now 16 bytes.\n");
    EXPECT_EQ(MaskStamps(ReadFile("TANSIVEX.LOG")), StampLine + JobLines("TBS.LOG", "+$1e", "16") + StampLine + "\r\n");
    EXPECT_EQ(ReadFile("TBS.LOG"), TbsLog);
}

TEST_F(RunDeathTest, ParameterFileWithoutEntriesLeavesOnlyTheStamps)
{
    WriteFile("TANSIVEX.LOG", "earlier run\r\n\x1A");
    WriteFile("LOGS.PRM", "h\r\nh\r\nh\r\n");
    const std::string console = ConsoleOfChild([] { driver::RunProgram({"@logs.prm"}); });
    // The new record follows the earlier text, the end mark cut off.
    EXPECT_EQ(MaskStamps(ReadFile("TANSIVEX.LOG")), "earlier run\r\n" + StampLine + StampLine + "\r\n");
    // The run sequence itself writes nothing to the console.
    EXPECT_EQ(console, "");
}

struct RefusedCase {
    const char* name;
    std::vector<std::string> arguments;
    int code;
    std::string message;
};

// Failures name the row rather than dumping its bytes.
void PrintTo(const RefusedCase& row, std::ostream* out)
{
    *out << row.name;
}

class RefusedRunDeathTest : public testsupport::Scratch, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedRunDeathTest, LeavesTheRunRecordWithTheFatalEntries)
{
    const RefusedCase& c = GetParam();
    WriteFile("TANSIVEX.LOG", "earlier run\r\n\x1A");
    WriteFile("TBS.LOG", TbsLog);
    WriteFile("RO.LOG", TbsLog);
    testsupport::MakeReadOnly("RO.LOG");
    const std::string console = ConsoleOfChild([&c] { driver::RunProgram(c.arguments); }, c.code);

    EXPECT_EQ(MaskStamps(ReadFile("TANSIVEX.LOG")),
              "earlier run\r\n" + StampLine + FatalLines(c.message, std::to_string(c.code)));
    // The console shows the stop's lines and nothing else.
    EXPECT_EQ(console, testsupport::FatalOutput(c.message, c.code));
    EXPECT_EQ(ReadFile("TBS.LOG"), TbsLog);
}

const std::string CommandLineError = "Command line error.";
const std::string BadDays = "Days to keep log MUST be greater than 0.";

INSTANTIATE_TEST_SUITE_P(Driver, RefusedRunDeathTest, testing::Values(
    RefusedCase{"NoArguments", {}, 1, CommandLineError},
    RefusedCase{"TwoArguments", {"TBS", "TBS.LOG"}, 1, CommandLineError},
    RefusedCase{"FourArguments", {"TBS", "TBS.LOG", "7", "7"}, 1, CommandLineError},
    RefusedCase{"ZeroDays", {"TBS", "TBS.LOG", "0"}, 2, BadDays},
    RefusedCase{"NegativeDays", {"TBS", "TBS.LOG", "-5"}, 2, BadDays},
    RefusedCase{"DaysWithLetters", {"TBS", "TBS.LOG", "7x"}, 2, BadDays},
    // Days, type, file: the days are judged first, then the type.
    RefusedCase{"BadDaysBadTypeMissingFile", {"FOO", "MISSING.LOG", "abc"}, 2, BadDays},
    RefusedCase{"BadTypeMissingFile", {"foo", "missing.log", "7"}, 3, "Unknown Log Type - FOO"},
    RefusedCase{"MissingFile", {"frontdoor", "c:\\logs\\fd.log", "7"}, 4, "Log File - C:\\LOGS\\FD.LOG NOT FOUND."},
    RefusedCase{"ReadOnlyLog", {"TBS", "RO.LOG", "7"}, 4, "Log File - RO.LOG NOT FOUND."},
    RefusedCase{"MissingParameterFile", {"@missing.prm"}, 4, "Parameter File MISSING.PRM not found."}),
    [](const testing::TestParamInfo<RefusedCase>& row) { return std::string(row.param.name); });

}  // namespace
