// tests/e2e/pruning_test.cpp - the pruning pass end to end: every log type's search key and
// match rule against small logs, the text rules of the log, and the kept part's exact bytes
// across the copy's block size.
#include "tests/e2e/support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using e2e::Monday;
using e2e::RunBinary;
using e2e::RunResult;
using testsupport::CrLf;
using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::WriteFile;

using PruningTest = testsupport::Scratch;
using namespace std::string_literals;

struct PruneCase {
    const char* type;
    std::string log;   // the log before the run
    std::string kept;  // the log afterwards
};

// Runs one job on X.LOG and checks the console, the log's bytes and the work file. pruned says
// whether a matching line was found: the work file is then gone, otherwise left empty.
void ExpectJob(const char* now, const std::string& days, const PruneCase& c, bool pruned)
{
    SCOPED_TRACE(testing::Message() << c.type << " at " << now << ", keeping " << days);
    std::filesystem::remove("TANSIVEX.TMP");
    WriteFile("X.LOG", c.log);
    const std::uint64_t inode = e2e::Inode("X.LOG");
    const RunResult run = RunBinary(now, {c.type, "X.LOG", days});
    SCOPED_TRACE(testing::Message() << run);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "Processing X.LOG\n     Keeping " + days + " days.\nX.LOG is now " +
                           std::to_string(c.kept.size()) + " bytes.\n");
    EXPECT_EQ(ReadFile("X.LOG"), c.kept);
    EXPECT_EQ(e2e::Inode("X.LOG"), inode) << "the log is rewritten in place";
    if (pruned) {
        EXPECT_FALSE(Exists("TANSIVEX.TMP"));
    } else {
        ASSERT_TRUE(Exists("TANSIVEX.TMP"));
        EXPECT_EQ(ReadFile("TANSIVEX.TMP"), "");
    }
}

// Seven days before Monday 10 May 1993: every type's key for Monday 3 May 1993. Each log opens
// with near misses that a loose match rule or a wrongly built key would take for the cut-off day.
TEST_F(PruningTest, EveryLogTypeCutsAtItsOwnStampOfTheCutoffDay)
{
    const PruneCase cases[] = {
        {"FRONTDOOR",
         CrLf({"----------  Sun 02 May 93, FD 2.02", "  12:00 older", "----------  Mon 03 May 93, FD 2.02 ",
               "----------  Mon 03 May 93, TICK v2.10", "----------  Mon 3 May 93, FD 2.02",
               "----------  Mon 03 May 1993, FD 2.02", "----------  Mon 03 May 93, FD 2.02", "  09:15 kept",
               "----------  Mon 03 May 93, FD 2.02"}),
         CrLf({"----------  Mon 03 May 93, FD 2.02", "  09:15 kept", "----------  Mon 03 May 93, FD 2.02"})},
        {"SLACTIVITY",
         CrLf({"930503 begins with the stamp", "x930503", "xx930502 older", "ab930503", "cd930504 later"}),
         CrLf({"ab930503", "cd930504 later"})},
        {"SLFILES", CrLf({"x930503 not at the start", "930502 older", "93050", "930503", "930504 later"}),
         CrLf({"930503", "930504 later"})},
        {"PPAGE",
         CrLf({"Mon 05/03/1993 padded", "Mon 5/3/93 two-digit year", "Sun 5/3/1993 wrong day",
               "mon 5/3/1993 lower case", "Mon 5/3/199", "Mon 5/3/1993 kept", "Tue 5/4/1993 later"}),
         CrLf({"Mon 5/3/1993 kept", "Tue 5/4/1993 later"})},
        {"ROBOCOMM",
         CrLf({"\x02" "05/03/93 control-B", "^b05/03/93 lower-case b", " ^B05/03/93 indented", "^B05/02/93 older",
               "^B05/03/93 kept", "^B05/04/93 later"}),
         CrLf({"^B05/03/93 kept", "^B05/04/93 later"})},
        // No year in the key: the same day a year earlier starts the kept part.
        {"SQUISH",
         CrLf({"+ 3 May 93 unpadded", "+03 May 93 no blank", "- 03 May 93 other mark", "+ 03 may 93 lower case",
               "+ 03 May 92 a year earlier", "+ 04 May 92 later", "+ 03 May 93 this year"}),
         CrLf({"+ 03 May 92 a year earlier", "+ 04 May 92 later", "+ 03 May 93 this year"})},
        {"TIC",
         CrLf({"----------  Mon 03 May 93, FD 2.02", "----------  Mon 03 May 93, TICK v2.11",
               "----------  Mon 03 May 93, TICK v2.10", "Hatched file"}),
         CrLf({"----------  Mon 03 May 93, TICK v2.10", "Hatched file"})},
        {"TVAULT",
         CrLf({"x 05/03/93 not at the start", "05/03/9", "05/01/93 a", "05/02/93 b", "05/03/93 c", "05/03/93 d",
               "05/04/93 e"}),
         CrLf({"05/03/93 c", "05/03/93 d", "05/04/93 e"})},
        {"VALENCE",
         CrLf({"5-3-93 unpadded day", "5/03/93 slashes", "on 5-03-1993 four-digit year", "logon 05-03-93 kept",
               "5-04-93 later"}),
         CrLf({"logon 05-03-93 kept", "5-04-93 later"})},
        {"TANSIVEX",
         CrLf({"---------- 05-03-93  08:00:00", "----------  05-03-1993  08:00:00", "----------  05-02-93  08:00:00",
               "Processing A.LOG", "----------  05-03-93  08:00:00", "Processing B.LOG"}),
         CrLf({"----------  05-03-93  08:00:00", "Processing B.LOG"})},
        {"TBS",
         CrLf({"05-03-93 two-digit year", "5-03-1993 unpadded", " 05-03-1993 indented", "05-02-1993 older",
               "05-03-1993 kept", "05-04-1993 later"}),
         CrLf({"05-03-1993 kept", "05-04-1993 later"})},
        {"TRIBBS", CrLf({"05-03-93 dashes", "5/03/93 unpadded", "05/02/93 older", "[x] 05/03/93 kept", "05/04/93 later"}),
         CrLf({"[x] 05/03/93 kept", "05/04/93 later"})},
    };
    for (const PruneCase& c : cases)
        ExpectJob(Monday, "7", c, true);
}

