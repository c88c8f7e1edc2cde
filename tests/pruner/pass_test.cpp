// tests/pruner/pass_test.cpp - the pruning pass on real files: the search and the kept part
// streamed through buffers of every small size, the real buffer's block boundaries, and the
// whole pass with its replacement of the log.
#include "pruner/pass.h"

#include <gtest/gtest.h>

#include "tests/pruner/support.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "pruner/cut_match.h"
#include "pruner/log_types.h"
#include "pruner/scan_reference.h"
#include "pruner/search_key.h"
#include "tests/support/files.h"
#include "tests/support/text.h"

namespace {

using testsupport::CrLf;
using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::WriteFile;

class KeepTest : public testsupport::Scratch {};
class PruneTest : public testsupport::Scratch {};
class PassDeathTest : public testsupport::Scratch {};

// A pass that cuts at the cut-off date or any later one: the job's cut-off rule says so.
using OnOrAfterTest = testsupport::Scratch;
constexpr pruner::CutMatch OnOrAfter = pruner::CutMatch::OnOrAfter;

constexpr std::string_view NoMatchText = "<no match>";

// What the pass kept, as the work file would hold it: the work file's bytes, the log's own for a
// log that was its own kept part (the work file must be empty then), or "<no match>".
std::string KeptText(const pruner::Kept& kept, std::string_view log, const std::string& work)
{
    switch (kept.part) {
    case pruner::KeptPart::Written:
        return work;
    case pruner::KeptPart::WholeLog:
        return work.empty() ? std::string(log) : "<the whole log, yet the work file holds \"" + work + "\">";
    case pruner::KeptPart::None:
        break;
    }
    return work.empty() ? std::string(NoMatchText) : "<no match, yet the work file holds \"" + work + "\">";
}

// The search and the kept part through a buffer of blockSize + carryLimit bytes: what the work
// file holds afterwards, or "<no match>" when nothing matched (the work file then must be empty).
// With asideSearches, the log is cut into that many parts more, each searched on a thread of its
// own through a buffer of the same size.
std::string Keep(std::string_view keyword, std::string_view key, std::string_view log, std::size_t blockSize,
                 std::size_t carryLimit, std::size_t asideSearches = 0)
{
    WriteFile("X.LOG", log);
    const platform::File in = platform::OpenText("X.LOG");
    const platform::File out = testsupport::CreateText("W.TMP");
    std::vector<char> buffer(carryLimit + blockSize);
    std::vector<char> asideBuffer(asideSearches * buffer.size());
    const pruner::SearchAside aside{asideBuffer, asideSearches, 0};
    const pruner::Kept kept =
        pruner::KeepFrom({in, out}, pruner::Target{key, nullptr}, *pruner::FindLogType(keyword), {buffer, carryLimit, aside});
    platform::Close(in);
    platform::Close(out);
    return KeptText(kept, log, ReadFile("W.TMP"));
}

struct KeepCase {
    std::string_view keyword, key, log;
    std::string_view kept;  // the work file's bytes, or "<no match>"
};

constexpr std::string_view Fd = "----------  Mon 03 May 93, FD 2.02";
constexpr std::string_view Tic = "----------  Mon 03 May 93, TICK v2.10";

// Every row runs with every block size from 1 byte up, so each CR, LF and key of it falls on a
// block boundary at least once; a carry of 40 bytes makes every line longer than that go the
// way a line longer than the real carry goes.
constexpr KeepCase KeepCases[] = {
    // Only the line ends change: a lone CR gains its LF, a lone LF stays inside its line, and
    // the last line gets CR LF.
    {"TBS", "05-03-1993", "05-03-1993 a\r\nb\rc\nd", "05-03-1993 a\r\nb\r\nc\nd\r\n"},
    {"TBS", "05-03-1993", "05-02-1993 x\r\n05-03-1993 y\r\n05-04-1993 z\r\n", "05-03-1993 y\r\n05-04-1993 z\r\n"},
    {"TBS", "05-03-1993", "05-02-1993 x\r05-03-1993 y\r05-04-1993 z\r", "05-03-1993 y\r\n05-04-1993 z\r\n"},
    {"TBS", "05-03-1993", "05-02-1993 x\r\n05-03-1993 y", "05-03-1993 y\r\n"},
    {"TBS", "05-03-1993", "05-03-1993 a\r\r\nb\r\r", "05-03-1993 a\r\n\r\nb\r\n\r\n"},
    {"TBS", "05-03-1993", "05-03-1993 a\r\n\nb\n", "05-03-1993 a\r\n\nb\n\r\n"},
    // Ctrl-Z ends the text: nothing after it is kept or searched.
    {"TBS", "05-03-1993", "05-02-1993 x\r\n05-03-1993 y\r\n\x1a" "05-04-1993 z\r\n", "05-03-1993 y\r\n"},
    {"TBS", "05-03-1993", "05-03-1993 y\x1a\r\n", "05-03-1993 y\r\n"},
    {"TBS", "05-03-1993", "05-02-1993 x\r\n\x1a" "05-03-1993 y\r\n", "<no match>"},
    {"TBS", "05-03-1993", "05-02-1993 x\r\x1a\n05-03-1993 y\r\n", "<no match>"},
    {"TBS", "05-03-1993", "05-03-1993 a\r\x1a\nb\r\n", "05-03-1993 a\r\n"},
    {"TBS", "05-03-1993", "\x1a", "<no match>"},
    // A Ctrl-Z right after the key ends the line as the text's end does.
    {"FRONTDOOR", "----------  Mon 03 May 93, FD 2.02", "x\r\n----------  Mon 03 May 93, FD 2.02\x1a\r\n",
     "----------  Mon 03 May 93, FD 2.02\r\n"},
    // No line of the day: nothing at all is written.
    {"TBS", "05-03-1993", "05-02-1993 x\r\n05-04-1993 z\r\n", "<no match>"},
    {"TBS", "05-03-1993", "", "<no match>"},
    // The key where the rule does not put it, then a real match.
    {"TBS", "05-03-1993", "x 05-03-1993 no\r\n05-03-1993 yes\r\n", "05-03-1993 yes\r\n"},
    {"TBS", "05-03-1993", "05-02-1993 x\n05-03-1993 y\n", "<no match>"},  // one line: lone LFs
    {"FRONTDOOR", Fd, "----------  Mon 03 May 93, FD 2.02 more\r\n----------  Mon 03 May 93, FD 2.02\r\nrest",
     "----------  Mon 03 May 93, FD 2.02\r\nrest\r\n"},
    {"FRONTDOOR", Fd, "x\r\n----------  Mon 03 May 93, FD 2.02", "----------  Mon 03 May 93, FD 2.02\r\n"},
    {"TIC", Tic, "----------  Mon 03 May 93, TICK v2.10x\r\n----------  Mon 03 May 93, TICK v2.10\r",
     "----------  Mon 03 May 93, TICK v2.10\r\n"},
    {"SLACTIVITY", "930503", "930503xx\r\nx930503\r\nxx930503 y\r\n", "xx930503 y\r\n"},
    {"TVAULT", "05/03/93", "05/01/93 a\r\n05/02/93 b\r\n05/03/93 c\r\n05/03/93 d\r\n05/04/93 e\r\n",
     "05/03/93 c\r\n05/03/93 d\r\n05/04/93 e\r\n"},
    {"TVAULT", "05/03/93", "05/01/93 a\r\n05/02/93 b\r\n05/04/93 e\r\n", "<no match>"},
    // Anywhere in lines longer than the carry: the whole line is kept from its start.
    {"TRIBBS", "05/03/93", "05/02/93 a\r\nA line that is longer than the carry and has it late: 05/03/93 end\r\nz",
     "A line that is longer than the carry and has it late: 05/03/93 end\r\nz\r\n"},
    {"TRIBBS", "05/03/93", "A line that is longer than the carry, in the middle 05/03/93, and a lone LF\nafter it",
     "A line that is longer than the carry, in the middle 05/03/93, and a lone LF\nafter it\r\n"},
    {"VALENCE", "2-03-93", "x\r\n" "12-03-93 a line that is longer than the carry, with its key early\r\n",
     "12-03-93 a line that is longer than the carry, with its key early\r\n"},
    // A Prefix key right after a line longer than the carry.
    {"TBS", "05-03-1993", "05-02-1993 this line is longer than the carry of forty bytes\r\n05-03-1993 y\r\n",
     "05-03-1993 y\r\n"},
};

TEST_F(KeepTest, EveryBlockSize)
{
    for (const KeepCase& c : KeepCases) {
        for (const std::size_t carryLimit : {std::size_t{40}, std::size_t{4096}}) {
            for (std::size_t blockSize = 1; blockSize <= 64; ++blockSize) {
                SCOPED_TRACE(testing::Message() << c.keyword << " \"" << testsupport::Visible(c.log) << "\", block "
                                                << blockSize << ", carry " << carryLimit);
                ASSERT_EQ(Keep(c.keyword, c.key, c.log, blockSize, carryLimit), c.kept);
            }
        }
    }
}

// The search cut into parts gives the same answer as one search from the start. Lines that
// match no key go before and after each row, so that the parts' starts fall on every one of its
// bytes; the filler's line ends are CR LF and lone CR, so a part may start after either.
TEST_F(KeepTest, SearchInPartsAnswersAsOneSearch)
{
    constexpr std::string_view FillerLines[] = {"zz\r\n", "q\r"};
    for (const KeepCase& c : KeepCases) {
        const pruner::LogTypeRule& rule = *pruner::FindLogType(c.keyword);
        for (std::size_t before = 0; before <= 8; ++before) {
            for (std::size_t after = 0; after <= 8; ++after) {
                std::string log;
                for (std::size_t line = 0; line < before; ++line)
                    log += FillerLines[line % 2];
                log += c.log;
                for (std::size_t line = 0; line < after; ++line)
                    log += FillerLines[line % 2];
                const std::string expected = pruner::ReferenceMatchingLine(log, c.key, rule) == pruner::NoMatch
                                                 ? std::string(NoMatchText)
                                                 : pruner::ReferenceKeptPart(log, c.key, rule);
                for (const std::size_t searches : {std::size_t{1}, std::size_t{3}}) {
                    for (const std::size_t blockSize : {std::size_t{1}, std::size_t{5}, std::size_t{64}}) {
                        SCOPED_TRACE(testing::Message() << c.keyword << " \"" << testsupport::Visible(log)
                                                        << "\", block " << blockSize << ", " << searches
                                                        << " aside");
                        ASSERT_EQ(Keep(c.keyword, c.key, log, blockSize, 40, searches), expected);
                    }
                }
            }
        }
    }
}

// The same through the real buffer, with the whole pass: the log replaced, the work file gone.
struct Expected {
    std::string log;  // the log afterwards
    bool workFileLeft;
};

Expected Prune(std::string_view keyword, std::string_view key, const std::string& log)
{
    WriteFile("X.LOG", log);
    prunertest::PruneNamed(*pruner::FindLogType(keyword), key, "X.LOG");
    return {ReadFile("X.LOG"), Exists("TANSIVEX.TMP")};
}

// Lines of filler so that the text has exactly length bytes; the last filler line is made to
// end where the length ends, its CR LF included.
std::string Filler(std::size_t length)
{
    const std::string line = "05-02-1993 filler for the first block\r\n";
    std::string text;
    while (text.size() + 2 * line.size() < length)
        text += line;
    text += "05-02-1993 " + std::string(length - text.size() - 13, 'f') + "\r\n";
    return text;
}

TEST_F(PruneTest, CrAtTheEndOfABlockAndLfAtTheStartOfTheNext)
{
    std::string log = Filler(pruner::PassBlockSize + 1);
    ASSERT_EQ(log[pruner::PassBlockSize - 1], '\r');
    ASSERT_EQ(log[pruner::PassBlockSize], '\n');
    const std::string kept = CrLf({"05-03-1993 first", "05-04-1993 next"});
    const Expected after = Prune("TBS", "05-03-1993", log + kept);
    EXPECT_EQ(after.log, kept);
    EXPECT_FALSE(after.workFileLeft);
}

// The LF of that pair is no empty line either: under SLACTIVITY a stray byte would move the window.
TEST_F(PruneTest, LfAfterABlockEndingInCrIsNotPartOfTheNextLine)
{
    const std::string kept = CrLf({"xx930503 first", "z"});
    const Expected after = Prune("SLACTIVITY", "930503", Filler(pruner::PassBlockSize + 1) + kept);
    EXPECT_EQ(after.log, kept);
}

TEST_F(PruneTest, KeyAcrossTwoBlocks)
{
    // The key's first four bytes in the first block, its last four in the second.
    const std::string before = Filler(pruner::PassBlockSize - 30);
    const std::string line = "logged on after 26 bytes: 05/03/93 and more";
    ASSERT_EQ(before.size() + line.find("05/03/93"), pruner::PassBlockSize - 4);
    const std::string kept = line + "\r\n05/04/93 later\r\n";
    EXPECT_EQ(Prune("TRIBBS", "05/03/93", before + kept).log, kept);
    // Under a Prefix rule too, the key cut by the block's end is found at its line's start.
    const std::string tbsBefore = Filler(pruner::PassBlockSize - 5);
    const std::string tbsKept = CrLf({"05-03-1993 x", "y"});
    EXPECT_EQ(Prune("TBS", "05-03-1993", tbsBefore + tbsKept).log, tbsKept);
}

// A matching line that began far before the block that holds its key: the pass reads it again
// from its start.
TEST_F(PruneTest, MatchingLineLongerThanTheCarry)
{
    const std::string before = Filler(pruner::PassBlockSize - 10000);
    const std::string line = "begins " + std::string(20000, 'l') + " 05/03/93 ends";
    const std::string kept = line + "\r\nnext\r";
    const Expected after = Prune("TRIBBS", "05/03/93", before + kept);
    EXPECT_EQ(after.log.size(), line.size() + 8);
    EXPECT_EQ(after.log, line + "\r\nnext\r\n");
    EXPECT_FALSE(after.workFileLeft);
}

// A log that is one line of several blocks, with no line end at all.
TEST_F(PruneTest, SingleLineOfSeveralBlocks)
{
    std::string line(3 * pruner::PassBlockSize + 123, 's');
    line.replace(2 * pruner::PassBlockSize + 77, 8, "05/03/93");
    EXPECT_EQ(Prune("TRIBBS", "05/03/93", line).log, line + "\r\n");

    const std::string unmatched(2 * pruner::PassBlockSize + 5, 'u');
    const Expected after = Prune("TRIBBS", "05/03/93", unmatched);
    EXPECT_EQ(after.log, unmatched);
    EXPECT_TRUE(after.workFileLeft);
}

// A whole line cut by the block's end goes on in the next block: it is not the key's line.
TEST_F(PruneTest, WholeLineThatGoesOnInTheNextBlock)
{
    const std::string before = Filler(pruner::PassBlockSize - std::string(Fd).size());
    const std::string log = before + std::string(Fd) + " more\r\n" + std::string(Fd) + "\r\nlast";
    EXPECT_EQ(Prune("FRONTDOOR", Fd, log).log, std::string(Fd) + "\r\nlast\r\n");
}

// A log long enough for the pass to search it in parts, all its lines of one length. The parts
// begin near each quarter of the log; a matching line goes at and around each of them, alone or
// after an earlier one, and a Ctrl-Z in one part ends the text for the parts after it.
TEST_F(PruneTest, LogSearchedInParts)
{
    constexpr std::string_view Line = "05-02-1993 filler line of forty bytes.\r\n";
    constexpr std::string_view Match = "05-03-1993 the first line of the day..\r\n";
    static_assert(Line.size() == Match.size());
    const std::size_t lines = pruner::PassSplitFrom / Line.size() + 1000;
    std::string filler;
    for (std::size_t line = 0; line < lines; ++line)
        filler += Line;
    const auto lineAt = [&](std::size_t quarter) { return filler.size() / 4 * quarter / Line.size(); };
    const auto put = [&](std::string& log, std::size_t line, std::string_view text) {
        log.replace(line * Line.size(), text.size(), text);
    };
    // Megabytes are compared without printing them: where they first differ is enough.
    const auto same = [](const std::string& after, const std::string& expected) -> testing::AssertionResult {
        if (after == expected)
            return testing::AssertionSuccess();
        const auto differ = std::mismatch(after.begin(), after.end(), expected.begin(), expected.end());
        return testing::AssertionFailure() << after.size() << " bytes where " << expected.size()
                                           << " were expected, the first difference at byte "
                                           << (differ.first - after.begin());
    };
    for (std::size_t quarter = 1; quarter <= 3; ++quarter) {
        for (std::size_t line = lineAt(quarter) - 1; line <= lineAt(quarter) + 2; ++line) {
            SCOPED_TRACE(testing::Message() << "match at line " << line << " near quarter " << quarter);
            std::string log = filler;
            put(log, line, Match);
            EXPECT_TRUE(same(Prune("TBS", "05-03-1993", log).log, log.substr(line * Line.size())));
            // An earlier matching line in the part before wins.
            const std::size_t earlier = lineAt(quarter - 1) + 3;
            put(log, earlier, Match);
            EXPECT_TRUE(same(Prune("TBS", "05-03-1993", log).log, log.substr(earlier * Line.size())));
        }
    }
    std::string log = filler;
    put(log, lineAt(3) + 5, Match);
    put(log, lineAt(2) + 5, "05-02-1993 \x1a");
    const Expected after = Prune("TBS", "05-03-1993", log);
    EXPECT_TRUE(same(after.log, log));
    EXPECT_TRUE(after.workFileLeft);
    EXPECT_TRUE(same(Prune("TBS", "05-03-1993", filler).log, filler));
    // A line across the middle belongs to the part before it: under Anywhere its key after the
    // middle keeps it from its start.
    log = filler;
    const std::size_t first = lineAt(2) - 2;
    log.replace(first * Line.size() + 20, 5 * Line.size(), 5 * Line.size() - 30, 'l');
    log.insert(first * Line.size() + 20 + 4 * Line.size(), "05/03/93");
    EXPECT_TRUE(same(Prune("TRIBBS", "05/03/93", log).log, log.substr(first * Line.size())));
}

TEST_F(PruneTest, NoMatchLeavesTheLogAndAnEmptyWorkFile)
{
    WriteFile("TANSIVEX.TMP", "an old work file");
    const std::string log = "05-02-1993 x\r\n05-04-1993 later days do not count\r\n\x1a junk after the end";
    const Expected after = Prune("TBS", "05-03-1993", log);
    EXPECT_EQ(after.log, log);
    EXPECT_TRUE(after.workFileLeft);
    EXPECT_EQ(ReadFile("TANSIVEX.TMP"), "");
}

TEST_F(PruneTest, FirstAndLastLines)
{
    struct Case { std::string_view log, kept; };
    constexpr Case cases[] = {
        // The first line matches: every line stays, with CR LF, and what follows Ctrl-Z is gone.
        {"05-03-1993 a\rb\r\n\nc\x1a junk", "05-03-1993 a\r\nb\r\n\nc\r\n"},
        // Only the last line matches, with and without its line end.
        {"05-02-1993 a\r\n05-03-1993 b\r\n", "05-03-1993 b\r\n"},
        {"05-02-1993 a\r\n05-03-1993 b", "05-03-1993 b\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testsupport::Visible(c.log));
        const Expected after = Prune("TBS", "05-03-1993", std::string(c.log));
        EXPECT_EQ(after.log, c.kept);
        EXPECT_FALSE(after.workFileLeft);
    }
}

// The pass for a given today. A TBS log holds a line for each of the last eight days before
// Saturday 2 March 1996; the line of the day three days back, 28 February, starts the kept part,
// with the leap day after it. The day name of a FRONTDOOR key comes from today's weekday.
TEST_F(PruneTest, PassTakesTheCutoffFromToday)
{
    constexpr platform::Date today = {1996, 3, 2, 6};
    WriteFile("X.LOG", CrLf({"02-24-1996 line", "02-25-1996 line", "02-26-1996 line", "02-27-1996 line",
                             "02-28-1996 line", "02-29-1996 line", "03-01-1996 line", "03-02-1996 line"}));
    prunertest::RunPassNamed(today, *pruner::FindLogType("TBS"), "X.LOG", 3);
    EXPECT_EQ(ReadFile("X.LOG"), CrLf({"02-28-1996 line", "02-29-1996 line", "03-01-1996 line", "03-02-1996 line"}));
    EXPECT_FALSE(Exists("TANSIVEX.TMP"));

    WriteFile("FD.LOG", CrLf({"----------  Tue 27 Feb 96, FD 2.02", "----------  Wed 28 Feb 96, FD 2.02", "x"}));
    prunertest::RunPassNamed(today, *pruner::FindLogType("FRONTDOOR"), "FD.LOG", 3);
    EXPECT_EQ(ReadFile("FD.LOG"), CrLf({"----------  Wed 28 Feb 96, FD 2.02", "x"}));
}

// A cut-off date before 1900 is day 0, which no line carries, not even one that the key of
// month 1, day 0, year 00 would match: 65,535 days back from 2026, and 36,525 days back from
// 1 January 2000, one day more than reach 1 January 1900.
TEST_F(PruneTest, CutoffBefore1900MatchesNoLine)
{
    const std::string log = CrLf({"01-00-2000 looks like day 0", "01-00-1900", "x"});
    struct Case { platform::Date today; std::uint16_t days; };
    constexpr Case cases[] = {{{2026, 12, 22, 2}, 65535}, {{2000, 1, 1, 6}, 36525}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.days << " days from " << c.today.year);
        WriteFile("X.LOG", log);
        std::filesystem::remove("TANSIVEX.TMP");
        prunertest::RunPassNamed(c.today, *pruner::FindLogType("TBS"), "X.LOG", c.days);
        EXPECT_EQ(ReadFile("X.LOG"), log);
        EXPECT_EQ(ReadFile("TANSIVEX.TMP"), "");
    }
}

}  // namespace

