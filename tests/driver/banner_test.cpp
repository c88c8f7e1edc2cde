// tests/driver/banner_test.cpp - the start-up banner cell by cell: the logo's extent and
// characters, the version, the notice box, the rules around the output window, the copyright
// notice at the right edge, and the attributes of every row.
#include "driver/banner.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "tests/support/screen.h"
#include "tests/support/text.h"

namespace {

using testsupport::AttributeAt;
using testsupport::Cells;
using testsupport::CharacterAt;

const std::array<std::uint8_t, 4000> Banner = driver::BannerImage();

bool IsLogoCharacter(std::uint8_t character)
{
    // In code page 437 these are the blank, the full block, and the corners and sides of the
    // double line.
    constexpr std::array<std::uint8_t, 8> allowed = {0x20, 0xDB, 0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA};
    for (const std::uint8_t a : allowed) {
        if (a == character)
            return true;
    }
    return false;
}

TEST(BannerTest, NoCellBlinks)
{
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
            SCOPED_TRACE(testing::Message() << "column " << column << ", row " << row);
            // Bit 7 of a text-mode attribute is the blink bit; the bits below it hold the colours.
            EXPECT_EQ(AttributeAt(Banner, column, row) & 0x80, 0);
        }
}

// The rows whose every cell is the same.
TEST(BannerTest, PlainRowsAroundTheOutputWindow)
{
    struct Case { int row; std::uint8_t character, attribute; };
    // An attribute has the background in its high hex digit and the foreground in its low one:
    // 0x19 is light blue on blue, 0x1B light cyan on blue.
    constexpr Case cases[] = {
        {7, 0x20, 0x19},
        {16, 0x20, 0x19},
        {17, 0xCD, 0x1B},  // the double rule above the window
        {18, 0x20, 0x0F},  // the output window, white on black
        {19, 0x20, 0x0F},
        {20, 0x20, 0x0F},
        {21, 0x20, 0x0F},
        {22, 0x20, 0x0F},
        {23, 0x20, 0x0F},
        {24, 0xCD, 0x1B},  // the double rule below it
    };
    for (const Case& c : cases)
        for (int column = 1; column <= 80; ++column) {
            SCOPED_TRACE(testing::Message() << "column " << column << ", row " << c.row);
            EXPECT_EQ(CharacterAt(Banner, column, c.row), c.character);
            EXPECT_EQ(AttributeAt(Banner, column, c.row), c.attribute);
        }
}

TEST(BannerTest, LogoSpansColumnsOneToSeventySixInBlocksAndDoubleLines)
{
    // A blank is an allowed logo character, so a logo narrower than 76 columns would pass without
    // these two flags.
    bool inkInFirstColumn = false;
    bool inkInLastColumn = false;
    // Indexed by the character byte, so 256 entries cover every value it can have.
    std::array<bool, 256> used{};
    for (int row = 1; row <= 6; ++row) {
        for (int column = 1; column <= 76; ++column) {
            SCOPED_TRACE(testing::Message() << "column " << column << ", row " << row);
            const std::uint8_t character = CharacterAt(Banner, column, row);
            // Widened to int so that a failure prints the code as a number; a uint8_t would print
            // as a character.
            EXPECT_TRUE(IsLogoCharacter(character)) << "character " << int{character};
            EXPECT_EQ(AttributeAt(Banner, column, row), 0x19);
            used[character] = true;
            inkInFirstColumn = inkInFirstColumn || (column == 1 && character != 0x20);
            inkInLastColumn = inkInLastColumn || (column == 76 && character != 0x20);
        }
        // Columns 77 to 80 hold nothing of the logo; row 6 has the version there.
        const std::string right = row == 6 ? "1.0 " : "    ";
        // The version fills columns 77 to 79 of row 6 and leaves column 80 blank.
        EXPECT_EQ(Cells(Banner, row, 77, 80), right) << "row " << row;
        for (int column = 77; column <= 80; ++column)
            EXPECT_EQ(AttributeAt(Banner, column, row), 0x19) << "column " << column << ", row " << row;
    }
    EXPECT_TRUE(inkInFirstColumn);
    EXPECT_TRUE(inkInLastColumn);
    // Full blocks, shaded with every piece of the double line.
    for (const std::uint8_t character : {0xDB, 0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA})
        EXPECT_TRUE(used[character]) << "character " << int{character} << " is not used";
}

