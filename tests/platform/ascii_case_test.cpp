// tests/platform/ascii_case_test.cpp - the one case fold: the letters a to z and nothing else.
#include "platform/ascii_case.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

// Bytes one case bit away from a letter ('@' and '`', '[' and '{', 0xC9 and 0xE9) are no
// letters: a fold that only clears bit 5 would make them equal.
TEST(AsciiCaseTest, OnlyTheLettersAToZFold)
{
    struct Case { std::string_view a; std::string_view b; bool same; };
    const Case cases[] = {
        {"tansivex.log", "TANSIVEX.LOG", true},
        {"Utf-8", "UTF-8", true},
        {"", "", true},
        {"[", "{", false},
        {"@", "`", false},
        {"^", "~", false},
        {"\xC9", "\xE9", false},  // E acute in Latin-1, each case
        {"A", "AA", false},
        {"z", "Z", true},
        {"a", "b", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "\"" << c.a << "\" and \"" << c.b << "\"");
        EXPECT_EQ(platform::SameIgnoringAsciiCase(c.a, c.b), c.same);
        EXPECT_EQ(platform::SameIgnoringAsciiCase(c.b, c.a), c.same);
    }
}

TEST(AsciiCaseTest, UpperCaseChangesOnlyTheLetters)
{
    EXPECT_EQ(platform::AsciiUpperCase("abc xyz 09 @[`{ \x81\xE9\xFF"), "ABC XYZ 09 @[`{ \x81\xE9\xFF");
    EXPECT_EQ(platform::AsciiUpperCase(std::string_view("a\0b", 3)), std::string("A\0B", 3));
    EXPECT_EQ(platform::AsciiUpperCase(""), "");
}

}  // namespace
