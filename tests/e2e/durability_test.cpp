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

}  // namespace
