// tests/calendar/text_test.cpp - zero padding, upper case and the text limit.
#include "calendar/text.h"

#include <gtest/gtest.h>

namespace {

TEST(ZeroPadTest, PadsButNeverCuts)
{
    struct Case { std::uint16_t value, width; std::string_view text; };
    constexpr Case cases[] = {
        {0, 2, "00"},         // zero is a digit too
        {7, 2, "07"},         // pads on the left
        {14, 2, "14"},        // exact width: nothing added
        {100, 2, "100"},      // wider than the width: kept whole, not cut to "00"
        {5, 4, "0005"},
        {1996, 4, "1996"},
        {7, 0, "7"},          // width 0 is allowed
        {65535, 2, "65535"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ZeroPad(" << c.value << ", " << c.width << ")");
        EXPECT_EQ(calendar::ZeroPad(c.value, c.width), c.text);
    }
}

TEST(UpperCaseTest, ChangesOnlyTheLettersAToZ)
{
    EXPECT_EQ(calendar::UpperCase("tribbs"), "TRIBBS");
    EXPECT_EQ(calendar::UpperCase("c:\\logs\\fd.log"), "C:\\LOGS\\FD.LOG");
    EXPECT_EQ(calendar::UpperCase(""), "");
    // Digits, punctuation, the bytes next to the letters and 128 to 255 pass unchanged.
    EXPECT_EQ(calendar::UpperCase("09@[`{~ \x81\xe4\xff"), "09@[`{~ \x81\xe4\xff");
    EXPECT_EQ(calendar::UpperCase("azAZ"), "AZAZ");
}

TEST(CutTextTest, KeepsTheFirst255Characters)
{
    EXPECT_EQ(calendar::CutText(std::string(255, 'x')), std::string(255, 'x'));
    EXPECT_EQ(calendar::CutText(std::string(254, 'x') + "yz"), std::string(254, 'x') + "y");
    EXPECT_EQ(calendar::CutText("short"), "short");
}

}  // namespace
