// tests/platform/text_reading_test.cpp - the text-file rules: lines end at CR or CR LF (also
// across a buffer fill), a lone LF is a character, lines keep 255 characters, Ctrl-Z ends the
// text; ReadText, SeekText, and the Ctrl-Z cut and write-through of OpenAppend.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace {

using platform::File;
using testsupport::ReadFile;
using testsupport::WriteFile;

using TextReadingTest = testsupport::Scratch;

// Every line of the text, read until AtTextEnd.
std::vector<std::string> LinesOf(File file)
{
    std::vector<std::string> lines;
    while (!platform::AtTextEnd(file) && lines.size() < 100000)
        lines.push_back(platform::ReadLine(file));
    return lines;
}

std::vector<std::string> LinesOfText(std::string_view bytes)
{
    WriteFile("TEXT.TXT", bytes);
    File file = platform::OpenText("text.txt");
    std::vector<std::string> lines = LinesOf(file);
    EXPECT_EQ(platform::ReadLine(file), "") << "a line after the end";
    EXPECT_TRUE(platform::AtTextEnd(file));
    platform::Close(file);
    return lines;
}

// Everything ReadText gives, in requests of the given size, until it gives 0.
std::string TextOf(File file, std::size_t request)
{
    std::string text;
    std::vector<char> buffer(request);
    while (const std::size_t got = platform::ReadText(file, buffer, platform::Where::current())) {
        EXPECT_LE(got, request);
        text.append(buffer.data(), got);
    }
    return text;
}

TEST_F(TextReadingTest, LinesEndAtCarriageReturns)
{
    using Lines = std::vector<std::string>;
    struct Case { std::string_view bytes; Lines lines; };
    const Case cases[] = {
        {"a\rb\r\n", {"a", "b"}},              // CR alone and CR LF
        {"a\nb\r\n", {"a\nb"}},                // a lone LF is a character
        {"\n", {"\n"}},
        {"a\n\r\nb", {"a\n", "b"}},            // the last line needs no line end
        {"a\r\n\r\nb\r", {"a", "", "b"}},      // an empty line
        {"a\r\r\n", {"a", ""}},                // CR, then CR LF: two lines
        {"a\r\n\n", {"a", "\n"}},              // one LF belongs to the line end, not two
        {"", {}},
        {"\r\n", {""}},
        {"ab\x1A" "cd\r\n", {"ab"}},           // Ctrl-Z ends the text
        {"a\r\n\x1A" "b\r\n", {"a"}},
        {"\x1A" "b\r\n", {}},
        {"a\r\x1A\n", {"a"}},                  // no LF is looked for beyond the Ctrl-Z
        {std::string_view("a\0b\r\n", 5), {std::string("a\0b", 3)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "text \"" << testing::PrintToString(std::string(c.bytes)) << "\"");
        EXPECT_EQ(LinesOfText(c.bytes), c.lines);
    }
}

TEST_F(TextReadingTest, LinesKeep255CharactersAndSkipTheRest)
{
    const std::string x255(255, 'x');
    using Lines = std::vector<std::string>;
    struct Case { std::string bytes; Lines lines; };
    const Case cases[] = {
        {x255 + "\r\nnext", {x255, "next"}},                          // exactly 255: whole
        {x255 + "y\r\nnext", {x255, "next"}},                         // 256: the y is skipped
        {std::string(300, 'x') + "\r\nnext\r\n", {x255, "next"}},
        {std::string(70000, 'x') + "\r\nnext", {x255, "next"}},       // the rest runs over fills
        {std::string(300, 'x') + "\x1A" + "after", {x255}},           // the rest ends at Ctrl-Z
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "first line of " << c.bytes.find('\r') << " bytes");
        EXPECT_EQ(LinesOfText(c.bytes), c.lines);
    }
}

// A CR that is the last byte of one buffer fill and its LF the first of the next.
TEST_F(TextReadingTest, LineEndSplitAcrossBufferFills)
{
    for (const std::size_t boundary : {std::size_t{65536}, std::size_t{131072}}) {
        SCOPED_TRACE(testing::Message() << "CR at offset " << boundary - 1);
        std::string bytes;
        std::size_t shortLines = 0;
        for (; bytes.size() + 11 < boundary - 1; ++shortLines)
            bytes += "123456789\r\n";
        const std::string filler(boundary - 1 - bytes.size(), 'a');
        bytes += filler + "\r\nnext\r\nlast";
        const std::vector<std::string> lines = LinesOfText(bytes);
        ASSERT_EQ(lines.size(), shortLines + 3);
        EXPECT_EQ(lines[shortLines - 1], "123456789");
        EXPECT_EQ(lines[shortLines], filler);
        EXPECT_EQ(lines[shortLines + 1], "next");  // not "\nnext": the LF went with the CR
        EXPECT_EQ(lines[shortLines + 2], "last");
    }
}

// Lines of every length from 0 to 299 lay their line ends on many different buffer offsets.
TEST_F(TextReadingTest, ManyLinesComeBackAsWritten)
{
    std::vector<std::string> written;
    std::string bytes;
    for (int i = 0; i < 2000; ++i) {
        const std::string line(static_cast<std::size_t>(i * 37 % 300), static_cast<char>('A' + i % 26));
        written.push_back(line.substr(0, 255));
        bytes += line + (i % 3 == 0 ? "\r" : "\r\n");
    }
    EXPECT_EQ(LinesOfText(bytes), written);
}

