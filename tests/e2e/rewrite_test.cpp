// tests/e2e/rewrite_test.cpp - the log's rewrite when things go wrong around it: a run killed at
// any of its calls on the log or the record and then lines appended before the next run, a log
// that grows, another program cutting the log short, a run in another folder, a file system
// without extended attributes, and records that no run can finish. Every fault is made from
// outside: by strace, by other processes, by the tests' own hands on the files.
#include "tests/e2e/support.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using e2e::Monday;
using e2e::RunBinary;
using e2e::RunCommand;
using e2e::RunResult;
using testsupport::ClearDirectory;
using testsupport::CrLf;
using testsupport::Exists;
using testsupport::MaskTimes;
using testsupport::ReadFile;
using testsupport::Stamp;
using testsupport::WriteFile;

using RewriteTest = e2e::TracedTest;

const std::string Kept = CrLf({"05-03-1993 first kept", "05-04-1993 second kept", "05-09-1993 third kept"});
const std::string Log = CrLf({"05-01-1993 gone", "05-02-1993 gone too"}) + Kept;
// Lone CR line ends: every CR gets its LF, so the kept part is longer than the log.
const std::string Growing = "05-03-1993 first kept\r05-04-1993 second kept\r05-09-1993 third kept\r";
const std::string Grown = Kept;
// A log whose cut removes only a few bytes: a tail longer than that moves in many short steps.
const std::string ShortCut = CrLf({"x", "05-03-1993 first kept"});

const std::string Advice = "Its kept part stays in TANSIVEX.TMP, and nothing is removed: finish the replacement by "
                           "hand or give it up, as tansivex(1) says under UNFINISHED REPLACEMENTS.";

// What a run says of a record it cannot finish, on standard error and in its run record.
std::string StuckNote(const std::string& logPath, const std::string& reason)
{
    return "tansivex: The replacement of " + logPath + " recorded in TANSIVEX.RPL cannot be finished: " + reason + ". " +
           Advice + "\n";
}

std::string StuckRunRecord(const std::string& logPath, const std::string& reason)
{
    return CrLf({Stamp("05-10-93"), "The replacement of " + logPath + " recorded in TANSIVEX.RPL cannot be finished:",
                 reason + ".", Advice, "TANSIVEX Terminating!", "Error level = 5", Stamp("05-10-93"), ""});
}

std::vector<std::string> Job(const std::string& logName = "X.LOG")
{
    return {"TBS", logName, "7"};
}

// The faketime wrapper ends with 1 and names the signal when the program was ended by one.
bool EndedBySignal(const RunResult& run, const std::string& name)
{
    return run.exitCode == 1 && run.err.find("Caught " + name) != std::string::npos;
}

bool IsRunTimeError(const RunResult& run, int number)
{
    char expected[4];
    std::snprintf(expected, sizeof expected, "%03d", number);
    return run.exitCode == number &&
           std::regex_search(run.out, std::regex("Runtime error " + std::string(expected) + " at [^ ]+:[0-9]+\\.\n$"));
}

// strace options that make the program meet a fault at a call of a name on a file.
std::vector<std::string> AtCall(const std::string& file, const std::string& call, const std::string& fault)
{
    return e2e::Strace({"-P", file, "-P", e2e::AbsolutePath(file), "-e", "trace=" + call, "-e",
                        "inject=" + call + ":" + fault});
}

// Lines appended to X.LOG the way a mailer does, taking its lock, or the way a syslog daemon
// does, without one; numbered from first.
std::string Append(int first, int count, bool locking)
{
    std::string lines;
    for (int i = first; i < first + count; ++i)
        lines += "05-10-1993 appended line " + std::to_string(i) + "\r\n";
    const std::string script = "for i in $(seq " + std::to_string(first) + " " + std::to_string(first + count - 1) +
                               "); do printf '05-10-1993 appended line %d\\r\\n' $i >> X.LOG; done";
    if (locking)
        RunCommand({"flock", "-x", "X.LOG", "sh", "-c", script});
    else
        RunCommand({"sh", "-c", script});
    return lines;
}

// How often each call is made on the log and on the record during a run on the log.
std::map<std::string, int> CountCalls(const std::string& log, const std::vector<std::string>& calls)
{
    ClearDirectory();
    WriteFile("X.LOG", log);
    const std::string traceFile = e2e::AbsolutePath("calls.trace");
    std::string names;
    for (const std::string& call : calls)
        names += (names.empty() ? "" : ",") + call;
    std::vector<std::string> wrapper = {"strace", "-f", "-y", "-o", traceFile, "-e", "trace=" + names};
    for (const char* name : {"X.LOG", "TANSIVEX.RPL"})
        wrapper.insert(wrapper.end(), {"-P", name, "-P", e2e::AbsolutePath(name)});
    EXPECT_EQ(RunBinary(Monday, Job(), wrapper).exitCode, 0);
    std::map<std::string, int> counts;
    std::istringstream trace(ReadFile(traceFile));
    for (std::string line; std::getline(trace, line);) {
        const std::string file = line.find("TANSIVEX.RPL") != std::string::npos ? "TANSIVEX.RPL" : "X.LOG";
        for (const std::string& call : calls)
            if (line.find(call + "(") != std::string::npos)
                ++counts[file + " " + call];
    }
    return counts;
}

