// tests/platform/files_test.cpp - opening files by DOS name (any case, '\' separators, an exact
// match first), read-only files and directories refused, the DOS error numbers of failures, the
// table of 16 files, and writing: whole blocks, full disks and file-size limits.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "platform/process.h"
#include "tests/support/child.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
using platform::File;
using testsupport::ConsoleOfChild;
using testsupport::ReadFile;
using testsupport::WriteFile;

using FilesTest = testsupport::Scratch;
using FilesDeathTest = testsupport::Scratch;

// Every byte of an open file from where it stands, in blocks of 7.
std::string ReadRest(File file)
{
    std::string bytes;
    std::vector<char> block(7);
    while (const std::size_t got = platform::ReadBlock(file, block))
        bytes.append(block.data(), got);
    return bytes;
}

// The directory Logs/Sub with Fd.Log in it.
void MakeLogTree()
{
    fs::create_directories("Logs/Sub");
    WriteFile("Logs/Sub/Fd.Log", "fd log");
}

// The scratch directory as an absolute DOS name: backslashes, upper case.
std::string DosScratchName(const fs::path& scratch)
{
    std::string name = scratch.string();
    std::replace(name.begin(), name.end(), '/', '\\');
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return name;
}

TEST_F(FilesTest, NamesAreFoundRegardlessOfCaseAndSeparator)
{
    MakeLogTree();
    const std::string names[] = {
        "Logs/Sub/Fd.Log",                                // as it is on disk
        "logs\\sub\\fd.log",                              // DOS separators, other case
        "LOGS/SUB/FD.LOG",
        "lOgS\\\\Sub//fD.lOg",                            // doubled separators
        "./logs/./SUB/../sub/fd.LOG",                     // . and .. are components too
        DosScratchName(scratch) + "\\LOGS\\SUB\\FD.LOG",  // from the root, every component upper case
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        File file{};
        ASSERT_TRUE(platform::TryOpenStream(name, file));
        EXPECT_EQ(ReadRest(file), "fd log");
        platform::Close(file);
    }
}

