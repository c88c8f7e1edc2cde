// driver/banner.cpp - the start-up banner, drawn cell by cell from the logo's character map, the
// notice text and the fixed rows around the output window. Every cell is plain (no blink).
#include "driver/banner.h"

#include <cstddef>

#include "driver/version.h"
#include "pruner/log_types.h"

namespace driver {

namespace {

using Image = std::array<std::uint8_t, platform::ScreenBytes>;

constexpr std::size_t ImageColumns = platform::ScreenColumns;

constexpr std::uint8_t BlueAttribute = 0x19;    // light blue on blue: logo, blank rows, copyright
constexpr std::uint8_t NoticeAttribute = 0x1B;  // light cyan on blue: the notice box and the rules

// Code page 437 characters of the banner.
constexpr std::uint8_t Blank = 0x20;
constexpr std::uint8_t FullBlock = 0xDB;
constexpr std::uint8_t TopLeft = 0xC9;
constexpr std::uint8_t TopRight = 0xBB;
constexpr std::uint8_t BottomLeft = 0xC8;
constexpr std::uint8_t BottomRight = 0xBC;
constexpr std::uint8_t Horizontal = 0xCD;
constexpr std::uint8_t Vertical = 0xBA;

// The logo as a character map: '#' is a full block and the other marks are the double-line
// pieces of the shadow that every letter casts to its right and below.
struct StandIn {
    char mark;
    std::uint8_t character;
};
constexpr std::array<StandIn, 8> LogoMarks = {{
    {' ', Blank}, {'#', FullBlock}, {'r', TopLeft}, {'7', TopRight},
    {'L', BottomLeft}, {'J', BottomRight}, {'=', Horizontal}, {'|', Vertical},
}};

// "TANSIVEX" in six rows, columns 1 to 76.
constexpr std::array<std::string_view, 6> Logo = {{
    "#########7  ######7  ###7   ##7 ########7 ##7 ##7    ##7 ########7 ##7   ##7",
    "L==##r===J ##r===##7 ####7  ##| ##r=====J ##| ##|    ##| ##r=====J L##7 ##rJ",
    "   ##|     ########| ##r##7 ##| ########7 ##| L##7  ##rJ ######7    L####rJ ",
    "   ##|     ##r===##| ##|L##7##| L=====##| ##|  L##7##rJ  ##r===J    ##r=##7 ",
    "   ##|     ##|   ##| ##| L####| ########| ##|   L####rJ  ########7 ##rJ L##7",
    "   L=J     L=J   L=J L=J  L===J L=======J L=J    L===J   L=======J L=J   L=J",
}};
constexpr std::size_t LogoWidth = 76;
constexpr bool LogoRowsAreWhole()
{
    for (const std::string_view row : Logo) {
        if (row.size() != LogoWidth)
            return false;
    }
    return true;
}
static_assert(LogoRowsAreWhole(), "every logo row spans columns 1 to 76");

// The version stands in the three columns right of the logo's last row.
constexpr std::size_t VersionColumn = 77;
constexpr std::size_t VersionRow = 6;
static_assert(Version.size() == 3, "the banner has room for a version of three characters");

// The notice box: its frame, and the six rows of text inside it, one blank in from each side.
constexpr std::size_t BoxLeft = 4;
constexpr std::size_t BoxRight = 75;
constexpr std::size_t BoxTop = 8;
constexpr std::size_t BoxBottom = 15;
constexpr std::size_t NoticeColumn = BoxLeft + 2;
// A notice row ends a blank short of the frame.
constexpr std::size_t NoticeWidth = BoxRight - 1 - NoticeColumn;

// The notice's two rows of log types, filled from the catalogue in its order: as many keywords
// as fit on the first row after "Types:", the rest on the second, under the first keyword.
struct TypeRows {
    std::array<std::array<char, NoticeWidth>, 2> text;
    std::array<std::size_t, 2> length;
    bool fits;  // every keyword found room
};
constexpr TypeRows MakeTypeRows()
{
    constexpr std::string_view Label = "Types:  ";
    TypeRows rows{};
    rows.fits = true;
    for (std::size_t row = 0; row < 2; ++row) {
        for (const char c : row == 0 ? Label : std::string_view("        "))
            rows.text[row][rows.length[row]++] = c;
    }
    std::size_t row = 0;
    for (std::size_t i = 0; i < pruner::LogTypes.size(); ++i) {
        const std::string_view keyword = pruner::LogTypes[i].keyword;
        const std::size_t gap = rows.length[row] == Label.size() ? 0 : 1;
        if (rows.length[row] + gap + keyword.size() > NoticeWidth) {
            if (++row == rows.text.size()) {
                rows.fits = false;
                return rows;
            }
        }
        if (rows.length[row] > Label.size())
            rows.text[row][rows.length[row]++] = ' ';
        for (const char c : keyword)
            rows.text[row][rows.length[row]++] = c;
    }
    return rows;
}
constexpr TypeRows Types = MakeTypeRows();
static_assert(Types.fits, "the log types need a third row of the notice");

constexpr std::array<std::string_view, 6> Notice = {{
    "TANSIVEX cuts the logs of a mail or bulletin-board system down to",
    "their last N days, and records every run in TANSIVEX.LOG.",
    "Usage:  TANSIVEX type logfile days     or     TANSIVEX [@]paramfile",
    std::string_view(Types.text[0].data(), Types.length[0]),
    std::string_view(Types.text[1].data(), Types.length[1]),
    "Paramfile: three header lines, then \"type logfile days\" per log.",
}};
constexpr bool NoticeFitsTheBox()
{
    for (const std::string_view line : Notice) {
        if (NoticeColumn + line.size() > BoxRight - 1)
            return false;
    }
    return true;
}
static_assert(NoticeFitsTheBox(), "a notice line runs into the frame");

constexpr std::size_t TopRule = OutputWindowTop - 1;
constexpr std::size_t BottomRule = OutputWindowBottom + 1;
constexpr std::size_t CopyrightRow = platform::ScreenRows;

// Rows and columns are counted from 1.
void PutCell(Image& image, std::size_t column, std::size_t row, std::uint8_t character, std::uint8_t attribute)
{
    const std::size_t i = ((row - 1) * ImageColumns + (column - 1)) * 2;
    image[i] = character;
    image[i + 1] = attribute;
}

void FillRow(Image& image, std::size_t row, std::uint8_t character, std::uint8_t attribute)
{
    for (std::size_t column = 1; column <= ImageColumns; ++column)
        PutCell(image, column, row, character, attribute);
}

// Only the text's non-blank characters are put, so its blanks keep the cells below them.
void PutText(Image& image, std::size_t column, std::size_t row, std::string_view text, std::uint8_t attribute)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != ' ')
            PutCell(image, column + i, row, static_cast<std::uint8_t>(text[i]), attribute);
    }
}

