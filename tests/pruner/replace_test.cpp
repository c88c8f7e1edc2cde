// tests/pruner/replace_test.cpp - the log replacement on real files, the file-trouble stop and
// the centring of its notice.
#include "pruner/replace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/console.h"
#include "tests/pruner/support.h"
#include "tests/support/files.h"
#include "tests/support/screen.h"

namespace {

using testsupport::AttributeAt;
using testsupport::Exists;
using testsupport::Padded;
using testsupport::ReadFile;
using testsupport::Row;
using testsupport::WriteFile;

class ReplaceTest : public testsupport::Scratch {};
class ReplaceDeathTest : public testsupport::Scratch {};
// Screen memory stays where it is, so one view of it serves every test.
const testsupport::ScreenImage Screen = testsupport::ScreenMemory();

class CentreLineTest : public testing::Test {
protected:
    void SetUp() override { prunertest::ResetScreen(); }
};

// Every byte value in turn, Ctrl-Z, NUL, CR and lone LF among them.
std::string AllBytes(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 256) % 256);
    return bytes;
}

TEST_F(ReplaceTest, LogHoldsExactlyTheWorkFileAfterwards)
{
    // Around one copy block of 65,521 bytes and several of them; the old log is longer each time.
    constexpr std::size_t sizes[] = {0, 1, 65520, 65521, 65522, 3 * 65521, 3 * 65521 + 7};
    for (const std::size_t size : sizes) {
        SCOPED_TRACE(testing::Message() << size << " bytes");
        const std::string kept = AllBytes(size);
        WriteFile("X.LOG", std::string(300000, 'o'));
        WriteFile("TANSIVEX.TMP", kept);
        prunertest::ReplaceByName("TANSIVEX.TMP", "X.LOG");
        const std::string log = ReadFile("X.LOG");
        EXPECT_EQ(log.size(), size);
        EXPECT_TRUE(log == kept) << "the log's bytes differ from the work file's";
        EXPECT_FALSE(Exists("TANSIVEX.TMP"));
    }
}

// Rewritten in place, the log is the same file as before: a second name for it shows the new bytes.
TEST_F(ReplaceTest, LogKeepsItsInode)
{
    WriteFile("X.LOG", "old old old\r\n");
    std::filesystem::create_hard_link("X.LOG", "ALIAS.LOG");
    std::filesystem::permissions("X.LOG", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                              std::filesystem::perms::group_read);
    WriteFile("TANSIVEX.TMP", "new\r\n");
    prunertest::ReplaceByName("TANSIVEX.TMP", "X.LOG");
    EXPECT_EQ(ReadFile("X.LOG"), "new\r\n");
    EXPECT_TRUE(std::filesystem::equivalent("X.LOG", "ALIAS.LOG"));
    EXPECT_EQ(std::filesystem::hard_link_count("X.LOG"), 2u);
    EXPECT_EQ(std::filesystem::status("X.LOG").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
}

// The notice goes to standard output as well as to the screen; the child writes it to a file.
void StopCapturingNotice(std::string_view workName, std::string_view logName)
{
    if (std::freopen("NOTICE.TXT", "w", stdout) == nullptr)
        return;
    prunertest::ReplaceByName(workName, logName);
}

// A read-only log cannot be created anew: the stop names it, and neither file is touched.
TEST_F(ReplaceDeathTest, ReadOnlyLog)
{
    WriteFile("X.LOG", "the old log\r\n");
    WriteFile("TANSIVEX.TMP", "the kept part\r\n");
    testsupport::MakeReadOnly("X.LOG");
    platform::FlushConsole();
    EXPECT_EXIT(StopCapturingNotice("TANSIVEX.TMP", "X.LOG"), testing::ExitedWithCode(252), "");
    EXPECT_EQ(ReadFile("NOTICE.TXT"), "Trouble with X.LOG\nTerminating Program\n");
    EXPECT_EQ(ReadFile("X.LOG"), "the old log\r\n");
    EXPECT_EQ(ReadFile("TANSIVEX.TMP"), "the kept part\r\n");
}

// A work file that cannot be opened: the log is not emptied, and the notice, cut to 255
// characters, names the work file as it was passed in.
TEST_F(ReplaceDeathTest, WorkFileThatCannotBeOpened)
{
    WriteFile("X.LOG", "the old log\r\n");
    const std::string workName(250, 'W');
    platform::FlushConsole();
    EXPECT_EXIT(StopCapturingNotice(workName, "X.LOG"), testing::ExitedWithCode(252), "");
    EXPECT_EQ(ReadFile("NOTICE.TXT"), "Trouble with " + std::string(242, 'W') + "\nTerminating Program\n");
    EXPECT_EQ(ReadFile("X.LOG"), "the old log\r\n");
}

// Texts of distinct characters, so a shifted or repeated piece shows.
std::string Text(std::size_t length)
{
    std::string text;
    for (std::size_t i = 0; i < length; ++i)
        text += static_cast<char>('!' + i % 90);
    return text;
}

TEST_F(CentreLineTest, ColumnInEightBits)
{
    struct Case { std::size_t length; std::size_t column; };
    constexpr Case cases[] = {
        {19, 31},  // "Terminating Program"
        {25, 28},  // "Trouble with TANSIVEX.TMP"
        {0, 40},   //
        {1, 40},   //
        {2, 39},   // an even length shifts one column left
        {79, 1},   // 40 - 39
        {80, 1},   // column 0: no move, the text starts where the row was cleared from
        {81, 1},   // also 0
        {82, 1},   // 40 - 41 wraps to 255: no move either
        {255, 1},  // 40 - 127 wraps to 169
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " characters");
        prunertest::ResetScreen();
        platform::MoveCursor(1, 5);
        platform::WriteText(std::string(80, 'X'));  // the row holds old text
        platform::MoveCursor(60, 2);                // the cursor stands elsewhere
        const std::string text = Text(c.length);
        pruner::CentreLine(5, text);

        const std::size_t onRow = std::min(text.size(), std::size_t{80} - (c.column - 1));
        const std::string row = std::string(c.column - 1, ' ') + text.substr(0, onRow);
        EXPECT_EQ(Row(Screen, 5), Padded(row));
        // A text of more than 80 characters wraps onto the rows below.
        const std::string rest = text.substr(onRow);
        for (int next = 6; next <= 8; ++next) {
            const std::size_t from = static_cast<std::size_t>(next - 6) * 80;
            const std::string piece = from < rest.size() ? rest.substr(from, 80) : "";
            EXPECT_EQ(Row(Screen, next), Padded(piece)) << "row " << next;
        }
        if (text.size() < 80) {
            EXPECT_EQ(testsupport::CursorRow(), 5);
            EXPECT_EQ(testsupport::CursorColumn(), c.column + text.size());
        }
    }
}

// Rows count within the current window, and the line takes the current attribute.
TEST_F(CentreLineTest, WithinTheWindowInTheCurrentAttribute)
{
    platform::SetWindow(1, 18, 80, 23);
    platform::SetTextAttribute(0x04);
    pruner::CentreLine(2, "abc");
    EXPECT_EQ(Row(Screen, 19), std::string(38, ' ') + "abc" + std::string(39, ' '));
    EXPECT_EQ(AttributeAt(Screen, 1, 19), 0x04);   // the cleared part
    EXPECT_EQ(AttributeAt(Screen, 39, 19), 0x04);  // the text
    EXPECT_EQ(AttributeAt(Screen, 1, 18), 0x07);   // the row above is not touched
}

}  // namespace