// A run killed at every call it makes on the log and on the record, in turn; lines appended after
// the kill by a writer with a lock and by one without; then a run for another log, which finishes
// the replacement first. The log must be the kept part and every appended line, in order.
TEST_F(RewriteTest, KilledAtAnyCallThenAppendedToLosesNothing)
{
    const std::vector<std::string> calls = {"pwrite64", "ftruncate", "fsync", "fsetxattr", "fremovexattr", "unlinkat"};
    struct Case { const char* why; std::string log; std::string kept; };
    const Case cases[] = {
        {"a log that shrinks", Log, Kept},
        {"a log that grows", Growing, Grown},
        {"a cut of a few bytes", ShortCut, CrLf({"05-03-1993 first kept"})},
    };
    int crashPoints = 0;
    int linesLost = 0;
    for (const Case& c : cases) {
        const std::map<std::string, int> counts = CountCalls(c.log, calls);
        ASSERT_GT(counts.size(), 3u) << c.why;
        for (const auto& [fileCall, count] : counts) {
            const std::string file = fileCall.substr(0, fileCall.find(' '));
            const std::string call = fileCall.substr(fileCall.find(' ') + 1);
            for (int when = 1; when <= count; ++when) {
                SCOPED_TRACE(testing::Message() << c.why << ", killed at " << call << " " << when << " on " << file);
                ClearDirectory();
                WriteFile("X.LOG", c.log);
                WriteFile("OTHER.LOG", CrLf({"05-01-1993 no line of the cut-off day"}));
                const RunResult killed =
                    RunBinary(Monday, Job(), AtCall(file, call, "signal=KILL:when=" + std::to_string(when)));
                ASSERT_TRUE(EndedBySignal(killed, "Killed")) << killed;
                std::string appended = Append(1, 40, when % 2 == 0);
                appended += Append(41, 40, when % 2 != 0);
                const RunResult next = RunBinary(Monday, Job("OTHER.LOG"));
                EXPECT_EQ(next.exitCode, 0) << next;
                const std::string log = ReadFile("X.LOG");
                EXPECT_EQ(log, c.kept + appended);
                EXPECT_FALSE(Exists("TANSIVEX.RPL"));
                ++crashPoints;
                for (int i = 1; i <= 80; ++i)
                    if (log.find("appended line " + std::to_string(i) + "\r\n") == std::string::npos)
                        ++linesLost;
            }
        }
    }
    RecordProperty("crashPoints", crashPoints);
    RecordProperty("appendedLinesLost", linesLost);
    EXPECT_EQ(linesLost, 0) << "over " << crashPoints << " crash points";
}

// The run that finishes a replacement, killed in turn: the first run killed before its cut, lines
// appended, the finishing run killed at one of its calls on the log, more lines, then a run that
// finishes. With a cut of a few bytes the finishing run moves the appended lines in many short
// steps, saving its progress between them.
TEST_F(RewriteTest, FinishingRunKilledThenAppendedToLosesNothing)
{
    const std::string kept = CrLf({"05-03-1993 first kept"});
    for (const char* call : {"pwrite64", "fsync", "ftruncate"}) {
        for (int when = 1; when <= 40; when += 7) {
            SCOPED_TRACE(testing::Message() << "the finishing run killed at " << call << " " << when);
            ClearDirectory();
            WriteFile("X.LOG", ShortCut);
            WriteFile("OTHER.LOG", CrLf({"05-01-1993 no line of the cut-off day"}));
            ASSERT_TRUE(EndedBySignal(RunBinary(Monday, Job(), AtCall("X.LOG", "ftruncate", "signal=KILL")), "Killed"));
            std::string appended = Append(1, 30, true);
            const RunResult killed =
                RunBinary(Monday, Job("OTHER.LOG"), AtCall("X.LOG", call, "signal=KILL:when=" + std::to_string(when)));
            appended += Append(31, 30, false);
            const RunResult next = RunBinary(Monday, Job("OTHER.LOG"));
            EXPECT_EQ(next.exitCode, 0) << killed << next;
            EXPECT_EQ(ReadFile("X.LOG"), kept + appended) << killed;
        }
    }
}