// A log whose stamps are those of another type, or of no cut-off day, is left whole.
TEST_F(PruningTest, TypesDoNotTakeEachOthersStamps)
{
    const PruneCase cases[] = {
        {"FRONTDOOR", CrLf({"----------  Mon 03 May 93, TICK v2.10"}), CrLf({"----------  Mon 03 May 93, TICK v2.10"})},
        {"TIC", CrLf({"----------  Mon 03 May 93, FD 2.02"}), CrLf({"----------  Mon 03 May 93, FD 2.02"})},
        {"TVAULT", CrLf({"[x] 05/03/93 inside"}), CrLf({"[x] 05/03/93 inside"})},
        {"SLACTIVITY", CrLf({"930503 at the start"}), CrLf({"930503 at the start"})},
        // Later days do not stand in for a cut-off day that logged nothing.
        {"TBS", CrLf({"05-02-1993 before", "05-04-1993 after", "05-10-1993 today"}),
         CrLf({"05-02-1993 before", "05-04-1993 after", "05-10-1993 today"})},
    };
    for (const PruneCase& c : cases)
        ExpectJob(Monday, "7", c, false);
}

// Keys of other dates: years of one digit, four-digit years, the year boundary, a leap day and
// a one-digit month found inside a December stamp.
TEST_F(PruningTest, KeysForOtherDates)
{
    struct DatedCase {
        const char* now;
        const char* days;
        PruneCase job;
    };
    const DatedCase cases[] = {
        // Saturday 3 May 2003: the year without its leading zero in FRONTDOOR and TIC keys.
        {"2003-05-10 08:00:00", "7",
         {"FRONTDOOR",
          CrLf({"----------  Sat 03 May 03, FD 2.02", "  padded year", "----------  Sat 03 May 3, FD 2.02", "  kept"}),
          CrLf({"----------  Sat 03 May 3, FD 2.02", "  kept"})}},
        {"2003-05-10 08:00:00", "7",
         {"TIC", CrLf({"----------  Sat 03 May 03, TICK v2.10", "----------  Sat 03 May 3, TICK v2.10", "  kept"}),
          CrLf({"----------  Sat 03 May 3, TICK v2.10", "  kept"})}},
        {"2003-05-10 08:00:00", "7",
         {"PPAGE", CrLf({"Sat 5/3/3 short year", "Sat 5/3/2003 kept"}), CrLf({"Sat 5/3/2003 kept"})}},
        {"2003-05-10 08:00:00", "7",
         {"SLACTIVITY", CrLf({"xx30503 short year", "xx030503 kept"}), CrLf({"xx030503 kept"})}},
        {"2003-05-10 08:00:00", "7", {"SLFILES", CrLf({"30503 x", "030503 kept"}), CrLf({"030503 kept"})}},
        {"2003-05-10 08:00:00", "7",
         {"ROBOCOMM", CrLf({"^B05/03/3 short year", "^B05/03/03 kept"}), CrLf({"^B05/03/03 kept"})}},
        {"2003-05-10 08:00:00", "7",
         {"TANSIVEX", CrLf({"----------  05-03-3", "----------  05-03-03  08:00:00"}),
          CrLf({"----------  05-03-03  08:00:00"})}},
        {"2003-05-10 08:00:00", "7",
         {"VALENCE", CrLf({"5-03-3 short year", "at 5-03-03 kept"}), CrLf({"at 5-03-03 kept"})}},
        {"2003-05-10 08:00:00", "7",
         {"TRIBBS", CrLf({"05/03/2003 long year", "at 05/03/03 kept"}), CrLf({"at 05/03/03 kept"})}},
        // Wednesday 3 February 1993: 2-03-93 stands inside 12-03-93.
        {"1993-02-10 08:00:00", "7",
         {"VALENCE", CrLf({"2-02-93 older", "12-03-93 December", "2-03-93 the day"}),
          CrLf({"12-03-93 December", "2-03-93 the day"})}},
        // Tuesday 28 December 1999, from Sunday 2 January 2000.
        {"2000-01-02 08:00:00", "5",
         {"TBS", CrLf({"12-27-1999 older", "12-28-1999 kept", "01-02-2000 today"}),
          CrLf({"12-28-1999 kept", "01-02-2000 today"})}},
        {"2000-01-02 08:00:00", "5",
         {"TVAULT", CrLf({"12/27/99 older", "12/28/99 kept"}), CrLf({"12/28/99 kept"})}},
        // Thursday 29 February 1996, from Saturday 2 March.
        {"1996-03-02 08:00:00", "2",
         {"FRONTDOOR", CrLf({"----------  Wed 28 Feb 96, FD 2.02", "----------  Thu 29 Feb 96, FD 2.02"}),
          CrLf({"----------  Thu 29 Feb 96, FD 2.02"})}},
        {"1996-03-02 08:00:00", "2",
         {"SQUISH", CrLf({"+ 28 Feb 96 older", "+ 29 Feb 96 kept"}), CrLf({"+ 29 Feb 96 kept"})}},
    };
    for (const DatedCase& c : cases)
        ExpectJob(c.now, c.days, c.job, true);
}

