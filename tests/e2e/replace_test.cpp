// tests/e2e/replace_test.cpp - what the log replacement leaves behind when a file operation fails:
// the faults are made from outside, by strace's fault injection and by a file-size limit.
#include "tests/e2e/support.h"

#include <gtest/gtest.h>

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

// Which of the traced opens (counted from 1) is the first whose flags hold or lack a flag.
int OpenNumber(const std::vector<std::string>& opens, const std::string& flag, bool with)
{
    for (std::size_t i = 0; i < opens.size(); ++i)
        if ((opens[i].find(flag) != std::string::npos) == with)
            return static_cast<int>(i + 1);
    return 0;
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

// The replacement finds the log again by its name before it writes anything: the check, the pass
// and the replacement each open it, and the size report opens it once more at the end.
TEST_F(ReplaceTest, LogThatCannotBeOpenedAgainIsLeftUntouched)
{
    const std::vector<std::string> opens = TraceCalls("X.LOG", "openat,open,creat");
    ASSERT_EQ(opens.size(), 4u) << Describe(opens);
    const RunResult run = RunInjected("X.LOG", {"-e", "trace=openat,open,creat", "-e",
                                                "inject=openat,open,creat:error=EACCES:when=3"});
    SCOPED_TRACE(testing::Message() << run);
    ExpectFileTrouble(run, "X.LOG");
    EXPECT_EQ(ReadFile("X.LOG"), Log);
    EXPECT_EQ(ReadFile("TANSIVEX.TMP"), Kept);
    EXPECT_FALSE(testsupport::Exists("TANSIVEX.RPL")) << "nothing was begun that a later run would have to finish";
}

TEST_F(ReplaceTest, WorkFileThatCannotBeOpenedLeavesTheLogUntouched)
{
    // The pass creates the work file; the copy then opens it as an existing file.
    const std::vector<std::string> opens = TraceCalls("TANSIVEX.TMP", "openat,open");
    const int creation = OpenNumber(opens, "O_CREAT", true);
    ASSERT_GT(creation, 0) << Describe(opens);
    std::vector<std::string> later(opens.begin() + creation, opens.end());
    const int reopen = OpenNumber(later, "O_CREAT", false);
    ASSERT_GT(reopen, 0) << "the work file is not opened again after its creation:\n" << Describe(opens);

    const RunResult run = RunInjected("TANSIVEX.TMP", {"-e", "trace=openat,open", "-e",
                                                       "inject=openat,open:error=EACCES:when=" +
                                                           std::to_string(creation + reopen)});
    SCOPED_TRACE(testing::Message() << run);
    ExpectFileTrouble(run, "TANSIVEX.TMP");
    EXPECT_EQ(ReadFile("X.LOG"), Log);
    EXPECT_EQ(ReadFile("TANSIVEX.TMP"), Kept);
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
    EXPECT_EQ(ReadFile("X.LOG"), Kept);
    EXPECT_EQ(ReadFile("TANSIVEX.TMP"), Kept);
}

// The pass itself cannot write the kept part: the run-time error report (not the file-trouble
// stop), and the log is not touched, since only the replacement changes it.
TEST_F(ReplaceTest, FullDiskWhileThePassWritesTheWorkFile)
{
    const RunResult run = RunInjected("TANSIVEX.TMP", {"-e", "trace=write,pwrite64,writev", "-e",
                                                       "inject=write,pwrite64,writev:error=ENOSPC"});
    SCOPED_TRACE(testing::Message() << run);
    ExpectRunTimeError(run, 101);
    EXPECT_EQ(ReadFile("X.LOG"), Log);
}

// A file-size limit below the kept part: the same stop, and no signal ends the run instead.
TEST_F(FileSizeLimitTest, LimitBelowTheKeptPartWhileThePassWritesTheWorkFile)
{
    WriteFixture();
    const RunResult run = RunBinary(Monday, {"TBS", "X.LOG", "7"}, {"prlimit", "--fsize=4096"});
    SCOPED_TRACE(testing::Message() << run);
    ExpectRunTimeError(run, 101);
    EXPECT_EQ(ReadFile("X.LOG"), Log);
    EXPECT_LE(ReadFile("TANSIVEX.TMP").size(), 4096u);
    EXPECT_EQ(ReadFile("TANSIVEX.TMP"), Kept.substr(0, ReadFile("TANSIVEX.TMP").size()));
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
