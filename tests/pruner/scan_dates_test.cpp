// tests/pruner/scan_dates_test.cpp - the search for the first line dated on or after the cut-off
// date: the set of dates, and the scanner that reads stamps, against the plain reference that
// looks for every date's key on its own, for whole texts and through blocks of every size.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "pruner/log_types.h"
#include "pruner/scan.h"
#include "pruner/scan_reference.h"
#include "pruner/search_key.h"
#include "tests/support/text.h"

namespace {

using pruner::NoMatch;
using testsupport::CrLf;

// The set is 64 KiB: on the heap, not on a test's stack.
std::unique_ptr<pruner::DateKeys> Keys(const pruner::LogTypeRule& rule, const platform::Date& today,
                                       std::uint16_t days)
{
    auto keys = std::make_unique<pruner::DateKeys>();
    pruner::BuildDateKeys(rule, today, days, *keys);
    return keys;
}

std::string From(std::string_view text, std::size_t offset)
{
    if (offset == NoMatch)
        return "<no match>";
    return std::string(text.substr(offset));
}

// The text from the line the scanner takes, whole and through blocks of 1 to 48 bytes with the
// least carry and one that holds any line; each must be the reference's answer.
void ExpectLikeTheReference(std::string_view text, const pruner::LogTypeRule& rule, const platform::Date& today,
                            std::uint16_t days)
{
    const auto keys = Keys(rule, today, days);
    const std::vector<std::string> written = pruner::ReferenceDateKeys(rule, today, days);
    const std::string expected = From(text, pruner::ReferenceMatchingLine(text, written, rule));
    ASSERT_EQ(From(text, pruner::FindFirstDatedLine(text, *keys, rule)), expected);
    const std::size_t least = keys->longest + (rule.matchRule == pruner::MatchRule::Window ? rule.windowStart - 1u : 0u);
    for (const std::size_t carry : {least, text.size() + 1}) {
        for (std::size_t block = 1; block <= 48; ++block) {
            SCOPED_TRACE(testing::Message() << "block " << block << ", carry " << carry);
            ASSERT_EQ(From(text, pruner::ScanInBlocks(text, *keys, rule, block, carry)), expected);
        }
    }
}

struct DatedCase {
    std::string_view keyword;
    platform::Date today;  // year, month, day, weekday
    std::uint16_t days;
    std::string text;
    std::string kept;  // the text from the first line dated on or after the cut-off; "<no match>"
};

// Written out by hand from the formats. Monday 10 May 1993 with 7 days: 3 May to 10 May count.
TEST(FindFirstDatedLineTest, TakesTheFirstLineOfAnyDayFromTheCutoffToToday)
{
    constexpr platform::Date May10 = {1993, 5, 10, 1};
    const DatedCase cases[] = {
        // A quiet week: nothing on 3 May, the first line after the gap starts the kept part.
        {"TBS", May10, 7, CrLf({"04-25-1993 a", "05-02-1993 b", "05-06-1993 c", "05-04-1993 d"}),
         CrLf({"05-06-1993 c", "05-04-1993 d"})},
        // Today counts; tomorrow, a later year and a day of 1992 do not.
        {"TBS", May10, 7, CrLf({"05-11-1993 x", "05-05-1994 y", "05-05-1992 z", "05-10-1993 t"}),
         CrLf({"05-10-1993 t"})},
        {"TBS", May10, 7, CrLf({"05-02-1993 a", "05-11-1993 b"}), "<no match>"},
        // The cut-off date itself, as without the later days.
        {"TVAULT", May10, 7, CrLf({"05/02/93 a", "05/03/93 b", "05/02/93 c"}), CrLf({"05/03/93 b", "05/02/93 c"})},
        // Each rule still says where: a window at characters 3 to 8, a prefix, a whole line.
        {"SLACTIVITY", May10, 7, CrLf({"930506xx", "x930506", "ab930506 c"}), CrLf({"ab930506 c"})},
        {"ROBOCOMM", May10, 7, CrLf({" ^B05/04/93", "^B05/04/93 x"}), CrLf({"^B05/04/93 x"})},
        {"FRONTDOOR", May10, 7,
         CrLf({"----------  Wed 05 May 93, FD 2.02 ", "----------  Tue 05 May 93, FD 2.02",
               "----------  Wed 05 May 93, FD 2.02"}),
         CrLf({"----------  Wed 05 May 93, FD 2.02"})},
        // The day names follow the weekdays back from today's.
        {"TIC", May10, 7, CrLf({"----------  Sun 09 May 93, TICK v2.10", "x"}),
         CrLf({"----------  Sun 09 May 93, TICK v2.10", "x"})},
        // Month and day without leading zeros: 5/4 is a key, 05/04 is not, 5/12 is after today.
        {"PPAGE", May10, 7, CrLf({"Tue 05/04/1993 a", "Wed 5/12/1993 b", "Tue 5/4/1993 c"}), CrLf({"Tue 5/4/1993 c"})},
        // Anywhere: a line holding an older date first and a later one after it is taken.
        {"TRIBBS", May10, 7, CrLf({"04/30/93 said 04/29/93", "04/30/93 then 05/07/93 came", "05/08/93"}),
         CrLf({"04/30/93 then 05/07/93 came", "05/08/93"})},
        // VALENCE's month has no leading zero, so 5-04-93 stands inside 05-04-93 too.
        {"VALENCE", May10, 7, CrLf({"on 4-30-93", "on 05-04-93 late"}), CrLf({"on 05-04-93 late"})},
        {"TANSIVEX", May10, 7, CrLf({"----------  05-01-93  10:00:00", "----------  05-09-93  10:00:00"}),
         CrLf({"----------  05-09-93  10:00:00"})},
    };
    for (const DatedCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.keyword << " \"" << testsupport::Visible(c.text) << "\"");
        const pruner::LogTypeRule& rule = *pruner::FindLogType(c.keyword);
        EXPECT_EQ(From(c.text, pruner::FindFirstDatedLine(c.text, *Keys(rule, c.today, c.days), rule)), c.kept);
        ExpectLikeTheReference(c.text, rule, c.today, c.days);
    }
}

