// tests/e2e/durability_test.cpp - what keeps a log whole when the run itself is short of
// something: standard descriptors its parent closed, a flush or an open that fails at any file
// call of the replacement, descriptors that run out. After each fault, the next run without it
// must end with the log exactly its kept part and nothing of the replacement left behind.
#include "tests/e2e/support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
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

using DescriptorTest = testsupport::Scratch;
using FaultTest = e2e::TracedTest;
using WriterTest = e2e::TracedTest;
using MountedTest = testsupport::Scratch;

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

// A file system of its own, made in an image file and loop-mounted at a folder, for as long as
// the object lives: unmounted (the loop device goes with it) even when the test fails.
class LoopMount {
public:
    LoopMount(const std::string& type, int megabytes, const std::string& folder)
        : image_(e2e::AbsolutePath(type + ".img")), folder_(e2e::AbsolutePath(folder))
    {
        std::filesystem::create_directory(folder_);
        const std::vector<std::string> make = type == "ext4"  ? std::vector<std::string>{"mkfs.ext4", "-q", "-F", "-m", "0"}
                                              : type == "xfs" ? std::vector<std::string>{"mkfs.xfs", "-q", "-f"}
                                                              : std::vector<std::string>{"mkfs.btrfs", "-q", "-f"};
        std::vector<std::string> words = make;
        words.push_back(image_);
        if (e2e::RunCommand({"truncate", "-s", std::to_string(megabytes) + "M", image_}).exitCode != 0)
            return;
        made_ = e2e::RunCommand(words);
        if (made_.exitCode == 0)
            mounted_ = e2e::RunCommand({"mount", "-o", "loop", image_, folder_}).exitCode == 0;
    }
    LoopMount(const LoopMount&) = delete;
    LoopMount& operator=(const LoopMount&) = delete;
    ~LoopMount()
    {
        std::error_code ignored;
        if (std::filesystem::current_path(ignored).string().starts_with(folder_))
            std::filesystem::current_path(std::filesystem::path(folder_).parent_path(), ignored);
        if (mounted_ && e2e::RunCommand({"umount", folder_}).exitCode != 0)
            e2e::RunCommand({"umount", "-l", folder_});
        std::filesystem::remove(image_, ignored);
    }
    bool Mounted() const { return mounted_; }
    const RunResult& Made() const { return made_; }

private:
    std::string image_;
    std::string folder_;
    RunResult made_{};
    bool mounted_ = false;
};

// Root, and the tools to make and mount a file system of the type: the test goes on only then.
bool CanMount(const std::string& type)
{
    if (geteuid() != 0)
        return false;
    const std::string make = "mkfs." + type;
    return e2e::RunCommand({"sh", "-c", "command -v " + make + " && command -v losetup"}).exitCode == 0;
}

// What a writer's numbered lines "W 00000001" CR LF behind a kept part came to.
struct Tally {
    bool whole = true;         // nothing but whole writer lines
    unsigned long last = 0;    // the highest number
    unsigned long gaps = 0;    // runs of numbers missing
    unsigned long doubled = 0; // numbers that did not go up
    unsigned long firstLost = 0;
};

Tally CountLines(std::string_view text)
{
    Tally tally;
    while (!text.empty()) {
        const std::size_t end = text.find("\r\n");
        const std::string_view line = text.substr(0, end);
        if (end == std::string_view::npos || line.size() != 10 || !line.starts_with("W ") ||
            line.substr(2).find_first_not_of("0123456789") != std::string_view::npos) {
            tally.whole = false;
            return tally;
        }
        const unsigned long number = std::stoul(std::string(line.substr(2)));
        if (number <= tally.last) {
            ++tally.doubled;
        } else {
            if (number != tally.last + 1) {
                ++tally.gaps;
                if (tally.firstLost == 0)
                    tally.firstLost = tally.last + 1;
            }
            tally.last = number;
        }
        text.remove_prefix(end + 2);
    }
    return tally;
}

