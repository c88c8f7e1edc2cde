// tests/e2e/check_archive_test.cpp - "--check" with an archive option: the archive folder and the
// archive file the cut bytes would go to, looked at as the run would take them, each refusal with
// the run's exit code and the note, an unsettled append the run takes back first, and nothing in
// the folder made, changed or locked.
#include "tests/e2e/support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using e2e::Monday;
using e2e::RunBinary;
using e2e::RunCommand;
using e2e::RunResult;
using testsupport::CrLf;
using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::WriteFile;

using CheckArchiveTest = testsupport::Scratch;

// Seven days back from Monday 10 May cuts at the line of 3 May: 37 bytes go, 35 stay.
const std::string Before = CrLf({"05-02-1993 first", "05-02-1993 second"});
const std::string Kept = CrLf({"05-03-1993 kept", "05-10-1993 today"});

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// A log's name as the run shows it: upper-cased, as every name of the command line is.
std::string Upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// X.LOG to be cut, and archives made by the program itself to copy into place: X's own (X.OWN)
// and one of Y.LOG's (Y.LOG-19930510.gz).
void SetUpLogsAndArchives()
{
    WriteFile("X.LOG", Before + Kept);
    WriteFile("Y.LOG", Before + Kept);
    ASSERT_EQ(RunBinary(Monday, {"--archive", "TBS", "Y.LOG", "7"}).exitCode, 0);
    ASSERT_EQ(RunBinary(Monday, {"--archive", "TBS", "X.LOG", "7"}).exitCode, 0);
    fs::rename("X.LOG-19930510.gz", "X.OWN");
    WriteFile("X.LOG", Before + Kept);
    fs::remove("TANSIVEX.LOG");
    fs::remove("TANSIVEX.LCK");
}