// Over a year's end, and the key without a year: SQUISH lines of any year's day count.
TEST(FindFirstDatedLineTest, AcrossTheYearsEnd)
{
    constexpr platform::Date Jan5 = {1994, 1, 5, 3};  // Wednesday; 10 days reach back to 26 Dec 1993
    const DatedCase cases[] = {
        {"SQUISH", Jan5, 10, CrLf({"+ 24 Dec a", "+ 25 Dec b", "+ 02 Jan c"}), CrLf({"+ 02 Jan c"})},
        {"SQUISH", Jan5, 10, CrLf({"+ 24 Dec a", "+ 26 Dec b"}), CrLf({"+ 26 Dec b"})},
        // A line of 3 January a year earlier looks the same as one of this 3 January.
        {"SQUISH", Jan5, 10, CrLf({"+ 03 Jan 1993", "+ 20 Dec", "+ 30 Dec"}), CrLf({"+ 03 Jan 1993", "+ 20 Dec", "+ 30 Dec"})},
        {"SQUISH", Jan5, 10, CrLf({"+ 06 Jan", "+ 25 Dec"}), "<no match>"},
        {"TBS", Jan5, 10, CrLf({"12-25-1993 a", "01-01-1994 b"}), CrLf({"01-01-1994 b"})},
        {"SLFILES", Jan5, 10, CrLf({"931225", "931227 b"}), CrLf({"931227 b"})},
        // 2003 gives FRONTDOOR a one-digit year; 5 January 2000 reaches back into 1999.
        {"FRONTDOOR", {2003, 5, 10, 6}, 7, CrLf({"----------  Tue 06 May 03, FD 2.02", "----------  Tue 06 May 3, FD 2.02"}),
         CrLf({"----------  Tue 06 May 3, FD 2.02"})},
        {"FRONTDOOR", {2000, 1, 5, 3}, 10, CrLf({"----------  Fri 31 Dec 99, FD 2.02", "x"}),
         CrLf({"----------  Fri 31 Dec 99, FD 2.02", "x"})},
    };
    for (const DatedCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.keyword << " \"" << testsupport::Visible(c.text) << "\"");
        const pruner::LogTypeRule& rule = *pruner::FindLogType(c.keyword);
        EXPECT_EQ(From(c.text, pruner::FindFirstDatedLine(c.text, *Keys(rule, c.today, c.days), rule)), c.kept);
        ExpectLikeTheReference(c.text, rule, c.today, c.days);
    }
}

