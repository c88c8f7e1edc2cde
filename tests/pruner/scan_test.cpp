// tests/pruner/scan_test.cpp - the scanner: which line each match rule takes, for whole texts
// and for blocks of a longer text cut at every size the way the pass cuts them, each time also
// against the plain line-by-line reference; and the fast searches for CRs.
#include "pruner/scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "pruner/log_types.h"
#include "pruner/scan_reference.h"

namespace {

using pruner::BlockEnd;
using pruner::BlockStart;
using pruner::NoMatch;

// The carries each text is scanned with: the least the rule allows, and one that holds any line.
std::vector<std::size_t> Carries(std::string_view text, std::string_view key, const pruner::LogTypeRule& rule)
{
    return {pruner::LeastCarry(key, rule), text.size() + 1};
}

// The text from the found line on, so a failure shows the line that was taken.
std::string From(std::string_view text, std::size_t offset)
{
    if (offset == NoMatch)
        return "<no match>";
    if (offset > text.size())
        return "<offset " + std::to_string(offset) + " past the end>";
    return std::string(text.substr(offset));
}

struct MatchCase {
    std::string_view keyword;
    std::string_view key;
    std::string_view text;
    std::string_view kept;  // the text from the matching line on; "<no match>" for none
};

// Each case for the whole text, for the reference, and through blocks of every size from 1 to
// 64 bytes, so that every CR, LF and key of it falls on a block boundary at least once.
void ExpectMatches(std::span<const MatchCase> cases)
{
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.keyword << " key \"" << c.key << "\" in \"" << c.text << "\"");
        const pruner::LogTypeRule* rule = pruner::FindLogType(c.keyword);
        ASSERT_NE(rule, nullptr);
        EXPECT_EQ(From(c.text, pruner::FindFirstMatchingLine(c.text, c.key, *rule)), c.kept);
        EXPECT_EQ(From(c.text, pruner::ReferenceMatchingLine(c.text, c.key, *rule)), c.kept) << "the reference";
        for (const std::size_t carryLimit : Carries(c.text, c.key, *rule)) {
            for (std::size_t blockSize = 1; blockSize <= 64; ++blockSize) {
                SCOPED_TRACE(testing::Message() << "block " << blockSize << ", carry " << carryLimit);
                ASSERT_EQ(From(c.text, pruner::ScanInBlocks(c.text, c.key, *rule, blockSize, carryLimit)), c.kept);
            }
        }
    }
}

constexpr std::string_view Fd = "----------  Mon 03 May 93, FD 2.02";
constexpr std::string_view Tic = "----------  Mon 03 May 93, TICK v2.10";

TEST(FindFirstMatchingLineTest, WholeLine)
{
    constexpr MatchCase cases[] = {
        {"FRONTDOOR", Fd, "----------  Mon 03 May 93, FD 2.02\r\nnext\r\n", "----------  Mon 03 May 93, FD 2.02\r\nnext\r\n"},
        // A trailing blank, another version or a day without its zero is another line.
        {"FRONTDOOR", Fd, "----------  Mon 03 May 93, FD 2.02 \r\n", "<no match>"},
        {"FRONTDOOR", Fd, "----------  Mon 03 May 93, FD 2.03\r\n", "<no match>"},
        {"FRONTDOOR", Fd, "----------  Mon 3 May 93, FD 2.02\r\n", "<no match>"},
        // The key at the start of a longer line is not the whole line; the real one follows.
        {"FRONTDOOR", Fd, "----------  Mon 03 May 93, FD 2.02 x\r\n----------  Mon 03 May 93, FD 2.02\r\nz",
         "----------  Mon 03 May 93, FD 2.02\r\nz"},
        // Inside a line it is not the whole line either.
        {"FRONTDOOR", Fd, "x----------  Mon 03 May 93, FD 2.02\r\n", "<no match>"},
        // A lone LF is part of the line, not its end.
        {"FRONTDOOR", Fd, "----------  Mon 03 May 93, FD 2.02\nmore\r\n", "<no match>"},
        // Ended by a lone CR, by CR LF after a lone LF line, or by the end of the text.
        {"FRONTDOOR", Fd, "a\r----------  Mon 03 May 93, FD 2.02\rb", "----------  Mon 03 May 93, FD 2.02\rb"},
        {"FRONTDOOR", Fd, "a\nb\r\n----------  Mon 03 May 93, FD 2.02", "----------  Mon 03 May 93, FD 2.02"},
        // TIC and FRONTDOOR lines never stand for each other.
        {"FRONTDOOR", Fd, "----------  Mon 03 May 93, TICK v2.10\r\n", "<no match>"},
        {"TIC", Tic, "----------  Mon 03 May 93, FD 2.02\r\n", "<no match>"},
        {"TIC", Tic, "x\r\n----------  Mon 03 May 93, TICK v2.10\r\n", "----------  Mon 03 May 93, TICK v2.10\r\n"},
    };
    ExpectMatches(cases);
}

