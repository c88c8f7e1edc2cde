// tests/pruner/log_types_test.cpp - looking log types up in the catalogue.
#include "pruner/log_types.h"

#include <gtest/gtest.h>

#include <array>
#include <string_view>

namespace {

// The twelve keywords in the order the catalogue must hold them.
constexpr std::array<std::string_view, 12> Keywords = {
    "FRONTDOOR", "SLACTIVITY", "SLFILES", "PPAGE", "ROBOCOMM", "SQUISH",
    "TIC", "TVAULT", "VALENCE", "TANSIVEX", "TBS", "TRIBBS",
};

TEST(FindLogTypeTest, FindsEveryKeywordAtItsRow)
{
    for (std::size_t row = 0; row < Keywords.size(); ++row) {
        SCOPED_TRACE(Keywords[row]);
        const pruner::LogTypeRule* rule = pruner::FindLogType(Keywords[row]);
        ASSERT_NE(rule, nullptr);
        EXPECT_EQ(rule, &pruner::LogTypes[row]);
        EXPECT_EQ(rule->keyword, Keywords[row]);
    }
}

TEST(FindLogTypeTest, ComparesExactly)
{
    constexpr std::string_view notKeywords[] = {
        "tbs",         // case matters: the caller upper-cases
        "Tbs",         //
        "TBS ",        // a trailing blank is not trimmed
        " TBS",        //
        "TB",          // a prefix of a keyword
        "TRIBB",       // a prefix of another keyword
        "TICK",        // a keyword followed by more
        "",            // nothing
        "FOO",         //
    };
    for (const std::string_view text : notKeywords) {
        SCOPED_TRACE(testing::Message() << "\"" << text << "\"");
        EXPECT_EQ(pruner::FindLogType(text), nullptr);
    }
}

}  // namespace
