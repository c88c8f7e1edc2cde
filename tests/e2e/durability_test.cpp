// tests/e2e/durability_test.cpp - what keeps a log whole when the run itself is short of
// something: standard descriptors its parent closed, a flush or an open that fails at any file
// call of the replacement, descriptors that run out. After each fault, the next run without it
// must end with the log exactly its kept part and nothing of the replacement left behind.
#include "tests/e2e/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using e2e::Monday;
using e2e::RunBinary;
using e2e::RunResult;
using testsupport::ClearDirectory;
using testsupport::CrLf;
using testsupport::Exists;
using testsupport::MaskTimes;
using testsupport::ReadFile;
using testsupport::Stamp;
using testsupport::WriteFile;

using DescriptorTest = testsupport::Scratch;
using FaultTest = e2e::TracedTest;

constexpr std::size_t Block = 65521;  // the copy's block size

// The lines of a kept part of more than two copy blocks, so the copy and the move take several
// steps.
std::vector<std::string> KeptLines()
{
    std::vector<std::string> lines = {"05-03-1993 first kept line"};
    for (std::size_t size = 0; size < 2 * Block + 5000; size += lines.back().size() + 2)
        lines.push_back("05-03-1993 line " + std::to_string(lines.size()) + " of the kept part, padded to some length");
    return lines;
}

std::string Joined(const std::vector<std::string>& lines, const std::string& end)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + end;
    return text;
}

const std::string Kept = Joined(KeptLines(), "\r\n");
const std::string Log = CrLf({"05-01-1993 gone", "05-02-1993 gone too"}) + Kept;
// Lone CR line ends: every CR gets its LF, so the kept part is longer than the log.
const std::string Growing = "05-01-1993 gone\r" + Joined(KeptLines(), "\r");
const std::string Grown = Kept;

// The activity log pruned as a log of its own type: its kept part opens with the cut-off day's
// run record; the runs of the test add theirs behind it.
const std::string EarlierRuns = CrLf({Stamp("05-01-93"), "an earlier run", Stamp("05-01-93"), ""});
const std::string KeptRuns = CrLf({Stamp("05-03-93"), "a run of the cut-off day", Stamp("05-03-93"), ""});

// The binary started by a shell that closes the descriptors given (as ">&-" does) for it alone.
RunResult RunClosed(const std::string& closing, const std::vector<std::string>& arguments)
{
    std::string command = "exec \"$0\"";
    for (std::size_t i = 0; i < arguments.size(); ++i)
        command += " \"$" + std::to_string(i + 1) + "\"";
    command += " " + closing;
    std::vector<std::string> words = {"faketime", Monday, "sh", "-c", command, TANSIVEX_BINARY};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return e2e::RunFakedCommand(words);
}

// Every file the run left, by name, the activity log's times masked.
std::map<std::string, std::string> Files()
{
    std::map<std::string, std::string> files;
    for (const std::string& name : testsupport::Listing())
        files[name] = name == "TANSIVEX.LOG" ? MaskTimes(ReadFile(name)) : ReadFile(name);
    return files;
}

// With descriptors 0, 1 or 2 closed, or all three, a dry run and a real run leave the log and
// every other file exactly as the same run with them open does: no file of the run takes their
// numbers, so neither the screen's lines nor the notes land in a file. The log of LF line ends
// gives a note on standard error, the other a replacement.
TEST_F(DescriptorTest, ClosedStandardDescriptorsChangeNoFile)
{
    const std::string lfLog = "05-01-1993 gone\n05-03-1993 kept\n";
    struct Run { const char* why; std::vector<std::string> arguments; std::string log; };
    const Run runs[] = {
        {"a real run", {"TBS", "X.LOG", "7"}, Log},
        {"a dry run", {"-n", "TBS", "X.LOG", "7"}, Log},
        {"a real run with a note", {"TBS", "X.LOG", "7"}, lfLog},
        {"a dry run with a note", {"-n", "TBS", "X.LOG", "7"}, lfLog},
    };
    const char* closings[] = {"<&-", ">&-", "2>&-", "<&- >&- 2>&-"};
    for (const Run& run : runs) {
        SCOPED_TRACE(run.why);
        ClearDirectory();
        WriteFile("X.LOG", run.log);
        const RunResult open = RunClosed("", run.arguments);
        ASSERT_EQ(open.exitCode, 0) << open;
        const std::map<std::string, std::string> files = Files();
        // A dry run makes no activity log; a real one writes its run record there.
        ASSERT_EQ(files.count("TANSIVEX.LOG"), run.arguments[0] == "-n" ? 0u : 1u);
        for (const char* closing : closings) {
            SCOPED_TRACE(closing);
            ClearDirectory();
            WriteFile("X.LOG", run.log);
            const RunResult closed = RunClosed(closing, run.arguments);
            EXPECT_EQ(closed.exitCode, 0) << closed;
            EXPECT_EQ(Files(), files);
        }
    }
}

