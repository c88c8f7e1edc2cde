// tests/pruner/replace_record_test.cpp - the replacement record's text: what the writer makes the
// parser reads back, and a record cut short, damaged or of an earlier version is told apart.
#include "pruner/replace_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

using pruner::Phase;
using pruner::Progress;
using pruner::Record;
using pruner::RecordForm;

// Log and work get identities that differ only in the inode, 131 and 77, so a parser that mixed
// the two up would fail the checks on them.
Record Sample()
{
    std::string mark(pruner::MarkLength, '\0');
    // Starting at 1 leaves the NUL of the fill at index 0: a mark handled as a C string anywhere
    // on the way would come back empty.
    for (std::size_t i = 1; i < mark.size(); ++i)
        mark[i] = static_cast<char>(0xF0 + i);  // bytes above 127 and a NUL, as random bytes are
    return {{2049, 131, 0, 1}, "/var/log/board 1/X.LOG", {2049, 77, 0, 1}, 100023, 200046, mark};
}

TEST(ReplaceRecordTest, WhatIsWrittenIsReadBack)
{
    const Record record = Sample();
    // The largest 64-bit number, 20 digits long, stands beside zeros, and Widened alone carries a
    // second number that is not 0.
    const Progress progresses[] = {
        {Phase::Recorded, 0, 0}, {Phase::Moving, 65521, 0}, {Phase::Marked, 18446744073709551615ull, 0},
        {Phase::Looked, 300, 0}, {Phase::Widened, 300, 7}, {Phase::Cut, 0, 0}, {Phase::Spoiled, 0, 0},
    };
    for (const Progress& progress : progresses) {
        // A phase's value is the very letter the record holds for it, so the cast serves both as
        // the trace and in the expected opening.
        SCOPED_TRACE(static_cast<char>(progress.phase));
        const std::string text = pruner::RecordText(progress, record);
        EXPECT_EQ(text.substr(0, 4), std::string("P ") + static_cast<char>(progress.phase) + " ");
        // Both are made anew for each phase, so a field the parser left unset cannot pass on the
        // value of the round before.
        Record read{};
        Progress readProgress{};
        ASSERT_EQ(pruner::ParseRecord(text, read, readProgress), RecordForm::Whole);
        EXPECT_EQ(readProgress.phase, progress.phase);
        EXPECT_EQ(readProgress.first, progress.first);
        EXPECT_EQ(readProgress.second, progress.second);
        EXPECT_EQ(read.logPath, record.logPath) << "a path with a blank in it is read whole";
        EXPECT_EQ(read.log.inode, 131u);
        EXPECT_EQ(read.work.inode, 77u);
        EXPECT_EQ(read.kept, 100023u);
        EXPECT_EQ(read.tailFrom, 200046u);
        // Compared inside EXPECT_TRUE so that a failure does not print the mark's raw bytes.
        EXPECT_TRUE(read.mark == record.mark);
    }
}

// The progress line is rewritten in place: every one has the length of the first.
TEST(ReplaceRecordTest, ProgressLinesAllHaveOneLength)
{
    // A number written without padding would take 1 digit here and 20 below, and the longer line
    // would run over the start of the body.
    const std::size_t length = pruner::ProgressLine({Phase::Recorded, 0, 0}).size();
    EXPECT_EQ(pruner::ProgressLine({Phase::Marked, 18446744073709551615ull, 18446744073709551615ull}).size(), length);
    EXPECT_EQ(pruner::ProgressLine({Phase::Widened, 1, 2}).size(), length);
}

TEST(ReplaceRecordTest, RecordsNotWholeOrSpoiledAreToldApart)
{
    const std::string text = pruner::RecordText({Phase::Moving, 40, 0}, Sample());
    // Past the CR LF, so a cut here keeps the progress line whole with its line end and nothing of
    // the body.
    const std::size_t bodyStart = text.find("\r\n") + 2;
    struct Case { const char* why; std::string text; RecordForm form; };
    std::string flippedBody = text;
    // Flipping the lowest bit turns a digit into another digit, 0 into 1 or 8 into 9, so the
    // damage does not show as a malformed number.
    flippedBody[text.find("kept ") + 5] ^= 1;
    std::string flippedProgress = text;
    // Offset 6 lies behind the four characters "P M ", so the phase letter itself stays readable.
    flippedProgress[6] ^= 1;
    const Case cases[] = {
        {"empty", "", RecordForm::Torn},
        {"only the progress line", text.substr(0, bodyStart), RecordForm::Torn},
        {"cut before its checksum line ends", text.substr(0, text.size() - 3), RecordForm::Torn},
        {"a byte of the body changed", flippedBody, RecordForm::Torn},
        {"a byte of the progress line changed", flippedProgress, RecordForm::Damaged},
        {"an earlier version's record",
         "P C 00000000000000000000 0123456789abcdef\r\nTANSIVEX replacement record\r\nlog 1 2 /logs/X.LOG\r\n",
         RecordForm::OldVersion},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Record record{};
        Progress progress{};
        EXPECT_EQ(pruner::ParseRecord(c.text, record, progress), c.form);
        if (c.form == RecordForm::OldVersion) {
            EXPECT_EQ(record.logPath, "/logs/X.LOG") << "the log it names is read to say which it was";
        }
    }
}

// The FNV-1a checksum the record's lines carry, in hexadecimal, for records written by hand.
std::string Check(std::string_view text)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const char byte : text) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 1099511628211ull;
    }
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return digits;
}

