// tests/e2e/marks_test.cpp - the mark of a rewrite on a log that another user owns and marked
// themselves, on an ext4 file system of the test's own (user attributes on tmpfs depend on the
// kernel): the mark is only compared, never taken for a path, and with -k the entries that a
// per-log refusal stops are skipped, the first skipped entry giving the exit code.
#include "support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using e2e::Monday;
using e2e::RunBinary;
using e2e::RunCommand;
using e2e::RunResult;
using testsupport::CrLf;
using testsupport::ReadFile;
using testsupport::WriteFile;

constexpr uid_t Nobody = 65534;

const std::string Kept = CrLf({"05-03-1993 first kept", "05-04-1993 second kept", "05-09-1993 third kept"});
const std::string Log = CrLf({"05-01-1993 gone", "05-02-1993 gone too"}) + Kept;
const std::string PlainPath = "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

// No run may hang: a run still going after ten seconds is killed and counts as a failure.
const std::vector<std::string> TenSeconds = {"timeout", "10"};

// What an attacker sets on their own log: steps up and down a folder, a quote, a backslash and
// a terminal's title escape, all of which the note must show as they are and none of which the
// run may act on.
std::string AttackersMark(const std::string& end)
{
    std::string mark = "\x1b]0;owned\a\"\\/";
    for (int i = 0; i < 300; ++i)
        mark += "X/../";
    return mark + end;
}

// The same, escaped and quoted as the note shows it.
std::string QuotedMark(const std::string& end)
{
    std::string mark = "\"\\x1b]0;owned\\x07\\\"\\\\/";
    for (int i = 0; i < 300; ++i)
        mark += "X/../";
    return mark + end + "\"";
}

// A file system of the test's own, mounted on a loop device in the scratch directory and made
// the current directory, opened to every user (0777, or 1777 with the sticky bit). It is
// unmounted, and its loop device freed, whatever the test's outcome.
class MarkTest : public testsupport::Scratch, public testing::WithParamInterface<mode_t> {
protected:
    void SetUp() override
    {
        testsupport::Scratch::SetUp();
        if (geteuid() != 0)
            GTEST_SKIP() << "the attacks by another user need the program to run as root";
        ASSERT_EQ(chmod(".", 0755), 0);
        for (std::filesystem::path up = scratch.parent_path(); up != up.root_path(); up = up.parent_path()) {
            struct stat status{};
            ASSERT_EQ(stat(up.c_str(), &status), 0);
            ASSERT_NE(status.st_mode & S_IXOTH, 0u) << up << " is closed to other users";
        }
        const RunResult image = RunCommand({"truncate", "-s", "32M", "ext4.img"});
        ASSERT_EQ(image.exitCode, 0) << image;
        const RunResult format = RunCommand({"mkfs.ext4", "-q", "-F", "-b", "4096", "ext4.img"});
        if (format.exitCode != 0)
            GTEST_SKIP() << "mkfs.ext4 cannot make the file system: " << format;
        std::filesystem::create_directory("mnt");
        const RunResult mount = RunCommand({"mount", "-o", "loop", "ext4.img", "mnt"});
        if (mount.exitCode != 0)
            GTEST_SKIP() << "a loop device cannot be mounted here: " << mount;
        mounted = true;
        ASSERT_EQ(chmod("mnt", GetParam()), 0);
        std::filesystem::current_path("mnt");
        std::filesystem::create_directory("root-only");
        ASSERT_EQ(chmod("root-only", 0700), 0);
        WriteFile("root-only/secret", "root's\r\n");
    }

    void TearDown() override
    {
        std::filesystem::current_path(scratch);
        if (mounted) {
            const RunResult unmount = RunCommand({"umount", "mnt"});
            EXPECT_EQ(unmount.exitCode, 0) << unmount;
        }
        testsupport::Scratch::TearDown();
    }

    // The user's log, made by the user with the mark of their choosing on it; it must succeed
    // for the test to mean anything.
    static void UsersMarkedLog(const std::string& name, const std::string& mark)
    {
        WriteFile("mark.bin", mark);
        WriteFile(name + ".txt", Log);
        const std::string script = "import os, shutil; shutil.copyfile('" + name + ".txt', '" + name +
                                   "'); os.setxattr('" + name + "', 'user.tansivex.rewrite', open('mark.bin', 'rb')"
                                   ".read())";
        const RunResult made = RunCommand({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "env",
                                           PlainPath, "python3", "-c", script});
        ASSERT_EQ(made.exitCode, 0) << made;
        struct stat status{};
        ASSERT_EQ(stat(name.c_str(), &status), 0);
        ASSERT_EQ(status.st_uid, Nobody);
        std::filesystem::remove("mark.bin");
        std::filesystem::remove(name + ".txt");
    }

