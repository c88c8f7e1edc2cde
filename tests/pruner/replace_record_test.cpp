// tests/pruner/replace_record_test.cpp - the replacement record's text: what the writer makes the
// parser reads back, and a record cut short, damaged or of an earlier version is told apart.
#include "pruner/replace_record.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