// Each thing about the archive a run would refuse, and each it would take: the check's exit code
// is the run's, its line says what the run would do, the note why; and nothing changes.
TEST_F(CheckArchiveTest, ChecksTheArchiveFolderAndFileAsTheRunWould)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "another user's folder needs root to make";
    struct Case {
        const char* why;
        const char* setUp;  // a shell command in the scratch directory
        std::vector<std::string> options;
        int exitCode;
        std::string line;  // the check's line about the archive, after the one about the log
        std::string note;  // part of standard error; empty where nothing is noted
    };
    const std::string stops3 = "the run stops here with runtime error 003";
    const std::string stops5 = "the run stops here with runtime error 005";
    const Case cases[] = {
        {"no archive file yet", "true", {"--archive"}, 0, "X.LOG: 37 bytes archived in X.LOG-19930510.gz, a new file",
         ""},
        {"the log's own archive of today", "cp X.OWN X.LOG-19930510.gz", {"--archive"}, 0,
         "X.LOG: 37 bytes archived in X.LOG-19930510.gz, appended to it", ""},
        {"a later archive of the log's, the date gone back", "cp X.OWN X.LOG-19930512.gz", {"--archive"}, 0,
         "X.LOG: 37 bytes archived in X.LOG-19930512.gz, appended to it", ""},
        {"a folder given, found regardless of case", "mkdir Old", {"--archive=OLD"}, 0,
         "X.LOG: 37 bytes archived in OLD\\X.LOG-19930510.gz, a new file", ""},
        {"a torn end", "cp X.OWN X.LOG-19930510.gz; printf '\\037\\213\\010' >> X.LOG-19930510.gz", {"--archive"},
         0, "X.LOG: 37 bytes archived in X.LOG-19930510.gz, appended to it",
         "X.LOG-19930510.gz ends in a torn gzip member: a run would cut it back to "},
        {"a missing folder", "true", {"--archive=NOWHERE"}, 3, "X.LOG: its archive folder refused: " + stops3,
         "the archive folder NOWHERE is not there"},
        {"a folder others may write", "mkdir OLD; chmod 777 OLD", {"--archive=OLD"}, 5,
         "X.LOG: its archive folder refused: " + stops5, "the archive folder OLD may be written by others: not used"},
        {"a folder of another user", "mkdir OLD; chown 65534:65534 OLD", {"--archive=OLD"}, 5,
         "X.LOG: its archive folder refused: " + stops5, "the archive folder OLD belongs to "},
        {"a link planted as the folder", "mkdir REAL; ln -s REAL OLD", {"--archive=OLD"}, 5,
         "X.LOG: its archive folder refused: " + stops5, "the archive folder OLD is a symbolic link: not used"},
        {"an untagged file of the archive's name", "echo theirs | gzip > X.LOG-19930510.gz", {"--archive"}, 5,
         "X.LOG: X.LOG-19930510.gz refused as its archive: " + stops5,
         "X.LOG-19930510.gz is not an archive of this log"},
        {"another log's tagged archive", "cp Y.LOG-19930510.gz X.LOG-19930510.gz", {"--archive"}, 5,
         "X.LOG: X.LOG-19930510.gz refused as its archive: " + stops5,
         "X.LOG-19930510.gz is not an archive of this log"},
        {"a link planted as the archive", "echo victim > V; ln -s V X.LOG-19930510.gz", {"--archive"}, 5,
         "X.LOG: X.LOG-19930510.gz refused as its archive: " + stops5,
         "X.LOG-19930510.gz is a symbolic link: not used as an archive"},
        {"an archive others may write", "cp X.OWN X.LOG-19930510.gz; chmod 666 X.LOG-19930510.gz", {"--archive"}, 5,
         "X.LOG: X.LOG-19930510.gz refused as its archive: " + stops5,
         "X.LOG-19930510.gz may be written by others: not used as an archive"},
        {"an archive of another user's", "cp X.OWN X.LOG-19930510.gz; chown 65534 X.LOG-19930510.gz",
         {"--archive"}, 5, "X.LOG: X.LOG-19930510.gz refused as its archive: " + stops5,
         "X.LOG-19930510.gz belongs to nobody, not to the log's owner: not used as an archive"},
        {"the folder given too", "mkdir OLD; echo theirs | gzip > OLD/X.LOG-19930510.gz", {"--archive=OLD"}, 5,
         "X.LOG: OLD\\X.LOG-19930510.gz refused as its archive: " + stops5,
         "X.LOG-19930510.gz is not an archive of this log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        testsupport::ClearDirectory();
        SetUpLogsAndArchives();
        ASSERT_EQ(RunCommand({"sh", "-c", c.setUp}).exitCode, 0);
        const auto before = e2e::TreeSnapshot();
        std::vector<std::string> words = {"-c"};
        words.insert(words.end(), c.options.begin(), c.options.end());
        for (const char* word : {"TBS", "X.LOG", "7"})
            words.emplace_back(word);
        const RunResult check = RunBinary(Monday, words);
        SCOPED_TRACE(testing::Message() << check);
        EXPECT_EQ(check.exitCode, c.exitCode);
        const std::string end = c.exitCode == 0 ? "Check done: a run would end with exit code 0.\n"
                                                : "Check done: a run would stop with exit code " +
                                                      std::to_string(c.exitCode) + ".\n";
        EXPECT_EQ(check.out, "X.LOG: 37 bytes cut, 35 kept\n" + c.line + "\n" + end);
        if (c.note.empty()) {
            EXPECT_EQ(check.err, "");
        } else {
            EXPECT_TRUE(Contains(check.err, "tansivex: " + c.note));
        }
        EXPECT_EQ(e2e::TreeSnapshot(), before);

        // The run itself ends with the same code.
        const RunResult run = RunBinary(Monday, std::vector<std::string>(words.begin() + 1, words.end()));
        SCOPED_TRACE(testing::Message() << run);
        EXPECT_EQ(run.exitCode, c.exitCode);
        if (c.exitCode != 0) {
            EXPECT_TRUE(Contains(run.out, "Runtime error 00" + std::to_string(c.exitCode) + " at "));
        }
    }
}