    static std::string MarkNote(const std::string& log, const std::string& quotedMark)
    {
        return "tansivex: " + log + " carries the mark of a rewrite recorded in " + quotedMark +
               ": if a run left that replacement unfinished, run tansivex in that folder to finish it; if the log "
               "is whole, remove the mark with setfattr -x user.tansivex.rewrite " + e2e::AbsolutePath(log) + "\n";
    }

    bool mounted = false;
};

// Root's list names root's logs around the user's: with -k only the user's entry is skipped,
// with the run-time error line its stop shows, on the console and in the run record, and the
// reason on standard error; without it the run stops there as it always has.
TEST_P(MarkTest, UsersMarkSkipsOnlyTheirLog)
{
    UsersMarkedLog("B.LOG", AttackersMark("root-only/secret"));
    struct Case {
        const char* why;
        std::vector<std::string> options;
        std::string cAfter;  // C.LOG after the run
    };
    const Case cases[] = {
        {"skipping", {"-k"}, Kept},
        {"stopping", {}, Log},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        WriteFile("A.LOG", Log);
        WriteFile("C.LOG", Log);
        WriteFile("LOGS.PRM", CrLf({"h", "h", "h", "TBS A.LOG 7", "TBS B.LOG 7", "TBS C.LOG 7"}));
        std::filesystem::remove("TANSIVEX.LOG");
        std::vector<std::string> arguments = c.options;
        arguments.push_back("@LOGS.PRM");
        const RunResult run = RunBinary(Monday, arguments, TenSeconds);
        EXPECT_EQ(run.exitCode, 5) << run;
        EXPECT_EQ(ReadFile("A.LOG"), Kept);
        EXPECT_EQ(ReadFile("B.LOG"), Log);
        EXPECT_EQ(ReadFile("C.LOG"), c.cAfter);
        const std::size_t line = run.out.find("Runtime error 005 at roll_forward.cpp:");
        EXPECT_NE(line, std::string::npos) << run;
        EXPECT_EQ(run.err, MarkNote("B.LOG", QuotedMark("root-only/secret"))) << run;
        const std::string activity = ReadFile("TANSIVEX.LOG");
        if (c.options.empty()) {
            EXPECT_EQ(activity.find("Runtime error"), std::string::npos) << "a run-time error adds nothing";
            continue;
        }
        // The skipped entry's line stands in the run record where its job would, and the run
        // record ends as a whole run's does.
        const std::string stopLine = run.out.substr(line, run.out.find('\n', line) - line);
        EXPECT_NE(activity.find("     A.LOG is 70 bytes.\r\n" + stopLine + "\r\nProcessing C.LOG\r\n"),
                  std::string::npos) << activity;
        EXPECT_EQ(activity.substr(activity.size() - 4), "\r\n\r\n") << activity;
    }
}

