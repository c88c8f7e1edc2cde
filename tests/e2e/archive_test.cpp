// tests/e2e/archive_test.cpp - keeping what a job cuts: the archive option words and their
// faults, the archive file's name, contents and tag, same-day and earlier-day runs, the Ctrl-Z
// tail, the archive folder, retention, the dry run, and the files the trust rules refuse.
#include "tests/e2e/support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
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
using testsupport::Listing;
using testsupport::ReadFile;
using testsupport::WriteFile;

using ArchiveTest = testsupport::Scratch;

constexpr const char* Tuesday = "1993-05-11 12:00:00";

// What the system's own gzip reads from the file, all members; "<not gzip>" when it fails.
std::string Gunzip(const std::string& name)
{
    const RunResult run = RunCommand({"gzip", "-dc", name});
    return run.exitCode == 0 ? run.out : "<not gzip: " + run.err + ">";
}

bool GzipTests(const std::string& name)
{
    return RunCommand({"gzip", "-t", name}).exitCode == 0;
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// A TBS log of lines from 2 May to 10 May 1993: seven days back from Monday 10 May cuts it at the
// line of 3 May.
const std::string Before = CrLf({"05-02-1993 first", "05-02-1993 second"});
const std::string Kept = CrLf({"05-03-1993 kept", "05-10-1993 today"});

TEST_F(ArchiveTest, FaultyArchiveWordsAreACommandLineError)
{
    struct Case {
        std::vector<std::string> options;
        std::string named;  // the word the line on standard error names
    };
    const Case cases[] = {
        {{"--archive", "--archive-keep=0"}, "--archive-keep=0"},
        {{"--archive", "--archive-keep=-3"}, "--archive-keep=-3"},
        {{"--archive", "--archive-keep=x"}, "--archive-keep=x"},
        {{"--archive-keep=7"}, "--archive-keep=7"},
        {{"-q", "--archive-keep=30"}, "--archive-keep=30"},
        {{"--archive=OLD", "--archive=NEW"}, "--archive=NEW"},
        {{"--archive", "--archive=OLD"}, "--archive=OLD"},
        {{"--archive", "--archive-keep=7", "--archive-keep=8"}, "--archive-keep=8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        testsupport::ClearDirectory();
        WriteFile("X.LOG", Before + Kept);
        std::vector<std::string> words = c.options;
        for (const char* word : {"TBS", "X.LOG", "7"})
            words.emplace_back(word);
        const RunResult run = RunBinary(Monday, words);
        EXPECT_EQ(run.exitCode, 1) << run;
        EXPECT_TRUE(Contains(run.out, "Command line error.")) << run;
        EXPECT_TRUE(Contains(run.err, c.named + ":")) << run;
        EXPECT_EQ(ReadFile("X.LOG"), Before + Kept);
        EXPECT_EQ(Listing(), (std::vector<std::string>{"TANSIVEX.LCK", "TANSIVEX.LOG", "X.LOG"}));
    }
}

// Words that name one folder, or one number of days, may be given twice; words that only look
// like archive words are ordinary words.
TEST_F(ArchiveTest, RepeatsOfTheSameValueAndLookalikes)
{
    struct Case {
        std::vector<std::string> words;
        int exitCode;
        std::string archive;  // the archive file afterwards, empty for none
    };
    const Case cases[] = {
        {{"--archive", "--archive=.", "TBS", "X.LOG", "7"}, 0, "X.LOG-19930510.gz"},
        {{"--archive=old", "--archive=OLD/", "TBS", "X.LOG", "7"}, 0, "OLD/X.LOG-19930510.gz"},
        {{"--archive=Old\\", "--archive=./old", "TBS", "X.LOG", "7"}, 0, "OLD/X.LOG-19930510.gz"},
        {{"--archive", "--archive-keep=7", "--archive-keep=$7", "TBS", "X.LOG", "7"}, 0, "X.LOG-19930510.gz"},
        // "--archive=" with nothing after it is no option: four words are no form.
        {{"--archive=", "TBS", "X.LOG", "7"}, 1, ""},
        {{"--ARCHIVE", "TBS", "X.LOG", "7"}, 1, ""},
        {{"--archives", "TBS", "X.LOG", "7"}, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        testsupport::ClearDirectory();
        fs::create_directory("OLD");
        WriteFile("X.LOG", Before + Kept);
        const RunResult run = RunBinary(Monday, c.words);
        EXPECT_EQ(run.exitCode, c.exitCode) << run;
        if (c.archive.empty()) {
            EXPECT_FALSE(Exists("X.LOG-19930510.gz"));
            EXPECT_FALSE(Exists("OLD/X.LOG-19930510.gz"));
        } else {
            EXPECT_EQ(Gunzip(c.archive), Before);
        }
    }
}

TEST_F(ArchiveTest, TheCutBytesGoToTodaysArchiveWithTheJobsLine)
{
    WriteFile("X.LOG", Before + Kept);
    ASSERT_EQ(::chmod("X.LOG", 0664), 0);
    const RunResult run = RunBinary(Monday, {"--archive", "TBS", "X.LOG", "7"});
    ASSERT_EQ(run.exitCode, 0) << run;
    EXPECT_EQ(ReadFile("X.LOG"), Kept);
    EXPECT_EQ(Gunzip("X.LOG-19930510.gz"), Before);
    EXPECT_TRUE(GzipTests("X.LOG-19930510.gz"));
    // The size line, then the archive's.
    EXPECT_TRUE(Contains(run.out, "X.LOG is now 35 bytes.\n     Archived 37 bytes in X.LOG-19930510.gz.\n")) << run;
    EXPECT_TRUE(Contains(ReadFile("TANSIVEX.LOG"),
                         "     X.LOG is 35 bytes.\r\n     Archived 37 bytes in X.LOG-19930510.gz.\r\n"));
    struct stat status{};
    ASSERT_EQ(::stat("X.LOG-19930510.gz", &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644u) << "the log's mode masked with 0644";
    // The first member's header names the program, the log's device, inode and name.
    const std::string archive = ReadFile("X.LOG-19930510.gz");
    ASSERT_GT(archive.size(), 12u);
    EXPECT_EQ(archive[3] & 4, 4) << "FEXTRA";
    struct stat log{};
    ASSERT_EQ(::stat("X.LOG", &log), 0);
    EXPECT_TRUE(Contains(archive, "tansivex " + std::to_string(log.st_dev) + " " + std::to_string(log.st_ino) + " X.LOG"));
    EXPECT_FALSE(Exists("TANSIVEX.ARC"));
}

TEST_F(ArchiveTest, AJobThatCutsNothingArchivesNothing)
{
    struct Case {
        const char* why;
        std::string log;
    };
    const Case cases[] = {
        {"no line matches", CrLf({"05-01-1993 old", "05-02-1993 old"})},
        {"the first line matches", Kept},
        {"only line ends are mended", "05-03-1993 kept\r05-10-1993 today\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        testsupport::ClearDirectory();
        WriteFile("X.LOG", c.log);
        const RunResult run = RunBinary(Monday, {"--archive", "TBS", "X.LOG", "7"});
        ASSERT_EQ(run.exitCode, 0) << run;
        EXPECT_FALSE(Exists("X.LOG-19930510.gz"));
        EXPECT_FALSE(Contains(run.out, "Archived")) << run;
    }
}

// A second run of the day appends a member; a run whose date went back appends to the newest.
TEST_F(ArchiveTest, LaterRunsAppendToTheRightFile)
{
    WriteFile("X.LOG", Before + Kept);
    ASSERT_EQ(RunBinary(Monday, {"--archive", "TBS", "X.LOG", "7"}).exitCode, 0);
    // Tuesday: the cut-off is 4 May, so the line of 3 May goes.
    WriteFile("X.LOG", CrLf({"05-03-1993 kept", "05-04-1993 four", "05-10-1993 today"}));
    ASSERT_EQ(RunBinary(Tuesday, {"--archive", "TBS", "X.LOG", "7"}).exitCode, 0);
    EXPECT_EQ(Gunzip("X.LOG-19930511.gz"), CrLf({"05-03-1993 kept"}));
    // Then the clock goes back to Monday: an older line is cut, into Tuesday's file.
    WriteFile("X.LOG", CrLf({"05-02-1993 late", "05-03-1993 again"}) + ReadFile("X.LOG"));
    ASSERT_EQ(RunBinary(Monday, {"--archive", "TBS", "X.LOG", "7"}).exitCode, 0);
    EXPECT_EQ(Gunzip("X.LOG-19930511.gz"), CrLf({"05-03-1993 kept", "05-02-1993 late"}));
    EXPECT_EQ(Gunzip("X.LOG-19930510.gz"), Before);
    EXPECT_TRUE(GzipTests("X.LOG-19930511.gz"));
    // A second run on the same day appends to the same file.
    const RunResult run = RunBinary(Tuesday, {"--archive", "TBS", "X.LOG", "7"});
    ASSERT_EQ(run.exitCode, 0) << run;
    EXPECT_EQ(Gunzip("X.LOG-19930511.gz"), CrLf({"05-03-1993 kept", "05-02-1993 late", "05-03-1993 again"}));
    EXPECT_EQ(ReadFile("X.LOG"), CrLf({"05-04-1993 four", "05-10-1993 today"}));
    EXPECT_TRUE(GzipTests("X.LOG-19930511.gz"));
}

// The bytes from a Ctrl-Z that ended the text to the log's end go too, behind the cut lines.
TEST_F(ArchiveTest, TheBytesAfterACtrlZAreArchived)
{
    WriteFile("X.LOG", Before + Kept + "\x1a" + "junk\r\n\x1a" + "more");
    const RunResult run = RunBinary(Monday, {"--archive", "TBS", "X.LOG", "7"});
    ASSERT_EQ(run.exitCode, 0) << run;
    EXPECT_EQ(ReadFile("X.LOG"), Kept);
    EXPECT_EQ(Gunzip("X.LOG-19930510.gz"), Before + "\x1a" + "junk\r\n\x1a" + "more");
    EXPECT_TRUE(Contains(run.out, "Archived 49 bytes")) << run;
}

TEST_F(ArchiveTest, AnArchiveFolderIsTakenFromTheLogsFolder)
{
    fs::create_directories("FD/Old");
    fs::create_directories("BT/OLD");
    WriteFile("FD/MAIL.LOG", Before + Kept);
    WriteFile("BT/MAIL.LOG", Before + CrLf({"05-02-1993 bt"}) + Kept);
    WriteFile("P.PRM", CrLf({"header", "header", "header", "TBS FD\\MAIL.LOG 7", "TBS BT\\MAIL.LOG 7"}));
    const RunResult run = RunBinary(Monday, {"--archive=OLD", "@P.PRM"});
    ASSERT_EQ(run.exitCode, 0) << run;
    EXPECT_EQ(Gunzip("FD/Old/MAIL.LOG-19930510.gz"), Before);
    EXPECT_EQ(Gunzip("BT/OLD/MAIL.LOG-19930510.gz"), Before + CrLf({"05-02-1993 bt"}));
    EXPECT_TRUE(Contains(run.out, "     Archived 37 bytes in OLD\\MAIL.LOG-19930510.gz.")) << run;
    EXPECT_TRUE(Contains(run.out, "     Archived 52 bytes in OLD\\MAIL.LOG-19930510.gz.")) << run;
}

TEST_F(ArchiveTest, AMissingArchiveFolderRefusesTheEntry)
{
    WriteFile("X.LOG", Before + Kept);
    WriteFile("Y.LOG", Before + Kept);
    WriteFile("P.PRM", CrLf({"header", "header", "header", "TBS X.LOG 7", "TBS Y.LOG 7"}));
    const RunResult run = RunBinary(Monday, {"--archive=NOWHERE", "@P.PRM"});
    EXPECT_EQ(run.exitCode, 3) << run;
    EXPECT_TRUE(Contains(run.out, "Runtime error 003")) << run;
    EXPECT_TRUE(Contains(run.err, "NOWHERE")) << run;
    EXPECT_EQ(ReadFile("X.LOG"), Before + Kept);
    EXPECT_EQ(ReadFile("Y.LOG"), Before + Kept);
    EXPECT_FALSE(Exists("TANSIVEX.ARC"));
}

// With -k an entry whose archive folder is missing is skipped like a faulty entry, with the
// line its stop shows; the other entries are pruned and archived, and the skip gives the code.
TEST_F(ArchiveTest, KeepGoingSkipsAnEntryWithoutItsArchiveFolder)
{
    fs::create_directories("FD/OLD");
    fs::create_directories("BT");
    WriteFile("FD/X.LOG", Before + Kept);
    WriteFile("BT/Y.LOG", Before + Kept);
    WriteFile("P.PRM", CrLf({"header", "header", "header", "TBS BT\\Y.LOG 7", "TBS FD\\X.LOG 7"}));
    const RunResult skipped = RunBinary(Monday, {"-k", "--archive=OLD", "@P.PRM"});
    EXPECT_EQ(skipped.exitCode, 3) << skipped;
    EXPECT_EQ(ReadFile("BT/Y.LOG"), Before + Kept);
    EXPECT_EQ(ReadFile("FD/X.LOG"), Kept);
    EXPECT_EQ(Gunzip("FD/OLD/X.LOG-19930510.gz"), Before);
    const std::size_t stop = skipped.out.find("Runtime error 003 at archive.cpp:");
    EXPECT_NE(stop, std::string::npos) << skipped;
    EXPECT_LT(stop, skipped.out.find("Processing FD\\X.LOG")) << skipped;
    EXPECT_TRUE(Contains(ReadFile("TANSIVEX.LOG"), "Runtime error 003 at archive.cpp:")) << ReadFile("TANSIVEX.LOG");
    EXPECT_TRUE(Contains(skipped.err, "OLD")) << skipped;
    EXPECT_FALSE(Exists("TANSIVEX.ARC"));

    // Without -k the run stops at that entry, as it always has: the later one is not pruned.
    WriteFile("FD/X.LOG", Before + Kept);
    const RunResult stopped = RunBinary(Monday, {"--archive=OLD", "@P.PRM"});
    EXPECT_EQ(stopped.exitCode, 3) << stopped;
    EXPECT_EQ(ReadFile("FD/X.LOG"), Before + Kept);
    EXPECT_EQ(ReadFile("BT/Y.LOG"), Before + Kept);

    // The check says what the run would do: with -k it goes on past the entry, exit 3 all the same.
    const RunResult checked = RunBinary(Monday, {"-c", "-k", "--archive=OLD", "@P.PRM"});
    EXPECT_EQ(checked.exitCode, 3) << checked;
    EXPECT_TRUE(Contains(checked.out, "Check done: a run would stop with exit code 3.")) << checked;
}

// With -k an entry whose archive file the append would refuse (here another tool's file of the
// archive's name) is skipped before its pass, with the line its stop shows; the later entry is
// pruned and archived, the refused file and its log stay as they were.
TEST_F(ArchiveTest, KeepGoingSkipsAnEntryWhoseArchiveFileIsRefused)
{
    WriteFile("X.LOG", Before + Kept);
    WriteFile("Y.LOG", Before + Kept);
    ASSERT_EQ(RunCommand({"sh", "-c", "echo other | gzip > X.LOG-19930510.gz"}).exitCode, 0);
    const std::string other = ReadFile("X.LOG-19930510.gz");
    WriteFile("P.PRM", CrLf({"header", "header", "header", "TBS X.LOG 7", "TBS Y.LOG 7"}));
    const RunResult skipped = RunBinary(Monday, {"-k", "--archive", "@P.PRM"});
    EXPECT_EQ(skipped.exitCode, 5) << skipped;
    EXPECT_EQ(ReadFile("X.LOG"), Before + Kept);
    EXPECT_EQ(ReadFile("X.LOG-19930510.gz"), other);
    EXPECT_EQ(ReadFile("Y.LOG"), Kept);
    EXPECT_EQ(Gunzip("Y.LOG-19930510.gz"), Before);
    const std::size_t stop = skipped.out.find("Runtime error 005 at archive.cpp:");
    EXPECT_NE(stop, std::string::npos) << skipped;
    EXPECT_LT(stop, skipped.out.find("Processing Y.LOG")) << skipped;
    EXPECT_TRUE(Contains(skipped.err, "X.LOG-19930510.gz is not an archive of this log")) << skipped;
    EXPECT_FALSE(Exists("TANSIVEX.ARC"));

    // Without -k the run stops at that entry, after its pass, with the same line.
    WriteFile("Y.LOG", Before + Kept);
    fs::remove("Y.LOG-19930510.gz");
    const RunResult stopped = RunBinary(Monday, {"--archive", "@P.PRM"});
    EXPECT_EQ(stopped.exitCode, 5) << stopped;
    EXPECT_EQ(skipped.out.substr(stop, skipped.out.find('\n', stop) - stop),
              stopped.out.substr(stopped.out.find("Runtime error 005 at archive.cpp:"),
                                 skipped.out.find('\n', stop) - stop))
        << stopped;
    EXPECT_EQ(ReadFile("X.LOG"), Before + Kept);
    EXPECT_EQ(ReadFile("X.LOG-19930510.gz"), other);
    EXPECT_EQ(ReadFile("Y.LOG"), Before + Kept);
}

// Retention: the log's tagged files dated more than the days back go, on a night that cut
// nothing too; today's, a later one, an untagged one and another log's stay.
TEST_F(ArchiveTest, OldArchivesAreRemoved)
{
    // Three nights' archives made by the program itself, on 1, 3 and 7 May.
    WriteFile("X.LOG", CrLf({"04-20-1993 a", "04-24-1993 b"}));
    ASSERT_EQ(RunBinary("1993-05-01 12:00:00", {"--archive", "TBS", "X.LOG", "7"}).exitCode, 0);
    WriteFile("X.LOG", CrLf({"04-21-1993 c", "04-26-1993 d"}));
    ASSERT_EQ(RunBinary("1993-05-03 12:00:00", {"--archive", "TBS", "X.LOG", "7"}).exitCode, 0);
    WriteFile("X.LOG", CrLf({"04-22-1993 e", "04-30-1993 f"}));
    ASSERT_EQ(RunBinary("1993-05-07 12:00:00", {"--archive", "TBS", "X.LOG", "7"}).exitCode, 0);
    ASSERT_EQ(Gunzip("X.LOG-19930501.gz"), CrLf({"04-20-1993 a"}));
    ASSERT_EQ(Gunzip("X.LOG-19930503.gz"), CrLf({"04-21-1993 c"}));
    ASSERT_EQ(Gunzip("X.LOG-19930507.gz"), CrLf({"04-22-1993 e"}));
    // Another tool's file of such a name, and a copy of one of X's archives for Y, stay.
    ASSERT_EQ(RunCommand({"sh", "-c", "echo other | gzip > X.LOG-19930401.gz"}).exitCode, 0);
    fs::copy_file("X.LOG-19930501.gz", "Y.LOG-19930401.gz");
    WriteFile("Y.LOG", CrLf({"05-10-1993 y"}));
    WriteFile("X.LOG", CrLf({"04-30-1993 f"}));
    // Monday 10 May, keeping 7 days of archives: 3 May is 7 days back and stays, 1 May goes.
    // Nothing is cut this night.
    WriteFile("P.PRM", CrLf({"header", "header", "header", "TBS X.LOG 7", "TBS Y.LOG 7"}));
    const RunResult run = RunBinary(Monday, {"--archive", "--archive-keep=7", "@P.PRM"});
    ASSERT_EQ(run.exitCode, 0) << run;
    EXPECT_TRUE(Contains(run.out, "X.LOG is now 14 bytes.\n     Removed X.LOG-19930501.gz.\n")) << run;
    EXPECT_EQ(Listing(), (std::vector<std::string>{"P.PRM", "TANSIVEX.LCK", "TANSIVEX.LOG", "TANSIVEX.TMP", "X.LOG",
                                                   "X.LOG-19930401.gz", "X.LOG-19930503.gz", "X.LOG-19930507.gz",
                                                   "Y.LOG", "Y.LOG-19930401.gz"}));
    EXPECT_TRUE(Contains(ReadFile("TANSIVEX.LOG"), "     Removed X.LOG-19930501.gz.\r\n"));
    EXPECT_EQ(Gunzip("X.LOG-19930401.gz"), "other\n");
}

TEST_F(ArchiveTest, ADryRunSaysWhatTheArchiveWouldGetAndLose)
{
    WriteFile("X.LOG", CrLf({"04-20-1993 a", "04-24-1993 b"}));
    ASSERT_EQ(RunBinary("1993-05-01 12:00:00", {"--archive", "TBS", "X.LOG", "7"}).exitCode, 0);
    WriteFile("X.LOG", Before + Kept);
    ASSERT_EQ(Gunzip("X.LOG-19930501.gz"), CrLf({"04-20-1993 a"}));
    const std::string archive = ReadFile("X.LOG-19930501.gz");
    const RunResult run = RunBinary(Monday, {"-n", "--archive", "--archive-keep=5", "TBS", "X.LOG", "7"});
    ASSERT_EQ(run.exitCode, 0) << run;
    EXPECT_TRUE(Contains(run.out, "     Would remove 37 bytes and keep 35.\n"
                                  "     Would archive 37 bytes in X.LOG-19930510.gz.\n"
                                  "     Would remove X.LOG-19930501.gz.\n"))
        << run;
    EXPECT_EQ(ReadFile("X.LOG"), Before + Kept);
    EXPECT_EQ(ReadFile("X.LOG-19930501.gz"), archive);
    EXPECT_FALSE(Exists("X.LOG-19930510.gz"));
}

// Files and folders another user could have made or can change: each refused with access
// denied, the log whole, the victim byte for byte as it was.
TEST_F(ArchiveTest, UntrustedArchivesAreRefused)
{
    struct Case {
        const char* why;
        const char* setUp;     // a shell command in the scratch directory
        const char* option;
        const char* victim;    // a file that must stay as it was
    };
    const Case cases[] = {
        {"an untagged file of the archive's name", "echo theirs | gzip > X.LOG-19930510.gz", "--archive",
         "X.LOG-19930510.gz"},
        {"a link planted as the archive", "echo victim > V; ln -s V X.LOG-19930510.gz", "--archive", "V"},
        {"a second name of another file", "echo victim > V; ln V X.LOG-19930510.gz", "--archive", "V"},
        {"a folder others may write", "mkdir OLD; chmod 777 OLD; echo victim > V", "--archive=OLD", "V"},
        {"a folder of another user", "mkdir OLD; chown 65534:65534 OLD; echo victim > V", "--archive=OLD", "V"},
        {"a link planted as the folder", "mkdir REAL; ln -s REAL OLD; echo victim > V", "--archive=OLD", "V"},
        {"an archive others may write", "echo victim > V; cp X.LOG-19930510.gz.own X.LOG-19930510.gz; "
                                        "chmod 666 X.LOG-19930510.gz",
         "--archive", "X.LOG-19930510.gz"},
        {"another log's tagged archive", "echo victim > V; cp Y.LOG-19930510.gz X.LOG-19930510.gz", "--archive",
         "X.LOG-19930510.gz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        testsupport::ClearDirectory();
        // An archive of X's own and one of Y's, to copy into place.
        WriteFile("X.LOG", Before + Kept);
        WriteFile("Y.LOG", Before + Kept);
        ASSERT_EQ(RunBinary("1993-05-10 12:00:00", {"--archive", "TBS", "Y.LOG", "7"}).exitCode, 0);
        ASSERT_EQ(RunBinary("1993-05-10 12:00:00", {"--archive", "TBS", "X.LOG", "7"}).exitCode, 0);
        fs::rename("X.LOG-19930510.gz", "X.LOG-19930510.gz.own");
        WriteFile("X.LOG", Before + Kept);
        ASSERT_EQ(RunCommand({"sh", "-c", c.setUp}).exitCode, 0);
        const std::string victim = ReadFile(c.victim);
        const RunResult run = RunBinary(Monday, {c.option, "TBS", "X.LOG", "7"});
        EXPECT_EQ(run.exitCode, 5) << run;
        EXPECT_EQ(ReadFile("X.LOG"), Before + Kept);
        EXPECT_EQ(ReadFile(c.victim), victim);
        EXPECT_FALSE(Exists("TANSIVEX.ARC"));
        EXPECT_FALSE(Exists("REAL/X.LOG-19930510.gz"));
    }
}

}  // namespace

namespace {

// Every archive file of X.LOG in the directory, in name order, with what the system's gzip reads
// from it.
std::vector<std::pair<std::string, std::string>> ArchivesOfX()
{
    std::vector<std::pair<std::string, std::string>> archives;
    for (const std::string& name : Listing()) {
        if (name.rfind("X.LOG-", 0) == 0)
            archives.emplace_back(name, Gunzip(name));
    }
    return archives;
}

// Night after night with the clock pinned, the log growing: the archives and the log after each
// night, written out by hand. zcat of the archives in name order followed by the log is always
// the log's history since the oldest archive left: the bytes before each cut, then a Ctrl-Z's tail,
// then what the log keeps, lone CRs given their LF where the log was rewritten.
TEST_F(ArchiveTest, NightAfterNightEveryCutByteIsArchivedOnce)
{
    struct Night {
        const char* why;
        const char* time;
        const char* days;
        const char* keepArchives;  // empty: no --archive-keep
        std::string append;        // what the log gets before the night's run
        std::string log;           // the log afterwards
        std::vector<std::pair<std::string, std::string>> archives;  // afterwards
    };
    const std::string a1 = "05-01-1993 a1\r\n", c1 = "05-03-1993 c1\r\n", b1 = "05-02-1993 b1\r\n",
                      d1 = "05-04-1993 d1\r\n", c2 = "05-03-1993 c2\r\n", x = "05-04-1993 x\r\n",
                      g1 = "05-05-1993 g1\r\n", h1 = "05-07-1993 h1\r\n", tail = "\x1atrailing junk";
    const Night nights[] = {
        {"nothing matches", "1993-05-01 01:00:00", "2", "", a1, a1, {}},
        {"the first line matches: nothing cut", "1993-05-03 01:00:00", "2", "", c1, a1 + c1, {}},
        {"a cut", "1993-05-04 01:00:00", "2", "", b1 + d1, b1 + d1, {{"X.LOG-19930504.gz", a1 + c1}}},
        {"a second run of the day appends", "1993-05-04 02:00:00", "1", "", c2, c2,
         {{"X.LOG-19930504.gz", a1 + c1 + b1 + d1}}},
        {"lone CRs given their LF", "1993-05-06 01:00:00", "1", "", "05-05-1993 e1\r05-06-1993 f1\r",
         "05-05-1993 e1\r\n05-06-1993 f1\r\n",
         {{"X.LOG-19930504.gz", a1 + c1 + b1 + d1}, {"X.LOG-19930506.gz", c2}}},
        {"the date goes back: the newest archive takes it", "1993-05-05 01:00:00", "1", "", x + g1, x + g1,
         {{"X.LOG-19930504.gz", a1 + c1 + b1 + d1}, {"X.LOG-19930506.gz", c2 + "05-05-1993 e1\r\n05-06-1993 f1\r\n"}}},
        {"a Ctrl-Z's tail follows the cut lines", "1993-05-07 01:00:00", "2", "", h1 + tail, g1 + h1,
         {{"X.LOG-19930504.gz", a1 + c1 + b1 + d1},
          {"X.LOG-19930506.gz", c2 + "05-05-1993 e1\r\n05-06-1993 f1\r\n"},
          {"X.LOG-19930507.gz", x + tail}}},
        {"retention on a night that cuts nothing", "1993-05-20 01:00:00", "30", "14", "", g1 + h1,
         {{"X.LOG-19930506.gz", c2 + "05-05-1993 e1\r\n05-06-1993 f1\r\n"}, {"X.LOG-19930507.gz", x + tail}}},
    };
    WriteFile("X.LOG", "");
    for (const Night& night : nights) {
        SCOPED_TRACE(night.why);
        WriteFile("X.LOG", ReadFile("X.LOG") + night.append);
        std::vector<std::string> words = {"--archive"};
        if (*night.keepArchives != '\0')
            words.push_back(std::string("--archive-keep=") + night.keepArchives);
        for (const char* word : {"TBS", "X.LOG", night.days})
            words.emplace_back(word);
        const RunResult run = RunBinary(night.time, words);
        ASSERT_EQ(run.exitCode, 0) << run;
        EXPECT_EQ(ReadFile("X.LOG"), night.log);
        EXPECT_EQ(ArchivesOfX(), night.archives);
        for (const auto& [name, bytes] : night.archives)
            EXPECT_TRUE(GzipTests(name)) << name;
        EXPECT_FALSE(Exists("TANSIVEX.ARC"));
        if (::testing::Test::HasFailure())
            break;
    }
}

}  // namespace

namespace {

using TracedArchiveTest = e2e::TracedTest;

// strace options that make the program meet a fault at the when-th call of a name on a file.
std::vector<std::string> AtCall(const std::string& file, const std::string& call, const std::string& fault)
{
    return e2e::Strace({"-P", file, "-P", e2e::AbsolutePath(file), "-e", "trace=" + call, "-e",
                        "inject=" + call + ":" + fault});
}

bool Killed(const RunResult& run)
{
    return run.exitCode == 1 && Contains(run.err, "Caught Killed");
}

// Old lines enough for three members of the archive, then the kept part.
std::string ManyOldLines()
{
    std::string lines;
    for (int i = 0; lines.size() < (7u << 20); ++i)
        lines += "05-01-1993 an old line that goes, number " + std::to_string(i) + "\r\n";
    return lines;
}

// A run killed anywhere from the append to the end of the rewrite: the next run takes the append
// back or keeps it as the log says, so after it every cut byte is in the archive once.
TEST_F(TracedArchiveTest, AKilledRunLeavesEveryCutByteArchivedOnce)
{
    const std::string many = ManyOldLines();
    struct Case {
        const char* why;
        std::string before;  // the bytes the job cuts
        std::string file;
        std::string call;
        std::string when;
    };
    const Case cases[] = {
        {"after the record of the append", Before, "X.LOG-19930510.gz", "pwrite64", "1"},
        {"between two members", many, "X.LOG-19930510.gz", "pwrite64", "2"},
        {"after the append, at the rewrite's record", Before, "TANSIVEX.RPL", "openat", "1"},
        {"at the first write over the log", Before, "X.LOG", "pwrite64", "1"},
        {"at the cut", Before, "X.LOG", "ftruncate", "1"},
        {"as the record of the append goes", Before, "TANSIVEX.ARC", "unlinkat", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        testsupport::ClearDirectory();
        WriteFile("X.LOG", c.before + Kept);
        const RunResult killed =
            RunBinary(Monday, {"--archive", "TBS", "X.LOG", "7"}, AtCall(c.file, c.call, "signal=KILL:when=" + c.when));
        ASSERT_TRUE(Killed(killed)) << killed;
        const RunResult next = RunBinary(Monday, {"--archive", "TBS", "X.LOG", "7"});
        ASSERT_EQ(next.exitCode, 0) << next;
        EXPECT_EQ(ReadFile("X.LOG"), Kept);
        EXPECT_TRUE(Gunzip("X.LOG-19930510.gz") == c.before) << "the archive holds the cut bytes once";
        EXPECT_TRUE(GzipTests("X.LOG-19930510.gz"));
        EXPECT_EQ(Listing(), (std::vector<std::string>{"TANSIVEX.LCK", "TANSIVEX.LOG", "X.LOG", "X.LOG-19930510.gz"}));
    }
}

// Another program cuts the log short while its rewrite waits at a write: the rewrite is given up
// and set aside, and the cut bytes it appended stay in the archive, for good: no record of the
// append is left for a later run to take it back by.
TEST_F(TracedArchiveTest, ARewriteSpoiledByAnotherProgramKeepsItsArchivedBytes)
{
    std::string bigKept = Kept;
    while (bigKept.size() < 3 * 65521)
        bigKept += "05-10-1993 a kept line, long enough to fill a few copy blocks\r\n";
    WriteFile("X.LOG", Before + bigKept);
    std::thread cut([] {
        while (!Exists("TANSIVEX.RPL"))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        fs::resize_file("X.LOG", 0);
    });
    const RunResult spoiled = RunBinary(Monday, {"--archive", "TBS", "X.LOG", "7"},
                                        AtCall("X.LOG", "pwrite64", "delay_enter=3000000:when=2"));
    cut.join();
    EXPECT_EQ(spoiled.exitCode, 252) << spoiled;
    EXPECT_TRUE(Contains(spoiled.err, "Its kept part is set aside in TANSIVEX.T01, its record in TANSIVEX.R01."))
        << spoiled;
    EXPECT_FALSE(Exists("TANSIVEX.ARC"));
    EXPECT_EQ(Gunzip("X.LOG-19930510.gz"), Before);
    EXPECT_EQ(ReadFile("TANSIVEX.T01"), bigKept);

    WriteFile("Y.LOG", Before + Kept);
    const RunResult next = RunBinary(Monday, {"--archive", "TBS", "Y.LOG", "7"});
    EXPECT_EQ(next.exitCode, 0) << next;
    EXPECT_EQ(Gunzip("X.LOG-19930510.gz"), Before) << "the next run keeps the append";
    EXPECT_TRUE(GzipTests("X.LOG-19930510.gz"));
    EXPECT_EQ(Gunzip("Y.LOG-19930510.gz"), Before);
    EXPECT_EQ(ReadFile("Y.LOG"), Kept);
    EXPECT_EQ(Listing(), (std::vector<std::string>{"TANSIVEX.LCK", "TANSIVEX.LOG", "TANSIVEX.R01", "TANSIVEX.T01",
                                                   "X.LOG", "X.LOG-19930510.gz", "Y.LOG", "Y.LOG-19930510.gz"}));
}

// The same spoiled rewrite in a parameter-file run with -k: the entry is skipped, the archive
// left as the stop leaves it (the cut bytes kept, no record of the append), and the next log is
// archived and pruned; a later run keeps both appends.
TEST_F(TracedArchiveTest, ARewriteSpoiledInAKeepGoingRunKeepsItsArchivedBytes)
{
    std::string bigKept = Kept;
    while (bigKept.size() < 3 * 65521)
        bigKept += "05-10-1993 a kept line, long enough to fill a few copy blocks\r\n";
    WriteFile("X.LOG", Before + bigKept);
    WriteFile("Y.LOG", Before + Kept);
    WriteFile("LOGS.PRM", CrLf({"h", "h", "h", "TBS X.LOG 7", "TBS Y.LOG 7"}));
    std::thread cut([] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!Exists("TANSIVEX.RPL") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        fs::resize_file("X.LOG", 0);
    });
    const RunResult run = RunBinary(Monday, {"-k", "--archive", "@LOGS.PRM"},
                                    AtCall("X.LOG", "pwrite64", "delay_enter=3000000:when=2"));
    cut.join();
    EXPECT_EQ(run.exitCode, 252) << run;
    EXPECT_EQ(run.out, "Processing X.LOG\n     Keeping 7 days.\nTrouble with X.LOG\nProcessing Y.LOG\n"
                       "     Keeping 7 days.\nY.LOG is now 35 bytes.\n     Archived 37 bytes in Y.LOG-19930510.gz.\n")
        << run;
    EXPECT_TRUE(Contains(run.err, "Its kept part is set aside in TANSIVEX.T01, its record in TANSIVEX.R01.")) << run;
    EXPECT_FALSE(Exists("TANSIVEX.ARC"));
    EXPECT_EQ(Gunzip("X.LOG-19930510.gz"), Before);
    EXPECT_TRUE(GzipTests("X.LOG-19930510.gz"));
    EXPECT_EQ(Gunzip("Y.LOG-19930510.gz"), Before);
    EXPECT_TRUE(GzipTests("Y.LOG-19930510.gz"));
    EXPECT_EQ(ReadFile("Y.LOG"), Kept);
    EXPECT_EQ(ReadFile("TANSIVEX.T01"), bigKept);
    EXPECT_EQ(Listing(), (std::vector<std::string>{"LOGS.PRM", "TANSIVEX.LCK", "TANSIVEX.LOG", "TANSIVEX.R01",
                                                   "TANSIVEX.T01", "X.LOG", "X.LOG-19930510.gz", "Y.LOG",
                                                   "Y.LOG-19930510.gz"}));

    WriteFile("Z.LOG", Before + Kept);
    const RunResult next = RunBinary(Monday, {"--archive", "TBS", "Z.LOG", "7"});
    EXPECT_EQ(next.exitCode, 0) << next;
    EXPECT_EQ(Gunzip("X.LOG-19930510.gz"), Before) << "the next run keeps the append";
    EXPECT_EQ(Gunzip("Y.LOG-19930510.gz"), Before);
    EXPECT_EQ(Gunzip("Z.LOG-19930510.gz"), Before);
    EXPECT_EQ(ReadFile("Z.LOG"), Kept);
}

// A disk too full for the archive ends the run with 101 before the log is touched: the log whole,
// the archive as it was, no record left.
TEST_F(TracedArchiveTest, AFullDiskLeavesTheLogWholeAndTheArchiveAsItWas)
{
    WriteFile("X.LOG", CrLf({"04-20-1993 a", "04-24-1993 b"}));
    ASSERT_EQ(RunBinary("1993-05-01 12:00:00", {"--archive", "TBS", "X.LOG", "7"}).exitCode, 0);
    fs::rename("X.LOG-19930501.gz", "X.LOG-19930510.gz");
    const std::string archive = ReadFile("X.LOG-19930510.gz");
    // The archive's tag names the log's device and inode: the log stays the same file.
    WriteFile("X.LOG", Before + Kept);
    const RunResult full =
        RunBinary(Monday, {"--archive", "TBS", "X.LOG", "7"}, AtCall("X.LOG-19930510.gz", "pwrite64", "error=ENOSPC"));
    EXPECT_EQ(full.exitCode, 101) << full;
    EXPECT_EQ(ReadFile("X.LOG"), Before + Kept);
    EXPECT_EQ(ReadFile("X.LOG-19930510.gz"), archive);
    EXPECT_FALSE(Exists("TANSIVEX.ARC"));
    EXPECT_FALSE(Exists("TANSIVEX.RPL"));
    // The next run archives the bytes once.
    ASSERT_EQ(RunBinary(Monday, {"--archive", "TBS", "X.LOG", "7"}).exitCode, 0);
    EXPECT_EQ(Gunzip("X.LOG-19930510.gz"), CrLf({"04-20-1993 a"}) + Before);
    EXPECT_EQ(ReadFile("X.LOG"), Kept);
}

// A run killed after its append leaves the archive marked: a run from another folder appends
// nothing behind the unsettled append, and the killed run's folder settles it.
TEST_F(TracedArchiveTest, AnUnsettledAppendIsLeftToItsOwnFolder)
{
    fs::create_directories("A");
    fs::create_directories("B");
    fs::create_directories("LOGS");
    WriteFile("LOGS/X.LOG", Before + Kept);
    const std::string log = e2e::AbsolutePath("LOGS/X.LOG");
    const std::string archive = "LOGS/X.LOG-19930510.gz";
    fs::current_path("A");
    const RunResult killed =
        RunBinary(Monday, {"--archive", "TBS", log, "7"}, AtCall("TANSIVEX.RPL", "openat", "signal=KILL"));
    ASSERT_TRUE(Killed(killed)) << killed;
    fs::current_path("../B");
    const std::string unsettled = ReadFile("../" + archive);
    const RunResult elsewhere = RunBinary(Monday, {"--archive", "TBS", log, "7"});
    EXPECT_EQ(elsewhere.exitCode, 5) << elsewhere;
    EXPECT_TRUE(Contains(elsewhere.err, "unsettled")) << elsewhere;
    EXPECT_EQ(ReadFile("../" + archive), unsettled);
    EXPECT_EQ(ReadFile("../LOGS/X.LOG"), Before + Kept);
    fs::current_path("../A");
    ASSERT_EQ(RunBinary(Monday, {"--archive", "TBS", log, "7"}).exitCode, 0);
    fs::current_path("../B");
    ASSERT_EQ(RunBinary(Monday, {"--archive", "TBS", log, "7"}).exitCode, 0);
    fs::current_path("..");
    EXPECT_EQ(ReadFile("LOGS/X.LOG"), Kept);
    EXPECT_EQ(Gunzip(archive), Before);
    EXPECT_FALSE(Exists("A/TANSIVEX.ARC"));
}

// A log of another user's, pruned by root: its archive is that user's, with the log's mode
// masked with 0644; and an archive that user planted as a link leads nowhere.
TEST_F(ArchiveTest, ALogsArchiveIsTheLogsOwners)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the log to another user";
    WriteFile("X.LOG", Before + Kept);
    ASSERT_EQ(::chown("X.LOG", 65534, 65534), 0);
    ASSERT_EQ(::chmod("X.LOG", 0666), 0);
    const RunResult run = RunBinary(Monday, {"--archive", "TBS", "X.LOG", "7"});
    ASSERT_EQ(run.exitCode, 0) << run;
    struct stat status{};
    ASSERT_EQ(::stat("X.LOG-19930510.gz", &status), 0);
    EXPECT_EQ(status.st_uid, 65534u);
    EXPECT_EQ(status.st_gid, 65534u);
    EXPECT_EQ(status.st_mode & 07777, 0644u);
    EXPECT_EQ(Gunzip("X.LOG-19930510.gz"), Before);

    // In a folder of that user's, the user plants a link to a file of root's as tomorrow's archive.
    fs::create_directory("BBS");
    ASSERT_EQ(::chown("BBS", 65534, 65534), 0);
    WriteFile("BBS/X.LOG", Before + Kept);
    ASSERT_EQ(::chown("BBS/X.LOG", 65534, 65534), 0);
    WriteFile("VICTIM", "root's own\n");
    const RunResult planted = RunCommand(
        {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "ln", "-s", e2e::AbsolutePath("VICTIM"),
         "BBS/X.LOG-19930510.gz"});
    ASSERT_EQ(planted.exitCode, 0) << planted;
    const RunResult refused = RunBinary(Monday, {"--archive", "TBS", "BBS/X.LOG", "7"});
    EXPECT_EQ(refused.exitCode, 5) << refused;
    EXPECT_EQ(ReadFile("VICTIM"), "root's own\n");
    EXPECT_EQ(ReadFile("BBS/X.LOG"), Before + Kept);
}

// The record of an unsettled append is given up only for an archive that is gone: one that can no
// longer be trusted stops the run, and the record waits for a run that can settle it.
TEST_F(TracedArchiveTest, AnAppendIsSettledOnlyInAnArchiveStillTrusted)
{
    fs::create_directory("OLD");
    WriteFile("X.LOG", Before + Kept);
    const RunResult killed =
        RunBinary(Monday, {"--archive=OLD", "TBS", "X.LOG", "7"}, AtCall("TANSIVEX.RPL", "openat", "signal=KILL"));
    ASSERT_TRUE(Killed(killed)) << killed;
    const std::string unsettled = ReadFile("OLD/X.LOG-19930510.gz");
    ASSERT_EQ(::chmod("OLD", 0777), 0);
    // Even a run without an archive option settles what a run left, or stops.
    const RunResult refused = RunBinary(Monday, {"TBS", "X.LOG", "7"});
    EXPECT_EQ(refused.exitCode, 5) << refused;
    EXPECT_TRUE(Exists("TANSIVEX.ARC"));
    EXPECT_EQ(ReadFile("OLD/X.LOG-19930510.gz"), unsettled);
    EXPECT_EQ(ReadFile("X.LOG"), Before + Kept);
    ASSERT_EQ(::chmod("OLD", 0755), 0);
    const RunResult settled = RunBinary(Monday, {"--archive=OLD", "TBS", "X.LOG", "7"});
    ASSERT_EQ(settled.exitCode, 0) << settled;
    EXPECT_EQ(Gunzip("OLD/X.LOG-19930510.gz"), Before);
    EXPECT_EQ(ReadFile("X.LOG"), Kept);
    EXPECT_FALSE(Exists("TANSIVEX.ARC"));
}

// A torn member at the archive's end is cut off before the next append, which the note says.
TEST_F(ArchiveTest, ATornEndIsCutOffBeforeTheAppend)
{
    struct Case {
        const char* why;
        std::string torn;  // what follows the whole members
    };
    const Case cases[] = {
        {"a member's header alone", std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10)},
        {"bytes of no member", "junk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        testsupport::ClearDirectory();
        WriteFile("X.LOG", Before + CrLf({"05-04-1993 later"}) + Kept);
        ASSERT_EQ(RunBinary("1993-05-11 12:00:00", {"--archive", "TBS", "X.LOG", "7"}).exitCode, 0);
        const std::string whole = ReadFile("X.LOG-19930511.gz");
        WriteFile("X.LOG-19930511.gz", whole + c.torn);
        WriteFile("X.LOG", CrLf({"05-01-1993 again"}) + ReadFile("X.LOG"));
        const RunResult run = RunBinary("1993-05-11 12:00:00", {"--archive", "TBS", "X.LOG", "7"});
        ASSERT_EQ(run.exitCode, 0) << run;
        EXPECT_TRUE(Contains(run.err, "torn gzip member: cut back to " + std::to_string(whole.size()) + " bytes")) << run;
        EXPECT_TRUE(GzipTests("X.LOG-19930511.gz"));
        EXPECT_EQ(Gunzip("X.LOG-19930511.gz"), Before + CrLf({"05-01-1993 again"}));
    }
}

// The activity log pruning itself keeps its old run records in its own archive.
TEST_F(ArchiveTest, TheActivityLogArchivesItsOldRecords)
{
    const std::string old = "----------  05-01-93  01:00:00\r\nProcessing OLD.LOG\r\n     Keeping 3 days.\r\n"
                            "     OLD.LOG is 10 bytes.\r\n----------  05-01-93  01:00:02\r\n\r\n";
    const std::string kept = "----------  05-03-93  02:00:00\r\nProcessing MAIL.LOG\r\n     Keeping 4 days.\r\n"
                             "     MAIL.LOG is 20 bytes.\r\n----------  05-03-93  02:00:03\r\n\r\n";
    WriteFile("TANSIVEX.LOG", old + kept);
    const RunResult run = RunBinary(Monday, {"--archive", "TANSIVEX", "TANSIVEX.LOG", "7"});
    ASSERT_EQ(run.exitCode, 0) << run;
    EXPECT_EQ(Gunzip("TANSIVEX.LOG-19930510.gz"), old);
    EXPECT_TRUE(GzipTests("TANSIVEX.LOG-19930510.gz"));
    EXPECT_EQ(ReadFile("TANSIVEX.LOG").substr(0, kept.size()), kept);
    EXPECT_TRUE(Contains(ReadFile("TANSIVEX.LOG"), "     Archived " + std::to_string(old.size()) +
                                                       " bytes in TANSIVEX.LOG-19930510.gz.\r\n"));
}

// The archive is named after the log's name as it is on disk, in the folder that holds that
// name: for a log named through a link, the link's.
TEST_F(ArchiveTest, TheArchiveIsNamedAsTheLogsNameOnDisk)
{
    fs::create_directories("Boards/Real");
    fs::create_directories("Links");
    WriteFile("Boards/mail.log", Before + Kept);
    WriteFile("Boards/Real/target.log", Before + Kept);
    fs::create_symlink("../Boards/Real/target.log", "Links/Mail.Log");
    WriteFile("P.PRM", CrLf({"header", "header", "header", "TBS BOARDS\\MAIL.LOG 7", "TBS LINKS/MAIL.LOG 7"}));
    const RunResult run = RunBinary(Monday, {"--archive", "@P.PRM"});
    ASSERT_EQ(run.exitCode, 0) << run;
    EXPECT_EQ(Gunzip("Boards/mail.log-19930510.gz"), Before);
    EXPECT_EQ(Gunzip("Links/Mail.Log-19930510.gz"), Before);
    EXPECT_FALSE(Exists("Boards/Real/target.log-19930510.gz"));
    EXPECT_TRUE(Contains(run.out, "     Archived 37 bytes in mail.log-19930510.gz.")) << run;
    EXPECT_TRUE(Contains(run.out, "     Archived 37 bytes in Mail.Log-19930510.gz.")) << run;
}

}  // namespace

