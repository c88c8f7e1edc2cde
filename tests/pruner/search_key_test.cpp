// tests/pruner/search_key_test.cpp - the search key of every log type for a cut-off date.
#include "pruner/search_key.h"

#include <gtest/gtest.h>

#include <string_view>

#include "pruner/log_types.h"

namespace {

struct KeyCase {
    std::string_view keyword;
    calendar::CutoffDate cutoff;  // month, day, yy, weekday
    std::string_view key;
};

void ExpectKeys(std::span<const KeyCase> cases)
{
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.keyword << " for " << c.cutoff.month << "/" << c.cutoff.day << "/"
                                        << c.cutoff.yy << " weekday " << c.cutoff.weekday);
        const pruner::LogTypeRule* rule = pruner::FindLogType(c.keyword);
        ASSERT_NE(rule, nullptr);
        EXPECT_EQ(pruner::BuildSearchKey(*rule, c.cutoff), c.key);
    }
}

// Monday 3 May 1993: weekday 1, month 5, day 3, yy 93.
TEST(BuildSearchKeyTest, EveryTypeForMonday3May1993)
{
    constexpr calendar::CutoffDate may3{5, 3, 93, 1};
    constexpr KeyCase cases[] = {
        {"FRONTDOOR", may3, "----------  Mon 03 May 93, FD 2.02"},
        {"SLACTIVITY", may3, "930503"},
        {"SLFILES", may3, "930503"},
        {"PPAGE", may3, "Mon 5/3/1993"},
        {"ROBOCOMM", may3, "^B05/03/93"},
        {"SQUISH", may3, "+ 03 May"},
        {"TIC", may3, "----------  Mon 03 May 93, TICK v2.10"},
        {"TVAULT", may3, "05/03/93"},
        {"VALENCE", may3, "5-03-93"},
        {"TANSIVEX", may3, "----------  05-03-93"},
        {"TBS", may3, "05-03-1993"},
        {"TRIBBS", may3, "05/03/93"},
    };
    ExpectKeys(cases);
}

TEST(BuildSearchKeyTest, YearsOfTheNewCentury)
{
    constexpr calendar::CutoffDate may3of2003{5, 3, 3, 6};  // a Saturday
    constexpr calendar::CutoffDate jan1of2000{1, 1, 0, 6};  // a Saturday
    constexpr KeyCase cases[] = {
        // The plain year has no leading zero: 3, not 03.
        {"FRONTDOOR", may3of2003, "----------  Sat 03 May 3, FD 2.02"},
        {"TIC", may3of2003, "----------  Sat 03 May 3, TICK v2.10"},
        // The two-digit year keeps its zero; the four-digit one follows the century rule.
        {"SLFILES", may3of2003, "030503"},
        {"TANSIVEX", may3of2003, "----------  05-03-03"},
        {"TBS", may3of2003, "05-03-2003"},
        {"PPAGE", may3of2003, "Sat 5/3/2003"},
        // yy 0 is the year 2000, written 0 and 00.
        {"FRONTDOOR", jan1of2000, "----------  Sat 01 Jan 0, FD 2.02"},
        {"ROBOCOMM", jan1of2000, "^B01/01/00"},
        {"TBS", jan1of2000, "01-01-2000"},
    };
    ExpectKeys(cases);
}

// The ends of the name tables and numbers of two digits where others have one.
TEST(BuildSearchKeyTest, NamesAndNumbersAtTheirEnds)
{
    constexpr calendar::CutoffDate dec31of1999{12, 31, 99, 5};  // a Friday
    constexpr calendar::CutoffDate jan2of2089{1, 2, 89, 0};     // weekday 0
    constexpr KeyCase cases[] = {
        {"PPAGE", dec31of1999, "Fri 12/31/1999"},   // M and D with two digits
        {"VALENCE", dec31of1999, "12-31-99"},
        {"SQUISH", dec31of1999, "+ 31 Dec"},        // the last month name
        {"FRONTDOOR", dec31of1999, "----------  Fri 31 Dec 99, FD 2.02"},
        {"PPAGE", jan2of2089, "Sun 1/2/2089"},      // the first day name; yy 89 is 2089
        {"SQUISH", jan2of2089, "+ 02 Jan"},         // the first month name
        {"TRIBBS", jan2of2089, "01/02/89"},
        {"VALENCE", jan2of2089, "1-02-89"},
    };
    ExpectKeys(cases);
}

TEST(BuildSearchKeyTest, KeyLengths)
{
    constexpr calendar::CutoffDate may3{5, 3, 93, 1};
    struct LengthCase { std::string_view keyword; std::size_t length; };
    constexpr LengthCase cases[] = {
        {"TIC", 37},  // the longest key, with a two-digit year
        {"FRONTDOOR", 34},
        {"TANSIVEX", 20},
        {"TVAULT", 8},  // the width of its window
        {"SLACTIVITY", 6},
    };
    for (const LengthCase& c : cases) {
        SCOPED_TRACE(c.keyword);
        EXPECT_EQ(pruner::BuildSearchKey(*pruner::FindLogType(c.keyword), may3).size(), c.length);
    }
}

}  // namespace