TEST(FindFirstMatchingLineTest, Prefix)
{
    constexpr MatchCase cases[] = {
        {"TBS", "05-03-1993", "05-02-1993 a\r\n05-03-1993 b\r\n05-04-1993 c\r\n", "05-03-1993 b\r\n05-04-1993 c\r\n"},
        // The first of several lines of the day starts the kept part.
        {"TBS", "05-03-1993", "05-03-1993 b\r\n05-03-1993 c\r\n", "05-03-1993 b\r\n05-03-1993 c\r\n"},
        // A line shorter than the key, even its start, and a last line cut short.
        {"TBS", "05-03-1993", "05-03-199\r\n05-03-19", "<no match>"},
        // The key later in a line, then at the start of a later line.
        {"TBS", "05-03-1993", "x 05-03-1993\r\n 05-03-1993\r\n05-03-1993 real\r\n", "05-03-1993 real\r\n"},
        // After a lone LF the key is still inside the line.
        {"TBS", "05-03-1993", "x\n05-03-1993\r\n", "<no match>"},
        {"TBS", "05-03-1993", "\n05-03-1993\r\n", "<no match>"},
        // CR CR LF: an empty line, then the key's line.
        {"TBS", "05-03-1993", "a\r\r\n05-03-1993", "05-03-1993"},
        // PPAGE keys are unpadded: Mon 05/03/1993 does not begin with Mon 5/3/1993.
        {"PPAGE", "Mon 5/3/1993", "Mon 05/03/1993 x\r\nMon 5/3/1993 y\r\n", "Mon 5/3/1993 y\r\n"},
        {"ROBOCOMM", "^B05/03/93", "\x02" "05/03/93\r\n^B05/03/93 x\r\n", "^B05/03/93 x\r\n"},
        // SQUISH keys carry no year: the first line of the day in any year.
        {"SQUISH", "+ 03 May", "+ 02 May x\r\n+ 03 May 1992\r\n+ 03 May 1993\r\n", "+ 03 May 1992\r\n+ 03 May 1993\r\n"},
        {"TANSIVEX", "----------  05-03-93", "----------  05-02-93  23:59:59\r\nx\r\n----------  05-03-93  00:00:01\r\n",
         "----------  05-03-93  00:00:01\r\n"},
    };
    ExpectMatches(cases);
}