TEST_F(PruningTest, TextRulesOfTheLog)
{
    struct TextCase {
        const char* why;
        PruneCase job;
        bool pruned;
    };
    const std::string longLine = std::string(1000, 'L');
    // The 256th character of a long line is no line start, whatever stands there.
    const std::string keyPastTheLimit = std::string(255, '-') + "05-03-1993 inside a long line";
    const TextCase cases[] = {
        {"an empty log", {"TBS", "", ""}, false},
        {"the first line matches: only line ends change, the text ends at Ctrl-Z",
         {"TBS", "05-03-1993 first\r05-04-1993 after a lone CR\r\n05-05-1993 no line end\x1a" "after the mark\r\n",
          CrLf({"05-03-1993 first", "05-04-1993 after a lone CR", "05-05-1993 no line end"})},
         true},
        {"only the last line matches", {"TBS", "05-01-1993 a\r\n05-02-1993 b\r\n05-03-1993 last", CrLf({"05-03-1993 last"})},
         true},
        {"a match after the Ctrl-Z is not read", {"TBS", "05-02-1993 a\r\n\x1a" "05-03-1993 hidden\r\n",
                                                   "05-02-1993 a\r\n\x1a" "05-03-1993 hidden\r\n"},
         false},
        // A lone LF is an ordinary character: this log is one line, which starts with 05-02.
        {"lone LF lines read as one line", {"TBS", "05-02-1993 a\n05-03-1993 b\n", "05-02-1993 a\n05-03-1993 b\n"},
         false},
        {"a lone-LF log that starts on the day is kept whole",
         {"TBS", "05-03-1993 a\n05-04-1993 b\n", "05-03-1993 a\n05-04-1993 b\n\r\n"}, true},
        {"NUL bytes and lone LF pass into the kept part",
         {"TBS", "05-02-1993 gone\r\n05-03-1993 a\0b\r\nc\nd\r\n"s, "05-03-1993 a\0b\r\nc\nd\r\n"s},
         true},
        {"long lines reach the kept part whole",
         {"TBS", CrLf({keyPastTheLimit, "05-03-1993 kept", longLine}), CrLf({"05-03-1993 kept", longLine})}, true},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.why);
        ExpectJob(Monday, "7", c.job, c.pruned);
    }
}