std::uint8_t LogoCharacter(char mark)
{
    for (const StandIn& standIn : LogoMarks) {
        if (standIn.mark == mark)
            return standIn.character;
    }
    return Blank;
}

void DrawLogo(Image& image)
{
    for (std::size_t row = 1; row <= Logo.size(); ++row) {
        const std::string_view marks = Logo[row - 1];
        for (std::size_t column = 1; column <= marks.size(); ++column)
            PutCell(image, column, row, LogoCharacter(marks[column - 1]), BlueAttribute);
    }
    PutText(image, VersionColumn, VersionRow, Version, BlueAttribute);
}

void DrawNoticeBox(Image& image)
{
    PutCell(image, BoxLeft, BoxTop, TopLeft, NoticeAttribute);
    PutCell(image, BoxRight, BoxTop, TopRight, NoticeAttribute);
    PutCell(image, BoxLeft, BoxBottom, BottomLeft, NoticeAttribute);
    PutCell(image, BoxRight, BoxBottom, BottomRight, NoticeAttribute);
    for (std::size_t column = BoxLeft + 1; column < BoxRight; ++column) {
        PutCell(image, column, BoxTop, Horizontal, NoticeAttribute);
        PutCell(image, column, BoxBottom, Horizontal, NoticeAttribute);
    }
    for (std::size_t row = BoxTop + 1; row < BoxBottom; ++row) {
        PutCell(image, BoxLeft, row, Vertical, NoticeAttribute);
        PutCell(image, BoxRight, row, Vertical, NoticeAttribute);
        PutText(image, NoticeColumn, row, Notice[row - BoxTop - 1], NoticeAttribute);
    }
}

}  // namespace

Image BannerImage()
{
    Image image{};
    for (std::size_t row = 1; row <= CopyrightRow; ++row)
        FillRow(image, row, Blank, BlueAttribute);
    DrawLogo(image);
    DrawNoticeBox(image);
    FillRow(image, TopRule, Horizontal, NoticeAttribute);
    for (std::size_t row = OutputWindowTop; row <= OutputWindowBottom; ++row)
        FillRow(image, row, Blank, OutputWindowAttribute);
    FillRow(image, BottomRule, Horizontal, NoticeAttribute);
    // Right-aligned: the notice ends in the last column.
    PutText(image, ImageColumns - CopyrightNotice.size() + 1, CopyrightRow, CopyrightNotice, BlueAttribute);
    return image;
}

}  // namespace driver