// The folder is refused before the pass, so a job that would cut nothing is refused too; a job
// that cuts nothing names no archive file.
TEST_F(CheckArchiveTest, TheFolderIsCheckedWhenNothingIsCut)
{
    WriteFile("X.LOG", Kept);
    const auto before = e2e::TreeSnapshot();
    const RunResult missing = RunBinary(Monday, {"-c", "--archive=NOWHERE", "TBS", "X.LOG", "7"});
    SCOPED_TRACE(testing::Message() << missing);
    EXPECT_EQ(missing.exitCode, 3);
    EXPECT_EQ(missing.out, "X.LOG: 0 bytes cut, 35 kept\n"
                           "X.LOG: its archive folder refused: the run stops here with runtime error 003\n"
                           "Check done: a run would stop with exit code 3.\n");
    EXPECT_EQ(missing.err, "tansivex: the archive folder NOWHERE is not there\n");
    const RunResult here = RunBinary(Monday, {"-c", "--archive", "TBS", "X.LOG", "7"});
    SCOPED_TRACE(testing::Message() << here);
    EXPECT_EQ(here.exitCode, 0);
    EXPECT_EQ(here.out, "X.LOG: 0 bytes cut, 35 kept\nCheck done: a run would end with exit code 0.\n");
    EXPECT_EQ(e2e::TreeSnapshot(), before);
}

// A refused archive folder is a run-time error of the job, which a run that skips faulty entries
// skips like one: with or without skipping the first entry's fault is the code, and the run and
// the check agree on it.
TEST_F(CheckArchiveTest, AnArchiveFolderRefusalIsSkippedLikeAFaultyEntry)
{
    const auto setUp = [] {
        testsupport::ClearDirectory();
        WriteFile("X.LOG", Before + Kept);
        WriteFile("Y.LOG", Before + Kept);
        WriteFile("P.PRM", CrLf({"h", "h", "h", "TBS GONE.LOG 7", "TBS X.LOG 7", "TBS Y.LOG 7"}));
    };
    struct Case {
        std::vector<std::string> options;
        int exitCode;
    };
    const Case cases[] = {
        {{"--archive=NOWHERE"}, 4},
        {{"-k", "--archive=NOWHERE"}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        setUp();
        const auto before = e2e::TreeSnapshot();
        std::vector<std::string> words = {"-c"};
        words.insert(words.end(), c.options.begin(), c.options.end());
        words.emplace_back("@P.PRM");
        const RunResult check = RunBinary(Monday, words);
        SCOPED_TRACE(testing::Message() << check);
        EXPECT_EQ(check.exitCode, c.exitCode);
        EXPECT_EQ(check.out, "P.PRM:4: Log File - GONE.LOG NOT FOUND.\n"
                             "P.PRM:5: X.LOG: 37 bytes cut, 35 kept\n"
                             "P.PRM:5: X.LOG: its archive folder refused: the run stops here with runtime error 003\n"
                             "P.PRM:6: Y.LOG: 37 bytes cut, 35 kept\n"
                             "P.PRM:6: Y.LOG: its archive folder refused: the run stops here with runtime error 003\n"
                             "Check done: a run would stop with exit code " +
                                 std::to_string(c.exitCode) + ".\n");
        EXPECT_TRUE(Contains(check.err, "tansivex: the archive folder NOWHERE is not there\n"));
        EXPECT_EQ(e2e::TreeSnapshot(), before);
        const RunResult run = RunBinary(Monday, std::vector<std::string>(words.begin() + 1, words.end()));
        SCOPED_TRACE(testing::Message() << run);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(ReadFile("X.LOG"), Before + Kept);
    }
}

// An archive file another program holds locked: the run would wait for it, then stop; the check
// says so at once and takes no lock itself.
TEST_F(CheckArchiveTest, AnArchiveLockedByAnotherProgramIsReported)
{
    SetUpLogsAndArchives();
    fs::copy_file("X.OWN", "X.LOG-19930510.gz");
    const auto before = e2e::TreeSnapshot();
    const RunResult check = RunBinary(Monday, {"-c", "--archive", "TBS", "X.LOG", "7"}, {"flock", "-x", "X.LOG-19930510.gz"});
    SCOPED_TRACE(testing::Message() << check);
    EXPECT_EQ(check.exitCode, 5);
    EXPECT_EQ(check.out, "X.LOG: 37 bytes cut, 35 kept\n"
                         "X.LOG: X.LOG-19930510.gz refused as its archive: the run stops here with runtime error 005\n"
                         "Check done: a run would stop with exit code 5.\n");
    EXPECT_EQ(check.err, "tansivex: X.LOG-19930510.gz is locked by another program: a run now would wait for it a "
                         "few seconds, then stop\n");
    EXPECT_EQ(e2e::TreeSnapshot(), before);
    // Unlocked, the same archive passes.
    const RunResult free = RunBinary(Monday, {"-c", "--archive", "TBS", "X.LOG", "7"});
    EXPECT_EQ(free.exitCode, 0) << free;
}

}  // namespace