// A log that grows is lengthened before the work file goes over it: a writer without a lock that
// appends while the front is written puts its lines behind the new text, where they stay.
TEST_F(RewriteTest, WriterWithoutALockLosesNothingWhileAGrowingLogIsWritten)
{
    std::string growing = "05-03-1993 first kept\r";
    while (growing.size() < 300000)
        growing += "05-04-1993 a kept line with a lone CR at its end\r";
    std::string grown;
    for (std::size_t from = 0; from < growing.size();) {
        const std::size_t cr = growing.find('\r', from);
        grown += growing.substr(from, cr - from) + "\r\n";
        from = cr + 1;
    }
    WriteFile("X.LOG", growing);
    std::string appended;
    for (int i = 0; i < 200; ++i)
        appended += "05-10-1993 writer line " + std::to_string(i) + "\r\n";
    // The writer starts once the log has been lengthened to its new size, while the first write
    // over it waits two seconds, so its lines all come after the lengthening however slowly the
    // run starts.
    std::thread writer([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::error_code error;
        while (std::filesystem::file_size("X.LOG", error) < grown.size() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        FILE* log = std::fopen("X.LOG", "ab");
        for (int i = 0; i < 200; ++i) {
            const std::string line = "05-10-1993 writer line " + std::to_string(i) + "\r\n";
            std::fwrite(line.data(), 1, line.size(), log);
            std::fflush(log);
        }
        std::fclose(log);
    });
    // The first write over the log waits two seconds: the writer appends meanwhile.
    const RunResult run = RunBinary(Monday, Job(), AtCall("X.LOG", "pwrite64", "delay_enter=2000000:when=1"));
    writer.join();
    EXPECT_EQ(run.exitCode, 0) << run;
    const std::string log = ReadFile("X.LOG");
    EXPECT_TRUE(log == grown + appended) << log.size() << " bytes instead of " << grown.size() + appended.size();
}

std::string ProcFile(const std::filesystem::path& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// True when a run in this folder is held by strace at a read, its descriptor of the log at
// position: stopped under the tracer, in the read call, with every byte before position read.
bool RunHeldInReadAt(const std::string& log, std::uint64_t position)
{
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path();
    for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
        const std::filesystem::path proc = process.path();
        if (proc.filename().string().find_first_not_of("0123456789") != std::string::npos ||
            ProcFile(proc / "comm") != "tansivex\n" || std::filesystem::read_symlink(proc / "cwd", error) != here)
            continue;
        const std::string stat = ProcFile(proc / "stat");
        const std::size_t state = stat.rfind(')');
        if (state == std::string::npos || stat.compare(state, 4, ") t ") != 0 ||
            !ProcFile(proc / "syscall").starts_with(std::to_string(SYS_read) + " "))
            continue;
        for (const auto& fd : std::filesystem::directory_iterator(proc / "fd", error))
            if (std::filesystem::read_symlink(fd.path(), error) == here / log &&
                ProcFile(proc / "fdinfo" / fd.path().filename()).starts_with("pos:\t" + std::to_string(position) + "\n"))
                return true;
    }
    return false;
}

// The pass reads the log's end while a writer's append shows only its first bytes: the kept part
// must not end that line there and take the rest as a line of its own. The read that finds the
// end returns two seconds late; the writer puts the rest of the line, and one more, there
// meanwhile.
TEST_F(RewriteTest, AppendUnderWayAtTheEndOfTheTextStaysOneLine)
{
    const std::string log = "05-01-1993 gone\r\n05-03-1993 kept\r\n05-05-1993 ha";
    WriteFile("X.LOG", log);
    std::thread writer([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!RunHeldInReadAt("X.LOG", log.size()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        FILE* file = std::fopen("X.LOG", "ab");
        std::fputs("lf of a line\r\n05-06-1993 next\r\n", file);
        std::fclose(file);
    });
    const RunResult run = RunBinary(Monday, Job(), AtCall("X.LOG", "read", "delay_exit=2000000:when=2"));
    writer.join();
    EXPECT_EQ(run.exitCode, 0) << run;
    EXPECT_EQ(ReadFile("X.LOG"), "05-03-1993 kept\r\n05-05-1993 half of a line\r\n05-06-1993 next\r\n") << run;
}

// Another program cuts the log to nothing while the rewrite waits at a write: the run stops as
// file trouble, never claiming a log with a hole of NUL bytes; the work file stays whole and the
// record says the rewrite is spoiled, both set aside under names of their own that the note and
// the run record give, and the log loses the run's mark. The directory is not held: the next
// run, with -k, prunes the other logs and that log too, and never finishes the rewrite.
TEST_F(RewriteTest, LogCutShortByAnotherProgramIsRefusedForGood)
{
    std::string bigKept = "05-03-1993 first kept\r\n";
    while (bigKept.size() < 6 * 65521)
        bigKept += "05-04-1993 a kept line, long enough to fill a few copy blocks\r\n";
    for (const char* when : {"2", "5"}) {
        SCOPED_TRACE(testing::Message() << "cut during write " << when);
        ClearDirectory();
        WriteFile("X.LOG", CrLf({"05-01-1993 gone"}) + bigKept);
        // The rewrite has begun once the record is there; it then waits three seconds at the write.
        std::thread cut([] {
            while (!Exists("TANSIVEX.RPL"))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::filesystem::resize_file("X.LOG", 0);
        });
        const RunResult run =
            RunBinary(Monday, Job(), AtCall("X.LOG", "pwrite64", std::string("delay_enter=3000000:when=") + when));
        cut.join();
        EXPECT_EQ(run.exitCode, 252) << run;
        EXPECT_NE(run.out.find("Trouble with X.LOG\nTerminating Program\n"), std::string::npos) << run;
        const std::string said = "X.LOG was cut short by another program during its rewrite, which is given up: the "
                                 "log stays as that program left it. Its kept part is set aside in TANSIVEX.T01, its "
                                 "record in TANSIVEX.R01.";
        EXPECT_NE(run.err.find("tansivex: " + said + "\n"), std::string::npos) << run;
        EXPECT_EQ(MaskTimes(ReadFile("TANSIVEX.LOG")),
                  CrLf({Stamp("05-10-93"), "Processing X.LOG", "     Keeping 7 days.",
                        "X.LOG was cut short by another program during its rewrite, which is given up: the log "
                        "stays as that program left it.",
                        "Its kept part is set aside in TANSIVEX.T01, its record in TANSIVEX.R01."}));
        EXPECT_EQ(ReadFile("TANSIVEX.T01"), bigKept);
        EXPECT_EQ(ReadFile("TANSIVEX.R01").substr(0, 4), "P S ") << "the record says the rewrite is spoiled";
        EXPECT_FALSE(Exists("TANSIVEX.TMP"));
        EXPECT_FALSE(Exists("TANSIVEX.RPL"));
        EXPECT_EQ(getxattr("X.LOG", "user.tansivex.rewrite", nullptr, 0), -1) << "the run's mark is off the log";

        WriteFile("X.LOG", CrLf({"05-02-1993 logged after the cut", "05-03-1993 kept after the cut"}));
        WriteFile("Y.LOG", Log);
        WriteFile("LOGS.PRM", CrLf({"h", "h", "h", "TBS Y.LOG 7", "TBS X.LOG 7"}));
        const RunResult next = RunBinary(Monday, {"-k", "@LOGS.PRM"});
        EXPECT_EQ(next.exitCode, 0) << next;
        EXPECT_EQ(next.err, "") << next;
        EXPECT_EQ(ReadFile("Y.LOG"), Kept);
        EXPECT_EQ(ReadFile("X.LOG"), "05-03-1993 kept after the cut\r\n");
        EXPECT_EQ(ReadFile("TANSIVEX.T01"), bigKept) << "nothing of the kept part is destroyed";
        EXPECT_TRUE(Exists("TANSIVEX.R01"));
    }
}

// A kept part of six copy blocks, so that the rewrite makes several writes over the log.
std::string SixBlocksKept()
{
    std::string kept = "05-03-1993 first kept\r\n";
    while (kept.size() < 6 * 65521)
        kept += "05-04-1993 a kept line, long enough to fill a few copy blocks\r\n";
    return kept;
}

// Cuts X.LOG to nothing once its rewrite has begun, which the record's being there shows; the run
// waits three seconds at its second write over the log meanwhile. Gives up after a minute.
std::thread CutXLogOnceRecorded()
{
    return std::thread([] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!Exists("TANSIVEX.RPL") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::filesystem::resize_file("X.LOG", 0);
    });
}

std::vector<std::string> WaitAtSecondWrite()
{
    return AtCall("X.LOG", "pwrite64", "delay_enter=3000000:when=2");
}

// Standard error without the lines strace adds of its own (how it resolved a path it was given).
std::string WithoutStraceLines(const std::string& err)
{
    std::string kept;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("strace: ", 0) != 0)
            kept += line + "\n";
    return kept;
}

