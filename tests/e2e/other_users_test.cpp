// tests/e2e/other_users_test.cpp - the program run by root in a directory another user can write
// (0777, or 1777 with the sticky bit), with that user (nobody) making the attacks for real: files,
// links, FIFOs, held descriptors and locks planted where the program keeps its own files, and
// parameter files, log links, folders on a log's path, twins that differ only in case and hard
// links that would steer root. Each must leave the victim as it was and stop plainly, never
// hang; the user's own links and files keep working.
#include "support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using e2e::Monday;
using e2e::RunBinary;
using e2e::RunCommand;
using e2e::RunResult;
using testsupport::CrLf;
using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::WriteFile;

constexpr uid_t Nobody = 65534;

const std::string Kept = CrLf({"05-03-1993 first kept", "05-04-1993 second kept", "05-09-1993 third kept"});
const std::string Log = CrLf({"05-01-1993 gone", "05-02-1993 gone too"}) + Kept;
const std::string Precious = "root:x:0:0:root:/root:/bin/bash\r\n";

// A shell command run as nobody, with no groups, in the current directory.
std::vector<std::string> AsNobody(const std::string& command)
{
    return {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "sh", "-c", command};
}

// Appended to an attack that holds something in the background: it returns once the holder
// has it, so the run that follows meets it for sure.
const std::string WaitUntilHeld = "; while [ ! -e held ]; do sleep 0.01; done";

// No run may hang: a run still going after ten seconds is killed and counts as a failure.
const std::vector<std::string> TenSeconds = {"timeout", "10"};

bool IsAccessDenied(const RunResult& run)
{
    return run.exitCode == 5 && run.out.find("Runtime error 005 at ") != std::string::npos;
}

// The scratch directory opened to every user, with the sticky bit or without it, and a victim
// of root's outside it that an attack would overwrite.
class OtherUserTest : public testsupport::Scratch, public testing::WithParamInterface<mode_t> {
protected:
    void SetUp() override
    {
        testsupport::Scratch::SetUp();
        if (geteuid() != 0)
            GTEST_SKIP() << "attacks by another user need the program to run as root";
        ASSERT_EQ(chmod(".", GetParam()), 0);
        // The user must reach the scratch directory through its parents.
        for (std::filesystem::path up = scratch.parent_path(); up != up.root_path(); up = up.parent_path()) {
            struct stat status{};
            ASSERT_EQ(stat(up.c_str(), &status), 0);
            ASSERT_NE(status.st_mode & S_IXOTH, 0u) << up << " is closed to other users";
        }
        std::filesystem::create_directory("root-only");
        ASSERT_EQ(chmod("root-only", 0700), 0);
        victim = std::filesystem::absolute("root-only/passwd").string();
        WriteFile(victim, Precious);
        WriteFile("X.LOG", Log);
    }

    // The attacker's part, which must succeed for the test to mean anything.
    void Attack(const std::string& command)
    {
        const RunResult attack = RunCommand(AsNobody(command));
        ASSERT_EQ(attack.exitCode, 0) << attack;
    }

    std::string victim;
};

// A work file and a replacement record of nobody's, naming a log of root's as a real record does:
// root neither finishes it nor removes it, and says whose it is.
TEST_P(OtherUserTest, AnotherUsersRecordIsNeverFinished)
{
    // A real record, of a run killed at its cut, then given to nobody: what nobody could write.
    const RunResult killed = RunBinary(Monday, {"TBS", "X.LOG", "7"},
                                       e2e::Strace({"-P", "X.LOG", "-P", e2e::AbsolutePath("X.LOG"), "-e",
                                                    "trace=ftruncate", "-e", "inject=ftruncate:signal=KILL"}));
    ASSERT_TRUE(Exists("TANSIVEX.RPL")) << killed;
    ASSERT_EQ(chown("TANSIVEX.RPL", Nobody, Nobody), 0);
    ASSERT_EQ(chown("TANSIVEX.TMP", Nobody, Nobody), 0);
    const std::string before = ReadFile("X.LOG");
    const std::string record = ReadFile("TANSIVEX.RPL");

    const RunResult run = RunBinary(Monday, {"TBS", "X.LOG", "7"}, TenSeconds);
    EXPECT_TRUE(IsAccessDenied(run)) << run;
    EXPECT_NE(run.err.find("TANSIVEX.RPL belongs to user nobody, not to user root"), std::string::npos) << run;
    EXPECT_EQ(ReadFile("X.LOG"), before);
    EXPECT_EQ(ReadFile("TANSIVEX.RPL"), record);
    EXPECT_TRUE(Exists("TANSIVEX.TMP"));
}