TEST_F(PruningTest, EmptiesAWorkFileLeftFromEarlier)
{
    WriteFile("TANSIVEX.TMP", "stale kept part\r\n");
    WriteFile("X.LOG", CrLf({"05-04-1993 no cut-off day"}));
    const RunResult run = RunBinary(Monday, {"TBS", "X.LOG", "7"});
    SCOPED_TRACE(testing::Message() << run);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(ReadFile("X.LOG"), CrLf({"05-04-1993 no cut-off day"}));
    EXPECT_EQ(ReadFile("TANSIVEX.TMP"), "");
}

// A kept part of exactly this many bytes: numbered lines of up to 100 bytes, CR LF included,
// opening with the cut-off day's stamp. The numbers show any block copied twice or lost.
std::string KeptPart(std::size_t size)
{
    std::string text;
    for (int number = 0; text.size() < size; ++number) {
        const std::size_t left = size - text.size();
        // Two bytes of line end, and never leave a single byte for a last line.
        const std::size_t length = left <= 100 ? left : (left - 100 == 1 ? 99 : 100);
        std::string line = (number == 0 ? "05-03-1993 line " : "line ") + std::to_string(number) + " ";
        line.resize(length - 2, static_cast<char>('a' + number % 26));
        text += line + "\r\n";
    }
    return text;
}

// The copy moves 65,521 bytes a block: kept parts around one block and over several, behind an
// older part longer than all of them, end exactly at the kept part.
TEST_F(PruningTest, KeptPartsAcrossTheCopyBlock)
{
    const std::string older = KeptPart(250000).replace(0, 10, "05-02-1993");
    const std::size_t sizes[] = {65520, 65521, 65522, 3 * 65521, 3 * 65521 + 2, 200000};
    for (const std::size_t size : sizes) {
        const std::string kept = KeptPart(size);
        ASSERT_EQ(kept.size(), size);
        ExpectJob(Monday, "7", {"TBS", older + kept, kept}, true);
    }
}

// A long log is searched in parts: the pass reads the first with read, and a thread for each of
// the others searches it with pread. A failed pread there, where the parts' starts are looked
// for or in a thread's first or second read, only sends the pass through that part itself: the
// run ends as any other, with the same kept part. strace counts each thread's calls apart.
using SearchInPartsTest = e2e::TracedTest;

TEST_F(SearchInPartsTest, FailedReadsOfTheOtherPartsChangeNoAnswer)
{
    std::string older;
    for (int number = 0; older.size() < (10u << 20); ++number)
        older += "05-02-1993 older line " + std::to_string(number) + " of the log\r\n";
    const std::string kept = KeptPart(300000);
    for (const char* when : {"1", "2"}) {
        SCOPED_TRACE(testing::Message() << "failed pread number " << when << " of each thread");
        WriteFile("X.LOG", older + kept);
        const std::string traceFile = e2e::AbsolutePath("calls.trace");
        const RunResult run = RunBinary(Monday, {"TBS", "X.LOG", "7"},
                                        {"strace", "-f", "-o", traceFile, "-e", "trace=pread64", "-e",
                                         "inject=pread64:error=EIO:when="s + when, "-P", e2e::AbsolutePath("X.LOG")});
        SCOPED_TRACE(testing::Message() << run);
        EXPECT_EQ(run.exitCode, 0);
        const std::string after = ReadFile("X.LOG");
        EXPECT_TRUE(after == kept) << "the log is not the kept part: " << after.size() << " bytes, not " << kept.size();
        // The faults hit the threads, not only the run's own thread.
        std::istringstream trace(ReadFile(traceFile));
        std::set<std::string> threadsHit;
        for (std::string line; std::getline(trace, line);)
            if (line.find("INJECTED") != std::string::npos)
                threadsHit.insert(line.substr(0, line.find(' ')));
        EXPECT_GE(threadsHit.size(), 3u) << ReadFile(traceFile);
    }
}

}  // namespace