TEST_F(TextReadingTest, ReadTextStopsBeforeCtrlZ)
{
    const std::string before = std::string(150000, 'b') + "\r\n\n";
    WriteFile("TEXT.TXT", before + "\x1A" + std::string(60000, 'c'));
    for (const std::size_t request : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, std::size_t{65536},
                                      std::size_t{200000}}) {
        SCOPED_TRACE(testing::Message() << "requests of " << request);
        File file = platform::OpenText("text.txt");
        const std::string text = TextOf(file, request);
        EXPECT_EQ(text.size(), before.size());
        EXPECT_TRUE(text == before);
        std::vector<char> buffer(request);
        EXPECT_EQ(platform::ReadText(file, buffer), 0u);  // and 0 from then on
        EXPECT_TRUE(platform::AtTextEnd(file));
        platform::Close(file);
    }
}

TEST_F(TextReadingTest, ReadTextWithoutCtrlZGivesTheWholeFile)
{
    std::string bytes;
    for (int i = 0; i < 70000; ++i)
        bytes += static_cast<char>(i % 251 == 26 ? 27 : i % 251);
    WriteFile("TEXT.TXT", bytes);
    for (const std::size_t request : {std::size_t{1000}, std::size_t{100000}}) {
        SCOPED_TRACE(testing::Message() << "requests of " << request);
        File file = platform::OpenText("text.txt");
        const std::string text = TextOf(file, request);
        EXPECT_EQ(text.size(), bytes.size());
        EXPECT_TRUE(text == bytes);
        platform::Close(file);
    }
}

TEST_F(TextReadingTest, ReadTextGoesOnAfterReadLine)
{
    WriteFile("TEXT.TXT", "first\r\nrest\r\nof it\x1Agone");
    File file = platform::OpenText("text.txt");
    EXPECT_EQ(platform::ReadLine(file), "first");
    EXPECT_EQ(TextOf(file, 100), "rest\r\nof it");
    platform::Close(file);
}

TEST_F(TextReadingTest, SeekTextStartsReadingAfresh)
{
    WriteFile("TEXT.TXT", "one\r\ntwo\x1Athree\r\n");
    File file = platform::OpenText("text.txt");
    EXPECT_EQ(platform::ReadLine(file), "one");
    platform::SeekText(file, 0);  // back within what the buffer holds: the buffer is dropped
    EXPECT_EQ(LinesOf(file), (std::vector<std::string>{"one", "two"}));
    EXPECT_TRUE(platform::AtTextEnd(file));

    platform::SeekText(file, 9);  // beyond the Ctrl-Z: the text goes on as if it had not ended
    EXPECT_FALSE(platform::AtTextEnd(file));
    EXPECT_EQ(platform::ReadLine(file), "three");
    EXPECT_TRUE(platform::AtTextEnd(file));

    platform::SeekText(file, 5);
    std::vector<char> buffer(10);
    EXPECT_EQ(std::string(buffer.data(), platform::ReadText(file, buffer)), "two");
    platform::Close(file);
}

TEST_F(TextReadingTest, AppendingCutsAtTheFirstCtrlZOfTheLast128Bytes)
{
    struct Case { const char* why; std::string before; std::string after; };
    const Case cases[] = {
        {"Ctrl-Z in a short file", "abc\x1A" "def", "abc"},
        {"two Ctrl-Z: the first", "a\x1A" "b\x1A" "c", "a"},
        {"Ctrl-Z as the first byte", "\x1A" "old", ""},
        {"Ctrl-Z as the last byte", "log\r\n\x1A", "log\r\n"},
        {"Ctrl-Z on the first of the last 128 bytes", std::string(72, 'a') + "\x1A" + std::string(127, 'b'),
         std::string(72, 'a')},
        {"Ctrl-Z just before the last 128 bytes", std::string(71, 'a') + "\x1A" + std::string(128, 'b'),
         std::string(71, 'a') + "\x1A" + std::string(128, 'b')},
        {"Ctrl-Z both before and within", "\x1A" + std::string(99, 'a') + "\x1A" + std::string(100, 'b'),
         "\x1A" + std::string(99, 'a')},
        {"no Ctrl-Z", "line\r\n", "line\r\n"},
        {"empty file", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        WriteFile("TANSIVEX.LOG", c.before);
        File file{};
        ASSERT_TRUE(platform::TryOpenOwnAppend("tansivex.log", platform::Creation::CreateWhenAbsent, file));
        platform::WriteTextLine(file, "new");
        platform::Close(file);
        EXPECT_EQ(ReadFile("TANSIVEX.LOG"), c.after + "new\r\n");
    }
}

// The activity log is written through: each line lands at the file's end as it is then, even
// when another handle has emptied and refilled the file meanwhile.
TEST_F(TextReadingTest, AppendedLinesGoToTheCurrentEnd)
{
    WriteFile("TANSIVEX.LOG", "old run 1\r\nold run 2\r\n");
    File log{};
    ASSERT_TRUE(platform::TryOpenOwnAppend("TANSIVEX.LOG", platform::Creation::CreateWhenAbsent, log));
    platform::WriteTextLine(log, "before");
    File other = testsupport::CreateText("TANSIVEX.LOG");
    platform::WriteAll(other, std::string_view("kept\r\n"));
    platform::Close(other);
    EXPECT_EQ(ReadFile("TANSIVEX.LOG"), "kept\r\n");  // nothing held back in a buffer
    platform::WriteTextLine(log, "after");
    platform::Close(log);
    EXPECT_EQ(ReadFile("TANSIVEX.LOG"), "kept\r\nafter\r\n");
}

}  // namespace
