// tests/e2e/safety_test.cpp - what keeps a log safe where the program really runs: links and odd
// files planted in its way, locks held by other programs, two runs at once, a run killed inside
// its replacement, signals during the rewrite and the order of the flushes. Every fault is made
// from outside: by the file system, by other processes, by strace.
#include "support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using e2e::Monday;

using testsupport::CrLf;
using testsupport::Exists;
using testsupport::MaskTimes;
using testsupport::ReadFile;
using e2e::RunBinary;
using e2e::RunCommand;
using e2e::RunResult;
using testsupport::Stamp;
using testsupport::WriteFile;


const std::string Kept = CrLf({"05-03-1993 first kept", "05-04-1993 second kept", "05-09-1993 third kept"});
const std::string Log = CrLf({"05-01-1993 gone", "05-02-1993 gone too"}) + Kept;

using SafetyTest = testsupport::Scratch;

using TracedSafetyTest = e2e::TracedTest;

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

mode_t ModeOf(const std::string& name)
{
    struct stat status {};
    return stat(name.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// strace options that make the program meet a fault at the first call of a name on a file.
std::vector<std::string> AtCall(const std::string& file, const std::string& call, const std::string& fault)
{
    return e2e::Strace({"-P", file, "-P", e2e::AbsolutePath(file), "-e", "trace=" + call, "-e",
                        "inject=" + call + ":" + fault});
}

// Links planted where the program keeps its own files: a work file is removed by its name and
// made anew, never opened, so the run goes on; the record and the activity log stop the run with
// access denied before it writes anything. Either way what the link points to is neither
// written nor created.
TEST_F(SafetyTest, PlantedLinksAreRefused)
{
    struct Case {
        const char* why;
        const char* name;   // the entry planted in the directory
        bool hardLink;      // otherwise a symbolic link
        bool targetExists;  // otherwise the link dangles
        bool removed;       // the entry is removed and the prune goes on; otherwise access denied
        bool leftAlone;     // another name than the program's: the prune goes on beside it
    };
    const Case cases[] = {
        {"symbolic link as the work file", "TANSIVEX.TMP", false, true, true, false},
        {"in lower case: some other file, which the lookup leaves alone", "tansivex.tmp", false, true, false, true},
        {"the record in lower case, left alone likewise", "tansivex.rpl", false, true, false, true},
        {"dangling: its target must not be created", "TANSIVEX.TMP", false, false, true, false},
        {"hard link as the work file", "TANSIVEX.TMP", true, true, true, false},
        {"symbolic link as the replacement record", "TANSIVEX.RPL", false, true, false, false},
        {"hard link as the activity log", "TANSIVEX.LOG", true, true, false, false},
        {"symbolic link as the run lock", "TANSIVEX.LCK", false, true, false, false},
        {"dangling link as the run lock", "TANSIVEX.LCK", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        testsupport::ClearDirectory();
        std::filesystem::create_directory("elsewhere");
        WriteFile("X.LOG", Log);
        const std::string target = "elsewhere/precious";
        if (c.targetExists)
            WriteFile(target, "precious bytes\r\n");
        if (c.hardLink)
            std::filesystem::create_hard_link(target, c.name);
        else
            std::filesystem::create_symlink(std::filesystem::absolute(target), c.name);

        const RunResult run = RunBinary(Monday, Job());
        if (c.removed) {
            EXPECT_EQ(run.exitCode, 0) << run;
            EXPECT_EQ(ReadFile("X.LOG"), Kept);
            EXPECT_FALSE(Exists(c.name));
        } else if (c.leftAlone) {
            EXPECT_EQ(run.exitCode, 0) << run;
            EXPECT_EQ(ReadFile("X.LOG"), Kept);
            EXPECT_TRUE(std::filesystem::is_symlink(c.name));
            EXPECT_NE(run.err.find(std::string("tansivex: ") + c.name + " is not "), std::string::npos) << run;
        } else {
            EXPECT_TRUE(IsRunTimeError(run, 5)) << run;
            EXPECT_EQ(ReadFile("X.LOG"), Log);
            EXPECT_NE(run.err.find(std::string("tansivex: ") + c.name), std::string::npos) << run;
        }
        if (c.targetExists)
            EXPECT_EQ(ReadFile(target), "precious bytes\r\n");
        else
            EXPECT_FALSE(Exists(target));
    }
}

// The activity log may be the user's own link to elsewhere; a link that someone else planted is
// refused before anything is written through it.
TEST_F(SafetyTest, ActivityLogLinkIsFollowedOnlyWhenItIsTheUsersOwn)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a link to another user needs root";
    std::filesystem::create_directory("elsewhere");
    WriteFile("X.LOG", Log);
    WriteFile("elsewhere/TANSIVEX.LOG", "");
    std::filesystem::create_symlink(std::filesystem::absolute("elsewhere/TANSIVEX.LOG"), "TANSIVEX.LOG");

    RunResult run = RunBinary(Monday, Job());
    ASSERT_EQ(run.exitCode, 0) << run;
    EXPECT_EQ(MaskTimes(ReadFile("elsewhere/TANSIVEX.LOG")).substr(0, 30), Stamp("05-10-93"));
    EXPECT_EQ(ReadFile("X.LOG"), Kept);

    const std::string before = ReadFile("elsewhere/TANSIVEX.LOG");
    ASSERT_EQ(lchown("TANSIVEX.LOG", 65534, 65534), 0);
    WriteFile("X.LOG", Log);
    run = RunBinary(Monday, Job());
    EXPECT_TRUE(IsRunTimeError(run, 5)) << run;
    EXPECT_EQ(ReadFile("elsewhere/TANSIVEX.LOG"), before);
    EXPECT_EQ(ReadFile("X.LOG"), Log);
}

// The work file holds a copy of a possibly private log: it is the program's alone whatever the
// umask, and an old work file of another mode is made so too.
TEST_F(SafetyTest, WorkFileIsPrivate)
{
    const std::vector<std::string> noUmask = {"sh", "-c", "umask 000; exec \"$0\" \"$@\""};
    WriteFile("X.LOG", CrLf({"05-01-1993 no line of the cut-off day"}));
    RunResult run = RunBinary(Monday, Job(), noUmask);
    ASSERT_EQ(run.exitCode, 0) << run;
    EXPECT_EQ(ReadFile("TANSIVEX.TMP"), "") << "a pass without a match leaves the work file empty";
    EXPECT_EQ(ModeOf("TANSIVEX.TMP"), 0600u);

    std::filesystem::permissions("TANSIVEX.TMP", std::filesystem::perms::all);
    run = RunBinary(Monday, Job(), noUmask);
    ASSERT_EQ(run.exitCode, 0) << run;
    EXPECT_EQ(ModeOf("TANSIVEX.TMP"), 0600u);
}

// A log that is the work file under any name would be emptied by its own pass: refused first.
TEST_F(SafetyTest, LogThatIsTheWorkFileIsRefused)
{
    WriteFile("TANSIVEX.TMP", Log);
    RunResult run = RunBinary(Monday, Job("TANSIVEX.TMP"));
    EXPECT_TRUE(IsRunTimeError(run, 5)) << run;
    EXPECT_EQ(ReadFile("TANSIVEX.TMP"), Log);

    std::filesystem::remove("TANSIVEX.TMP");
    std::filesystem::create_directory("logs");
    WriteFile("logs/x.log", Log);
    std::filesystem::create_symlink(std::filesystem::absolute("logs/x.log"), "MINE.LOG");
    std::filesystem::create_symlink(std::filesystem::absolute("logs/x.log"), "TANSIVEX.TMP");
    run = RunBinary(Monday, Job("MINE.LOG"));
    EXPECT_TRUE(IsRunTimeError(run, 5)) << run;
    EXPECT_EQ(ReadFile("logs/x.log"), Log);
}

// Anything but a regular file counts as absent, and looking at it never blocks: a FIFO without a
// writer would hold an open for reading for ever, a device would read for ever.
TEST_F(SafetyTest, LogThatIsNoRegularFileCountsAsAbsent)
{
    ASSERT_EQ(mkfifo("PIPE.LOG", 0644), 0);
    struct Case { const char* name; std::string shown; };
    const Case cases[] = {{"PIPE.LOG", "PIPE.LOG"}, {"/dev/zero", "/DEV/ZERO"}, {"/dev/null", "/DEV/NULL"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = RunBinary(Monday, Job(c.name));
        EXPECT_EQ(run.exitCode, 4) << run;
        EXPECT_NE(run.out.find("Log File - " + c.shown + " NOT FOUND."), std::string::npos) << run;
        EXPECT_LT(run.seconds, 20.0);
    }
}

// A parameter file need not be a regular file: a here-document through /dev/stdin still works.
TEST_F(SafetyTest, ParameterFileFromStandardInputStillWorks)
{
    WriteFile("X.LOG", Log);
    const std::vector<std::string> hereDocument = {
        "sh", "-c", "exec \"$0\" \"$@\" <<'END'\nheader\r\nheader\r\nheader\r\nTBS X.LOG 7\r\nEND\n"};
    const RunResult run = RunBinary(Monday, {"/dev/stdin"}, hereDocument);
    EXPECT_EQ(run.exitCode, 0) << run;
    EXPECT_EQ(ReadFile("X.LOG"), Kept);
}

// The lock holders of these tests touch "held" once they hold their lock; the run starts only
// then, however slowly the holder starts.
bool WaitUntilHeld()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists("held")) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Another program that holds the log locked for longer than a few seconds makes it count as
// absent, whichever kind of lock it holds; the log is not touched.
TEST_F(SafetyTest, LogLockedByAnotherProgramCountsAsAbsent)
{
    const std::vector<std::vector<std::string>> holders = {
        {"flock", "-x", "X.LOG", "sh", "-c", "touch held; exec sleep 8"},
        {"python3", "-c",
         "import fcntl, time; f = open('X.LOG', 'r+'); fcntl.lockf(f, fcntl.LOCK_EX); open('held', 'w'); time.sleep(8)"},
    };
    for (const std::vector<std::string>& holder : holders) {
        SCOPED_TRACE(holder.front());
        WriteFile("X.LOG", Log);
        std::filesystem::remove("held");
        std::thread hold([&] { RunCommand(holder); });
        ASSERT_TRUE(WaitUntilHeld()) << "the holder never took its lock";
        const RunResult run = RunBinary(Monday, Job());
        hold.join();
        EXPECT_EQ(run.exitCode, 4) << run;
        EXPECT_NE(run.out.find("Log File - X.LOG NOT FOUND."), std::string::npos) << run;
        EXPECT_GE(run.seconds, 2.5) << "a lock held for a moment is waited for";
        EXPECT_EQ(ReadFile("X.LOG"), Log);
    }
}

// A writer that takes the lock for each line waits while the log is pruned, and every line it
// wrote is there afterwards, behind the kept part.
TEST_F(SafetyTest, LockingWriterWaitsAndLosesNothing)
{
    std::string bigKept = "05-03-1993 first kept\r\n";
    while (bigKept.size() < 8 * 1024 * 1024)
        bigKept += "05-04-1993 a kept line of the log, long enough to make the copy take a while\r\n";
    WriteFile("X.LOG", CrLf({"05-01-1993 gone"}) + bigKept);
    std::thread writer([] {
        for (int i = 0; i < 60; ++i) {
            RunCommand({"flock", "-x", "X.LOG", "sh", "-c", "printf 'writer line %d\\r\\n' " + std::to_string(i) +
                                                             " >> X.LOG"});
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const RunResult run = RunBinary(Monday, Job());
    writer.join();
    EXPECT_EQ(run.exitCode, 0) << run;
    const std::string log = ReadFile("X.LOG");
    ASSERT_GE(log.size(), bigKept.size());
    EXPECT_TRUE(log.compare(0, bigKept.size(), bigKept) == 0) << "the kept part is whole and first";
    std::string lines;
    for (int i = 0; i < 60; ++i)
        lines += "writer line " + std::to_string(i) + "\r\n";
    EXPECT_EQ(log.substr(bigKept.size()), lines);
}

// A writer that appends without any lock, as mailers and syslog daemons do, while the pass's work
// file is being flushed: every line it appended is moved behind the kept part, whole and in order.
TEST_F(TracedSafetyTest, WriterWithoutALockLosesNothingAppendedBeforeTheCut)
{
    WriteFile("X.LOG", Log);
    std::string appended;
    for (int i = 0; i < 200; ++i)
        appended += "05-10-1993 writer line " + std::to_string(i) + "\r\n";
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        FILE* log = std::fopen("X.LOG", "ab");
        for (int i = 0; i < 200; ++i) {
            const std::string line = "05-10-1993 writer line " + std::to_string(i) + "\r\n";
            std::fwrite(line.data(), 1, line.size(), log);
            std::fflush(log);
        }
        std::fclose(log);
    });
    const RunResult run = RunBinary(Monday, Job(), AtCall("TANSIVEX.TMP", "fsync", "delay_enter=1500000"));
    writer.join();
    EXPECT_EQ(run.exitCode, 0) << run;
    EXPECT_EQ(ReadFile("X.LOG"), Kept + appended);
    EXPECT_EQ(ReadFile("TANSIVEX.TMP"), "<TANSIVEX.TMP cannot be read>");
}

// The log named twice in one parameter file, under two spellings, and the activity log pruning
// itself: the job's own locks never stand in its way.
TEST_F(SafetyTest, SameLogTwiceAndTheActivityLogItself)
{
    WriteFile("X.LOG", Log);
    WriteFile("TANSIVEX.LOG", CrLf({Stamp("05-08-93"), "gone", Stamp("05-08-93"), "", Stamp("05-09-93"), "kept",
                                    Stamp("05-09-93"), ""}));
    WriteFile("LOGS.PRM", CrLf({"h", "h", "h", "TBS X.LOG 7", "tbs x.log 7", "TANSIVEX TANSIVEX.LOG 1"}));
    const RunResult run = RunBinary(Monday, {"LOGS.PRM"});
    EXPECT_EQ(run.exitCode, 0) << run;
    EXPECT_EQ(ReadFile("X.LOG"), Kept);
    EXPECT_EQ(MaskTimes(ReadFile("TANSIVEX.LOG")).substr(0, 38), CrLf({Stamp("05-09-93"), "kept"}));
    EXPECT_FALSE(Exists("TANSIVEX.TMP"));
    EXPECT_FALSE(Exists("TANSIVEX.RPL"));
}

// Two runs started together in one directory take turns: both end well, the log is the kept
// part, and the activity log holds two whole run records one after the other.
TEST_F(SafetyTest, TwoRunsAtOnceTakeTurns)
{
    const std::string record = CrLf({Stamp("05-10-93"), "Processing X.LOG", "     Keeping 7 days.",
                                     "     X.LOG is " + std::to_string(Kept.size()) + " bytes.", Stamp("05-10-93"), ""});
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        WriteFile("X.LOG", Log);
        std::filesystem::remove("TANSIVEX.LOG");
        RunResult first;
        std::thread other([&] { first = RunBinary(Monday, Job()); });
        const RunResult second = RunBinary(Monday, Job());
        other.join();
        EXPECT_EQ(first.exitCode, 0) << first;
        EXPECT_EQ(second.exitCode, 0) << second;
        EXPECT_EQ(ReadFile("X.LOG"), Kept);
        EXPECT_EQ(MaskTimes(ReadFile("TANSIVEX.LOG")), record + record);
    }
}

// A run that cannot have the directory to itself within a minute stops with access denied and
// writes no run record, which would interleave with the running one's.
TEST_F(SafetyTest, RunThatWaitsTooLongForAnotherStops)
{
    WriteFile("X.LOG", Log);
    ASSERT_EQ(RunCommand({"sh", "-c",
                          "flock -x TANSIVEX.LCK sh -c 'touch held; exec sleep 90' </dev/null >/dev/null 2>&1 & "
                          "echo $! > holder.pid"})
                  .exitCode,
              0);
    ASSERT_TRUE(WaitUntilHeld()) << "the holder never took its lock";
    const RunResult run = RunBinary(Monday, Job());
    RunCommand({"sh", "-c", "pkill -P \"$(cat holder.pid)\"; kill \"$(cat holder.pid)\""});
    EXPECT_TRUE(IsRunTimeError(run, 5)) << run;
    EXPECT_GE(run.seconds, 55.0);
    EXPECT_FALSE(Exists("TANSIVEX.LOG"));
    EXPECT_EQ(ReadFile("X.LOG"), Log);
}


// Prunes X.LOG and kills the run just before it cuts the log, which it has begun to rewrite.
void KillAtTheCut()
{
    const RunResult killed = RunBinary(Monday, Job(), AtCall("X.LOG", "ftruncate", "signal=KILL"));
    EXPECT_TRUE(EndedBySignal(killed, "Killed")) << killed;
}

// A run killed inside its replacement leaves the kept part whole in the work file; the next run in
// the directory, whatever it was started for, finishes the replacement first.
TEST_F(TracedSafetyTest, KilledReplacementIsFinishedByTheNextRun)
{
    // A log of lone CR line ends whose first line matches: its kept part, every CR given its LF,
    // is longer than the log, which has to grow.
    const std::string growing = "05-03-1993 first kept\r05-04-1993 second kept\r";
    const std::string grown = "05-03-1993 first kept\r\n05-04-1993 second kept\r\n";
    struct Case { const char* why; std::string log; std::string kept; std::string file; std::string call; };
    const Case cases[] = {
        {"before the first write over the log", Log, Kept, "X.LOG", "pwrite64"},
        {"before the cut", Log, Kept, "X.LOG", "ftruncate"},
        {"before the log is flushed", Log, Kept, "X.LOG", "fsync"},
        {"before the record is erased", Log, Kept, "TANSIVEX.RPL", "unlinkat"},
        {"a growing log, before it is written", growing, grown, "X.LOG", "pwrite64"},
        {"a growing log, before its cut", growing, grown, "X.LOG", "ftruncate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        testsupport::ClearDirectory();
        WriteFile("X.LOG", c.log);
        WriteFile("OTHER.LOG", CrLf({"05-01-1993 no line of the cut-off day"}));
        const RunResult killed = RunBinary(Monday, Job(), AtCall(c.file, c.call, "signal=KILL"));
        EXPECT_TRUE(EndedBySignal(killed, "Killed")) << killed;
        EXPECT_EQ(ReadFile("TANSIVEX.TMP"), c.kept);
        ASSERT_TRUE(Exists("TANSIVEX.RPL"));

        const RunResult next = RunBinary(Monday, Job("OTHER.LOG"));
        EXPECT_EQ(next.exitCode, 0) << next;
        EXPECT_EQ(ReadFile("X.LOG"), c.kept);
        EXPECT_FALSE(Exists("TANSIVEX.RPL"));
        EXPECT_EQ(ReadFile("TANSIVEX.TMP"), "") << "the other job's pass left its own empty work file";
    }
}

// The interrupted log may be the activity log itself: it is finished before the activity log is
// opened for the new run's record.
TEST_F(TracedSafetyTest, KilledSelfPruneIsFinishedBeforeTheActivityLogOpens)
{
    const std::string earlier = CrLf({Stamp("05-01-93"), "an earlier run", Stamp("05-01-93"), "",
                                      Stamp("05-03-93"), "a run of the cut-off day", Stamp("05-03-93"), ""});
    WriteFile("TANSIVEX.LOG", earlier);
    const RunResult killed =
        RunBinary(Monday, {"TANSIVEX", "TANSIVEX.LOG", "7"}, AtCall("TANSIVEX.LOG", "ftruncate", "signal=KILL"));
    EXPECT_TRUE(EndedBySignal(killed, "Killed")) << killed;
    const RunResult next = RunBinary(Monday, {"NOSUCH.PRM"});
    EXPECT_EQ(next.exitCode, 4) << next;
    const std::string activity = MaskTimes(ReadFile("TANSIVEX.LOG"));
    const std::string keptPart = CrLf({Stamp("05-03-93"), "a run of the cut-off day", Stamp("05-03-93"), "",
                                       Stamp("05-10-93"), "Processing TANSIVEX.LOG", "     Keeping 7 days."});
    EXPECT_EQ(activity.substr(0, keptPart.size()), keptPart);
    EXPECT_EQ(activity.substr(keptPart.size()),
              CrLf({Stamp("05-10-93"), "Parameter File NOSUCH.PRM not found.", "TANSIVEX Terminating!",
                    "Error level = 4", Stamp("05-10-93"), ""}));
    EXPECT_FALSE(Exists("TANSIVEX.RPL"));
}

// When the log the record names is no longer that file, nothing is guessed: the run stops with
// access denied before it touches the work file, and says why and what to do, on standard error
// and in a run record of its own.
TEST_F(TracedSafetyTest, InterruptedReplacementOfAReplacedLogIsNotFinished)
{
    WriteFile("X.LOG", Log);
    KillAtTheCut();
    const std::string activity = ReadFile("TANSIVEX.LOG");
    const std::string record = ReadFile("TANSIVEX.RPL");
    std::filesystem::rename("X.LOG", "X.OLD");
    WriteFile("X.LOG", "a new file under the old name\r\n");
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run << " after the kill");
        const RunResult next = RunBinary(Monday, Job());
        EXPECT_TRUE(IsRunTimeError(next, 5)) << next;
        const std::string head = "The replacement of " + e2e::AbsolutePath("X.LOG") +
                                 " recorded in TANSIVEX.RPL cannot be finished:";
        const std::string reason = "the file at that path is no longer the log that was being rewritten.";
        const std::string advice = "Its kept part stays in TANSIVEX.TMP, and nothing is removed: finish the replacement "
                                   "by hand or give it up, as tansivex(1) says under UNFINISHED REPLACEMENTS.";
        EXPECT_EQ(next.err, "tansivex: " + head + " " + reason + " " + advice + "\n") << next;
        EXPECT_EQ(ReadFile("TANSIVEX.TMP"), Kept);
        EXPECT_EQ(ReadFile("X.LOG"), "a new file under the old name\r\n");
        EXPECT_EQ(ReadFile("TANSIVEX.RPL"), record);
        const std::string runRecord = CrLf({Stamp("05-10-93"), head, reason, advice, "TANSIVEX Terminating!", "Error level = 5",
                                            Stamp("05-10-93"), ""});
        EXPECT_EQ(MaskTimes(ReadFile("TANSIVEX.LOG")), MaskTimes(activity) + runRecord);
        WriteFile("TANSIVEX.LOG", activity);
    }
}

// A dry run leaves an interrupted replacement as it is and says that the real run would finish it.
TEST_F(TracedSafetyTest, DryRunTellsOfAnInterruptedReplacement)
{
    WriteFile("X.LOG", Log);
    KillAtTheCut();
    const std::string log = ReadFile("X.LOG");
    const std::string record = ReadFile("TANSIVEX.RPL");
    const RunResult dry = RunBinary(Monday, {"--dry-run", "TBS", "X.LOG", "7"});
    EXPECT_EQ(dry.exitCode, 0) << dry;
    EXPECT_EQ(dry.out.substr(0, dry.out.find('\n') + 1),
              "An interrupted replacement of " + e2e::AbsolutePath("X.LOG") + " would be finished first.\n");
    EXPECT_EQ(ReadFile("X.LOG"), log);
    EXPECT_EQ(ReadFile("TANSIVEX.RPL"), record);
    EXPECT_EQ(ReadFile("TANSIVEX.TMP"), Kept);
}

// The log renamed away and replaced during the pass: the replacement rewrites the file the pass
// read and holds, never the new one by the same name, and the job reports the size of the file
// it rewrote. The swap waits until the pass has written the kept part, and the flush that follows
// waits ten seconds for it, so the swap falls between the two however slowly the run starts.
TEST_F(TracedSafetyTest, LogRenamedDuringThePassIsRewrittenWhereItIs)
{
    WriteFile("X.LOG", Log);
    std::thread swap([] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (ReadFile("TANSIVEX.TMP") != Kept && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::filesystem::rename("X.LOG", "X.OLD");
        WriteFile("X.LOG", "a new file\r\n");
    });
    const RunResult run = RunBinary(Monday, Job(), AtCall("TANSIVEX.TMP", "fsync", "delay_enter=10000000"));
    swap.join();
    EXPECT_EQ(run.exitCode, 0) << run;
    EXPECT_EQ(run.out, "Processing X.LOG\n     Keeping 7 days.\nX.LOG is now " + std::to_string(Kept.size()) +
                           " bytes.\n")
        << run;
    EXPECT_EQ(ReadFile("X.OLD"), Kept);
    EXPECT_EQ(ReadFile("X.LOG"), "a new file\r\n");
    EXPECT_FALSE(Exists("TANSIVEX.TMP"));
    EXPECT_FALSE(Exists("TANSIVEX.RPL"));
}

// Another program that cuts the log short while it is rewritten: the rewrite stops as file
// trouble rather than write on behind a hole, the work file stays whole, set aside with the
// record, and the next run, which cannot know what the log now holds, never finishes that
// replacement but prunes the log as it is.
TEST_F(TracedSafetyTest, LogCutShortDuringTheRewriteIsNotWrittenBehindAHole)
{
    std::string bigKept = "05-03-1993 first kept\r\n";
    while (bigKept.size() < 3 * 65521)
        bigKept += "05-04-1993 a kept line, long enough to fill a few copy blocks\r\n";
    WriteFile("X.LOG", CrLf({"05-01-1993 gone"}) + bigKept);
    // The rewrite has begun once the record is there; its first write then takes three seconds.
    std::thread cut([] {
        while (!Exists("TANSIVEX.RPL"))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::filesystem::resize_file("X.LOG", 0);
    });
    const RunResult run = RunBinary(Monday, Job(), AtCall("X.LOG", "pwrite64", "delay_exit=3000000:when=1"));
    cut.join();
    EXPECT_EQ(run.exitCode, 252) << run;
    EXPECT_NE(run.out.find("Trouble with X.LOG\nTerminating Program\n"), std::string::npos) << run;
    EXPECT_EQ(ReadFile("X.LOG"), "");
    EXPECT_EQ(ReadFile("TANSIVEX.T01"), bigKept);
    EXPECT_TRUE(Exists("TANSIVEX.R01"));

    // The rewrite is set aside, never finished: the next run prunes the log as it now is.
    WriteFile("X.LOG", CrLf({"05-02-1993 logged after the cut", "05-03-1993 kept after the cut"}));
    const RunResult next = RunBinary(Monday, Job());
    EXPECT_EQ(next.exitCode, 0) << next;
    EXPECT_EQ(ReadFile("X.LOG"), "05-03-1993 kept after the cut\r\n");
    EXPECT_EQ(ReadFile("TANSIVEX.T01"), bigKept);
    EXPECT_TRUE(Exists("TANSIVEX.R01"));
}

// The flushes, in a trace of the calls on the three files: the work file and the record are on
// the disk before the log is written, the log carries its mark on the disk before that, the kept
// part and the mark where the cut goes are on the disk before the record says where the mark is,
// the record says it on the disk before the cut, and the cut is on the disk before the record's
// last word and the erasing. A failed flush of the work file ends the run before the log is
// touched, and the work file, worth nothing then, goes.
TEST_F(TracedSafetyTest, FlushesComeInOrderAndAreChecked)
{
    WriteFile("X.LOG", Log);
    const std::string traceFile = e2e::AbsolutePath("calls.trace");
    std::vector<std::string> wrapper = {"strace", "-f", "-y", "-o", traceFile, "-e",
                                        "trace=fsync,pwrite64,ftruncate,unlinkat,fsetxattr,fremovexattr"};
    for (const char* name : {"X.LOG", "TANSIVEX.TMP", "TANSIVEX.RPL"})
        wrapper.insert(wrapper.end(), {"-P", name, "-P", e2e::AbsolutePath(name)});
    const RunResult run = RunBinary(Monday, Job(), wrapper);
    ASSERT_EQ(run.exitCode, 0) << run;
    std::vector<std::string> calls;
    std::istringstream trace(ReadFile(traceFile));
    for (std::string line; std::getline(trace, line);) {
        const char* file = line.find("X.LOG") != std::string::npos          ? " log"
                           : line.find("TANSIVEX.RPL") != std::string::npos ? " record"
                                                                             : " work";
        for (const char* call : {"fsync", "pwrite64", "ftruncate", "unlinkat", "fsetxattr", "fremovexattr"})
            if (line.find(std::string(call) + "(") != std::string::npos)
                calls.push_back(std::string(call) + file);
    }
    const std::vector<std::string> expected = {
        "fsync work",                                        // the kept part
        "fsync record",                                      // the record, whole
        "fsetxattr log", "fsync log",                        // the log's mark of its rewrite
        "pwrite64 log", "fsync log",                         // the kept part over its front
        "pwrite64 log", "fsync log",                         // the mark where the cut goes
        "pwrite64 record", "fsync record",                   // the record says where the mark is
        "ftruncate log", "fsync log",                        // the cut
        "pwrite64 record", "fremovexattr log",               // done
        "unlinkat record", "unlinkat work"};
    EXPECT_EQ(calls, expected) << ReadFile(traceFile);

    WriteFile("X.LOG", Log);
    const RunResult failed = RunBinary(Monday, Job(), AtCall("TANSIVEX.TMP", "fsync", "error=EIO"));
    EXPECT_TRUE(IsRunTimeError(failed, 101)) << failed;
    EXPECT_EQ(ReadFile("X.LOG"), Log);
    EXPECT_FALSE(Exists("TANSIVEX.RPL"));
    EXPECT_FALSE(Exists("TANSIVEX.TMP"));
}

// Ctrl-C, SIGTERM and SIGHUP that arrive while the log is being rewritten take effect once it is
// whole again; the run then ends as such a signal ends it.
TEST_F(TracedSafetyTest, SignalsDuringTheRewriteWaitForItsEnd)
{
    struct Case { const char* signal; const char* caught; };
    const Case cases[] = {{"INT", nullptr}, {"TERM", "Terminated"}, {"HUP", "Hangup"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signal);
        WriteFile("X.LOG", Log);
        const RunResult run = RunBinary(Monday, Job(), AtCall("X.LOG", "ftruncate", std::string("signal=") + c.signal));
        if (c.caught == nullptr)
            EXPECT_EQ(run.exitCode, 255) << run;
        else
            EXPECT_TRUE(EndedBySignal(run, c.caught)) << run;
        EXPECT_EQ(ReadFile("X.LOG"), Kept);
        EXPECT_FALSE(Exists("TANSIVEX.TMP"));
        EXPECT_FALSE(Exists("TANSIVEX.RPL"));
        EXPECT_EQ(run.out.find("is now"), std::string::npos) << "the run ends before its size report";
    }
}

}  // namespace