// 65,535 days reach back before 1900, where no key can be formed: every date from 1 January
// 1900 to today counts, so the first line with any stamp of the format starts the kept part.
TEST(FindFirstDatedLineTest, DaysReachingBackBefore1900)
{
    constexpr platform::Date Dec25 = {2026, 12, 25, 5};
    const auto tbs = Keys(*pruner::FindLogType("TBS"), Dec25, 65535);
    EXPECT_EQ(tbs->earliest.month, 1);
    EXPECT_EQ(tbs->earliest.day, 1);
    EXPECT_EQ(tbs->earliest.yy, 0);
    EXPECT_EQ(tbs->earliest.weekday, 1);  // 1 January 1900 was a Monday
    const DatedCase cases[] = {
        // The century rule writes 1995 as 1995, never 2090; 12-26-2026 is tomorrow, but also how
        // 26 December 1926 is written, which counts.
        {"TBS", Dec25, 65535,
         CrLf({"no date", "13-01-1995 no month", "12-26-2090 no such year", "02-29-1995 no day", "06-30-1995 y",
               "12-26-2026 z"}),
         CrLf({"06-30-1995 y", "12-26-2026 z"})},
        {"TBS", Dec25, 65535, CrLf({"a", "12-26-2026 z"}), CrLf({"12-26-2026 z"})},
        {"TBS", Dec25, 65535, CrLf({"a", "01-01-2000 1900 or 2000"}), CrLf({"01-01-2000 1900 or 2000"})},
        {"SQUISH", Dec25, 65535, CrLf({"+ 30 Feb", "+ 29 Feb"}), CrLf({"+ 29 Feb"})},
        {"FRONTDOOR", Dec25, 65535,
         CrLf({"----------  Mon 01 Jan 0, FD 2.02", "----------  Tue 01 Jan 0, FD 2.02"}),
         CrLf({"----------  Mon 01 Jan 0, FD 2.02", "----------  Tue 01 Jan 0, FD 2.02"})},
        // From 2099 the days reach back to 1919 only, and still every two-digit year counts.
        {"TVAULT", {2099, 12, 31, 4}, 65535, CrLf({"1/01/19", "02/30/19", "02/28/19"}), CrLf({"02/28/19"})},
    };
    for (const DatedCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.keyword << " \"" << testsupport::Visible(c.text) << "\"");
        const pruner::LogTypeRule& rule = *pruner::FindLogType(c.keyword);
        EXPECT_EQ(From(c.text, pruner::FindFirstDatedLine(c.text, *Keys(rule, c.today, c.days), rule)), c.kept);
    }
    // The reference for one of them: tens of thousands of keys, each looked for on its own.
    ExpectLikeTheReference(cases[0].text, *pruner::FindLogType("TBS"), Dec25, 65535);
}

// Lines stamped with the dates around the range, written where each rule puts a key, where it
// does not, and cut short, in a random order: every rule of the catalogue, every day of the
// range and the days just outside it, against the reference, whole and through blocks.
TEST(FindFirstDatedLineTest, AgreesWithTheReferenceOnMixedLogs)
{
    struct Range { platform::Date today; std::uint16_t days; platform::Date twoDaysLater; };
    constexpr Range ranges[] = {
        {{1993, 5, 10, 1}, 7, {1993, 5, 12, 3}},
        {{1994, 1, 5, 3}, 10, {1994, 1, 7, 5}},
        {{2000, 1, 5, 3}, 10, {2000, 1, 7, 5}},
        {{2003, 5, 10, 6}, 40, {2003, 5, 12, 1}},
        {{1996, 3, 2, 6}, 3, {1996, 3, 4, 1}},
        {{2012, 12, 31, 1}, 400, {2013, 1, 2, 3}},
    };
    // Besides the catalogue, a window at another column.
    std::vector<pruner::LogTypeRule> rules(pruner::LogTypes.begin(), pruner::LogTypes.end());
    rules.push_back({"WINDOW", pruner::YymmddKey, pruner::MatchRule::Window, 4, 6});
    std::mt19937 random(1993);
    for (const pruner::LogTypeRule& rule : rules) {
        for (const Range& range : ranges) {
            // The stamps of the days from two days after today back to five days before the cut-off.
            std::vector<std::string> stamps;
            for (std::int32_t back = 0; back <= range.days + 7; ++back) {
                const platform::Date& d = range.twoDaysLater;
                stamps.push_back(pruner::BuildSearchKey(rule, calendar::ComputeCutoff(d, back)));
            }
            for (int round = 0; round < 40; ++round) {
                std::string text;
                for (int line = 0; line < 6; ++line) {
                    const std::string& stamp = stamps[random() % stamps.size()];
                    switch (random() % 6) {
                    case 0: text += stamp; break;                                   // where a prefix or a whole line puts it
                    case 1: text += std::string(rule.windowStart > 0 ? rule.windowStart - 1u : 0u, 'w') + stamp + " t"; break;
                    case 2: text += "1" + stamp; break;                             // one byte late
                    case 3: text += "said " + stamp + " and 1" + stamps[random() % stamps.size()]; break;
                    case 4: text += stamp.substr(0, stamp.size() - 1); break;       // cut short
                    default: text += stamp + "9"; break;                            // one more digit
                    }
                    text += random() % 4 == 0 ? "\r" : "\r\n";
                }
                SCOPED_TRACE(testing::Message() << rule.keyword << " " << range.today.year << "-" << range.today.month
                                                << "-" << range.today.day << " " << range.days << " days \""
                                                << testsupport::Visible(text) << "\"");
                ExpectLikeTheReference(text, rule, range.today, range.days);
            }
        }
    }
}

}  // namespace