TEST(BannerTest, NoticeBoxHasADoubleFrameFromColumnFourToSeventyFive)
{
    struct Case { int column, row; std::uint8_t character; };
    constexpr Case corners[] = {
        {4, 8, 0xC9}, {75, 8, 0xBB}, {4, 15, 0xC8}, {75, 15, 0xBC},
    };
    for (const Case& c : corners) {
        SCOPED_TRACE(testing::Message() << "column " << c.column << ", row " << c.row);
        EXPECT_EQ(CharacterAt(Banner, c.column, c.row), c.character);
        EXPECT_EQ(AttributeAt(Banner, c.column, c.row), 0x1B);
    }
    // Columns 5 to 74 here, like rows 9 to 14 below, leave out the corners, which have characters
    // of their own.
    for (int column = 5; column <= 74; ++column)
        for (const int row : {8, 15}) {
            SCOPED_TRACE(testing::Message() << "column " << column << ", row " << row);
            EXPECT_EQ(CharacterAt(Banner, column, row), 0xCD);
            EXPECT_EQ(AttributeAt(Banner, column, row), 0x1B);
        }
    for (int row = 9; row <= 14; ++row)
        for (const int column : {4, 75}) {
            SCOPED_TRACE(testing::Message() << "column " << column << ", row " << row);
            EXPECT_EQ(CharacterAt(Banner, column, row), 0xBA);
            EXPECT_EQ(AttributeAt(Banner, column, row), 0x1B);
        }
    // Outside the frame the rows are blank.
    for (int row = 8; row <= 15; ++row)
        for (const int column : {1, 2, 3, 76, 77, 78, 79, 80}) {
            SCOPED_TRACE(testing::Message() << "column " << column << ", row " << row);
            EXPECT_EQ(CharacterAt(Banner, column, row), 0x20);
            EXPECT_EQ(AttributeAt(Banner, column, row), 0x19);
        }
}

TEST(BannerTest, NoticeTextIsPlainTextInsideTheFrame)
{
    // This blank and the one added after each row put blanks around the words at a row's edges
    // too, so the keyword search can ask for whole words.
    std::string words = " ";
    for (int row = 9; row <= 14; ++row) {
        const std::string text = Cells(Banner, row, 5, 74);
        EXPECT_NE(text.find_first_not_of(' '), std::string::npos) << "row " << row << " holds no text";
        for (int column = 5; column <= 74; ++column) {
            SCOPED_TRACE(testing::Message() << "column " << column << ", row " << row);
            const std::uint8_t character = CharacterAt(Banner, column, row);
            // Printable ASCII only, so a frame or block character that strays into the text fails.
            EXPECT_TRUE(character >= 0x20 && character <= 0x7E);
            // Text is light cyan; the blanks between the words look alike in either blue.
            EXPECT_EQ(AttributeAt(Banner, column, row), character == 0x20 ? 0x19 : 0x1B);
        }
        words += text + " ";
    }
    // The notice says how the program is called and lists the twelve log types.
    EXPECT_NE(words.find("Usage:"), std::string::npos);
    for (const std::string_view keyword : {"FRONTDOOR", "SLACTIVITY", "SLFILES", "PPAGE", "ROBOCOMM", "SQUISH", "TIC",
                                           "TVAULT", "VALENCE", "TANSIVEX", "TBS", "TRIBBS"}) {
        SCOPED_TRACE(keyword);
        // The blanks on both sides keep a keyword from being found inside a longer word; they also
        // mean that a comma right after a keyword would fail the test.
        EXPECT_NE(words.find(" " + std::string(keyword) + " "), std::string::npos);
    }
}

TEST(BannerTest, CopyrightNoticeEndsInTheLastColumn)
{
    const std::string notice(testsupport::Copyright);
    // A notice of 30 characters would start in column 80 - 30 + 1 = 51. The size is cast first so
    // that the column is worked out in signed numbers.
    const int first = 80 - static_cast<int>(notice.size()) + 1;
    EXPECT_EQ(Cells(Banner, 25, first, 80), notice);
    // Everything ahead of the notice must be blank, 50 columns in that example.
    EXPECT_EQ(Cells(Banner, 25, 1, first - 1), std::string(static_cast<std::size_t>(first - 1), ' '));
    for (int column = 1; column <= 80; ++column)
        EXPECT_EQ(AttributeAt(Banner, column, 25), 0x19) << "column " << column;
}

}  // namespace
