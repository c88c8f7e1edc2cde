// tests/e2e/untouched_log_test.cpp - logs a run leaves as they are: one that is already its own
// kept part is not rewritten at all, and one whose lines end in LF alone, which can never be
// cut, is named on standard error.
#include "tests/e2e/support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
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

using UntouchedLogTest = testsupport::Scratch;

// The first line carries the cut-off date's stamp and every line ends in CR LF: the run says
// what it always says, and the log keeps its bytes, its inode and its modification time, set
// far back so that any write would show.
TEST_F(UntouchedLogTest, LogThatIsItsOwnKeptPartKeepsItsBytesAndTime)
{
    const std::string log = CrLf({"05-03-1993 first", "05-04-1993 next", "05-09-1993 last"});
    WriteFile("X.LOG", log);
    WriteFile("TANSIVEX.TMP", "left by an earlier run");
    const auto longAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    std::filesystem::last_write_time("X.LOG", longAgo);
    const std::uint64_t inode = e2e::Inode("X.LOG");
    const RunResult run = RunBinary(Monday, {"TBS", "X.LOG", "7"});
    SCOPED_TRACE(testing::Message() << run);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "Processing X.LOG\n     Keeping 7 days.\nX.LOG is now 52 bytes.\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadFile("X.LOG"), log);
    EXPECT_EQ(e2e::Inode("X.LOG"), inode);
    EXPECT_TRUE(std::filesystem::last_write_time("X.LOG") == longAgo) << "the log was written";
    EXPECT_FALSE(Exists("TANSIVEX.TMP"));
    EXPECT_FALSE(Exists("TANSIVEX.RPL"));
    EXPECT_NE(ReadFile("TANSIVEX.LOG").find("\r\nProcessing X.LOG\r\n     Keeping 7 days.\r\n     X.LOG is 52 bytes.\r\n"),
              std::string::npos);

    // One lone CR, and the log is rewritten as before.
    WriteFile("X.LOG", "05-03-1993 first\r05-04-1993 next\r\n");
    std::filesystem::last_write_time("X.LOG", longAgo);
    EXPECT_EQ(RunBinary(Monday, {"TBS", "X.LOG", "7"}).exitCode, 0);
    EXPECT_EQ(ReadFile("X.LOG"), CrLf({"05-03-1993 first", "05-04-1993 next"}));
    EXPECT_FALSE(std::filesystem::last_write_time("X.LOG") == longAgo);
    EXPECT_FALSE(Exists("TANSIVEX.TMP"));
}

// A log whose last line has no line end yet, as when a writer is still at it, is looked at again
// before a kept part gives that line its end; a run that writes nothing to the log must not touch
// it even for that look: a dry run that would cut it, and a real run that keeps it whole (no line
// of the cut-off day, and the search of later days that the note on standard error comes from).
TEST_F(UntouchedLogTest, LogEndingInsideALineKeepsItsTimeWhereNothingIsWritten)
{
    struct Case {
        const char* why;
        std::vector<std::string> arguments;
        std::string log;
    };
    const Case cases[] = {
        {"a dry run", {"-n", "TBS", "X.LOG", "7"}, "05-01-1993 gone\r\n05-03-1993 kept\r\n05-05-1993 unended"},
        {"a run that keeps it whole", {"TBS", "X.LOG", "7"}, "05-01-1993 gone\r\n05-05-1993 kept\r\n05-05-1993 unended"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        WriteFile("X.LOG", c.log);
        const auto longAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400);
        std::filesystem::last_write_time("X.LOG", longAgo);
        const RunResult run = RunBinary(Monday, c.arguments);
        EXPECT_EQ(run.exitCode, 0) << run;
        EXPECT_EQ(ReadFile("X.LOG"), c.log);
        EXPECT_TRUE(std::filesystem::last_write_time("X.LOG") == longAgo) << "the log was touched" << run;
    }
}

// A log with LF line ends reads as one line: standard output and the exit code are those of a
// log without a matching line, and standard error says why it will never be cut, once for the
// log although the parameter file names it twice.
TEST_F(UntouchedLogTest, LogWithLfLineEndsIsNamedOnce)
{
    const std::string log = "05-02-1993 gone\n05-03-1993 kept\n";
    WriteFile("LF.LOG", log);
    WriteFile("CRLF.LOG", CrLf({"05-02-1993 gone", "05-03-1993 kept"}));
    WriteFile("LOGS.PRM", CrLf({"header", ";", ";", "TBS LF.LOG 7", "TBS CRLF.LOG 7", "TBS LF.LOG 7"}));
    const RunResult run = RunBinary(Monday, {"@LOGS.PRM"});
    SCOPED_TRACE(testing::Message() << run);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "Processing LF.LOG\n     Keeping 7 days.\nLF.LOG is now 32 bytes.\n"
                       "Processing CRLF.LOG\n     Keeping 7 days.\nCRLF.LOG is now 17 bytes.\n"
                       "Processing LF.LOG\n     Keeping 7 days.\nLF.LOG is now 32 bytes.\n");
    EXPECT_EQ(run.err, "tansivex: LF.LOG will never be cut: its lines end in LF alone, and only CR LF or CR ends a "
                       "line (sed -i 's/$/\\r/' " + e2e::AbsolutePath("LF.LOG") + " converts it)\n");
    EXPECT_EQ(ReadFile("LF.LOG"), log);
}

}  // namespace