// What a run says of the spoiled rewrite of X.LOG, on standard error and in its run record.
const std::string CutShortLine = "X.LOG was cut short by another program during its rewrite, which is given up: the "
                                 "log stays as that program left it.";
const std::string SetAsideLine = "Its kept part is set aside in TANSIVEX.T01, its record in TANSIVEX.R01.";

// A parameter file whose first log another program cuts short during its rewrite: the run stops
// there as file trouble, the rewrite set aside, and the log after it is not touched.
TEST_F(RewriteTest, LogCutShortStopsTheParameterFileRunBeforeTheNextLog)
{
    const std::string bigKept = SixBlocksKept();
    WriteFile("X.LOG", CrLf({"05-01-1993 gone"}) + bigKept);
    WriteFile("Y.LOG", Log);
    WriteFile("LOGS.PRM", CrLf({"h", "h", "h", "TBS X.LOG 7", "TBS Y.LOG 7"}));
    std::thread cut = CutXLogOnceRecorded();
    const RunResult run = RunBinary(Monday, {"@LOGS.PRM"}, WaitAtSecondWrite());
    cut.join();
    EXPECT_EQ(run.exitCode, 252) << run;
    EXPECT_NE(run.out.find("Trouble with X.LOG\nTerminating Program\n"), std::string::npos) << run;
    EXPECT_EQ(run.out.find("Processing Y.LOG"), std::string::npos) << run;
    EXPECT_NE(run.err.find("Its kept part is set aside in TANSIVEX.T01, its record in TANSIVEX.R01."),
              std::string::npos)
        << run;
    EXPECT_EQ(MaskTimes(ReadFile("TANSIVEX.LOG")),
              CrLf({Stamp("05-10-93"), "Processing X.LOG", "     Keeping 7 days.",
                    "X.LOG was cut short by another program during its rewrite, which is given up: the log "
                    "stays as that program left it.",
                    "Its kept part is set aside in TANSIVEX.T01, its record in TANSIVEX.R01."}));
    EXPECT_EQ(ReadFile("Y.LOG"), Log);
    EXPECT_EQ(ReadFile("TANSIVEX.T01"), bigKept);
    EXPECT_FALSE(Exists("TANSIVEX.RPL"));
    EXPECT_FALSE(Exists("TANSIVEX.TMP"));
}