namespace {

// ---- the first line dated on or after the cut-off date -------------------------------------

// The search for any of the dates and the kept part, through buffers of every small size and
// in parts, against the reference that looks for each date's key on its own.
TEST_F(OnOrAfterTest, KeepsFromTheFirstLineOfAnyDayUpToToday)
{
    struct DatedKeep { std::string_view keyword; platform::Date today; std::uint16_t days; std::string log; };
    constexpr platform::Date May10 = {1993, 5, 10, 1};
    const DatedKeep cases[] = {
        // Nothing on the cut-off day 3 May, nor on the three days after it.
        {"TBS", May10, 7, CrLf({"04-25-1993 a", "05-02-1993 b", "05-07-1993 c", "05-01-1993 d"})},
        {"TBS", May10, 7, CrLf({"04-25-1993 a", "05-02-1993 b"})},
        {"TRIBBS", May10, 7, "04/30/93 said 04/29/93\r\n04/30/93 then 05/07/93\rlast"},
        {"SQUISH", {1994, 1, 5, 3}, 10, CrLf({"+ 24 Dec a", "+ 25 Dec b", "+ 02 Jan c", "+ 20 Dec d"})},
        {"FRONTDOOR", May10, 7, CrLf({"----------  Sun 02 May 93, FD 2.02", "x", "----------  Thu 06 May 93, FD 2.02", "y"})},
        {"TBS", {2026, 12, 25, 5}, 65535, CrLf({"no date", "13-01-1995 no month", "06-30-1995 y"})},
    };
    for (const DatedKeep& c : cases) {
        const pruner::LogTypeRule& rule = *pruner::FindLogType(c.keyword);
        const std::vector<std::string> keys = pruner::ReferenceDateKeys(rule, c.today, c.days);
        const std::string expected = pruner::ReferenceMatchingLine(c.log, keys, rule) == pruner::NoMatch
                                         ? std::string(NoMatchText)
                                         : pruner::ReferenceKeptPart(c.log, keys, rule);
        auto dates = std::make_unique<pruner::DateKeys>();
        pruner::BuildDateKeys(rule, c.today, c.days, *dates);
        for (const std::size_t searches : {std::size_t{0}, std::size_t{3}}) {
            for (std::size_t blockSize = 1; blockSize <= 48; ++blockSize) {
                SCOPED_TRACE(testing::Message() << c.keyword << " \"" << testsupport::Visible(c.log) << "\", block "
                                                << blockSize << ", " << searches << " aside");
                WriteFile("X.LOG", c.log);
                const platform::File in = platform::OpenText("X.LOG");
                const platform::File out = testsupport::CreateText("W.TMP");
                std::vector<char> buffer(40 + blockSize);
                std::vector<char> asideBuffer(searches * buffer.size());
                const pruner::Kept kept = pruner::KeepFrom({in, out}, pruner::Target{{}, dates.get()}, rule,
                                                           {buffer, 40, pruner::SearchAside{asideBuffer, searches, 0}});
                platform::Close(in);
                platform::Close(out);
                ASSERT_EQ(KeptText(kept, c.log, ReadFile("W.TMP")), expected);
            }
        }
    }
}

// The whole pass with the job's cut-off rule: the log cut at the first line after a quiet cut-off day,
// and the dry run's answer the same cut.
TEST_F(OnOrAfterTest, PassAndDryRunCutAfterAQuietCutoffDay)
{
    constexpr platform::Date today = {1996, 3, 2, 6};  // 3 days back: Wednesday 28 February
    const std::string log = CrLf({"02-25-1996 line", "02-27-1996 line", "03-01-1996 first", "03-02-1996 line"});
    WriteFile("X.LOG", log);
    const pruner::PassPreview preview = prunertest::PreviewNamed(today, *pruner::FindLogType("TBS"), "X.LOG", 3, OnOrAfter);
    EXPECT_TRUE(preview.matched);
    EXPECT_EQ(preview.matchLine, 3u);
    EXPECT_EQ(preview.matchOffset, 34u);
    EXPECT_EQ(preview.keptSize, 35u);
    EXPECT_EQ(preview.key, "02-28-1996");
    EXPECT_EQ(ReadFile("X.LOG"), log);

    prunertest::RunPassNamed(today, *pruner::FindLogType("TBS"), "X.LOG", 3, OnOrAfter);
    EXPECT_EQ(ReadFile("X.LOG"), CrLf({"03-01-1996 first", "03-02-1996 line"}));
    EXPECT_FALSE(Exists("TANSIVEX.TMP"));

    // Before 1900 no key can be formed: the dry run shows the first date that counts.
    WriteFile("X.LOG", CrLf({"undated", "01-05-2000 x"}));
    const pruner::PassPreview far = prunertest::PreviewNamed({2026, 12, 25, 5}, *pruner::FindLogType("TBS"), "X.LOG", 65535, OnOrAfter);
    EXPECT_EQ(far.key, "01-01-2000");
    EXPECT_EQ(far.matchLine, 2u);
    prunertest::RunPassNamed({2026, 12, 25, 5}, *pruner::FindLogType("TBS"), "X.LOG", 65535, OnOrAfter);
    EXPECT_EQ(ReadFile("X.LOG"), CrLf({"01-05-2000 x"}));
}

// Without the setting only the cut-off day's own stamp counts, as always.
TEST_F(PruneTest, WithoutTheSettingOnlyTheCutoffDayCounts)
{
    const std::string log = CrLf({"02-25-1996 line", "03-01-1996 line"});
    WriteFile("X.LOG", log);
    prunertest::RunPassNamed({1996, 3, 2, 6}, *pruner::FindLogType("TBS"), "X.LOG", 3);
    EXPECT_EQ(ReadFile("X.LOG"), log);
    EXPECT_EQ(ReadFile("TANSIVEX.TMP"), "");
}

// ---- a log that is already its own kept part -----------------------------------------------

// The log's bytes and modification time, set far back so that any write would show.
struct Untouched {
    std::string bytes;
    bool sameTime;
};

Untouched PruneAndLook(std::string_view key, const std::string& log)
{
    WriteFile("X.LOG", log);
    const auto longAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    std::filesystem::last_write_time("X.LOG", longAgo);
    prunertest::PruneNamed(*pruner::FindLogType("TBS"), key, "X.LOG");
    return {ReadFile("X.LOG"), std::filesystem::last_write_time("X.LOG") == longAgo};
}

TEST_F(PruneTest, LogThatIsItsOwnKeptPartIsNotRewritten)
{
    WriteFile("TANSIVEX.TMP", "an old work file");
    const std::string log = CrLf({"05-03-1993 first", "", "a lone LF\nstays inside its line", "05-04-1993 last"});
    const Untouched after = PruneAndLook("05-03-1993", log);
    EXPECT_EQ(after.bytes, log);
    EXPECT_TRUE(after.sameTime);
    EXPECT_FALSE(Exists("TANSIVEX.TMP"));
}

// The check that a log is its own kept part, made in parts on the threads aside as well as in
// one piece: the same answer for every split, every buffer size, and a lone CR, a missing last
// line end or a Ctrl-Z wherever a part's edge falls.
TEST_F(KeepTest, OwnKeptPartFoundAlikeInPartsAndWhole)
{
    struct Case { std::string_view log; bool whole; };
    constexpr Case cases[] = {
        {"05-03-1993 a\r\nb\r\nc\r\nd\r\ne\r\n", true},
        {"05-03-1993 a\r\n\r\n\r\nlone LF\ninside\r\n\n\r\n", true},  // lone LFs are ordinary
        {"05-03-1993 a\r\nb\r\nc\r\nd\r\ne", false},                 // no last line end
        {"05-03-1993 a\r\nb\r\nc\r\nd\r\ne\r", false},              // a last CR without its LF
        {"05-03-1993 a\rb\r\nc\r\nd\r\ne\r\n", false},              // a lone CR near the start
        {"05-03-1993 a\r\nb\r\nc\rd\r\ne\r\n", false},              // in the middle
        {"05-03-1993 a\r\nb\r\nc\r\nd\r\ne\r\r\n", false},        // right before the end
        {"05-03-1993 a\r\nb\r\nc\r\nd\r\ne\r\n\x1a", false},      // a Ctrl-Z at the very end
        {"05-03-1993 a\r\nb\r\n\x1a" "c\r\nd\r\ne\r\n", false},   // and inside
        {"05-03-1993 a\r\nb\r\nc\r\nd\r\ne\r\n\n", false},        // an LF after the last line end
    };
    for (const Case& c : cases) {
        for (std::size_t searches = 0; searches <= 3; ++searches) {
            for (std::size_t blockSize = 1; blockSize <= 24; ++blockSize) {
                SCOPED_TRACE(testing::Message() << "\"" << testsupport::Visible(c.log) << "\", block " << blockSize
                                                << ", " << searches << " aside");
                WriteFile("X.LOG", c.log);
                const platform::File in = platform::OpenText("X.LOG");
                const platform::File out = testsupport::CreateText("W.TMP");
                std::vector<char> buffer(16 + blockSize);
                std::vector<char> asideBuffer(searches * buffer.size());
                const pruner::Kept kept =
                    pruner::KeepFrom({in, out}, pruner::Target{"05-03-1993", nullptr}, *pruner::FindLogType("TBS"),
                                     {buffer, 16, pruner::SearchAside{asideBuffer, searches, 0}});
                platform::Close(in);
                platform::Close(out);
                ASSERT_EQ(kept.part, c.whole ? pruner::KeptPart::WholeLog : pruner::KeptPart::Written);
                ASSERT_EQ(ReadFile("W.TMP").empty(), c.whole);
            }
        }
    }
}

// Where the kept part differs from the log by a byte, the log is rewritten as before.
TEST_F(PruneTest, LogThatDiffersFromItsKeptPartIsRewritten)
{
    struct Case { std::string_view log, kept; };
    constexpr Case cases[] = {
        {"05-03-1993 a\r\nb", "05-03-1993 a\r\nb\r\n"},               // a last line without its line end
        {"05-03-1993 a\r\nb\r", "05-03-1993 a\r\nb\r\n"},             // a last CR without its LF
        {"05-03-1993 a\rb\r\n", "05-03-1993 a\r\nb\r\n"},             // a lone CR inside
        {"05-03-1993 a\r\nb\n", "05-03-1993 a\r\nb\n\r\n"},           // a lone LF at the end
        {"05-03-1993 a\r\nb\r\n\x1a", "05-03-1993 a\r\nb\r\n"},       // a Ctrl-Z, even at the very end
        {"05-03-1993 a\r\n\x1a" "b\r\n", "05-03-1993 a\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testsupport::Visible(c.log));
        const Untouched after = PruneAndLook("05-03-1993", std::string(c.log));
        EXPECT_EQ(after.bytes, c.kept);
        EXPECT_FALSE(after.sameTime);
        EXPECT_FALSE(Exists("TANSIVEX.TMP"));
    }
}

// The check reads the log through the pass's buffer: a CR LF or a lone CR at its edge.
TEST_F(PruneTest, LogThatIsItsOwnKeptPartAcrossTheBuffersEdge)
{
    const std::size_t edge = pruner::PassCarryLimit + pruner::PassBlockSize;
    std::string log = "05-03-1993 first\r\n" + Filler(edge - 18 + 1).substr(0) + "05-04-1993 last\r\n";
    ASSERT_EQ(log.substr(edge - 1, 2), "\r\n");
    Untouched after = PruneAndLook("05-03-1993", log);
    EXPECT_EQ(after.bytes, log);
    EXPECT_TRUE(after.sameTime);

    log.erase(edge, 1);  // the CR at the edge is now a lone one
    after = PruneAndLook("05-03-1993", log);
    EXPECT_EQ(after.bytes.substr(edge - 1, 2), "\r\n");
    EXPECT_EQ(after.bytes.size(), log.size() + 1);
    EXPECT_FALSE(after.sameTime);
}

// The dry run tells the same: nothing would go, all of it kept.
TEST_F(PruneTest, DryRunOfALogThatIsItsOwnKeptPart)
{
    const std::string log = CrLf({"03-01-1996 a", "03-02-1996 b"});
    WriteFile("X.LOG", log);
    const pruner::PassPreview preview = prunertest::PreviewNamed({1996, 3, 2, 6}, *pruner::FindLogType("TBS"), "X.LOG", 1);
    EXPECT_TRUE(preview.matched);
    EXPECT_EQ(preview.matchLine, 1u);
    EXPECT_EQ(preview.keptSize, log.size());
    EXPECT_EQ(preview.logSize, log.size());
}

// ---- a log whose lines end in LF alone ------------------------------------------------------

TEST_F(KeepTest, SaysWhenTheTextHoldsLfsAndNoCr)
{
    struct Case { std::string_view key, log; bool lfLineEnds; };
    constexpr Case cases[] = {
        {"05-03-1993", "05-02-1993 a\n05-03-1993 b\n", true},   // never cut: one long line
        {"05-03-1993", "05-03-1993 a\n05-04-1993 b\n", true},   // matched, and still one line
        {"05-03-1993", "05-02-1993 a\n05-03-1993 b\r\n", false},
        {"05-03-1993", "05-02-1993 a\r05-03-1993 b\n", false},
        {"05-03-1993", "05-02-1993 a", false},                  // no line end at all: no LF either
        {"05-03-1993", "", false},
        {"05-03-1993", "05-02-1993 a\n\x1a\r\n", true},         // the CR after the Ctrl-Z is no text
    };
    for (const Case& c : cases) {
        for (const std::size_t blockSize : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
            SCOPED_TRACE(testing::Message() << testsupport::Visible(c.log) << ", block " << blockSize);
            WriteFile("X.LOG", c.log);
            const platform::File in = platform::OpenText("X.LOG");
            const platform::File out = testsupport::CreateText("W.TMP");
            std::vector<char> buffer(40 + blockSize);
            const pruner::Kept kept = pruner::KeepFrom({in, out}, pruner::Target{c.key, nullptr},
                                                       *pruner::FindLogType("TBS"), {buffer, 40, pruner::NoAside});
            platform::Close(in);
            platform::Close(out);
            EXPECT_EQ(kept.lfLineEnds, c.lfLineEnds);
        }
    }
}

// The remark goes to standard error at the end of the run, once for the log however often it
// is pruned, and the dry run makes it too.
TEST_F(PassDeathTest, LogWithLfLineEndsIsNamedOnceOnStandardError)
{
    WriteFile("LF.LOG", "05-02-1993 a\n05-03-1993 b\n");
    EXPECT_EXIT(
        {
            prunertest::PruneNamed(*pruner::FindLogType("TBS"), "05-03-1993", "LF.LOG");
            prunertest::PruneNamed(*pruner::FindLogType("TBS"), "05-03-1993", "LF.LOG");
            platform::ExitProcess(0);
        },
        testing::ExitedWithCode(0),
        "^tansivex: LF.LOG will never be cut: its lines end in LF alone, and only CR LF or CR ends a line "
        "\\(sed -i 's/\\$/\\\\r/' /.*/LF.LOG converts it\\)\n$");
    EXPECT_EXIT(
        {
            prunertest::PreviewNamed({1993, 5, 10, 1}, *pruner::FindLogType("TBS"), "LF.LOG", 7);
            platform::ExitProcess(0);
        },
        testing::ExitedWithCode(0), "LF.LOG will never be cut");
    // A log with CR LF line ends, or a dry run of one, says nothing.
    WriteFile("CRLF.LOG", "05-02-1993 a\r\n");
    EXPECT_EXIT(
        {
            prunertest::PruneNamed(*pruner::FindLogType("TBS"), "05-03-1993", "CRLF.LOG");
            platform::ExitProcess(0);
        },
        testing::ExitedWithCode(0), "^$");
}

}  // namespace