// A log to prune and what the run after a fault must leave of it.
struct Subject {
    const char* why;
    std::vector<std::string> job;
    std::string logName;
    std::string log;
};

const Subject Subjects[] = {
    {"a log that shrinks", {"TBS", "X.LOG", "7"}, "X.LOG", Log},
    {"a log that grows", {"TBS", "X.LOG", "7"}, "X.LOG", Growing},
    {"the activity log itself", {"TANSIVEX", "TANSIVEX.LOG", "7"}, "TANSIVEX.LOG", EarlierRuns + KeptRuns},
};

void WriteSubject(const Subject& subject)
{
    ClearDirectory();
    WriteFile(subject.logName, subject.log);
}

// The log holds exactly its kept part: for the activity log, the cut-off day's run record first,
// no earlier one, and the runs of the test behind it.
void ExpectKeptPart(const Subject& subject)
{
    if (subject.logName == "X.LOG") {
        const std::string log = ReadFile("X.LOG");
        const std::string& kept = subject.log == Growing ? Grown : Kept;
        // The texts are long: a failure says where they part.
        const auto parted = std::mismatch(log.begin(), log.end(), kept.begin(), kept.end());
        EXPECT_TRUE(log == kept) << "the log holds " << log.size() << " bytes, the kept part " << kept.size()
                                 << "; they part at byte " << (parted.first - log.begin());
        return;
    }
    const std::string activity = MaskTimes(ReadFile("TANSIVEX.LOG"));
    EXPECT_EQ(activity.substr(0, KeptRuns.size()), KeptRuns);
    EXPECT_EQ(activity.find("an earlier run"), std::string::npos) << activity;
    EXPECT_EQ(activity.find(std::string(1, '\0')), std::string::npos) << "no NUL byte in the activity log";
}

// How often the run makes the call, on the paths given (every path when none is given).
int CountCalls(const Subject& subject, const std::string& call, const std::vector<std::string>& paths)
{
    WriteSubject(subject);
    const std::string traceFile = e2e::AbsolutePath("calls.trace");
    std::vector<std::string> wrapper = {"strace", "-f", "-o", traceFile, "-e", "trace=" + call};
    for (const std::string& path : paths)
        wrapper.insert(wrapper.end(), {"-P", path});
    const RunResult run = RunBinary(Monday, subject.job, wrapper);
    EXPECT_EQ(run.exitCode, 0) << run;
    int count = 0;
    std::istringstream trace(ReadFile(traceFile));
    for (std::string line; std::getline(trace, line);)
        if (line.find(call + "(") != std::string::npos)
            ++count;
    std::filesystem::remove(traceFile);
    return count;
}

// A fault at each file call of a prune in turn: every flush failing, every open of the folder
// failing (as it does when the descriptors have run out), and the descriptors running out at
// each number. Whatever the faulted run did, the next one without the fault ends with exit 0,
// says nothing on standard error, leaves the log exactly its kept part, and leaves no record
// and no work file behind.
TEST_F(FaultTest, EveryFaultOfAPruneIsMendedByTheNextRun)
{
    const std::string folder = std::filesystem::current_path().string();
    for (const Subject& subject : Subjects) {
        SCOPED_TRACE(subject.why);
        const int flushes = CountCalls(subject, "fsync", {});
        const int folderOpens = CountCalls(subject, "openat", {".", folder});
        ASSERT_GE(flushes, 6);
        ASSERT_GE(folderOpens, 4);
        struct Fault { std::string why; std::vector<std::string> wrapper; };
        std::vector<Fault> faults;
        for (int n = 1; n <= flushes; ++n)
            faults.push_back({"flush " + std::to_string(n) + " fails",
                              e2e::Strace({"-e", "trace=fsync", "-e", "inject=fsync:error=EIO:when=" + std::to_string(n)})});
        for (int n = 1; n <= folderOpens; ++n)
            faults.push_back({"open " + std::to_string(n) + " of the folder finds no descriptor",
                              e2e::Strace({"-P", ".", "-P", folder, "-e", "trace=openat", "-e",
                                           "inject=openat:error=EMFILE:when=" + std::to_string(n)})});
        for (int n = 4; n <= 16; ++n)
            faults.push_back({std::to_string(n) + " descriptors", {"prlimit", "--nofile=" + std::to_string(n)}});
        for (const Fault& fault : faults) {
            SCOPED_TRACE(fault.why);
            WriteSubject(subject);
            const RunResult faulted = RunBinary(Monday, subject.job, fault.wrapper);
            const RunResult next = RunBinary(Monday, subject.job);
            EXPECT_EQ(next.exitCode, 0) << faulted << next;
            EXPECT_EQ(next.err, "") << faulted << next;
            ExpectKeptPart(subject);
            EXPECT_FALSE(Exists("TANSIVEX.RPL"));
            EXPECT_FALSE(Exists("TANSIVEX.TMP"));
        }
    }
}

}  // namespace