// The same with -k: the spoiled log's entry is skipped with the stop's first line, on the console
// and after the set-aside lines in the run record, the reason on standard error; no size is
// reported for it. The log after it is pruned, and the exit code is the file-trouble stop's. The
// next entry takes the directory's names, freed by the set-aside, for its own rewrite.
TEST_F(RewriteTest, LogCutShortIsSkippedWithKeepGoingAndTheNextLogPruned)
{
    const std::string bigKept = SixBlocksKept();
    WriteFile("X.LOG", CrLf({"05-01-1993 gone"}) + bigKept);
    WriteFile("Y.LOG", Log);
    WriteFile("LOGS.PRM", CrLf({"h", "h", "h", "TBS X.LOG 7", "TBS Y.LOG 7"}));
    std::thread cut = CutXLogOnceRecorded();
    const RunResult run = RunBinary(Monday, {"-k", "@LOGS.PRM"}, WaitAtSecondWrite());
    cut.join();
    EXPECT_EQ(run.exitCode, 252) << run;
    EXPECT_EQ(run.out, "Processing X.LOG\n     Keeping 7 days.\nTrouble with X.LOG\n"
                       "Processing Y.LOG\n     Keeping 7 days.\nY.LOG is now 70 bytes.\n")
        << run;
    EXPECT_EQ(WithoutStraceLines(run.err), "tansivex: " + CutShortLine + " " + SetAsideLine + "\n") << run;
    EXPECT_EQ(MaskTimes(ReadFile("TANSIVEX.LOG")),
              CrLf({Stamp("05-10-93"), "Processing X.LOG", "     Keeping 7 days.", CutShortLine, SetAsideLine,
                    "Trouble with X.LOG", "Processing Y.LOG", "     Keeping 7 days.", "     Y.LOG is 70 bytes.",
                    Stamp("05-10-93"), ""}));
    EXPECT_EQ(ReadFile("Y.LOG"), Kept);
    EXPECT_EQ(ReadFile("TANSIVEX.T01"), bigKept);
    EXPECT_EQ(ReadFile("TANSIVEX.R01").substr(0, 4), "P S ") << "the record says the rewrite is spoiled";
    EXPECT_FALSE(Exists("TANSIVEX.RPL"));
    EXPECT_FALSE(Exists("TANSIVEX.TMP"));
    EXPECT_FALSE(Exists("TANSIVEX.T02"));
    EXPECT_FALSE(Exists("TANSIVEX.R02"));
    EXPECT_EQ(getxattr("X.LOG", "user.tansivex.rewrite", nullptr, 0), -1) << "the run's mark is off the log";
    EXPECT_EQ(getxattr("Y.LOG", "user.tansivex.rewrite", nullptr, 0), -1);
}

// Where no name is free to set the spoiled rewrite aside, its record and work file keep the
// directory's names: the run stops there even with -k, since the next entry's pass would take
// the kept part for a stale work file and remove it.
TEST_F(RewriteTest, LogCutShortWithNoNameFreeStopsEvenWithKeepGoing)
{
    const std::string bigKept = SixBlocksKept();
    WriteFile("X.LOG", CrLf({"05-01-1993 gone"}) + bigKept);
    WriteFile("Y.LOG", Log);
    WriteFile("LOGS.PRM", CrLf({"h", "h", "h", "TBS X.LOG 7", "TBS Y.LOG 7"}));
    for (int number = 1; number <= 99; ++number)
        WriteFile("TANSIVEX.T" + std::string(number < 10 ? "0" : "") + std::to_string(number), "taken");
    std::thread cut = CutXLogOnceRecorded();
    const RunResult run = RunBinary(Monday, {"-k", "@LOGS.PRM"}, WaitAtSecondWrite());
    cut.join();
    EXPECT_EQ(run.exitCode, 252) << run;
    EXPECT_NE(run.out.find("Trouble with X.LOG\nTerminating Program\n"), std::string::npos) << run;
    EXPECT_EQ(run.out.find("Processing Y.LOG"), std::string::npos) << run;
    EXPECT_EQ(WithoutStraceLines(run.err),
              "tansivex: " + CutShortLine + " Its kept part is set aside in TANSIVEX.TMP, its record in TANSIVEX.RPL. "
              "No name was free to set them aside, so the next run stops at them.\n")
        << run;
    EXPECT_EQ(ReadFile("Y.LOG"), Log);
    EXPECT_EQ(ReadFile("TANSIVEX.TMP"), bigKept);
    EXPECT_EQ(ReadFile("TANSIVEX.RPL").substr(0, 4), "P S ") << "the record says the rewrite is spoiled";
    EXPECT_FALSE(Exists("TANSIVEX.R01"));
}

// A record of X.LOG in phase S beside its work file, as a run leaves them that stops after it
// saved the phase and before it set them aside: a run killed at its cut, its progress line then
// written over in place.
void LeaveSpoiledRecord()
{
    WriteFile("X.LOG", Log);
    ASSERT_TRUE(EndedBySignal(RunBinary(Monday, Job(), AtCall("X.LOG", "ftruncate", "signal=KILL")), "Killed"));
    ASSERT_TRUE(Exists("TANSIVEX.RPL"));
    const std::string progress = "P S 00000000000000000000 00000000000000000000";
    // The progress line carries the FNV-1a checksum of its text.
    std::uint64_t hash = 14695981039346656037ull;
    for (const char byte : progress) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 1099511628211ull;
    }
    char check[17];
    std::snprintf(check, sizeof check, "%016llx", static_cast<unsigned long long>(hash));
    const std::string line = progress + " " + check;
    std::fstream file("TANSIVEX.RPL", std::ios::in | std::ios::out | std::ios::binary);
    file.write(line.data(), static_cast<std::streamsize>(line.size()));
    file.close();
    ASSERT_EQ(ReadFile("TANSIVEX.RPL").substr(0, line.size() + 2), line + "\r\n");
}

// Where no name is free to set a spoiled rewrite aside, nothing moves and nothing of the kept
// part is lost: the run stops as it did before there were names to set it aside under.
TEST_F(RewriteTest, SpoiledRecordWithNoNameFreeHoldsAsBefore)
{
    ASSERT_NO_FATAL_FAILURE(LeaveSpoiledRecord());
    const std::string record = ReadFile("TANSIVEX.RPL");
    const std::string work = ReadFile("TANSIVEX.TMP");
    for (int number = 1; number <= 99; ++number)
        WriteFile("TANSIVEX.T" + std::string(number < 10 ? "0" : "") + std::to_string(number), "taken");
    WriteFile("Y.LOG", Log);
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run);
        const RunResult stopped = RunBinary(Monday, Job("Y.LOG"));
        EXPECT_TRUE(IsRunTimeError(stopped, 5)) << stopped;
        EXPECT_NE(stopped.err.find("no name TANSIVEX.R01 to TANSIVEX.R99 or TANSIVEX.T01 to TANSIVEX.T99 was free"),
                  std::string::npos) << stopped;
        EXPECT_EQ(ReadFile("TANSIVEX.RPL"), record);
        EXPECT_EQ(ReadFile("TANSIVEX.TMP"), work);
        EXPECT_FALSE(Exists("TANSIVEX.R01"));
        EXPECT_EQ(ReadFile("Y.LOG"), Log);
    }
}