// What nobody plants as the program's own files: each stops the run with access denied, before
// anything is written, and nothing of it is followed.
TEST_P(OtherUserTest, PlantedFilesOfTheProgramAreRefused)
{
    struct Case {
        const char* why;
        std::string plant;  // run as nobody
        std::string name;   // what the line on standard error names
    };
    const Case cases[] = {
        {"an activity log of nobody's, with forged lines", "printf 'forged\\r\\n' > TANSIVEX.LOG && chmod 666 TANSIVEX.LOG",
         "TANSIVEX.LOG belongs to user nobody"},
        {"the activity log as a link to root's file", "ln -s " + victim + " TANSIVEX.LOG",
         "TANSIVEX.LOG is a symbolic link of user nobody"},
        {"the activity log as a FIFO kept open", "mkfifo TANSIVEX.LOG", "TANSIVEX.LOG"},
        {"a directory as the replacement record", "mkdir TANSIVEX.RPL", "TANSIVEX.RPL"},
        {"the run lock of nobody's", "touch TANSIVEX.LCK", "TANSIVEX.LCK belongs to user nobody"},
        {"the run lock as a link to root's file", "ln -s " + victim + " TANSIVEX.LCK", "TANSIVEX.LCK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        for (const char* name : {"TANSIVEX.LOG", "TANSIVEX.RPL", "TANSIVEX.LCK", "TANSIVEX.TMP"})
            std::filesystem::remove_all(name);
        WriteFile("X.LOG", Log);
        Attack(c.plant);
        const std::string planted = std::filesystem::is_regular_file("TANSIVEX.LOG") ? ReadFile("TANSIVEX.LOG") : "";

        const RunResult run = RunBinary(Monday, {"TBS", "X.LOG", "7"}, TenSeconds);
        EXPECT_TRUE(IsAccessDenied(run)) << run;
        EXPECT_NE(run.err.find("tansivex: " + c.name), std::string::npos) << run;
        EXPECT_EQ(ReadFile("X.LOG"), Log);
        EXPECT_EQ(ReadFile(victim), Precious);
        EXPECT_FALSE(Exists("TANSIVEX.TMP"));
        if (!planted.empty()) {
            EXPECT_EQ(ReadFile("TANSIVEX.LOG"), planted);
        }
    }
}

// nobody makes the work file first and keeps a descriptor on it; root's kept part of a log only
// root may read goes to a new file of root's, never through that descriptor, in either way.
TEST_P(OtherUserTest, DescriptorHeldOnTheWorkFileSeesNothing)
{
    ASSERT_EQ(chmod("X.LOG", 0600), 0);
    Attack("umask 0; : > TANSIVEX.TMP; (exec 3<>TANSIVEX.TMP; : > held; sleep 20 <&- >&- 2>&-) > /dev/null 2>&1 & "
           "echo $! > holder.pid" + WaitUntilHeld);
    const RunResult run = RunBinary(Monday, {"TBS", "X.LOG", "7"}, TenSeconds);
    const RunResult seen =
        RunCommand({"sh", "-c", "cat /proc/$(cat holder.pid)/fd/3; pkill -P $(cat holder.pid); kill $(cat holder.pid)"});
    EXPECT_EQ(run.exitCode, 0) << run;
    EXPECT_EQ(ReadFile("X.LOG"), Kept);
    EXPECT_EQ(seen.out, "") << "the held descriptor saw a byte of the kept part";
}

// A lock on the directory, which anyone who can read it may take, no longer holds the run; the
// run lock itself is a file nobody cannot open.
TEST_P(OtherUserTest, LocksOfAnotherUserDoNotHoldTheRun)
{
    ASSERT_EQ(RunBinary(Monday, {"TBS", "X.LOG", "7"}).exitCode, 0);
    const RunResult lockFile = RunCommand(AsNobody("flock -n -s TANSIVEX.LCK true"));
    EXPECT_NE(lockFile.exitCode, 0) << "nobody opened the run lock: " << lockFile;

    WriteFile("X.LOG", Log);
    Attack("(flock -s . sh -c ': > held; sleep 20' <&- >&- 2>&-) > /dev/null 2>&1 & echo $! > holder.pid" +
           WaitUntilHeld);
    const RunResult run = RunBinary(Monday, {"TBS", "X.LOG", "7"}, TenSeconds);
    RunCommand({"sh", "-c", "pkill -P $(cat holder.pid); kill $(cat holder.pid)"});
    EXPECT_EQ(run.exitCode, 0) << run;
    EXPECT_EQ(ReadFile("X.LOG"), Kept);
}

// A log nobody holds locked past the wait still ends the job as a missing log does, but the line
// on standard error says it was busy.
TEST_P(OtherUserTest, LogHeldLockedIsBusyNotMissing)
{
    ASSERT_EQ(chmod("X.LOG", 0644), 0);
    Attack("(flock -s X.LOG sh -c ': > held; sleep 20' <&- >&- 2>&-) > /dev/null 2>&1 & echo $! > holder.pid" +
           WaitUntilHeld);
    const RunResult run = RunBinary(Monday, {"TBS", "X.LOG", "7"}, TenSeconds);
    RunCommand({"sh", "-c", "pkill -P $(cat holder.pid); kill $(cat holder.pid)"});
    EXPECT_EQ(run.exitCode, 4) << run;
    EXPECT_NE(run.out.find("Log File - X.LOG NOT FOUND."), std::string::npos) << run;
    EXPECT_EQ(run.err, "tansivex: X.LOG is locked by another program\n") << run;
    EXPECT_EQ(ReadFile("X.LOG"), Log);
}

// Root reads a parameter file only when no one but root can change it.
TEST_P(OtherUserTest, ParameterFileThatOthersCanChangeIsRefused)
{
    const std::string entries = CrLf({"nightly", ";", ";", "TBS X.LOG 7"});
    struct Case {
        const char* why;
        uid_t owner;
        mode_t mode;
        bool refused;
    };
    const Case cases[] = {
        {"nobody's", Nobody, 0644, true},
        {"root's, writable by its group", 0, 0664, true},
        {"root's, writable by all", 0, 0666, true},
        {"root's alone", 0, 0644, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        WriteFile("X.LOG", Log);
        std::filesystem::remove("NIGHTLY.PRM");
        WriteFile("NIGHTLY.PRM", entries);
        ASSERT_EQ(chown("NIGHTLY.PRM", c.owner, c.owner), 0);
        ASSERT_EQ(chmod("NIGHTLY.PRM", c.mode), 0);
        const RunResult run = RunBinary(Monday, {"@NIGHTLY.PRM"}, TenSeconds);
        if (c.refused) {
            EXPECT_TRUE(IsAccessDenied(run)) << run;
            EXPECT_EQ(run.err, "tansivex: NIGHTLY.PRM can be changed by users other than root: not used\n") << run;
            EXPECT_EQ(ReadFile("X.LOG"), Log);
        } else {
            EXPECT_EQ(run.exitCode, 0) << run;
            EXPECT_EQ(ReadFile("X.LOG"), Kept);
        }
    }
    // Through standard input, a pipe of root's own.
    WriteFile("X.LOG", Log);
    const RunResult piped =
        RunBinary(Monday, {"/dev/stdin"}, {"sh", "-c", "printf 'a\\r\\nb\\r\\nc\\r\\nTBS X.LOG 7\\r\\n' | \"$@\"", "sh"});
    EXPECT_EQ(piped.exitCode, 0) << piped;
    EXPECT_EQ(ReadFile("X.LOG"), Kept);
}

// A log whose name ends in a symbolic link: root follows only a link of root's or of the log's
// own owner, so nobody's link reaches nothing but nobody's own files.
TEST_P(OtherUserTest, LogLinksLeadOnlyToTheirOwnersFiles)
{
    WriteFile("ROOT.LOG", Log);
    Attack("printf '05-01-1993 gone\\r\\n05-03-1993 kept\\r\\n' > OWN.LOG && ln -s OWN.LOG NOBODYS.LNK && "
           "ln -s ROOT.LOG STOLEN.LNK && ln -s " + victim + " VICTIM.LNK");
    std::filesystem::create_symlink("ROOT.LOG", "ROOTS.LNK");

    const RunResult stolen = RunBinary(Monday, {"TBS", "STOLEN.LNK", "7"}, TenSeconds);
    EXPECT_EQ(stolen.exitCode, 4) << stolen;
    EXPECT_NE(stolen.out.find("Log File - STOLEN.LNK NOT FOUND."), std::string::npos) << stolen;
    EXPECT_EQ(stolen.err,
              "tansivex: STOLEN.LNK is a symbolic link of user nobody to a file of user root: not followed\n");
    EXPECT_EQ(ReadFile("ROOT.LOG"), Log);
    const RunResult outside = RunBinary(Monday, {"TBS", "VICTIM.LNK", "7"}, TenSeconds);
    EXPECT_EQ(outside.exitCode, 4) << outside;
    EXPECT_EQ(ReadFile(victim), Precious);

    const RunResult own = RunBinary(Monday, {"TBS", "NOBODYS.LNK", "7"}, TenSeconds);
    EXPECT_EQ(own.exitCode, 0) << own;
    EXPECT_EQ(ReadFile("OWN.LOG"), "05-03-1993 kept\r\n");
    const RunResult roots = RunBinary(Monday, {"TBS", "ROOTS.LNK", "7"}, TenSeconds);
    EXPECT_EQ(roots.exitCode, 0) << roots;
    EXPECT_EQ(ReadFile("ROOT.LOG"), Kept);
}

// A folder on a log's path that the user can replace, replaced by the user's link to a folder of
// root's (where a race with renameat2 would leave it): the link is not followed, so root's log of
// that name there stays as it is. The user's own link to the user's own folder, and root's link
// to root's, still lead where they lead.
TEST_P(OtherUserTest, FolderOnTheLogsPathSwappedForALinkIsNotFollowed)
{
    WriteFile("root-only/X.LOG", Log);
    Attack("mkdir SUB && printf '05-01-1993 gone\\r\\n05-03-1993 own\\r\\n' > SUB/X.LOG && mv SUB OWN && "
           "ln -s " + std::filesystem::absolute("root-only").string() + " SUB && ln -s OWN MINE");

    const RunResult swapped = RunBinary(Monday, {"TBS", "SUB\\X.LOG", "7"}, TenSeconds);
    EXPECT_EQ(swapped.exitCode, 4) << swapped;
    EXPECT_NE(swapped.out.find("Log File - SUB\\X.LOG NOT FOUND."), std::string::npos) << swapped;
    EXPECT_EQ(swapped.err, "tansivex: SUB is a symbolic link of user nobody to a folder of user root: not followed\n");
    EXPECT_EQ(ReadFile("root-only/X.LOG"), Log);

    const RunResult own = RunBinary(Monday, {"TBS", "mine\\x.log", "7"}, TenSeconds);
    EXPECT_EQ(own.exitCode, 0) << own;
    EXPECT_EQ(ReadFile("OWN/X.LOG"), "05-03-1993 own\r\n");
    std::filesystem::create_directory_symlink(std::filesystem::absolute("root-only"), "ROOTS");
    const RunResult roots = RunBinary(Monday, {"TBS", "ROOTS\\X.LOG", "7"}, TenSeconds);
    EXPECT_EQ(roots.exitCode, 0) << roots;
    EXPECT_EQ(ReadFile("root-only/X.LOG"), Kept);
}

// A name that matches two entries but for case is taken as written only when root, the running
// user or the folder's owner made that entry; otherwise neither is used and the log counts as
// not found. Nothing of anyone's is pruned then.
TEST_P(OtherUserTest, TwinsThatDifferOnlyInCaseAreNeverGuessed)
{
    const std::string rootOnly = std::filesystem::absolute("root-only").string();
    struct Case {
        const char* why;
        std::string roots;   // made by root, then shell commands as root
        std::string plant;   // run as nobody
        std::string log;     // as the command line names it
        int exitCode;
        std::string err;
        std::string pruned;  // the file that is pruned, or empty
    };
    const Case cases[] = {
        {"a link LOGS of nobody's beside root's folder logs", "mkdir logs && cp X.LOG logs/tbs.log",
         "ln -s " + rootOnly + " LOGS", "logs\\tbs.log", 4,
         "tansivex: LOGS matches LOGS and logs, which differ only in case: none is used\n", ""},
        {"a folder LOGS of nobody's beside root's folder logs", "mkdir logs && cp X.LOG logs/tbs.log",
         "mkdir LOGS && cp X.LOG LOGS/TBS.LOG", "logs\\tbs.log", 4,
         "tansivex: LOGS matches LOGS and logs, which differ only in case: none is used\n", ""},
        {"a log TBS.LOG of nobody's beside root's tbs.log", "cp X.LOG tbs.log", "cp X.LOG TBS.LOG", "tbs.log", 4,
         "tansivex: TBS.LOG matches TBS.LOG and tbs.log, which differ only in case: none is used\n", ""},
        {"root's own TBS.LOG beside nobody's tbs.log: the exact name is root's", "cp X.LOG TBS.LOG",
         "cp X.LOG tbs.log", "tbs.log", 0, "", "TBS.LOG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        for (const char* name : {"logs", "LOGS", "tbs.log", "TBS.LOG"})
            std::filesystem::remove_all(name);
        WriteFile("X.LOG", Log);
        WriteFile("root-only/tbs.log", Log);
        ASSERT_EQ(RunCommand({"sh", "-c", c.roots}).exitCode, 0);
        Attack(c.plant);
        const RunResult run = RunBinary(Monday, {"TBS", c.log, "7"}, TenSeconds);
        EXPECT_EQ(run.exitCode, c.exitCode) << run;
        EXPECT_EQ(run.err, c.err) << run;
        if (c.exitCode == 4) {
            EXPECT_NE(run.out.find("NOT FOUND."), std::string::npos) << run;
        }
        for (const char* name : {"logs/tbs.log", "LOGS/TBS.LOG", "tbs.log", "TBS.LOG"}) {
            if (Exists(name)) {
                EXPECT_EQ(ReadFile(name), name == c.pruned ? Kept : Log) << name;
            }
        }
        EXPECT_EQ(ReadFile("root-only/tbs.log"), Log);
    }
}

// In a parameter file, a log reached through another user's link and a name with twins are each
// refused as not found; with -k each entry is skipped, its line on the console and in the run
// record, its reason on standard error, and root's log after them is pruned; without -k the run
// stops at the first, root's log untouched.
TEST_P(OtherUserTest, RefusedLinkAndTwinsSkipOneEntryEachWithKeepGoing)
{
    WriteFile("ROOT.LOG", Log);
    WriteFile("tbs.log", Log);
    Attack("ln -s ROOT.LOG STOLEN.LNK && cp X.LOG TBS.LOG");
    WriteFile("LOGS.PRM", CrLf({"h", "h", "h", "TBS STOLEN.LNK 7", "TBS tbs.log 7", "TBS ROOT.LOG 7"}));
    const std::string stolenNote = "tansivex: LOGS.PRM:4: the log file STOLEN.LNK cannot be pruned: correct its name "
                                   "(from the current directory), or remove the line\n"
                                   "tansivex: STOLEN.LNK is a symbolic link of user nobody to a file of user root: "
                                   "not followed\n";

    const RunResult stops = RunBinary(Monday, {"@LOGS.PRM"}, TenSeconds);
    EXPECT_EQ(stops.exitCode, 4) << stops;
    EXPECT_NE(stops.out.find("Log File - STOLEN.LNK NOT FOUND."), std::string::npos) << stops;
    EXPECT_EQ(stops.out.find("Processing ROOT.LOG"), std::string::npos) << stops;
    EXPECT_EQ(ReadFile("ROOT.LOG"), Log);
    std::filesystem::remove("TANSIVEX.LOG");

    const RunResult skips = RunBinary(Monday, {"-k", "@LOGS.PRM"}, TenSeconds);
    EXPECT_EQ(skips.exitCode, 4) << skips;
    EXPECT_EQ(skips.out, "Log File - STOLEN.LNK NOT FOUND.\nLog File - TBS.LOG NOT FOUND.\nProcessing ROOT.LOG\n"
                         "     Keeping 7 days.\nROOT.LOG is now 70 bytes.\n");
    EXPECT_EQ(skips.err, stolenNote +
                             "tansivex: LOGS.PRM:5: the log file TBS.LOG cannot be pruned: correct its name (from "
                             "the current directory), or remove the line\n"
                             "tansivex: TBS.LOG matches TBS.LOG and tbs.log, which differ only in case: none is used\n");
    EXPECT_EQ(testsupport::MaskTimes(ReadFile("TANSIVEX.LOG")),
              CrLf({testsupport::Stamp("05-10-93"), "Log File - STOLEN.LNK NOT FOUND.", "Log File - TBS.LOG NOT FOUND.",
                    "Processing ROOT.LOG", "     Keeping 7 days.", "     ROOT.LOG is 70 bytes.",
                    testsupport::Stamp("05-10-93"), ""}));
    EXPECT_EQ(ReadFile("ROOT.LOG"), Kept);
    EXPECT_EQ(ReadFile("tbs.log"), Log);
    EXPECT_EQ(ReadFile("TBS.LOG"), Log);
}

// The program's own files go by their exact names: the same names in another case are someone
// else's files, left alone, each named once on standard error as it is on disk.
TEST_P(OtherUserTest, OwnFilesInAnotherCaseAreLeftAlone)
{
    const std::string junk = "nobody's own\r\n";
    Attack("for name in tansivex.rpl tansivex.tmp tansivex.log tansivex.lck; do printf \"nobody's own\\r\\n\" > $name; done");
    const RunResult run = RunBinary(Monday, {"TBS", "X.LOG", "7"}, TenSeconds);
    EXPECT_EQ(run.exitCode, 0) << run;
    EXPECT_EQ(ReadFile("X.LOG"), Kept);
    EXPECT_TRUE(ReadFile("TANSIVEX.LOG").starts_with("----------  05-10-93")) << run;
    for (const char* name : {"tansivex.rpl", "tansivex.tmp", "tansivex.log", "tansivex.lck"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ReadFile(name), junk);
        std::string upper(name);
        for (char& letter : upper)
            letter = static_cast<char>(letter >= 'a' && letter <= 'z' ? letter - 'a' + 'A' : letter);
        const std::string note = "tansivex: " + std::string(name) + " is not " + upper +
                                 ": the program's own files go by their exact names only, so it is left alone\n";
        const std::size_t at = run.err.find(note);
        EXPECT_NE(at, std::string::npos) << run;
        EXPECT_EQ(run.err.find(note, at + 1), std::string::npos) << "named twice: " << run;
    }
}

// The parameter file through a link of another user's is refused whatever the link leads to, as
// are twins of its name: access denied, and nothing that file names is pruned. Root's own link
// still leads to root's file.
TEST_P(OtherUserTest, ParameterFileThroughAnotherUsersLinkIsRefused)
{
    const std::string rootLog = std::filesystem::absolute("root-only/R.LOG").string();
    const std::string list = CrLf({"other", ";", ";", "TBS " + rootLog + " 7"});
    struct Case {
        const char* why;
        bool rootsTwin;     // root keeps the list as nightly.prm
        std::string plant;  // run as nobody
        std::string err;
    };
    const Case cases[] = {
        {"a link to root's other list", false, "ln -s OTHER.PRM NIGHTLY.PRM",
         "tansivex: NIGHTLY.PRM is a symbolic link of user nobody to a file of user root: not followed\n"},
        {"a link to a work file root left behind", false, "ln -s TANSIVEX.TMP NIGHTLY.PRM",
         "tansivex: NIGHTLY.PRM is a symbolic link of user nobody to a file of user root: not followed\n"},
        {"a twin of root's nightly.prm", true, "cp nightly.prm NIGHTLY.PRM",
         "tansivex: NIGHTLY.PRM matches NIGHTLY.PRM and nightly.prm, which differ only in case: none is used\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        for (const char* name : {"NIGHTLY.PRM", "nightly.prm", "OTHER.PRM", "TANSIVEX.TMP"})
            std::filesystem::remove(name);
        WriteFile("root-only/R.LOG", Log);
        WriteFile("OTHER.PRM", list);
        if (c.rootsTwin)
            WriteFile("nightly.prm", list);
        WriteFile("TANSIVEX.TMP", list);
        ASSERT_EQ(chmod("TANSIVEX.TMP", 0600), 0);
        Attack(c.plant);
        const RunResult run = RunBinary(Monday, {"@nightly.prm"}, TenSeconds);
        EXPECT_TRUE(IsAccessDenied(run)) << run;
        EXPECT_EQ(run.err, c.err) << run;
        EXPECT_EQ(ReadFile("root-only/R.LOG"), Log);
        EXPECT_EQ(ReadFile("TANSIVEX.TMP"), list);
    }
    std::filesystem::remove("NIGHTLY.PRM");
    std::filesystem::remove("nightly.prm");
    std::filesystem::create_symlink("OTHER.PRM", "NIGHTLY.PRM");
    const RunResult roots = RunBinary(Monday, {"@NIGHTLY.PRM"}, TenSeconds);
    EXPECT_EQ(roots.exitCode, 0) << roots;
    EXPECT_EQ(ReadFile("root-only/R.LOG"), Kept);
}

// The activity log as root's own link to a folder elsewhere, on whose path a folder belongs to
// nobody: while that folder is as it was, the record goes there; once nobody has moved it and put
// a link to a folder of root's in its place, the run stops before it writes anything.
TEST_P(OtherUserTest, ActivityLogsFolderReplacedByALinkIsNotFollowed)
{
    std::filesystem::create_directory("ACT");
    ASSERT_EQ(chown("ACT", Nobody, Nobody), 0);
    Attack("mkdir ACT/SUB");
    WriteFile("ACT/SUB/ACTIVITY.LOG", "");  // nothing is created through a link
    const std::string linkTarget = std::filesystem::absolute("ACT/SUB/ACTIVITY.LOG").string();
    std::filesystem::create_symlink(linkTarget, "TANSIVEX.LOG");
    const RunResult first = RunBinary(Monday, {"TBS", "X.LOG", "7"}, TenSeconds);
    EXPECT_EQ(first.exitCode, 0) << first;
    EXPECT_TRUE(ReadFile("ACT/SUB/ACTIVITY.LOG").starts_with("----------  05-10-93")) << first;

    const std::string rootsActivity = CrLf({"----------  05-01-93  10:00:00", "root's own record"}) + "\x1A";
    WriteFile("root-only/ACTIVITY.LOG", rootsActivity);
    WriteFile("X.LOG", Log);
    Attack("mv ACT/SUB ACT/OLD && ln -s " + std::filesystem::absolute("root-only").string() + " ACT/SUB");
    const RunResult run = RunBinary(Monday, {"TBS", "X.LOG", "7"}, TenSeconds);
    EXPECT_TRUE(IsAccessDenied(run)) << run;
    EXPECT_NE(run.err.find("/ACT/SUB is a symbolic link of user nobody to a folder of user root: not followed\n"),
              std::string::npos)
        << run;
    EXPECT_EQ(ReadFile("root-only/ACTIVITY.LOG"), rootsActivity);
    EXPECT_EQ(ReadFile("X.LOG"), Log);
}

// A file of root's with a second name in a folder of another user's (which the user could link
// there where the kernel does not protect hard links) is no log of that folder's; a second name
// in a folder of root's is root's own doing.
TEST_P(OtherUserTest, HardLinkOfRootsFileInAnotherUsersFolderIsNotPruned)
{
    WriteFile("root-only/R.LOG", Log);
    Attack("mkdir THEIRS");
    std::filesystem::create_hard_link("root-only/R.LOG", "THEIRS/X.LOG");
    const RunResult run = RunBinary(Monday, {"TBS", "THEIRS\\X.LOG", "7"}, TenSeconds);
    EXPECT_EQ(run.exitCode, 4) << run;
    EXPECT_NE(run.out.find("Log File - THEIRS\\X.LOG NOT FOUND."), std::string::npos) << run;
    EXPECT_EQ(run.err, "tansivex: THEIRS\\X.LOG has 2 names (hard links) and belongs to user root, while its folder "
                       "belongs to user nobody: not used\n");
    EXPECT_EQ(ReadFile("root-only/R.LOG"), Log);

    std::filesystem::remove("THEIRS/X.LOG");
    std::filesystem::create_hard_link("root-only/R.LOG", "MINE.LOG");
    const RunResult mine = RunBinary(Monday, {"TBS", "MINE.LOG", "7"}, TenSeconds);
    EXPECT_EQ(mine.exitCode, 0) << mine;
    EXPECT_EQ(ReadFile("root-only/R.LOG"), Kept);
}

INSTANTIATE_TEST_SUITE_P(Directory, OtherUserTest, testing::Values(mode_t{0777}, mode_t{01777}),
                         [](const testing::TestParamInfo<mode_t>& row) {
                             return std::string(row.param == 0777 ? "OpenToAll" : "Sticky");
                         });

// The activity log of the user's own: created only where nothing is, never made anew over one
// that cannot be appended to, and followed through the user's own link only to the user's file.
using ActivityLogTest = testsupport::Scratch;

TEST_F(ActivityLogTest, ExistingActivityLogIsNeverMadeAnew)
{
    const std::string history = CrLf({"----------  05-01-93  10:00:00", "Processing A.LOG", ""});
    WriteFile("X.LOG", Log);
    WriteFile("TANSIVEX.LOG", history);
    ASSERT_EQ(chmod("TANSIVEX.LOG", 0200), 0);
    RunResult run = RunBinary(Monday, {"TBS", "X.LOG", "7"});
    if (geteuid() != 0) {
        EXPECT_TRUE(IsAccessDenied(run)) << run;
    } else {
        EXPECT_EQ(run.exitCode, 0) << run << " (root may read and write a file of mode 0200)";
    }
    ASSERT_EQ(chmod("TANSIVEX.LOG", 0644), 0);
    EXPECT_TRUE(ReadFile("TANSIVEX.LOG").starts_with(history));

    // An open the host refuses stops the run; the history stays.
    WriteFile("X.LOG", Log);
    const std::string before = ReadFile("TANSIVEX.LOG");
    run = RunBinary(Monday, {"TBS", "X.LOG", "7"},
                    e2e::Strace({"-P", "TANSIVEX.LOG", "-P", e2e::AbsolutePath("TANSIVEX.LOG"), "-e",
                                 "trace=open,openat", "-e", "inject=open,openat:error=EACCES"}));
    EXPECT_TRUE(IsAccessDenied(run)) << run;
    EXPECT_EQ(ReadFile("TANSIVEX.LOG"), before);
    EXPECT_EQ(ReadFile("X.LOG"), Log);
}

TEST_F(ActivityLogTest, OwnLinkIsFollowedOneStepToAnOwnFile)
{
    std::filesystem::create_directory("elsewhere");
    WriteFile("X.LOG", Log);
    struct Case {
        const char* why;
        std::string target;  // where the link points
        bool followed;
    };
    WriteFile("elsewhere/ACTIVITY.LOG", "");
    std::filesystem::create_symlink("ACTIVITY.LOG", "elsewhere/CHAIN.LOG");
    const Case cases[] = {
        {"to a file of the user's own", std::filesystem::absolute("elsewhere/ACTIVITY.LOG"), true},
        {"dangling: nothing is created through it", std::filesystem::absolute("elsewhere/NONE.LOG"), false},
        {"to a link", std::filesystem::absolute("elsewhere/CHAIN.LOG"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::filesystem::remove("TANSIVEX.LOG");
        WriteFile("X.LOG", Log);
        std::filesystem::create_symlink(c.target, "TANSIVEX.LOG");
        const RunResult run = RunBinary(Monday, {"TBS", "X.LOG", "7"});
        if (c.followed) {
            EXPECT_EQ(run.exitCode, 0) << run;
            EXPECT_TRUE(ReadFile("elsewhere/ACTIVITY.LOG").starts_with("----------  05-10-93")) << run;
        } else {
            EXPECT_TRUE(IsAccessDenied(run)) << run;
            EXPECT_EQ(ReadFile("X.LOG"), Log);
        }
    }
    EXPECT_FALSE(Exists("elsewhere/NONE.LOG"));
}

// Whatever the umask, the activity log is written by its owner alone and the lock is private.
TEST_F(ActivityLogTest, OwnFilesAreNeverWritableByOthersWhateverTheUmask)
{
    struct Case { const char* umask; mode_t activityLog; };
    constexpr Case cases[] = {
        {"000", 0644},  // nothing masked: still no write bit for the group or others
        {"022", 0644},
        {"027", 0640},  // the umask still takes away what it masks
        {"077", 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "umask " << c.umask);
        for (const char* name : {"TANSIVEX.LOG", "TANSIVEX.LCK"})
            std::filesystem::remove(name);
        WriteFile("X.LOG", Log);
        const RunResult run =
            RunBinary(Monday, {"TBS", "X.LOG", "7"}, {"sh", "-c", "umask " + std::string(c.umask) + "; exec \"$@\"", "sh"});
        EXPECT_EQ(run.exitCode, 0) << run;
        struct stat status{};
        ASSERT_EQ(stat("TANSIVEX.LOG", &status), 0);
        EXPECT_EQ(status.st_mode & 07777, c.activityLog);
        ASSERT_EQ(stat("TANSIVEX.LCK", &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0600u);
    }
}

// A copy of an old activity log in lower case is the user's own file under another name: it is
// left alone, and the user is told even in a quiet run, which cron mails only then.
TEST_F(ActivityLogTest, OwnActivityLogInLowerCaseIsNamedEvenWhenQuiet)
{
    const std::string old = CrLf({"----------  05-01-93  10:00:00", "Processing A.LOG"});
    WriteFile("tansivex.log", old);
    WriteFile("X.LOG", Log);
    const RunResult run = RunBinary(Monday, {"-q", "TBS", "X.LOG", "7"});
    EXPECT_EQ(run.exitCode, 0) << run;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "tansivex: tansivex.log is not TANSIVEX.LOG: the program's own files go by their exact names "
                       "only, so it is left alone\n");
    EXPECT_EQ(ReadFile("tansivex.log"), old);
    EXPECT_TRUE(ReadFile("TANSIVEX.LOG").starts_with("----------  05-10-93")) << run;
}

// Standard input as the parameter file is what the kernel holds as descriptor 0: a pipe or a
// file is read, a device (a terminal, /dev/null) is refused, since the program never waits for
// input; the line on standard error says why.
using StandardInputTest = testsupport::Scratch;

TEST_F(StandardInputTest, ParameterFileIsTakenFromAPipeOrAFileOnly)
{
    WriteFile("LIST.PRM", CrLf({"a", "b", "c", "TBS X.LOG 7"}));
    struct Case { const char* why; std::string input; bool read; };
    const Case cases[] = {
        {"a pipe", "cat LIST.PRM | ", true},
        {"a file", "< LIST.PRM ", true},
        {"a device", "< /dev/null ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        WriteFile("X.LOG", Log);
        const RunResult run = RunBinary(Monday, {"/dev/stdin"}, {"sh", "-c", c.input.front() == '<'
                                                                               ? "exec \"$@\" " + c.input
                                                                               : c.input + "\"$@\"", "sh"});
        if (c.read) {
            EXPECT_EQ(run.exitCode, 0) << run;
            EXPECT_EQ(ReadFile("X.LOG"), Kept);
        } else {
            EXPECT_TRUE(IsAccessDenied(run)) << run;
            EXPECT_EQ(run.err, "tansivex: /DEV/STDIN leads to a terminal or a device: not used\n") << run;
            EXPECT_EQ(ReadFile("X.LOG"), Log);
        }
    }
    int exitCode = -1;
    const e2e::Screen screen = e2e::RunOnScreen(Monday, {"/dev/stdin"}, exitCode);
    EXPECT_EQ(exitCode, 5) << screen.captured;
}

// Names in the line on standard error reach root's terminal and cron mail: bytes a terminal could
// take for a control (here the 8-bit CSI, which the command line does not split at) are escaped.
TEST_F(ActivityLogTest, ControlBytesInNamesAreEscaped)
{
    const std::string name = "A\x9b" "2JB.LOG";
    WriteFile(name, Log);
    const RunResult run = RunBinary(Monday, {"TBS", name, "7"},
                                    e2e::Strace({"-P", name, "-P", e2e::AbsolutePath(name), "-e", "trace=flock",
                                                 "-e", "inject=flock:error=EAGAIN"}));
    EXPECT_EQ(run.exitCode, 4) << run;
    // strace says a word of its own on standard error first.
    EXPECT_TRUE(run.err.ends_with("\ntansivex: A\\x9b2JB.LOG is locked by another program\n")) << run;
}

}  // namespace