// Appends numbered lines to the log, one write each and no lock, as fast as it can, until told
// to stop; counts what it wrote.
class Writer {
public:
    explicit Writer(const std::string& log) : descriptor_(::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC))
    {
        thread_ = std::thread([this] {
            while (!stop_ && descriptor_ >= 0) {
                char line[16];
                std::snprintf(line, sizeof line, "W %08lu\r\n", written_.load() + 1);
                if (::write(descriptor_, line, 12) != 12)
                    break;
                ++written_;
            }
        });
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    ~Writer() { Stop(); }
    unsigned long Written() const { return written_; }
    // Until the writer has written this many lines, within a generous bound.
    bool WaitFor(unsigned long lines) const
    {
        for (int tries = 0; tries < 20000 && written_ < lines; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return written_ >= lines;
    }
    void Stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (descriptor_ >= 0)
            ::close(descriptor_);
        descriptor_ = -1;
    }

private:
    int descriptor_;
    std::atomic<bool> stop_{false};
    std::atomic<unsigned long> written_{0};
    std::thread thread_;
};

// A log of some copy blocks whose kept part is a tenth of it.
std::string WriterLog()
{
    std::string log;
    for (int number = 1; log.size() < 900000; ++number)
        log += "05-01-1993 an old line, number " + std::to_string(number) + ", that goes\r\n";
    return log + Kept;
}

// A writer without a lock that appends a burst of lines while the record that says where the
// mark stands goes to the disk (its flush held up by strace, the burst started once the record
// says so): the run looks at the log's end again after that, moves the burst behind the kept
// part, and loses none of it.
TEST_F(WriterTest, BurstDuringTheLastFlushesIsMovedToo)
{
    const std::string log = WriterLog();
    WriteFile("X.LOG", log);
    std::atomic<bool> marked{false};
    std::thread burst([&] {
        for (int tries = 0; tries < 20000 && !marked; ++tries) {
            if (ReadFile("TANSIVEX.RPL").starts_with("P K "))
                marked = true;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!marked)
            return;
        const int descriptor = ::open("X.LOG", O_WRONLY | O_APPEND | O_CLOEXEC);
        for (unsigned long number = 1; number <= 200; ++number) {
            char line[16];
            std::snprintf(line, sizeof line, "W %08lu\r\n", number);
            EXPECT_EQ(::write(descriptor, line, 12), 12);
        }
        ::close(descriptor);
    });
    const RunResult run = RunBinary(Monday, {"TBS", "X.LOG", "7"},
                                    e2e::Strace({"-P", "TANSIVEX.RPL", "-P", e2e::AbsolutePath("TANSIVEX.RPL"), "-e",
                                                 "trace=fsync", "-e", "inject=fsync:delay_enter=2000000:when=2"}));
    burst.join();
    ASSERT_TRUE(marked) << "the record never said where the mark stands" << run;
    EXPECT_EQ(run.exitCode, 0) << run;
    const std::string pruned = ReadFile("X.LOG");
    ASSERT_TRUE(pruned.starts_with(Kept)) << run;
    const Tally tally = CountLines(std::string_view(pruned).substr(Kept.size()));
    EXPECT_TRUE(tally.whole);
    EXPECT_EQ(tally.last, 200u);
    EXPECT_EQ(tally.gaps, 0u) << "lines lost from " << tally.firstLost;
    EXPECT_EQ(tally.doubled, 0u);
}

// The record's first line, its progress; empty while there is no record.
std::string ProgressOfRecord()
{
    const std::string record = ReadFile("TANSIVEX.RPL");
    return record.starts_with("P ") ? record.substr(0, record.find("\r\n")) : std::string();
}