// A record that says its rewrite was spoiled, left by a run that ended before it set the rewrite
// aside (or by an earlier version), is set aside by the next run, which then prunes as usual; a
// second one takes the next free names, and a name someone else holds is passed over.
TEST_F(RewriteTest, SpoiledRecordLeftBehindIsSetAside)
{
    for (const char* spoiled : {"first", "second"}) {
        SCOPED_TRACE(spoiled);
        ASSERT_NO_FATAL_FAILURE(LeaveSpoiledRecord());
        const std::string record = ReadFile("TANSIVEX.RPL");
        const std::string work = ReadFile("TANSIVEX.TMP");
        if (std::string(spoiled) == "second")
            WriteFile("TANSIVEX.T02", "someone else's");
        const std::string halfDone = ReadFile("X.LOG");
        WriteFile("Y.LOG", Log);
        const RunResult dry = RunBinary(Monday, {"-n", "TBS", "Y.LOG", "7"});
        EXPECT_EQ(dry.exitCode, 0) << dry;
        EXPECT_EQ(dry.out.substr(0, dry.out.find('\n') + 1),
                  "A spoiled replacement of " + e2e::AbsolutePath("X.LOG") + " would be set aside first.\n");
        EXPECT_EQ(ReadFile("TANSIVEX.RPL"), record) << "a dry run sets nothing aside";
        const RunResult run = RunBinary(Monday, Job("Y.LOG"));
        EXPECT_EQ(run.exitCode, 0) << run;
        EXPECT_EQ(ReadFile("Y.LOG"), Kept);
        EXPECT_EQ(ReadFile("X.LOG"), halfDone) << "the log is left as it is";
        EXPECT_EQ(getxattr("X.LOG", "user.tansivex.rewrite", nullptr, 0), -1) << "the run's mark is off the log";
        const std::string number = std::string(spoiled) == "first" ? "1" : "2";
        const std::string workAside = std::string(spoiled) == "first" ? "TANSIVEX.T01" : "TANSIVEX.T03";
        EXPECT_EQ(ReadFile(workAside), work);
        EXPECT_EQ(ReadFile("TANSIVEX.R0" + number), record);
        EXPECT_FALSE(Exists("TANSIVEX.RPL"));
        EXPECT_FALSE(Exists("TANSIVEX.TMP"));
        EXPECT_NE(run.err.find("Its kept part is set aside in " + workAside + ", its record in TANSIVEX.R0" + number +
                               "."),
                  std::string::npos) << run;
        EXPECT_NE(ReadFile("TANSIVEX.LOG").find("Its kept part is set aside in " + workAside), std::string::npos);
    }
    EXPECT_EQ(ReadFile("TANSIVEX.T02"), "someone else's");
}

// A run in another folder meets the log that a run in the first left half rewritten: the log
// carries the fact, so that run does not prune it and says where the record is; the first
// folder's next run then finishes the replacement.
TEST_F(RewriteTest, HalfRewrittenLogIsLeftAloneFromAnotherFolder)
{
    std::filesystem::create_directory("a");
    std::filesystem::create_directory("b");
    std::filesystem::current_path("a");
    WriteFile("X.LOG", Log);
    ASSERT_TRUE(EndedBySignal(RunBinary(Monday, Job(), AtCall("X.LOG", "ftruncate", "signal=KILL")), "Killed"));
    const std::string halfDone = ReadFile("X.LOG");
    const std::string logPath = e2e::AbsolutePath("X.LOG");
    const std::string recordPath = e2e::AbsolutePath("TANSIVEX.RPL");
    std::filesystem::current_path("../b");
    const RunResult elsewhere = RunBinary(Monday, Job(logPath));
    EXPECT_TRUE(IsRunTimeError(elsewhere, 5)) << elsewhere;
    EXPECT_NE(elsewhere.err.find("carries the mark of a rewrite recorded in \"" + recordPath +
                                 "\": if a run left that replacement unfinished, run tansivex in that folder to "
                                 "finish it"),
              std::string::npos) << elsewhere;
    const RunResult dry = RunBinary(Monday, {"--dry-run", "TBS", logPath, "7"});
    EXPECT_TRUE(IsRunTimeError(dry, 5)) << dry;
    EXPECT_EQ(ReadFile(logPath), halfDone);
    EXPECT_FALSE(Exists("TANSIVEX.RPL"));
    EXPECT_FALSE(Exists("TANSIVEX.TMP"));
    std::filesystem::current_path("../a");
    const RunResult home = RunBinary(Monday, Job());
    EXPECT_EQ(home.exitCode, 0) << home;
    EXPECT_EQ(ReadFile("X.LOG"), Kept);
    EXPECT_EQ(getxattr("X.LOG", "user.tansivex.rewrite", nullptr, 0), -1) << "the mark goes with the record";
}