// The run does nothing with the mark's value but read it and compare it: strace shows it in no
// call but the one that reads it and the note's write, and the note is the same whether the path it names exists
// or not, so it tells nothing about root's files.
TEST_P(MarkTest, MarkIsNeverTakenForAPath)
{
    if (!e2e::StraceWorks())
        GTEST_SKIP() << "strace cannot trace a child process here (ptrace refused)";
    struct Case {
        const char* why;
        std::string end;
    };
    const Case cases[] = {
        {"a file of root's", "root-only/secret"},
        {"nothing there", "root-only/nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::filesystem::remove("B.LOG");
        UsersMarkedLog("B.LOG", AttackersMark(c.end));
        const RunResult run = RunBinary(
            Monday, {"TBS", "B.LOG", "7"},
            {"timeout", "10", "strace", "-f", "-qq", "-s", "65536", "-o", e2e::AbsolutePath("trace.txt")});
        EXPECT_EQ(run.exitCode, 5) << run;
        EXPECT_EQ(ReadFile("B.LOG"), Log);
        EXPECT_EQ(run.err, MarkNote("B.LOG", QuotedMark(c.end))) << run;
        std::ifstream trace("trace.txt");
        std::string call;
        int reads = 0;
        while (std::getline(trace, call)) {
            if (call.find("X/../X/..") == std::string::npos)
                continue;
            // Read from the log, and written escaped in the note: nothing else.
            const bool read = call.find(" fgetxattr(") != std::string::npos;
            const bool noted = call.find(" write(2, \"tansivex: ") != std::string::npos;
            EXPECT_TRUE(read || noted) << "the mark's value in " << call;
            reads += read ? 1 : 0;
        }
        EXPECT_GT(reads, 0) << "the trace does not show the mark being read: it proves nothing";
        std::filesystem::remove("trace.txt");
    }
}

// Every per-log refusal skips with -k, and the exit code is the first skipped entry's, whatever
// comes after it: a log not found (4), a log another program holds locked (4), a log with
// another run's mark (5).
TEST_P(MarkTest, FirstSkippedEntryGivesTheExitCode)
{
    UsersMarkedLog("M.LOG", AttackersMark("root-only/secret"));
    // The holder runs outside the mount and keeps nothing open on it but the lock, so the file
    // system can be unmounted once both of its processes are gone.
    const std::string here = std::filesystem::current_path().string();
    const std::string holder = "(cd / && exec flock -o -s '" + here + "/HELD.LOG' sh -c 'echo $$ > \"$0/sleeper.pid\"; "
                               ": > \"$0/held\"; exec sleep 30' '" + here + "') < /dev/null > /dev/null 2>&1 & "
                               "echo $! > holder.pid; while [ ! -e held ]; do sleep 0.01; done";
    const std::string release = "for p in $(cat holder.pid sleeper.pid); do kill $p; done; for i in $(seq 1000); do "
                                "kill -0 $(cat holder.pid) 2> /dev/null || exit 0; sleep 0.01; done; exit 1";
    struct Case {
        std::vector<std::string> entries;
        int exitCode;
    };
    const Case cases[] = {
        {{"TBS GONE.LOG 7", "TBS M.LOG 7", "TBS A.LOG 7"}, 4},  // not found first
        {{"TBS M.LOG 7", "TBS GONE.LOG 7", "TBS A.LOG 7"}, 5},  // the mark first
        {{"TBS HELD.LOG 7", "TBS M.LOG 7", "TBS A.LOG 7"}, 4},  // busy first
        {{"TBS M.LOG 7", "TBS HELD.LOG 7", "TBS A.LOG 7"}, 5},  // the mark before the busy log
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.entries[0] << ", " << c.entries[1]);
        WriteFile("A.LOG", Log);
        WriteFile("HELD.LOG", Log);
        std::filesystem::remove("held");
        const RunResult hold = RunCommand({"sh", "-c", holder});
        ASSERT_EQ(hold.exitCode, 0) << hold;
        std::vector<std::string> lines = {"h", "h", "h"};
        lines.insert(lines.end(), c.entries.begin(), c.entries.end());
        WriteFile("LOGS.PRM", CrLf(lines));
        const RunResult run = RunBinary(Monday, {"-k", "@LOGS.PRM"}, TenSeconds);
        const RunResult released = RunCommand({"sh", "-c", release});
        ASSERT_EQ(released.exitCode, 0) << released;
        EXPECT_EQ(run.exitCode, c.exitCode) << run;
        EXPECT_EQ(ReadFile("A.LOG"), Kept) << "the last entry runs";
        EXPECT_EQ(ReadFile("M.LOG"), Log);
        EXPECT_EQ(ReadFile("HELD.LOG"), Log);
        for (const std::string& entry : c.entries) {
            const std::string log = entry.substr(4, entry.size() - 6);
            if (log != "M.LOG" && log != "A.LOG") {
                EXPECT_NE(run.out.find("Log File - " + log + " NOT FOUND.\n"), std::string::npos) << run;
            }
        }
        EXPECT_NE(run.out.find("Runtime error 005 at roll_forward.cpp:"), std::string::npos) << run;
        EXPECT_NE(run.err.find("carries the mark of a rewrite recorded in"), std::string::npos) << run;
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, MarkTest, testing::Values(mode_t{0777}, mode_t{01777}),
                         [](const testing::TestParamInfo<mode_t>& row) {
                             return row.param == 0777 ? std::string("Open") : std::string("Sticky");
                         });

}  // namespace