// Appends a burst of numbered lines, one write each and no lock, every time the record says the
// mark stands somewhere it has not said before, until told to stop; the first burst ends with
// the bytes of unended, one write more.
class BurstAtEveryMark {
public:
    explicit BurstAtEveryMark(unsigned long lines, std::string unended = {})
        : thread_([this, lines, unended] {
              std::string seen;
              while (!stop_) {
                  const std::string progress = ProgressOfRecord();
                  if (!progress.starts_with("P K ") || progress == seen) {
                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
                      continue;
                  }
                  seen = progress;
                  const int descriptor = ::open("X.LOG", O_WRONLY | O_APPEND | O_CLOEXEC);
                  for (unsigned long i = 0; i < lines; ++i) {
                      char line[16];
                      std::snprintf(line, sizeof line, "W %08lu\r\n", written_ + 1);
                      if (::write(descriptor, line, 12) == 12)
                          ++written_;
                  }
                  if (bursts_ == 0 && !unended.empty()) {
                      EXPECT_EQ(::write(descriptor, unended.data(), unended.size()),
                                static_cast<ssize_t>(unended.size()));
                  }
                  ::close(descriptor);
                  ++bursts_;
              }
          })
    {
    }
    BurstAtEveryMark(const BurstAtEveryMark&) = delete;
    BurstAtEveryMark& operator=(const BurstAtEveryMark&) = delete;
    ~BurstAtEveryMark() { Stop(); }
    void Stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    unsigned long Written() const { return written_; }
    int Bursts() const { return bursts_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<unsigned long> written_{0};
    std::atomic<int> bursts_{0};
    std::thread thread_;
};

// The lines W 00000001 to W count, as the bursts write them.
std::string BurstLines(unsigned long count)
{
    std::string lines;
    for (unsigned long number = 1; number <= count; ++number) {
        char line[16];
        std::snprintf(line, sizeof line, "W %08lu\r\n", number);
        lines += line;
    }
    return lines;
}

// A writer that appends a burst every time the record says where the mark stands, while that
// record's flush, and every later one, is held up: what came during the flushes is moved behind
// the kept part by the rounds that take no flush, and the cut follows them; nothing is lost.
TEST_F(WriterTest, BurstDuringEveryMarksFlushIsMovedBeforeTheCut)
{
    WriteFile("X.LOG", WriterLog());
    BurstAtEveryMark burst(200);
    const RunResult run = RunBinary(Monday, {"TBS", "X.LOG", "7"},
                                    e2e::Strace({"-P", "TANSIVEX.RPL", "-P", e2e::AbsolutePath("TANSIVEX.RPL"), "-e",
                                                 "trace=fsync", "-e", "inject=fsync:delay_enter=2000000:when=2+"}));
    burst.Stop();
    ASSERT_GE(burst.Bursts(), 1) << "the record never said where the mark stands" << run;
    EXPECT_EQ(run.exitCode, 0) << run;
    const std::string pruned = ReadFile("X.LOG");
    ASSERT_TRUE(pruned.starts_with(Kept)) << run;
    const Tally tally = CountLines(std::string_view(pruned).substr(Kept.size()));
    EXPECT_TRUE(tally.whole);
    EXPECT_EQ(tally.last, burst.Written());
    EXPECT_EQ(tally.gaps, 0u) << "lines lost from " << tally.firstLost;
    EXPECT_EQ(tally.doubled, 0u);
}

// A writer that leaves its last line unended while the record's flush is held up, and ends it
// after the run: the line's first bytes are moved behind the kept part with the burst before
// it, and its end lands right behind them, so the line stays whole.
TEST_F(WriterTest, LineLeftUnendedDuringTheFlushStaysWhole)
{
    WriteFile("X.LOG", WriterLog());
    BurstAtEveryMark burst(100, "W 00000101");
    const RunResult run = RunBinary(Monday, {"TBS", "X.LOG", "7"},
                                    e2e::Strace({"-P", "TANSIVEX.RPL", "-P", e2e::AbsolutePath("TANSIVEX.RPL"), "-e",
                                                 "trace=fsync", "-e", "inject=fsync:delay_enter=2000000:when=2"}));
    burst.Stop();
    ASSERT_EQ(burst.Bursts(), 1) << run;
    EXPECT_EQ(run.exitCode, 0) << run;
    {
        std::ofstream log("X.LOG", std::ios::binary | std::ios::app);
        log << "\r\n";
    }
    EXPECT_EQ(ReadFile("X.LOG"), Kept + BurstLines(101));
}

// Puts NUL bytes over the log's bytes from one offset to another, as a power cut leaves bytes
// whose write did not reach the disk over a range that held NUL bytes on it.
void LoseBytes(std::uint64_t from, std::uint64_t to)
{
    std::fstream file("X.LOG", std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(from));
    const std::string nuls(static_cast<std::size_t>(to - from), '\0');
    file.write(nuls.data(), static_cast<std::streamsize>(nuls.size()));
}

// A run stopped right before its cut, after the rounds without a flush moved a burst that came
// during the record's flush, and the states a power cut may leave from there: the cut made or
// not, the moved lines on the disk, lost, or torn at a 4 KiB boundary either way. The next run
// ends with the log its kept part and, where they are whole on the disk or still in the tail
// the move reads, the burst's lines; never a NUL byte, never a line torn or doubled.
TEST_F(WriterTest, PowerCutAroundTheCutAfterTheQuickRoundsIsMended)
{
    constexpr unsigned long BurstCount = 600;  // over 7 KiB: a 4 KiB boundary falls inside it
    const std::string burstLines = BurstLines(BurstCount);
    const std::uint64_t from = Kept.size();
    const std::uint64_t to = from + burstLines.size();
    const std::uint64_t boundary = (from / 4096 + 1) * 4096;
    ASSERT_LT(boundary, to);
    enum class Lost : std::uint8_t { None, All, AfterFirstPiece, FirstPiece };
    struct Case { const char* why; bool cutMade; Lost lost; bool burstKept; };
    const Case cases[] = {
        {"stopped before the cut", false, Lost::None, true},
        {"before the cut, the moved lines not on the disk", false, Lost::All, true},
        {"the cut on the disk, the moved lines too", true, Lost::None, true},
        {"the cut on the disk, none of the moved lines", true, Lost::All, false},
        {"the cut on the disk, the moved lines torn after their first piece", true, Lost::AfterFirstPiece, false},
        {"the cut on the disk, the first piece of the moved lines lost", true, Lost::FirstPiece, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ClearDirectory();
        const std::string log = WriterLog();
        WriteFile("X.LOG", log);
        WriteFile("OTHER.LOG", CrLf({"05-01-1993 no line of the cut-off day"}));
        // The fifth flush on the log and the record is the record's saying where the mark stands.
        BurstAtEveryMark burst(BurstCount);
        const std::vector<std::string> paths = {"X.LOG", "TANSIVEX.RPL"};
        std::vector<std::string> wrapper = {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=fsync,ftruncate",
                                            "-e", "inject=fsync:delay_enter=2000000:when=5", "-e",
                                            "inject=ftruncate:signal=KILL"};
        for (const std::string& path : paths)
            wrapper.insert(wrapper.end(), {"-P", path, "-P", e2e::AbsolutePath(path)});
        const RunResult killed = RunBinary(Monday, {"TBS", "X.LOG", "7"}, wrapper);
        burst.Stop();
        ASSERT_EQ(burst.Bursts(), 1) << killed;
        ASSERT_TRUE(ProgressOfRecord().starts_with("P K ")) << killed;
        const std::string stopped = ReadFile("X.LOG");
        ASSERT_EQ(stopped.size(), log.size() + burstLines.size()) << "the cut was made" << killed;
        ASSERT_EQ(stopped.substr(0, to), Kept + burstLines) << "the burst is not behind the kept part" << killed;
        if (c.cutMade)
            std::filesystem::resize_file("X.LOG", to);
        if (c.lost == Lost::All)
            LoseBytes(from, to);
        if (c.lost == Lost::AfterFirstPiece)
            LoseBytes(boundary, to);
        if (c.lost == Lost::FirstPiece)
            LoseBytes(from, boundary);
        const RunResult next = RunBinary(Monday, {"TBS", "OTHER.LOG", "7"});
        EXPECT_EQ(next.exitCode, 0) << next;
        EXPECT_EQ(ReadFile("X.LOG"), Kept + (c.burstKept ? burstLines : std::string()));
        EXPECT_FALSE(Exists("TANSIVEX.RPL"));
    }
}

// A writer without a lock appending as fast as it can during prunes on loop-mounted ext4 and xfs.
// What it loses depends on the disk's speed and is measured elsewhere; what does not is checked
// here: the kept part exact, every line whole, none doubled, every line written before the run
// began kept, and what is lost one run of lines (those between the last look and the cut).
TEST_F(MountedTest, WriterWithoutALockOnRealFileSystems)
{
    const std::string log = WriterLog();
    for (const std::string type : {"ext4", "xfs"}) {
        SCOPED_TRACE(type);
        if (!CanMount(type))
            GTEST_SKIP() << "mounting a " << type << " image needs root, mkfs." << type << " and losetup";
        const LoopMount mount(type, type == "xfs" ? 320 : 64, "mnt");
        ASSERT_TRUE(mount.Mounted()) << mount.Made();
        std::filesystem::current_path("mnt");
        for (int prune = 1; prune <= 4; ++prune) {
            SCOPED_TRACE(prune);
            ClearDirectory();
            WriteFile("X.LOG", log);
            Writer writer("X.LOG");
            ASSERT_TRUE(writer.WaitFor(100));
            const unsigned long before = writer.Written();
            const RunResult run = RunBinary(Monday, {"TBS", "X.LOG", "7"});
            const unsigned long after = writer.Written();
            ASSERT_TRUE(writer.WaitFor(after + 100));
            writer.Stop();
            EXPECT_EQ(run.exitCode, 0) << run;
            const std::string pruned = ReadFile("X.LOG");
            ASSERT_TRUE(pruned.starts_with(Kept)) << run;
            const Tally tally = CountLines(std::string_view(pruned).substr(Kept.size()));
            EXPECT_TRUE(tally.whole);
            EXPECT_EQ(tally.doubled, 0u);
            EXPECT_EQ(tally.last, writer.Written());
            EXPECT_LE(tally.gaps, 1u);
            if (tally.gaps == 1) {
                EXPECT_GT(tally.firstLost, before) << "a line written before the run began is lost";
            }
        }
        std::filesystem::current_path("..");
    }
}

// Lines of a log of some MiB: a tenth of them go, the rest is the kept part, every line ended
// as given.
std::vector<std::string> BigLogLines(std::size_t bytes, bool kept)
{
    std::vector<std::string> lines;
    for (std::size_t size = 0; size < bytes; size += lines.back().size() + 2)
        lines.push_back(std::string(kept ? "05-03-1993 kept" : "05-01-1993 gone") + " line " + std::to_string(lines.size()));
    return lines;
}

// Takes the file system's free space down to about this many bytes with a file of its own.
void FillUntilFree(std::uint64_t bytes)
{
    RunCommand({"sync"});
    const std::uint64_t available = std::filesystem::space(".").available;
    ASSERT_GT(available, bytes + 65536);
    ASSERT_EQ(RunCommand({"fallocate", "-l", std::to_string(available - bytes), "FILLER"}).exitCode, 0);
    RunCommand({"sync"});
}

bool CarriesRewriteMark(const std::string& name)
{
    return ::getxattr(name.c_str(), "user.tansivex.rewrite", nullptr, 0) >= 0;
}

// A disk too full for the rewrite, found before the log is touched: a btrfs (every overwrite
// takes new blocks), an xfs where the log is a reflinked copy (its blocks are shared), an ext4
// where the log grows (its new blocks are taken ahead). There is room for the work file, not for
// the rewrite: the run stops with the file-trouble stop naming the log, says how much space is
// missing, and leaves the log untouched, unmarked, and no work file or record; once there is
// room, the next run prunes exactly.
TEST_F(MountedTest, FullDiskIsFoundBeforeTheLogIsTouched)
{
    const std::vector<std::string> goneLines = BigLogLines(1u << 20, false);
    const std::vector<std::string> keptLines = BigLogLines(6u << 20, true);
    const std::string kept = Joined(keptLines, "\r\n");
    struct Case { const char* why; std::string type; int megabytes; bool reflinked; bool grows; };
    const Case cases[] = {
        {"btrfs", "btrfs", 128, false, false},
        {"a reflinked copy on xfs", "xfs", 320, true, false},
        {"a growing log on ext4", "ext4", 64, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        if (!CanMount(c.type))
            GTEST_SKIP() << "mounting a " << c.type << " image needs root, mkfs." << c.type << " and losetup";
        ClearDirectory();
        const LoopMount mount(c.type, c.megabytes, "mnt");
        ASSERT_TRUE(mount.Mounted()) << mount.Made();
        std::filesystem::current_path("mnt");
        // A growing log has lone CR line ends, which the kept part gets its LF for: more bytes
        // than the one line that goes.
        const std::string end = c.grows ? "\r" : "\r\n";
        const std::string keptInLog = Joined(keptLines, end);
        const std::string log = (c.grows ? goneLines.front() + end : Joined(goneLines, end)) + keptInLog;
        if (c.reflinked) {
            WriteFile("ORIGINAL.LOG", log);
            ASSERT_EQ(RunCommand({"cp", "--reflink=always", "ORIGINAL.LOG", "X.LOG"}).exitCode, 0);
        } else {
            WriteFile("X.LOG", log);
        }
        // Room for the work file and half of what the rewrite needs beyond it: the new blocks
        // of the added LFs, or a new block for every byte written.
        const std::uint64_t needs = c.grows ? kept.size() - keptInLog.size() : kept.size();
        FillUntilFree(kept.size() + needs / 2);
        const RunResult full = RunBinary(Monday, {"TBS", "X.LOG", "7"});
        EXPECT_EQ(full.exitCode, 252) << full;
        EXPECT_TRUE(full.out.find("Trouble with X.LOG") != std::string::npos) << full;
        EXPECT_TRUE(full.err.find("X.LOG: file trouble, the replacement stopped before the log was touched: the disk "
                                  "lacks ") != std::string::npos)
            << full;
        EXPECT_TRUE(ReadFile("X.LOG") == log) << "the log is untouched";
        EXPECT_FALSE(CarriesRewriteMark("X.LOG"));
        EXPECT_FALSE(Exists("TANSIVEX.TMP"));
        EXPECT_FALSE(Exists("TANSIVEX.RPL"));
        // A job that keeps what it cuts is refused before a byte is archived: no archive is made.
        const RunResult archiving = RunBinary(Monday, {"--archive", "TBS", "X.LOG", "7"});
        EXPECT_EQ(archiving.exitCode, 252) << archiving;
        EXPECT_TRUE(ReadFile("X.LOG") == log) << "the log is untouched";
        for (const auto& entry : std::filesystem::directory_iterator("."))
            EXPECT_NE(entry.path().extension(), ".gz") << entry.path();
        EXPECT_FALSE(Exists("TANSIVEX.ARC"));
        EXPECT_FALSE(Exists("TANSIVEX.TMP"));

        std::filesystem::remove("FILLER");
        RunCommand({"sync"});
        const RunResult roomy = RunBinary(Monday, {"TBS", "X.LOG", "7"});
        EXPECT_EQ(roomy.exitCode, 0) << roomy;
        EXPECT_TRUE(ReadFile("X.LOG") == kept) << "the log is its kept part";
        EXPECT_FALSE(CarriesRewriteMark("X.LOG"));
        EXPECT_FALSE(Exists("TANSIVEX.TMP"));
        EXPECT_FALSE(Exists("TANSIVEX.RPL"));
        std::filesystem::current_path("..");
    }
}

}  // namespace