// A mark whose record is gone (a copy of the log made with its attributes, say) is refused too,
// and the note says how to remove it; without the mark the log is pruned as usual.
TEST_F(RewriteTest, StaleMarkSaysHowToRemoveIt)
{
    WriteFile("X.LOG", Log);
    const std::string mark = "/nowhere/TANSIVEX.RPL";
    ASSERT_EQ(setxattr("X.LOG", "user.tansivex.rewrite", mark.data(), mark.size(), 0), 0);
    const RunResult run = RunBinary(Monday, Job());
    EXPECT_TRUE(IsRunTimeError(run, 5)) << run;
    EXPECT_EQ(run.err, "tansivex: X.LOG carries the mark of a rewrite recorded in \"/nowhere/TANSIVEX.RPL\": if a run "
                       "left that replacement unfinished, run tansivex in that folder to finish it; if the log is "
                       "whole, remove the mark with setfattr -x user.tansivex.rewrite " +
                           e2e::AbsolutePath("X.LOG") + "\n");
    EXPECT_EQ(ReadFile("X.LOG"), Log);
    ASSERT_EQ(removexattr("X.LOG", "user.tansivex.rewrite"), 0);
    EXPECT_EQ(RunBinary(Monday, Job()).exitCode, 0);
    EXPECT_EQ(ReadFile("X.LOG"), Kept);
}

// Where the file system keeps no extended attributes the run says so, once, and goes on; a kill
// there is still finished by the next run in the folder.
TEST_F(RewriteTest, FileSystemWithoutMarksIsSaidOnceAndTheRunGoesOn)
{
    const std::vector<std::string> noMarks =
        e2e::Strace({"-P", "X.LOG", "-P", e2e::AbsolutePath("X.LOG"), "-e", "trace=fsetxattr,fgetxattr,fremovexattr",
                     "-e", "inject=fsetxattr,fgetxattr,fremovexattr:error=EOPNOTSUPP"});
    WriteFile("X.LOG", Log);
    WriteFile("LOGS.PRM", CrLf({"h", "h", "h", "TBS X.LOG 7", "TBS X.LOG 8"}));
    const RunResult run = RunBinary(Monday, {"LOGS.PRM"}, noMarks);
    EXPECT_EQ(run.exitCode, 0) << run;
    // strace has its own lines on standard error; the program's is the last, and said once for both jobs.
    const std::string note = "tansivex: the file system of X.LOG keeps no extended attributes: while it is rewritten, "
                             "a run in another folder cannot tell\n";
    ASSERT_GE(run.err.size(), note.size()) << run;
    EXPECT_EQ(run.err.substr(run.err.size() - note.size()), note) << run;
    EXPECT_EQ(run.err.find("tansivex:"), run.err.size() - note.size()) << run;
    EXPECT_EQ(ReadFile("X.LOG"), Kept);

    WriteFile("X.LOG", Log);
    const RunResult cut = RunBinary(Monday, Job(),
                                    e2e::Strace({"-P", "X.LOG", "-P", e2e::AbsolutePath("X.LOG"), "-e",
                                                 "trace=fsetxattr,ftruncate", "-e", "inject=fsetxattr:error=EOPNOTSUPP",
                                                 "-e", "inject=ftruncate:signal=KILL"}));
    ASSERT_TRUE(EndedBySignal(cut, "Killed")) << cut;
    const RunResult next = RunBinary(Monday, {"LOGS.PRM"}, noMarks);
    EXPECT_EQ(next.exitCode, 0) << next;
    EXPECT_EQ(ReadFile("X.LOG"), Kept);
}

// A record that this version cannot finish, or whose log is the activity log itself: the run
// stops with access denied and says why and what to do; it adds a run record only to an
// activity log that is not the half-rewritten log.
TEST_F(RewriteTest, RecordsNoRunCanFinishAreExplained)
{
    // An earlier version's record: its title had no number, its progress line was shorter.
    WriteFile("X.LOG", Log);
    WriteFile("TANSIVEX.TMP", Kept);
    const std::string old = "P C 00000000000000000000 0123456789abcdef\r\nTANSIVEX replacement record\r\nlog 1 2 " +
                            e2e::AbsolutePath("X.LOG") + "\r\nwork 1 3\r\nkept 70\r\ntail 102\r\ncheck 0\r\n";
    WriteFile("TANSIVEX.RPL", old);
    RunResult run = RunBinary(Monday, Job());
    EXPECT_TRUE(IsRunTimeError(run, 5)) << run;
    const std::string reason =
        "the record was left by an earlier version of tansivex, whose rewrites this version does not finish";
    EXPECT_EQ(run.err, StuckNote(e2e::AbsolutePath("X.LOG"), reason));
    EXPECT_EQ(MaskTimes(ReadFile("TANSIVEX.LOG")), StuckRunRecord(e2e::AbsolutePath("X.LOG"), reason));
    EXPECT_EQ(ReadFile("TANSIVEX.RPL"), old);
    EXPECT_EQ(ReadFile("X.LOG"), Log);

    // The activity log killed in its own rewrite, its work file then lost: the half-rewritten
    // activity log gets no line, and standard error says which log and why.
    ClearDirectory();
    const std::string earlier = CrLf({Stamp("05-01-93"), "an earlier run", Stamp("05-01-93"), "", Stamp("05-03-93"),
                                      "a run of the cut-off day", Stamp("05-03-93"), ""});
    WriteFile("TANSIVEX.LOG", earlier);
    ASSERT_TRUE(EndedBySignal(RunBinary(Monday, {"TANSIVEX", "TANSIVEX.LOG", "7"},
                                        AtCall("TANSIVEX.LOG", "ftruncate", "signal=KILL")),
                              "Killed"));
    std::filesystem::remove("TANSIVEX.TMP");
    const std::string halfDone = ReadFile("TANSIVEX.LOG");
    run = RunBinary(Monday, Job());
    EXPECT_TRUE(IsRunTimeError(run, 5)) << run;
    EXPECT_EQ(run.err,
              StuckNote(e2e::AbsolutePath("TANSIVEX.LOG"), "the work file cannot be used (TANSIVEX.TMP is not found)"));
    EXPECT_EQ(ReadFile("TANSIVEX.LOG"), halfDone);
    EXPECT_TRUE(Exists("TANSIVEX.RPL"));
}