namespace {

using TracedCheckArchiveTest = e2e::TracedTest;

// A run killed as it would record the log's rewrite, after its append: its record of the append
// stays for the next run of the folder, which takes the append back first. The check says so
// and leaves it; from another folder the archive holds an append that is not this folder's to
// settle, which the run refuses.
TEST_F(TracedCheckArchiveTest, AnUnsettledAppendIsReported)
{
    fs::create_directories("A");
    fs::create_directories("B");
    fs::create_directories("LOGS");
    WriteFile("LOGS/X.LOG", Before + Kept);
    const std::string log = e2e::AbsolutePath("LOGS/X.LOG");
    const std::string shown = Upper(log);
    fs::current_path("A");
    const std::string record = e2e::AbsolutePath("TANSIVEX.ARC");
    const RunResult killed = RunBinary(
        Monday, {"--archive", "TBS", log, "7"},
        e2e::Strace({"-P", "TANSIVEX.RPL", "-P", e2e::AbsolutePath("TANSIVEX.RPL"), "-e", "trace=openat", "-e",
                     "inject=openat:signal=KILL"}));
    ASSERT_EQ(killed.exitCode, 1) << killed;
    ASSERT_TRUE(Exists("TANSIVEX.ARC")) << killed;
    const std::uint64_t appended = fs::file_size("../LOGS/X.LOG-19930510.gz");
    ASSERT_GT(appended, 0u);
    fs::current_path("..");

    const auto before = e2e::TreeSnapshot();
    fs::current_path("A");
    const RunResult own = RunBinary(Monday, {"-c", "--archive", "TBS", log, "7"});
    SCOPED_TRACE(testing::Message() << own);
    EXPECT_EQ(own.exitCode, 0);
    EXPECT_EQ(own.out, "TANSIVEX.ARC: an unsettled append to X.LOG-19930510.gz: the run takes " +
                           std::to_string(appended) + " bytes back from it first\n" + shown +
                           ": 37 bytes cut, 35 kept\n" + shown +
                           ": 37 bytes archived in X.LOG-19930510.gz, appended to it\n"
                           "Check done: a run would end with exit code 0.\n");
    fs::current_path("../B");
    const RunResult other = RunBinary(Monday, {"-c", "--archive", "TBS", log, "7"});
    SCOPED_TRACE(testing::Message() << other);
    EXPECT_EQ(other.exitCode, 5);
    EXPECT_TRUE(Contains(other.out, shown + ": X.LOG-19930510.gz refused as its archive: the run stops here with "
                                          "runtime error 005\n"));
    EXPECT_TRUE(Contains(other.err, "X.LOG-19930510.gz holds an append that a run left unsettled, recorded in " + record));
    fs::current_path("..");
    EXPECT_EQ(e2e::TreeSnapshot(), before);

    // An archive folder that others may write now: the run keeps the record and stops with access
    // denied before its jobs, and so does the check.
    ASSERT_EQ(chmod("LOGS", 0777), 0);
    const auto opened = e2e::TreeSnapshot();
    fs::current_path("A");
    const RunResult refused = RunBinary(Monday, {"-c", "TBS", log, "7"});
    SCOPED_TRACE(testing::Message() << refused);
    EXPECT_EQ(refused.exitCode, 5);
    EXPECT_TRUE(refused.out.starts_with("TANSIVEX.ARC: the run stops here with runtime error 005\n"
                                        "Runtime error 005 at "));
    EXPECT_TRUE(Contains(refused.err, "may be written by others"));
    fs::current_path("..");
    EXPECT_EQ(e2e::TreeSnapshot(), opened);
    fs::current_path("A");
    EXPECT_EQ(RunBinary(Monday, {"TBS", log, "7"}).exitCode, 5);
    fs::current_path("..");
    ASSERT_EQ(chmod("LOGS", 0755), 0);
}

}  // namespace
