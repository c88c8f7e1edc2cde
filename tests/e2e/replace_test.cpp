// tests/e2e/replace_test.cpp - what the log replacement leaves behind when a file operation fails:
// the faults are made from outside, by strace's fault injection and by a file-size limit.
#include "tests/e2e/support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using e2e::Monday;
using e2e::RunBinary;
using e2e::RunResult;
using testsupport::CrLf;
using testsupport::MaskTimes;
using testsupport::ReadFile;
using testsupport::Stamp;
using testsupport::WriteFile;

constexpr std::size_t Block = 65521;                   // the copy's block size

// The faults come from strace's fault injection.
using ReplaceTest = e2e::TracedTest;
using FileSizeLimitTest = testsupport::Scratch;

// A kept part of more than two copy blocks, of numbered lines, opening on the cut-off day.
std::string LongKeptPart()
{
    std::string text = "05-03-1993 first kept line\r\n";
    for (int number = 1; text.size() < 2 * Block + 5000; ++number)
        text += "05-03-1993 line " + std::to_string(number) + " of the kept part, padded to some length\r\n";
    return text;
}

const std::string Kept = LongKeptPart();
const std::string Log = CrLf({"05-01-1993 gone", "05-02-1993 gone too"}) + Kept;

// A fresh scratch state: the log, a work file that strace can name, no activity log.
void WriteFixture()
{
    std::filesystem::remove("TANSIVEX.LOG");
    WriteFile("X.LOG", Log);
    WriteFile("TANSIVEX.TMP", "");
}

// strace options that select the calls on a file, by the name the program passes and by the
// absolute path that strace sees behind an open descriptor.
std::vector<std::string> OnFile(const std::string& name)
{
    return {"-P", name, "-P", e2e::AbsolutePath(name)};
}

// The calls of one run on one file, one line each as strace prints them.
std::vector<std::string> TraceCalls(const std::string& name, const std::string& calls)
{
    WriteFixture();
    const std::string traceFile = e2e::AbsolutePath("calls.trace");
    std::vector<std::string> wrapper = {"strace", "-f", "-o", traceFile, "-e", "trace=" + calls};
    const std::vector<std::string> paths = OnFile(name);
    wrapper.insert(wrapper.end(), paths.begin(), paths.end());
    const RunResult run = RunBinary(Monday, {"TBS", "X.LOG", "7"}, wrapper);
    EXPECT_EQ(run.exitCode, 0) << run;
    std::vector<std::string> lines;
    std::istringstream trace(ReadFile(traceFile));
    for (std::string line; std::getline(trace, line);)
        if (line.find("+++") == std::string::npos && line.find("---") == std::string::npos)
            lines.push_back(line);
    std::filesystem::remove(traceFile);
    return lines;
}

