// tests/pruner/scan_reference_test.cpp - the plain reference the scanner and the pass are
// measured against: how it cuts a log into lines and what it keeps. Its match rules are held to
// the scanner's hand-written cases in scan_test.cpp.
#include "pruner/scan_reference.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "pruner/log_types.h"

namespace {

// The lines as "offset:text" joined by "|", with CR and LF shown, so a failure reads at a glance.
std::string Shown(std::string_view log)
{
    std::string shown;
    for (const pruner::TextLine& line : pruner::SplitTextLines(log)) {
        if (!shown.empty())
            shown += "|";
        shown += std::to_string(line.offset) + ":";
        for (const char c : line.text)
            shown += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    return shown;
}

TEST(SplitTextLinesTest, LineEndsAndTheEndOfTheText)
{
    struct Case { std::string_view log, lines; };
    constexpr Case cases[] = {
        {"", ""},                            // no text, no line
        {"\r\n", "0:"},                      // one empty line, not two
        {"a", "0:a"},                        // a last line without its line end
        {"a\r\nb\r\n", "0:a|3:b"},           // CR LF ends a line and nothing follows the last
        {"a\rb", "0:a|2:b"},                 // a lone CR ends a line too
        {"a\nb\r\n", "0:a\\nb"},             // a lone LF is an ordinary character
        {"\n\r\n", "0:\\n"},                 // even at the start of a line
        {"a\r\r\nb", "0:a|2:|4:b"},          // CR CR LF: an empty line between
        {"a\n\r\r", "0:a\\n|3:"},            // LF CR: the LF stays, the CR ends the line
        {"a\r\nb\x1a" "c\r\nd", "0:a|3:b"},  // nothing after a Ctrl-Z is read
        {"\x1a" "a\r\n", ""},                // a Ctrl-Z first: an empty text
        {"a\r\x1a\n", "0:a"},                // the LF after a CR is gone when a Ctrl-Z stands between
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "log \"" << c.log << "\"");
        EXPECT_EQ(Shown(c.log), c.lines);
    }
}

TEST(SplitTextLinesTest, LongLinesStayWhole)
{
    const std::string line(70000, 'x');
    const auto lines = pruner::SplitTextLines(line + "\r\n" + line);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text.size(), 70000u);
    EXPECT_EQ(lines[1].offset, 70002u);
    EXPECT_EQ(lines[1].text.size(), 70000u);
}

// Windows at columns the catalogue does not use, and the edges of the other rules.
TEST(LineMatchesTest, EdgesOfEachRule)
{
    using pruner::MatchRule;
    struct Case { MatchRule rule; std::uint16_t start, count; std::string_view line, key; bool matches; };
    constexpr Case cases[] = {
        {MatchRule::WholeLine, 0, 0, "abc", "abc", true},
        {MatchRule::WholeLine, 0, 0, "abc ", "abc", false},  // no blank trimmed
        {MatchRule::WholeLine, 0, 0, "Abc", "abc", false},   // case matters
        {MatchRule::Prefix, 0, 0, "abc", "abc", true},
        {MatchRule::Prefix, 0, 0, "ab", "abc", false},       // shorter than the key
        {MatchRule::Window, 4, 3, "xyzabc", "abc", true},    // the window ends with the line
        {MatchRule::Window, 4, 3, "xyzab", "abc", false},    // the line ends inside the window
        {MatchRule::Window, 4, 3, "xyabc", "abc", false},    // the key one column early
        {MatchRule::Window, 1, 2, "abc", "abc", false},      // a window narrower than the key
        {MatchRule::Window, 0, 3, "abc", "abc", false},      // there is no column 0
        {MatchRule::Anywhere, 0, 0, "xxabcxx", "abc", true},
        {MatchRule::Anywhere, 0, 0, "xxabxcx", "abc", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line \"" << c.line << "\", window " << c.start << "+" << c.count);
        const pruner::LogTypeRule rule{"TEST", {}, c.rule, c.start, c.count};
        EXPECT_EQ(pruner::LineMatches(c.line, c.key, rule), c.matches);
    }
}

TEST(ReferenceKeptPartTest, FromTheMatchingLineEveryLineEndsInCrLf)
{
    struct Case { std::string_view log, kept; };
    constexpr Case cases[] = {
        {"05-02-1993 x\r\n05-03-1993 y\r\n05-04-1993 z\r\n", "05-03-1993 y\r\n05-04-1993 z\r\n"},
        // Lone CRs gain their LF, lone LFs stay, the last line gets CR LF.
        {"05-03-1993 a\rb\nc", "05-03-1993 a\r\nb\nc\r\n"},
        // Empty lines are lines: each keeps its line end.
        {"05-03-1993\r\r\n\r\nq\r", "05-03-1993\r\n\r\n\r\nq\r\n"},
        // The first of several matching lines starts the kept part.
        {"05-03-1993 a\r\n05-03-1993 b", "05-03-1993 a\r\n05-03-1993 b\r\n"},
        // Nothing after a Ctrl-Z, whether the match comes before it or not.
        {"05-03-1993 a\r\nb\x1a" "c\r\n", "05-03-1993 a\r\nb\r\n"},
        {"05-02-1993 a\r\n\x1a" "05-03-1993 b\r\n", ""},
        // No matching line: nothing at all, not even a line end.
        {"05-02-1993 a\r\n05-04-1993 b\r\n", ""},
        {"", ""},
    };
    const pruner::LogTypeRule& tbs = *pruner::FindLogType("TBS");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "log \"" << c.log << "\"");
        EXPECT_EQ(pruner::ReferenceKeptPart(c.log, "05-03-1993", tbs), c.kept);
    }
}

TEST(ReferenceMatchingLineTest, OffsetsCountInTheLogAsWritten)
{
    const pruner::LogTypeRule& tribbs = *pruner::FindLogType("TRIBBS");
    EXPECT_EQ(pruner::ReferenceMatchingLine("a\r\n\nb 05/03/93\r\n", "05/03/93", tribbs), 3u);
    EXPECT_EQ(pruner::ReferenceMatchingLine("a\r\x1a 05/03/93\r\n", "05/03/93", tribbs), pruner::NoMatch);
}

}  // namespace