// A record whose check fails was whole once or was made by someone else: it is kept as it is,
// and so are the log and the work file, and the run says why. Only a record that never reached
// the disk whole goes.
TEST_F(RewriteTest, RecordFailingItsCheckIsKept)
{
    WriteFile("X.LOG", Log);
    ASSERT_TRUE(EndedBySignal(RunBinary(Monday, Job(), AtCall("X.LOG", "ftruncate", "signal=KILL")), "Killed"));
    std::string record = ReadFile("TANSIVEX.RPL");
    const std::size_t kept = record.find("\r\nkept ");
    ASSERT_NE(kept, std::string::npos) << record;
    record[kept + 7] = record[kept + 7] == '9' ? '8' : '9';
    WriteFile("TANSIVEX.RPL", record);
    const std::string halfDone = ReadFile("X.LOG");
    const std::string work = ReadFile("TANSIVEX.TMP");
    const RunResult run = RunBinary(Monday, Job());
    EXPECT_TRUE(IsRunTimeError(run, 5)) << run;
    EXPECT_EQ(run.err, StuckNote("a log", "the record is whole but fails its check, so nothing it says can be relied "
                                          "on; it is kept as it is"));
    EXPECT_EQ(ReadFile("TANSIVEX.RPL"), record);
    EXPECT_EQ(ReadFile("TANSIVEX.TMP"), work);
    EXPECT_EQ(ReadFile("X.LOG"), halfDone);

    // Cut short before its check line, it never reached the disk whole: its run never touched
    // the log, and it goes.
    WriteFile("TANSIVEX.RPL", record.substr(0, record.size() / 2));
    WriteFile("Y.LOG", Log);
    const RunResult next = RunBinary(Monday, Job("Y.LOG"));
    EXPECT_EQ(next.exitCode, 0) << next;
    EXPECT_FALSE(Exists("TANSIVEX.RPL"));
    EXPECT_EQ(ReadFile("Y.LOG"), Kept);
}

// A log reached through a folder whose name holds CR, LF, ESC and BEL: the record holds the path
// escaped, on one line, so no byte of the name makes a field, and the next run finds the log by
// it and finishes the rewrite.
TEST_F(RewriteTest, NameOfAnyBytesCannotMakeAFieldOfTheRecord)
{
    const std::string folder = "A\rkept 1\r\nB\n\x1b]0;T\a";
    std::filesystem::create_directory(folder);
    std::filesystem::create_directory_symlink(folder, "L");
    WriteFile(folder + "/X.LOG", Log);
    WriteFile("LOGS.PRM", CrLf({"h", "h", "h", "TBS L/X.LOG 7"}));
    ASSERT_TRUE(EndedBySignal(RunBinary(Monday, {"@LOGS.PRM"}, AtCall(folder + "/X.LOG", "ftruncate", "signal=KILL")),
                              "Killed"));
    const std::string record = ReadFile("TANSIVEX.RPL");
    std::size_t lineEnds = 0;
    for (std::size_t at = record.find("\r\n"); at != std::string::npos; at = record.find("\r\n", at + 2))
        ++lineEnds;
    EXPECT_EQ(lineEnds, 8u) << record;
    EXPECT_NE(record.find("/A\\x0dkept 1\\x0d\\x0aB\\x0a\\x1b]0;T\\x07/X.LOG\r\nwork "), std::string::npos)
        << record;
    EXPECT_EQ(record.find("\r\nkept 1\r\n"), std::string::npos) << record;
    const RunResult next = RunBinary(Monday, Job("Y.LOG"));
    EXPECT_EQ(next.exitCode, 4) << next;  // no Y.LOG: the finished replacement is what counts here
    EXPECT_FALSE(Exists("TANSIVEX.RPL"));
    EXPECT_EQ(ReadFile(folder + "/X.LOG"), Kept);
}

// Another user's record is never finished and never removed: the note names its owner and says
// to run as that user.
TEST_F(RewriteTest, AnotherUsersRecordIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a record to another user needs root";
    WriteFile("X.LOG", Log);
    ASSERT_TRUE(EndedBySignal(RunBinary(Monday, Job(), AtCall("X.LOG", "ftruncate", "signal=KILL")), "Killed"));
    ASSERT_EQ(chown("TANSIVEX.RPL", 65534, 65534), 0);
    const std::string record = ReadFile("TANSIVEX.RPL");
    const std::string log = ReadFile("X.LOG");
    const RunResult run = RunBinary(Monday, Job());
    EXPECT_TRUE(IsRunTimeError(run, 5)) << run;
    EXPECT_EQ(run.err, "tansivex: TANSIVEX.RPL belongs to user nobody, not to user root: not used; run as that user to "
                       "finish it\n");
    EXPECT_EQ(ReadFile("TANSIVEX.RPL"), record);
    EXPECT_EQ(ReadFile("TANSIVEX.TMP"), Kept);
    EXPECT_EQ(ReadFile("X.LOG"), log);
}

}  // namespace