TEST_F(FilesTest, AnExactMatchComesFirst)
{
    WriteFile("ab", "lower");
    WriteFile("AB", "upper");
    fs::create_directory("d");
    fs::create_directory("D");
    WriteFile("d/f", "in d");
    WriteFile("D/f", "in D");
    struct Case { const char* name; const char* content; };
    constexpr Case cases[] = {{"ab", "lower"}, {"AB", "upper"}, {"d\\f", "in d"}, {"D\\f", "in D"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        File file{};
        ASSERT_TRUE(platform::TryOpenStream(c.name, file));
        EXPECT_EQ(ReadRest(file), c.content);
        platform::Close(file);
    }
}

TEST_F(FilesTest, CreatingFindsAnExistingFileInAnyCase)
{
    MakeLogTree();
    File file = testsupport::CreateText("logs\\sub\\FD.LOG");
    platform::WriteAll(file, std::string_view("new"));
    platform::Close(file);
    EXPECT_EQ(ReadFile("Logs/Sub/Fd.Log"), "new");
    EXPECT_EQ(std::distance(fs::directory_iterator("Logs/Sub"), fs::directory_iterator()), 1);

    // A name that matches nothing is created as written, in the folder found regardless of case.
    file = testsupport::CreateText("logs\\New.Txt");
    platform::Close(file);
    EXPECT_TRUE(fs::exists("Logs/New.Txt"));
    EXPECT_FALSE(fs::exists("logs"));
    EXPECT_FALSE(fs::exists("Logs/NEW.TXT"));
}

TEST_F(FilesTest, FailedOpensAnswerFalse)
{
    MakeLogTree();
    const char* names[] = {
        "missing.txt", "nodir\\x.txt", "Logs\\Sub\\Fd.Log\\x", "", "Logs", "Logs\\Sub\\", "\\",
    };
    for (const char* name : names) {
        SCOPED_TRACE(testing::Message() << "\"" << name << "\"");
        File file{};
        EXPECT_FALSE(platform::TryOpenStream(name, file));
    }
    EXPECT_TRUE(fs::is_directory("Logs"));
}

// A removal that fails says why, naming the file, for the stop that follows; one that works
// leaves no problem behind.
TEST_F(FilesTest, FailedRemovalsSayWhy)
{
    MakeLogTree();
    WriteFile("GONE.TXT", "x");
    platform::TryDelete("nodir\\x.txt");  // a problem of its own, which the next call must clear
    EXPECT_TRUE(platform::TryDelete("gone.txt"));
    EXPECT_EQ(platform::FileProblem(), "");
    EXPECT_FALSE(fs::exists("GONE.TXT"));

    struct Case { const char* name; const char* problem; };
    const Case cases[] = {
        {"missing.txt", "missing.txt is not found"},
        {"Logs", "Logs is a directory"},
        {"logs\\sub", "logs\\sub is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(platform::TryDelete(c.name));
        EXPECT_EQ(platform::FileProblem(), c.problem);
    }
    EXPECT_TRUE(fs::is_directory("Logs/Sub"));
}

// Starting the write-back is a hint: it changes no byte and written data stays whole, and a
// file that cannot take it (the discarding file) does not end the run.
TEST_F(FilesTest, StartingTheWriteBackChangesNothing)
{
    const File work = platform::CreatePrivate("W.TMP");
    platform::WriteAll(work, std::string_view("first part\r\n"));
    platform::StartWriteBack(work);
    platform::WriteAll(work, std::string_view("second part\r\n"));
    platform::StartWriteBack(work);
    platform::FlushToDisk(work);
    platform::Close(work);
    EXPECT_EQ(ReadFile("W.TMP"), "first part\r\nsecond part\r\n");

    const File sink = platform::OpenDiscard();
    platform::WriteAll(sink, std::string_view("gone"));
    platform::StartWriteBack(sink);
    EXPECT_EQ(platform::BytesWritten(sink), 4u);
    platform::Close(sink);
}

// The activity log's open, made when absent, in the form of the other opens.
File AppendOwn(std::string_view name, platform::Where where)
{
    File file{};
    platform::TryOpenOwnAppend(name, platform::Creation::CreateWhenAbsent, file, where);
    return file;
}

TEST_F(FilesDeathTest, FailuresEndTheRunWithTheirDosErrorNumber)
{
    MakeLogTree();
    struct Case { const char* what; File (*open)(std::string_view, platform::Where); const char* name; int number; };
    const Case cases[] = {
        {"OpenText", platform::OpenText, "missing.txt", 2},      // file not found
        {"OpenText", platform::OpenText, "", 2},                 // an empty name: no file
        {"OpenText", platform::OpenText, "nodir\\x.txt", 3},     // path not found
        {"OpenText", platform::OpenText, "Logs\\Sub\\Fd.Log\\x", 3},  // a file is no folder
        {"OpenText", platform::OpenText, "Logs", 5},             // a directory is no file
        {"OpenStream", testsupport::OpenStream, "missing.txt", 2},
        {"OpenStream", testsupport::OpenStream, "logs\\SUB", 5},
        {"CreateText", testsupport::CreateText, "nodir\\new.txt", 3},
        {"CreateText", testsupport::CreateText, "Logs", 5},
        {"TryOpenOwnAppend", AppendOwn, "nodir\\x.log", 3},
        {"TryOpenOwnAppend", AppendOwn, "Logs", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << "(\"" << c.name << "\")");
        EXPECT_EXIT(c.open(c.name, platform::Where::current()), testing::ExitedWithCode(c.number), "");
    }
}

TEST_F(FilesDeathTest, ReportNamesTheCallersLine)
{
    const platform::Where where = platform::Where::current();
    EXPECT_EQ(ConsoleOfChild([&where] { platform::OpenText("missing.txt", where); }, 2),
              "Runtime error 002 at files_test.cpp:" + std::to_string(where.line) + ".\n");

    // Left out, the location is that of the call; the line and the call share one line here.
    const unsigned line = __LINE__; const std::string report = ConsoleOfChild([] { platform::OpenText("gone"); }, 2);
    EXPECT_EQ(report, "Runtime error 002 at files_test.cpp:" + std::to_string(line) + ".\n");
}

// Whether write access is refused depends on the write bits alone, even for root.
TEST_F(FilesTest, FileWithoutWriteBitsIsReadOnlyForEveryone)
{
    struct Case { fs::perms mode; bool readOnly; };
    constexpr Case cases[] = {
        {fs::perms(0444), true},  {fs::perms(0400), true}, {fs::perms(0555), true},
        {fs::perms(0000), true},  // no bits at all: still readable for root, never writable
        {fs::perms(0020), false},  // a group write bit is a write bit
        {fs::perms(0644), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << std::oct << static_cast<int>(c.mode));
        WriteFile("FILE.TXT", "keep");
        fs::permissions("FILE.TXT", c.mode);
        File file{};
        const bool opened = platform::TryOpenStream("file.txt", file);
        EXPECT_EQ(opened, !c.readOnly);
        if (opened)
            platform::Close(file);
        if (c.readOnly) {
            EXPECT_EXIT(testsupport::CreateText("file.txt"), testing::ExitedWithCode(5), "");
            EXPECT_EQ(ReadFile("FILE.TXT"), "keep");  // a refused creation truncates nothing
        } else {
            platform::Close(testsupport::CreateText("file.txt"));
        }

        // Reading asks for read access only.
        file = platform::OpenText("file.txt");
        platform::Close(file);
        fs::permissions("FILE.TXT", fs::perms(0644));
        fs::remove("FILE.TXT");
    }
}

TEST_F(FilesDeathTest, WriteOpensOfAReadOnlyFileAreAccessDenied)
{
    WriteFile("RO.LOG", "keep\x1A");
    fs::permissions("RO.LOG", fs::perms(0444));
    EXPECT_EXIT(testsupport::OpenStream("ro.log"), testing::ExitedWithCode(5), "");
    EXPECT_EXIT(testsupport::CreateText("ro.log"), testing::ExitedWithCode(5), "");
    EXPECT_EXIT(
        {
            File file{};
            platform::TryOpenOwnAppend("ro.log", platform::Creation::CreateWhenAbsent, file);
        },
        testing::ExitedWithCode(5), "");
    EXPECT_EQ(ReadFile("RO.LOG"), "keep\x1A");
}

TEST_F(FilesTest, DeleteGoesByDosNameAndOnlyToFiles)
{
    MakeLogTree();
    EXPECT_TRUE(platform::TryDelete("logs\\sub\\FD.LOG"));
    EXPECT_FALSE(fs::exists("Logs/Sub/Fd.Log"));
    EXPECT_FALSE(platform::TryDelete("logs\\sub\\FD.LOG"));
    EXPECT_FALSE(platform::TryDelete("nodir\\x"));
    EXPECT_FALSE(platform::TryDelete(""));
    EXPECT_FALSE(platform::TryDelete("LOGS\\SUB"));
    EXPECT_TRUE(fs::is_directory("Logs/Sub"));
}

// A chain of links is followed to its end up to forty links in all, folders' links included,
// and beyond that, or round a loop, the name finds nothing: it never hangs.
TEST_F(FilesTest, LinksAreFollowedForFortyHopsAtMost)
{
    fs::create_directory("Real");
    WriteFile("Real/T.TXT", "target");
    WriteFile("T.TXT", "target");
    // NAME00 -> NAME01 -> ... -> the target: count links in all.
    const auto chain = [](const std::string& name, int count, const std::string& target) {
        for (int i = 0; i < count; ++i) {
            const std::string link = name + std::to_string(100 + i);
            const std::string next = i + 1 == count ? target : name + std::to_string(101 + i);
            fs::create_symlink(next, link);
        }
    };
    chain("F", 40, "T.TXT");
    chain("G", 41, "T.TXT");
    chain("D", 40, "Real");
    chain("E", 41, "Real");
    fs::create_symlink("LOOPB", "LOOPA");
    fs::create_symlink("LOOPA", "LOOPB");
    fs::create_symlink("LOOPA", "LOOPDIR");
    struct Case { const char* name; bool found; };
    constexpr Case cases[] = {
        {"f100", true},           // forty links to the file
        {"g100", false},          // forty-one
        {"d100\\t.txt", true},    // forty to the folder
        {"e100\\t.txt", false},   // forty-one on the way
        {"loopa", false},         // a loop at the end
        {"loopdir\\t.txt", false},  // a loop on the way
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        File file{};
        const bool opened = platform::TryOpenLog(c.name, file);
        EXPECT_EQ(opened, c.found) << platform::FileProblem();
        if (opened) {
            EXPECT_EQ(ReadRest(file), "target");
            platform::Close(file);
        }
    }
}

// The names of the program's own files are found only as they are written (or in upper case, as
// the program writes them), never in another case; the other file stays as it is.
TEST_F(FilesTest, OwnFilesGoByTheirExactNames)
{
    WriteFile("tansivex.tmp", "someone else's");
    File file{};
    EXPECT_FALSE(platform::TryOpenPrivate("TANSIVEX.TMP", file));
    EXPECT_FALSE(platform::NameExists("TANSIVEX.TMP"));
    platform::FileIdentity identity{};
    EXPECT_FALSE(platform::TryIdentify("TANSIVEX.TMP", identity));
    platform::RemoveStale("TANSIVEX.TMP");
    EXPECT_EQ(ReadFile("tansivex.tmp"), "someone else's");

    File made = platform::CreatePrivate("TANSIVEX.TMP");
    platform::WriteAll(made, std::string_view("own"));
    platform::Close(made);
    EXPECT_EQ(ReadFile("TANSIVEX.TMP"), "own");
    EXPECT_EQ(ReadFile("tansivex.tmp"), "someone else's");
    ASSERT_TRUE(platform::TryOpenPrivate("TANSIVEX.TMP", file));
    EXPECT_EQ(ReadRest(file), "own");
    platform::Close(file);
    EXPECT_TRUE(platform::NameExists("TANSIVEX.TMP"));
    platform::RemoveStale("TANSIVEX.TMP");
    EXPECT_FALSE(fs::exists("TANSIVEX.TMP"));
    EXPECT_EQ(ReadFile("tansivex.tmp"), "someone else's");
}

// The host path is the held folder's own, whatever name led to it and wherever the folder has
// been moved since; reopened, it is walked exactly as it is written.
TEST_F(FilesTest, HostPathIsWhereTheHeldFolderIs)
{
    MakeLogTree();
    fs::create_directory_symlink("Logs", "Link");
    const std::string top = fs::canonical(scratch).string();
    File file{};
    ASSERT_TRUE(platform::TryOpenLog("link\\sub\\FD.LOG", file));
    EXPECT_EQ(platform::HostPath(file), top + "/Logs/Sub/Fd.Log");
    fs::rename("Logs", "Moved");
    EXPECT_EQ(platform::HostPath(file), top + "/Moved/Sub/Fd.Log");
    platform::Close(file);

    struct Case { std::string path; bool found; };
    const Case cases[] = {
        {top + "/Moved/Sub/Fd.Log", true},
        {top + "/moved/sub/fd.log", false},    // a host path has no other case
        {top + "\\Moved\\Sub\\Fd.Log", false},  // nor DOS separators
        {top + "/Logs/Sub/Fd.Log", false},      // the old place
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(platform::TryOpenHostPath(c.path, file), c.found);
        if (c.found) {
            EXPECT_EQ(ReadRest(file), "fd log");
            platform::Close(file);
        }
    }
}

TEST_F(FilesDeathTest, SixteenFilesAtMost)
{
    WriteFile("A.TXT", "a");
    std::vector<File> open;
    for (int i = 0; i < 16; ++i) {
        File file{};
        ASSERT_TRUE(platform::TryOpenStream("a.txt", file)) << "file " << i + 1;
        open.push_back(file);
    }
    File extra{};
    EXPECT_FALSE(platform::TryOpenStream("a.txt", extra));
    EXPECT_EXIT(testsupport::CreateText("b.txt"), testing::ExitedWithCode(4), "");
    EXPECT_FALSE(fs::exists("b.txt"));
    EXPECT_EXIT(platform::OpenText("a.txt"), testing::ExitedWithCode(4), "");

    platform::Close(open.back());
    open.pop_back();
    ASSERT_TRUE(platform::TryOpenStream("a.txt", extra));
    open.push_back(extra);
    for (const File file : open)
        platform::Close(file);
}

TEST_F(FilesDeathTest, ClosedHandleIsNoFile)
{
    WriteFile("A.TXT", "a");
    File file = testsupport::OpenStream("a.txt");
    platform::Close(file);
    EXPECT_EXIT(platform::Close(file), testing::ExitedWithCode(103), "");
    std::vector<char> block(4);
    EXPECT_EXIT(platform::ReadBlock(file, block), testing::ExitedWithCode(103), "");
}

TEST_F(FilesTest, ReadBlockIsOneReadAndZeroAtTheEnd)
{
    WriteFile("TEN.BIN", std::string_view("0123\x1A\0\n789", 10));
    File file = testsupport::OpenStream("ten.bin");
    std::vector<char> block(4);
    EXPECT_EQ(platform::ReadBlock(file, block), 4u);
    EXPECT_EQ(platform::ReadBlock(file, block), 4u);
    EXPECT_EQ(std::string(block.data(), 4), std::string_view("\x1A\0\n7", 4));  // bytes as they are
    EXPECT_EQ(platform::ReadBlock(file, block), 2u);
    EXPECT_EQ(platform::ReadBlock(file, block), 0u);
    platform::Close(file);
}

TEST_F(FilesTest, WrittenLinesEndInCrLf)
{
    File file = testsupport::CreateText("OUT.TXT");
    EXPECT_TRUE(fs::exists("OUT.TXT"));
    platform::WriteTextLine(file, "one");
    platform::WriteTextLine(file, "");
    platform::WriteTextLine(file, "two\n");
    platform::FlushToDisk(file);
    platform::Close(file);
    EXPECT_EQ(ReadFile("OUT.TXT"), "one\r\n\r\ntwo\n\r\n");
}

TEST_F(FilesTest, CreatingEmptiesAnExistingFile)
{
    WriteFile("OLD.TXT", "old contents");
    File file = testsupport::CreateText("old.txt");
    EXPECT_EQ(platform::FileSize(file), 0u);
    platform::WriteAll(file, std::string_view("ab"));
    platform::FlushToDisk(file);
    platform::Close(file);
    EXPECT_EQ(ReadFile("OLD.TXT"), "ab");
}

TEST_F(FilesTest, FileSizeHasSixtyFourBits)
{
    WriteFile("BIG.BIN", "");
    fs::resize_file("BIG.BIN", (1ull << 32) + 5);  // sparse, and beyond 32 bits
    File file = platform::OpenText("big.bin");
    EXPECT_EQ(platform::FileSize(file), 4294967301u);
    platform::Close(file);
}

TEST_F(FilesTest, FullDiskTakesNothingFromWriteAt)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    File file{};
    ASSERT_TRUE(platform::TryOpenStream("\\DEV\\FULL", file));
    EXPECT_EQ(platform::WriteAt(file, 0, std::string_view("abc")), 0u);
    platform::Close(file);
}

TEST_F(FilesDeathTest, FullDiskEndsWriteAll)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    EXPECT_EXIT(
        {
            File file = testsupport::OpenStream("/dev/full");
            platform::WriteAll(file, std::string_view("abc"));
        },
        testing::ExitedWithCode(101), "");
}

// Under a file-size limit of 100 bytes (in a child, so the limit goes with it).
void LimitFileSizeTo100()
{
    platform::StartProcess();  // a write beyond the limit must fail rather than kill
    const rlimit limit{100, 100};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        std::abort();
}

TEST_F(FilesDeathTest, FileSizeLimitGivesShortWrites)
{
    EXPECT_EXIT(
        {
            LimitFileSizeTo100();
            File file = testsupport::CreateText("LIMITED.TXT");
            const std::size_t first = platform::WriteAt(file, 0, std::string(150, 'x'));
            const std::size_t second = platform::WriteAt(file, first, std::string(10, 'y'));
            platform::Close(file);
            std::ofstream("RESULT.TXT") << first << " " << second;
            platform::ExitProcess(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadFile("RESULT.TXT"), "100 0");
    EXPECT_EQ(ReadFile("LIMITED.TXT"), std::string(100, 'x'));

    EXPECT_EXIT(
        {
            LimitFileSizeTo100();
            File file = testsupport::CreateText("ALL.TXT");
            platform::WriteAll(file, std::string(150, 'x'));
            platform::ExitProcess(0);
        },
        testing::ExitedWithCode(101), "");
}

}  // namespace