TEST(FindFirstMatchingLineTest, Window)
{
    constexpr MatchCase cases[] = {
        // SLACTIVITY: characters 3 to 8.
        {"SLACTIVITY", "930503", "930503 x\r\nxx930503 y\r\n", "xx930503 y\r\n"},
        {"SLACTIVITY", "930503", "x930503\r\nxxx930503\r\nab930503", "ab930503"},
        {"SLACTIVITY", "930503", "ab93050\r\n", "<no match>"},  // fewer than 8 characters
        // The two characters before the window may not hold a line end.
        {"SLACTIVITY", "930503", "a\r930503\r\n", "<no match>"},
        {"SLACTIVITY", "930503", "\r\n930503\r\n", "<no match>"},
        // The LF of CR LF ends the line before; the window counts from the byte after it.
        {"SLACTIVITY", "930503", "930503 a\r\nx930503\r\nxx930503", "xx930503"},
        {"SLACTIVITY", "930503", "q\r\n\r\nxy930503", "xy930503"},
        // SLFILES and TVAULT: the window opens the line.
        {"SLFILES", "930503", "x930503\r\n930503x\r\n", "930503x\r\n"},
        {"TVAULT", "05/03/93", "05/02/93 a\r\n 05/03/93 b\r\n05/03/93 c\r\n", "05/03/93 c\r\n"},
        // A key of another width than the window never fits it.
        {"TVAULT", "05/03/9", "05/03/93 c\r\n", "<no match>"},
    };
    ExpectMatches(cases);
}

TEST(FindFirstMatchingLineTest, Anywhere)
{
    constexpr MatchCase cases[] = {
        {"TRIBBS", "05/03/93", "05/02/93 a\r\nuser on 05/03/93 b\r\nc\r\n", "user on 05/03/93 b\r\nc\r\n"},
        {"TRIBBS", "05/03/93", "05/03/93", "05/03/93"},
        // TVAULT's key, under TRIBBS, may stand anywhere.
        {"TRIBBS", "05/03/93", "x\r\n 05/03/93\r\n", " 05/03/93\r\n"},
        // The line starts after CR LF, after a lone CR, and lone LFs stay in it.
        {"TRIBBS", "05/03/93", "a\rb\nc 05/03/93", "b\nc 05/03/93"},
        {"TRIBBS", "05/03/93", "a\r\nb\nc\n05/03/93\r\n", "b\nc\n05/03/93\r\n"},
        // VALENCE: the key of a one-digit month stands inside other stamps too.
        {"VALENCE", "2-03-93", "1-03-93 a\r\n12-03-93 b\r\n", "12-03-93 b\r\n"},
        {"VALENCE", "5-03-93", "x\r\n05-03-93 b\r\n", "05-03-93 b\r\n"},
        // A key broken by a line end is no key.
        {"VALENCE", "5-03-93", "5-03\r\n-93\r\n5-03-9", "<no match>"},
    };
    ExpectMatches(cases);
}

// Keys no log type builds, which a line end in the key or around it must still not fool: a line
// holds no CR, and the LF of a CR LF pair is part of the line end, not of the next line.
TEST(FindFirstMatchingLineTest, KeysWithLineEndBytes)
{
    constexpr MatchCase cases[] = {
        // An LF first: under Anywhere the key would begin in the line end.
        {"TRIBBS", "\n12-03", "1-03-93 a\r\n12-03 b\r\n", "<no match>"},
        {"VALENCE", "\n", "\xff\r\nx\r930503\r\n", "<no match>"},
        {"TRIBBS", "\n12-03", "a\r\n\n12-03 b\r\n", "\n12-03 b\r\n"},  // a lone LF opens this line
        {"TBS", "\n12-03", "a\r\n12-03 b\r\n", "<no match>"},
        // A CR in the key: no line holds it, under any rule.
        {"TRIBBS", "05\r", "05\r\n", "<no match>"},
        {"TBS", "05\r\n06", "05\r\n06\r\n", "<no match>"},
        {"FRONTDOOR", "05\r", "05\r", "<no match>"},
    };
    ExpectMatches(cases);
}

TEST(FindFirstMatchingLineTest, LinesLongerThan255CharactersAreSearchedWhole)
{
    const std::string longLine = std::string(300, 'x') + "05/03/93" + std::string(300, 'y');
    const pruner::LogTypeRule& tribbs = *pruner::FindLogType("TRIBBS");
    const std::string text = "05/02/93\r\n" + longLine + "\r\n05/03/93\r\n";
    EXPECT_EQ(From(text, pruner::FindFirstMatchingLine(text, "05/03/93", tribbs)), longLine + "\r\n05/03/93\r\n");

    const pruner::LogTypeRule& tbs = *pruner::FindLogType("TBS");
    const std::string after = std::string(400, 'z') + "\r\n05-03-1993 x";
    EXPECT_EQ(From(after, pruner::FindFirstMatchingLine(after, "05-03-1993", tbs)), "05-03-1993 x");
}

