// tests/platform/read_ahead_test.cpp - the read ahead: requests answered in order across block
// boundaries, the Ctrl-Z rule applied by the reader thread, files that grow or shrink between
// reads, the text's end offset afterwards, and a close while reads are still handed over.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace {

using platform::File;
using testsupport::WriteFile;

using ReadAheadTest = testsupport::Scratch;

// Bytes that differ from block to block, so a block read twice or skipped shows.
std::string Pattern(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('a' + (i * 7 + i / 1000) % 26);
    return bytes;
}

// Everything the read ahead gives in blocks of blockSize, with as many reads handed over as it
// takes, until a finish gives 0.
std::string ReadAllAhead(File file, std::size_t blockSize)
{
    std::vector<std::vector<char>> buffers(platform::ReadAheadDepth, std::vector<char>(blockSize));
    std::string text;
    std::size_t started = 0;
    std::size_t finished = 0;
    for (; started < platform::ReadAheadDepth; ++started)
        platform::StartReadText(file, buffers[started % platform::ReadAheadDepth]);
    for (;;) {
        const std::vector<char>& buffer = buffers[finished % platform::ReadAheadDepth];
        const std::size_t got = platform::FinishReadText(file);
        ++finished;
        EXPECT_LE(got, blockSize);
        text.append(buffer.data(), got);
        if (got == 0)
            break;
        platform::StartReadText(file, buffers[started % platform::ReadAheadDepth]);
        ++started;
    }
    while (finished < started) {
        EXPECT_EQ(platform::FinishReadText(file), 0u) << "a read after the text's end";
        ++finished;
    }
    return text;
}

TEST_F(ReadAheadTest, BlocksComeInOrderWhateverTheirSize)
{
    // Block sizes below, at and above the text buffer's 64 KiB; files that end inside a block,
    // at a block's end, and are empty.
    for (const std::size_t fileSize : {std::size_t{0}, std::size_t{1}, std::size_t{65536}, std::size_t{300001}}) {
        const std::string bytes = Pattern(fileSize);
        WriteFile("T.TXT", bytes);
        for (const std::size_t blockSize : {std::size_t{1}, std::size_t{7}, std::size_t{65536}, std::size_t{100000}}) {
            if (fileSize > 100000 && blockSize < 1000)
                continue;
            SCOPED_TRACE(testing::Message() << "file " << fileSize << ", block " << blockSize);
            const File file = platform::OpenText("T.TXT");
            EXPECT_EQ(ReadAllAhead(file, blockSize), bytes);
            EXPECT_EQ(platform::TextEnd(file), fileSize);
            platform::Close(file);
        }
    }
}

TEST_F(ReadAheadTest, CtrlZInALaterBlockEndsTheText)
{
    // The mark 200,000 bytes in: the third block of 65,536 holds it. TextEnd is the file's size,
    // since nothing after the mark is text.
    const std::string text = Pattern(200000);
    WriteFile("T.TXT", text + "\x1a" + "after the mark\r\n" + Pattern(70000));
    for (const std::size_t blockSize : {std::size_t{65536}, std::size_t{5}}) {
        SCOPED_TRACE(testing::Message() << "block " << blockSize);
        const File file = platform::OpenText("T.TXT");
        EXPECT_EQ(ReadAllAhead(file, blockSize), text);
        EXPECT_EQ(platform::TextEnd(file), 200000u + 1u + 16u + 70000u);
        platform::Close(file);
    }
}

TEST_F(ReadAheadTest, FileThatGrowsOrShrinksBetweenReads)
{
    std::vector<char> block(65536);
    {
        // Grows after the first block: the bytes appended are read like any other.
        WriteFile("G.TXT", Pattern(100000));
        const File file = platform::OpenText("G.TXT");
        platform::StartReadText(file, block);
        EXPECT_EQ(platform::FinishReadText(file), 65536u);
        WriteFile("G.TXT", Pattern(150000));  // the same first 100,000 bytes, then 50,000 more
        EXPECT_EQ(ReadAllAhead(file, 65536), Pattern(150000).substr(65536));
        EXPECT_EQ(platform::TextEnd(file), 150000u);
        platform::Close(file);
    }
    {
        // Shrinks after the first block: the text ends where the file now ends.
        WriteFile("S.TXT", Pattern(200000));
        const File file = platform::OpenText("S.TXT");
        platform::StartReadText(file, block);
        EXPECT_EQ(platform::FinishReadText(file), 65536u);
        std::filesystem::resize_file("S.TXT", 100000);
        EXPECT_EQ(ReadAllAhead(file, 65536), Pattern(100000).substr(65536));
        EXPECT_EQ(platform::TextEnd(file), 100000u);
        platform::Close(file);
    }
}

TEST_F(ReadAheadTest, GoesOnFromWhereReadTextStopped)
{
    // ReadText first leaves bytes in the text buffer; the read ahead gives them before the rest.
    const std::string bytes = Pattern(150000);
    WriteFile("T.TXT", bytes);
    const File file = platform::OpenText("T.TXT");
    std::vector<char> small(10);
    ASSERT_EQ(platform::ReadText(file, small), 10u);
    EXPECT_EQ(ReadAllAhead(file, 65536), bytes.substr(10));
    platform::SeekText(file, 149990);
    EXPECT_EQ(ReadAllAhead(file, 65536), bytes.substr(149990));
    platform::Close(file);
}

TEST_F(ReadAheadTest, CloseWaitsForReadsStillHandedOver)
{
    WriteFile("T.TXT", Pattern(300000));
    std::vector<std::vector<char>> buffers(platform::ReadAheadDepth, std::vector<char>(65536));
    File file = platform::OpenText("T.TXT");
    for (std::vector<char>& buffer : buffers)
        platform::StartReadText(file, buffer);
    platform::Close(file);
    // The reader is free again: another file reads ahead from its start.
    WriteFile("U.TXT", "second file\r\n");
    file = platform::OpenText("U.TXT");
    EXPECT_EQ(ReadAllAhead(file, 65536), "second file\r\n");
    platform::Close(file);
}

}  // namespace