std::string HandWritten(std::string_view title, std::string_view logLine)
{
    const std::string progress = "P C 00000000000000000000 00000000000000000000";
    const std::string body = std::string(title) + "\r\n" + std::string(logLine) + "\r\nwork 7 8\r\nkept 70\r\n" +
                             "tail 102\r\nmark 00" + std::string(46, 'a') + "\r\n";
    return progress + " " + Check(progress) + "\r\n" + body + "check " + Check(body) + "\r\n";
}

// No byte of the log's path can end a line of the record or make one: a path that holds the text
// of other lines, line ends, NUL, ESC and backslashes is read back as it was, and the fields it
// imitates keep the values written.
TEST(ReplaceRecordTest, NoByteOfAPathCanMakeALine)
{
    const std::string forged = std::string("/logs/a\r\nwork 1 2\r\nkept 3\r\ntail 4\r\n") + '\0' +
                               "\x1b[2J\\x0d\\\rcheck 0000000000000000\r\n\n\x7f/X.LOG";
    const std::string names[] = {forged, "/a\\", "/trailing\r", "\n", "/plain path/X.LOG"};
    for (const std::string& name : names) {
        SCOPED_TRACE(testing::PrintToString(name));
        Record record = Sample();
        record.logPath = name;
        const std::string text = pruner::RecordText({Phase::Marked, 5, 0}, record);
        std::size_t lineEnds = 0;
        for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
            ++lineEnds;
        EXPECT_EQ(lineEnds, 8u) << "progress, title, log, work, kept, tail, mark, check";
        EXPECT_EQ(text.find('\0'), std::string::npos);
        EXPECT_EQ(text.find('\x1b'), std::string::npos);
        Record read{};
        Progress progress{};
        ASSERT_EQ(pruner::ParseRecord(text, read, progress), RecordForm::Whole);
        EXPECT_EQ(read.logPath, name);
        EXPECT_EQ(read.work.inode, 77u);
        EXPECT_EQ(read.kept, 100023u);
        EXPECT_EQ(read.tailFrom, 200046u);
        EXPECT_FALSE(pruner::NeverReachedTheDisk(text));
    }
    Record record = Sample();
    record.logPath = "/logs/a\rb\\c";
    EXPECT_NE(pruner::RecordText({Phase::Cut, 0, 0}, record).find("log 2049 131 /logs/a\\x0db\\\\c\r\n"),
              std::string::npos)
        << "a CR as \\x0d and a backslash doubled";
}

// The records the version before wrote, with the path as it was, are still read and finished;
// an escape the writer never writes makes a record no run can rely on.
TEST(ReplaceRecordTest, RecordsOfTheVersionBeforeAreRead)
{
    struct Case { const char* why; std::string text; RecordForm form; const char* path; };
    const Case cases[] = {
        {"the version before, a backslash as it is",
         HandWritten("TANSIVEX replacement record 2", "log 5 6 /logs/a\\x41 b/X.LOG"), RecordForm::Whole,
         "/logs/a\\x41 b/X.LOG"},
        {"this version, escapes read", HandWritten("TANSIVEX replacement record 3", "log 5 6 /logs/a\\x0d\\\\b"),
         RecordForm::Whole, "/logs/a\r\\b"},
        {"this version, an escape never written",
         HandWritten("TANSIVEX replacement record 3", "log 5 6 /logs/a\\x41"), RecordForm::Torn, ""},
        {"this version, a lone backslash at the end",
         HandWritten("TANSIVEX replacement record 3", "log 5 6 /logs/a\\"), RecordForm::Torn, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Record record{};
        Progress progress{};
        ASSERT_EQ(pruner::ParseRecord(c.text, record, progress), c.form);
        if (c.form != RecordForm::Whole)
            continue;
        EXPECT_EQ(record.logPath, c.path);
        EXPECT_EQ(record.log.device, 5u);
        EXPECT_EQ(record.log.inode, 6u);
        EXPECT_EQ(record.work.inode, 8u);
        EXPECT_EQ(record.kept, 70u);
        EXPECT_EQ(record.tailFrom, 102u);
        EXPECT_EQ(progress.phase, Phase::Cut);
    }
}

// Only a record that provably never reached the disk whole may be removed as torn: one that ends
// in its check line but fails it was whole once, or was made by someone else.
TEST(ReplaceRecordTest, OnlyARecordThatNeverReachedTheDiskCountsAsTorn)
{
    const std::string text = pruner::RecordText({Phase::Moving, 40, 0}, Sample());
    std::string flippedBody = text;
    flippedBody[text.find("kept ") + 5] ^= 1;
    std::string holed = text;
    holed.replace(10, 4, std::string(4, '\0'));
    struct Case { const char* why; std::string text; bool never; };
    const Case cases[] = {
        {"empty", "", true},
        {"only the progress line", text.substr(0, text.find("\r\n") + 2), true},
        {"cut inside its check line", text.substr(0, text.size() - 3), true},
        {"cut before its last line end", text.substr(0, text.size() - 1), true},
        {"a piece of NUL bytes that never reached the disk", holed, true},
        {"all NUL bytes", std::string(300, '\0'), true},
        {"whole", text, false},
        {"whole, a byte of the body changed", flippedBody, false},
        {"ends in a check line that is no record's", "P\r\ncheck 0123456789abcdef\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(pruner::NeverReachedTheDisk(c.text), c.never);
    }
}

}  // namespace