// The key at every position relative to the sixteen- and thirty-two-byte steps of the search,
// each time after near misses that differ from it in one byte only.
TEST(FindFirstMatchingLineTest, KeyAtEveryAlignment)
{
    const pruner::LogTypeRule& tbs = *pruner::FindLogType("TBS");
    const pruner::LogTypeRule& tribbs = *pruner::FindLogType("TRIBBS");
    const std::string key = "05-03-1993";
    for (std::size_t pad = 0; pad < 80; ++pad) {
        SCOPED_TRACE(testing::Message() << pad << " bytes before the key");
        std::string misses;
        for (std::size_t changed = 0; changed < key.size(); ++changed) {
            std::string miss = key;
            miss[changed] = 'x';
            misses += miss + "\r\n";
        }
        const std::string prefixText = std::string(pad, 'p') + "\r\n" + misses + key + " tail\r\n";
        EXPECT_EQ(From(prefixText, pruner::FindFirstMatchingLine(prefixText, key, tbs)), key + " tail\r\n");

        const std::string anywhereText = "a\r\n" + misses + std::string(pad, 'p') + "05/03/93 b";
        EXPECT_EQ(From(anywhereText, pruner::FindFirstMatchingLine(anywhereText, "05/03/93", tribbs)),
                  std::string(pad, 'p') + "05/03/93 b");
    }
}

// Blocks of a longer text: a block that begins inside a line, or ends where the text goes on.
TEST(FindFirstMatchingLineTest, BlocksOfALongerText)
{
    struct BlockCase {
        std::string_view keyword, key, text;
        BlockStart start;
        BlockEnd end;
        std::string_view kept;
    };
    constexpr BlockCase cases[] = {
        // The first line began before the block: a key at the block's start is not a line's start.
        {"TBS", "05-03-1993", "05-03-1993 a\r\n05-03-1993 b", BlockStart::InsideLine, BlockEnd::AtTextEnd, "05-03-1993 b"},
        {"SLFILES", "930503", "930503\r\n", BlockStart::InsideLine, BlockEnd::AtTextEnd, "<no match>"},
        {"FRONTDOOR", Fd, "----------  Mon 03 May 93, FD 2.02\r\n", BlockStart::InsideLine, BlockEnd::AtTextEnd, "<no match>"},
        // No CR came before the block, so an LF at its start is part of the line.
        {"TBS", "05-03-1993", "\n05-03-1993\r\n", BlockStart::InsideLine, BlockEnd::AtTextEnd, "<no match>"},
        // Under Anywhere a key in that first line answers its start, 0.
        {"TRIBBS", "05/03/93", "ab 05/03/93\r\nc", BlockStart::InsideLine, BlockEnd::AtTextEnd, "ab 05/03/93\r\nc"},
        // A whole line that reaches the block's end may go on in the next block.
        {"FRONTDOOR", Fd, "x\r\n----------  Mon 03 May 93, FD 2.02", BlockStart::AtLineStart, BlockEnd::TextGoesOn, "<no match>"},
        {"FRONTDOOR", Fd, "x\r\n----------  Mon 03 May 93, FD 2.02\r", BlockStart::AtLineStart, BlockEnd::TextGoesOn,
         "----------  Mon 03 May 93, FD 2.02\r"},
        // The other rules decide as soon as the key is in the block.
        {"TBS", "05-03-1993", "x\r\n05-03-1993", BlockStart::AtLineStart, BlockEnd::TextGoesOn, "05-03-1993"},
        {"TVAULT", "05/03/93", "x\r\n05/03/93", BlockStart::AtLineStart, BlockEnd::TextGoesOn, "05/03/93"},
        // A key cut by the block's end is not seen.
        {"TBS", "05-03-1993", "x\r\n05-03-199", BlockStart::AtLineStart, BlockEnd::TextGoesOn, "<no match>"},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.keyword << " in \"" << c.text << "\"");
        const pruner::LogTypeRule& rule = *pruner::FindLogType(c.keyword);
        EXPECT_EQ(From(c.text, pruner::FindFirstMatchingLine(c.text, c.key, rule, c.start, c.end)), c.kept);
    }
}

