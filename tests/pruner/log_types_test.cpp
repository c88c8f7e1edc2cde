// tests/pruner/log_types_test.cpp - looking log types up in the catalogue, and the lists of
// types outside the program (the bash completion, the manual page) against it.
#include "pruner/log_types.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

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

// The catalogue's keywords, in its order.
std::vector<std::string> CatalogueKeywords()
{
    std::vector<std::string> keywords;
    for (const pruner::LogTypeRule& rule : pruner::LogTypes)
        keywords.emplace_back(rule.keyword);
    return keywords;
}

std::vector<std::string> Lines(const std::string& path)
{
    std::ifstream file(path);
    EXPECT_TRUE(file) << path << " cannot be read";
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

// The completion offers the types from its own list: one the catalogue gains and the list
// misses would not complete, silently.
TEST(LogTypeListsTest, BashCompletionOffersTheCatalogue)
{
    const std::string Start = "    local types=\"";
    std::vector<std::string> lists;
    for (const std::string& line : Lines(TANSIVEX_SOURCE_DIR "/packaging/bash-completion/tansivex")) {
        if (line.starts_with(Start) && line.ends_with("\""))
            lists.push_back(line.substr(Start.size(), line.size() - Start.size() - 1));
    }
    ASSERT_EQ(lists.size(), 1u) << "one list of types in the completion";
    std::istringstream words(lists[0]);
    std::vector<std::string> types;
    for (std::string word; words >> word;)
        types.push_back(word);
    EXPECT_EQ(types, CatalogueKeywords());
}

// The manual page describes each type under a tagged paragraph of its own, in catalogue order,
// from the first ".TP 12" to the next section.
TEST(LogTypeListsTest, ManualPageDescribesTheCatalogue)
{
    const std::vector<std::string> lines = Lines(TANSIVEX_SOURCE_DIR "/doc/tansivex.1.in");
    std::vector<std::string> described;
    bool inList = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == ".TP 12")
            inList = true;
        else if (inList && (lines[i].starts_with(".SH") || lines[i].starts_with(".SS")))
            break;
        if (inList && lines[i].starts_with(".TP") && i + 1 < lines.size() && lines[i + 1].starts_with(".B "))
            described.push_back(lines[i + 1].substr(3));
    }
    EXPECT_EQ(described, CatalogueKeywords());
}

}  // namespace