std::string Describe(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

RunResult RunInjected(const std::string& name, const std::vector<std::string>& options)
{
    WriteFixture();
    std::vector<std::string> wrapper = OnFile(name);
    wrapper.insert(wrapper.end(), options.begin(), options.end());
    return RunBinary(Monday, {"TBS", "X.LOG", "7"}, e2e::Strace(wrapper));
}

// The activity log of a run that the file-trouble stop or a run-time error ended in its job.
const std::string UnfinishedRecord = CrLf({Stamp("05-10-93"), "Processing X.LOG", "     Keeping 7 days."});

void ExpectFileTrouble(const RunResult& run, const std::string& name)
{
    EXPECT_EQ(run.exitCode, 252);
    EXPECT_EQ(run.out, "Processing X.LOG\n     Keeping 7 days.\nTrouble with " + name + "\nTerminating Program\n");
    EXPECT_GE(run.seconds, 5.0) << "the notice stays five seconds before the run ends";
    EXPECT_EQ(MaskTimes(ReadFile("TANSIVEX.LOG")), UnfinishedRecord);
}

void ExpectRunTimeError(const RunResult& run, int number)
{
    char expected[4];
    std::snprintf(expected, sizeof expected, "%03d", number);
    EXPECT_EQ(run.exitCode, number);
    EXPECT_TRUE(std::regex_match(run.out, std::regex("Processing X\\.LOG\n     Keeping 7 days\\.\n"
                                                     "Runtime error " + std::string(expected) +
                                                     " at [^ ]+:[0-9]+\\.\n")))
        << run.out;
    EXPECT_EQ(MaskTimes(ReadFile("TANSIVEX.LOG")), UnfinishedRecord);
}

// A job opens its log once, in its check, and carries that descriptor and its lock through the
// pass, the replacement and the size report; the work file is opened once, when it is made.
TEST_F(ReplaceTest, ReplacementKeepsThePassesFiles)
{
    const std::vector<std::string> logOpens = TraceCalls("X.LOG", "openat,open,creat");
    EXPECT_EQ(logOpens.size(), 1u) << Describe(logOpens);
    const std::vector<std::string> workOpens = TraceCalls("TANSIVEX.TMP", "openat,open,creat");
    ASSERT_EQ(workOpens.size(), 1u) << Describe(workOpens);
    EXPECT_NE(workOpens[0].find("O_EXCL"), std::string::npos) << Describe(workOpens);
    EXPECT_EQ(ReadFile("X.LOG"), Kept);
}

// The first block lands over the log's front, then the disk is full: the rest of the log is as it
// was, the work file whole, and the next run in the directory finishes the replacement.
TEST_F(ReplaceTest, FullDiskDuringTheCopyIsFinishedByTheNextRun)
{
    const RunResult run =
        RunInjected("X.LOG", {"-e", "trace=write,pwrite64,writev", "-e", "inject=write,pwrite64,writev:error=ENOSPC:when=2"});
    SCOPED_TRACE(testing::Message() << run);
    ExpectFileTrouble(run, "X.LOG");
    EXPECT_EQ(ReadFile("X.LOG"), Kept.substr(0, Block) + Log.substr(Block));
    EXPECT_EQ(ReadFile("TANSIVEX.TMP"), Kept);

    const RunResult next = RunBinary(Monday, {"TBS", "X.LOG", "7"});
    EXPECT_EQ(next.exitCode, 0) << next;
    EXPECT_EQ(ReadFile("X.LOG"), Kept);
    EXPECT_FALSE(testsupport::Exists("TANSIVEX.TMP"));
    EXPECT_FALSE(testsupport::Exists("TANSIVEX.RPL"));
}

// A write call that fails for another reason than space is the run-time error report.
TEST_F(ReplaceTest, FailingWriteDuringTheCopyIsARunTimeError)
{
    const RunResult run =
        RunInjected("X.LOG", {"-e", "trace=write,pwrite64,writev", "-e", "inject=write,pwrite64,writev:error=EIO:when=2"});
    SCOPED_TRACE(testing::Message() << run);
    ExpectRunTimeError(run, 101);
    EXPECT_EQ(ReadFile("X.LOG"), Kept.substr(0, Block) + Log.substr(Block));
    EXPECT_EQ(ReadFile("TANSIVEX.TMP"), Kept);
}

// A failing read of the work file is the disk read error, 100. Nothing has been written over the
// log by then.
TEST_F(ReplaceTest, FailingReadDuringTheCopyIsARunTimeError)
{
    const RunResult run =
        RunInjected("TANSIVEX.TMP", {"-e", "trace=read,pread64,readv", "-e", "inject=read,pread64,readv:error=EIO"});
    SCOPED_TRACE(testing::Message() << run);
    ExpectRunTimeError(run, 100);
    EXPECT_EQ(ReadFile("X.LOG"), Log);
    EXPECT_EQ(ReadFile("TANSIVEX.TMP"), Kept);
}

TEST_F(ReplaceTest, WorkFileThatCannotBeErasedAfterACompleteCopy)
{
    const RunResult run = RunInjected("TANSIVEX.TMP", {"-e", "trace=unlink,unlinkat", "-e",
                                                       "inject=unlink,unlinkat:error=EACCES:when=2+"});
    SCOPED_TRACE(testing::Message() << run);
    ExpectFileTrouble(run, "TANSIVEX.TMP");
    EXPECT_NE(run.err.find("TANSIVEX.TMP: the removal failed: Permission denied"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile("X.LOG"), Kept);
    EXPECT_EQ(ReadFile("TANSIVEX.TMP"), Kept);
}

// The pass itself cannot write the kept part: the run-time error report (not the file-trouble
// stop), and the log is not touched, since only the replacement changes it. The partial work
// file, worth nothing, is erased before the run stops, so the disk is not left full by it.
TEST_F(ReplaceTest, FullDiskWhileThePassWritesTheWorkFile)
{
    const RunResult run = RunInjected("TANSIVEX.TMP", {"-e", "trace=write,pwrite64,writev", "-e",
                                                       "inject=write,pwrite64,writev:error=ENOSPC"});
    SCOPED_TRACE(testing::Message() << run);
    ExpectRunTimeError(run, 101);
    EXPECT_EQ(ReadFile("X.LOG"), Log);
    EXPECT_FALSE(testsupport::Exists("TANSIVEX.TMP"));
    EXPECT_FALSE(testsupport::Exists("TANSIVEX.RPL"));
}

// A file-size limit below the kept part: the same stop, no signal ends the run instead, and the
// work file goes.
TEST_F(FileSizeLimitTest, LimitBelowTheKeptPartWhileThePassWritesTheWorkFile)
{
    WriteFixture();
    const RunResult run = RunBinary(Monday, {"TBS", "X.LOG", "7"}, {"prlimit", "--fsize=4096"});
    SCOPED_TRACE(testing::Message() << run);
    ExpectRunTimeError(run, 101);
    EXPECT_EQ(ReadFile("X.LOG"), Log);
    EXPECT_FALSE(testsupport::Exists("TANSIVEX.TMP"));
}

// A full tmpfs, for real: the work file does not fit, the log stays whole and the space the
// partial work file took is free again, so the programs that write the logs can go on.
TEST_F(FileSizeLimitTest, FullFileSystemIsFreedAgain)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    std::filesystem::create_directory("small");
    ASSERT_EQ(e2e::RunCommand({"mount", "-t", "tmpfs", "-o", "size=160k", "tmpfs", "small"}).exitCode, 0);
    std::filesystem::current_path("small");
    WriteFile("X.LOG", Log);
    const std::uint64_t freeBefore = std::filesystem::space(".").available;
    const RunResult run = RunBinary(Monday, {"TBS", "X.LOG", "7"});
    const std::uint64_t freeAfter = std::filesystem::space(".").available;
    ExpectRunTimeError(run, 101);
    EXPECT_EQ(ReadFile("X.LOG"), Log);
    EXPECT_FALSE(testsupport::Exists("TANSIVEX.TMP"));
    EXPECT_GE(freeAfter + 8192, freeBefore) << "the activity log's few lines aside, the space is free again";
    std::filesystem::current_path("..");
    EXPECT_EQ(e2e::RunCommand({"umount", "small"}).exitCode, 0);
}

// The file-trouble notice names the file as it was passed in; the log name as upper-cased.
TEST_F(ReplaceTest, NoticeNamesTheLogAsTheJobNamesIt)
{
    std::filesystem::create_directory("logs");
    WriteFile("logs/x.log", Log);
    WriteFile("TANSIVEX.TMP", "");
    std::vector<std::string> options = OnFile("logs/x.log");
    options.insert(options.end(), {"-e", "trace=write,pwrite64,writev", "-e", "inject=write,pwrite64,writev:error=ENOSPC"});
    const RunResult run = RunBinary(Monday, {"TBS", "logs\\x.log", "7"}, e2e::Strace(options));
    SCOPED_TRACE(testing::Message() << run);
    EXPECT_EQ(run.exitCode, 252);
    EXPECT_EQ(run.out, "Processing LOGS\\X.LOG\n     Keeping 7 days.\nTrouble with LOGS\\X.LOG\nTerminating Program\n");
    EXPECT_EQ(ReadFile("logs/x.log"), Log);
    EXPECT_EQ(ReadFile("TANSIVEX.TMP"), Kept);
}

}  // namespace