// The text with its CRs and LFs shown, for the trace of a generated case.
std::string Shown(std::string_view text)
{
    std::string shown;
    for (const char c : text) {
        if (c == '\r')
            shown += "\\r";
        else if (c == '\n')
            shown += "\\n";
        else
            shown += c;
    }
    return shown;
}

// A text of up to twelve pieces in random order: the key, the key with one byte changed, the
// key's start or end alone, line ends of every kind, short fillers (two of them fill the
// columns before an SLACTIVITY window) and a filler longer than the least carry.
std::string MixedText(std::string_view key, std::mt19937& random)
{
    const auto below = [&random](std::size_t bound) { return static_cast<std::size_t>(random() % bound); };
    constexpr std::string_view Others = "x\r\n";
    std::string text;
    for (std::size_t count = below(13); count > 0; --count) {
        switch (below(11)) {
        case 0:
        case 1:
            text += key;
            break;
        case 2: {
            std::string miss(key);
            const std::size_t at = below(miss.size());
            const std::size_t from = below(Others.size() + key.size());
            const char other = from < Others.size() ? Others[from] : key[from - Others.size()];
            miss[at] = miss[at] == other ? 'z' : other;
            text += miss;
            break;
        }
        case 3:
            text += key.substr(0, below(key.size()));
            break;
        case 4:
            text += key.substr(below(key.size()));
            break;
        case 5:
            text += "\r\n";
            break;
        case 6:
            text += "\r";
            break;
        case 7:
            text += "\n";
            break;
        case 8:
            text += "x";
            break;
        case 9:
            text += "ab";
            break;
        default:
            text += std::string(50, 'y');
            break;
        }
    }
    return text;
}

// The key of each catalogue row for Monday 3 May 1993, in catalogue order.
constexpr std::string_view CatalogueKeys[] = {
    Fd, "930503", "930503", "Mon 5/3/1993", "^B05/03/93", "+ 03 May", Tic, "05/03/93", "5-03-93",
    "----------  05-03-93", "05-03-1993", "05/03/93",
};
static_assert(std::size(CatalogueKeys) == pruner::LogTypes.size(), "a key for every catalogue row");

// Generated texts for every catalogue row and for windows at other columns: the scanner, over
// the whole text and through blocks of every size, takes the line the reference takes.
TEST(FindFirstMatchingLineTest, AgreesWithTheReferenceOnMixedTexts)
{
    struct RuleKey { pruner::LogTypeRule rule; std::string_view key; };
    std::vector<RuleKey> rows;
    for (std::size_t row = 0; row < pruner::LogTypes.size(); ++row)
        rows.push_back({pruner::LogTypes[row], CatalogueKeys[row]});
    for (std::uint16_t windowStart = 1; windowStart <= 5; ++windowStart)
        rows.push_back({{"WINDOW", pruner::YymmddKey, pruner::MatchRule::Window, windowStart, 6}, "930503"});

    std::mt19937 random(1993);
    for (const RuleKey& row : rows) {
        for (int round = 0; round < 150; ++round) {
            const std::string text = MixedText(row.key, random);
            SCOPED_TRACE(testing::Message() << row.rule.keyword << " at " << row.rule.windowStart << " key \""
                                            << row.key << "\" in \"" << Shown(text) << "\"");
            const std::size_t expected = pruner::ReferenceMatchingLine(text, row.key, row.rule);
            ASSERT_EQ(From(text, pruner::FindFirstMatchingLine(text, row.key, row.rule)), From(text, expected));
            for (const std::size_t carryLimit : Carries(text, row.key, row.rule)) {
                for (std::size_t blockSize = 1; blockSize <= 64; ++blockSize) {
                    SCOPED_TRACE(testing::Message() << "block " << blockSize << ", carry " << carryLimit);
                    ASSERT_EQ(From(text, pruner::ScanInBlocks(text, row.key, row.rule, blockSize, carryLimit)),
                              From(text, expected));
                }
            }
        }
    }
}

TEST(FindLastCrTest, FindsTheLastCrAtEveryPosition)
{
    EXPECT_EQ(pruner::FindLastCr(""), NoMatch);
    EXPECT_EQ(pruner::FindLastCr(std::string(70, 'x')), NoMatch);
    EXPECT_EQ(pruner::FindLastCr(std::string(70, '\n')), NoMatch);
    for (std::size_t at = 0; at < 70; ++at) {
        SCOPED_TRACE(testing::Message() << "CR at " << at);
        std::string text(70, 'x');
        text[at] = '\r';
        EXPECT_EQ(pruner::FindLastCr(text), at);
        // An earlier CR does not hide the later one.
        text[0] = '\r';
        EXPECT_EQ(pruner::FindLastCr(text), at);
        EXPECT_EQ(pruner::FindLastCr(std::string_view(text).substr(0, at + 1)), at);
    }
}

TEST(FindLoneCrTest, OnlyACrWithoutLfCounts)
{
    struct LoneCase { std::string_view text; std::size_t from, found; };
    constexpr LoneCase cases[] = {
        {"", 0, 0},
        {"ab\r\ncd\r\n", 0, 8},    // CR LF pairs only
        {"ab\rcd", 0, 2},          // a lone CR
        {"ab\r\rcd", 0, 2},        // CR CR: the first is lone
        {"ab\r\r\ncd", 3, 7},      // from past it, the second CR has its LF
        {"ab\r", 0, 3},            // a CR as the last byte is not known to be lone
        {"\n\r\n\r", 0, 4},        //
        {"x\rx\r", 2, 4},          // from skips the earlier lone CR
    };
    for (const LoneCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "\"" << c.text << "\" from " << c.from);
        EXPECT_EQ(pruner::FindLoneCr(c.text, c.from), c.found);
    }
}

// Every position of the rounds of 64 and 128 bytes and of the sixteen-byte steps after them, with
// the byte after the CR in the same step or the next.
TEST(FindLoneCrTest, EveryPosition)
{
    for (std::size_t at = 0; at < 299; ++at) {
        SCOPED_TRACE(testing::Message() << "CR at " << at);
        std::string text(300, 'x');
        text[at] = '\r';
        EXPECT_EQ(pruner::FindLoneCr(text, 0), at);
        EXPECT_EQ(pruner::FindLoneCr(text, at), at);
        text[at + 1] = '\n';
        EXPECT_EQ(pruner::FindLoneCr(text, 0), text.size());
        text[at + 1] = '\r';  // CR CR: the first is lone
        EXPECT_EQ(pruner::FindLoneCr(text, 0), at);
    }
    // Among CR LF pairs, the CR whose LF is gone is the lone one, wherever the pair stands.
    std::string pairs;
    while (pairs.size() < 300)
        pairs += "ab\r\n";
    EXPECT_EQ(pruner::FindLoneCr(pairs, 0), pairs.size());
    for (std::size_t lf = 3; lf < pairs.size(); lf += 4) {
        SCOPED_TRACE(testing::Message() << "LF at " << lf << " gone");
        std::string text = pairs;
        text[lf] = 'y';
        EXPECT_EQ(pruner::FindLoneCr(text, 0), lf - 1);
    }
    std::string last(70, 'x');
    last.back() = '\r';
    EXPECT_EQ(pruner::FindLoneCr(last, 0), last.size());
}

}  // namespace
