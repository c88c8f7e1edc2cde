// pruner/pass.cpp - the pruning pass. The log is read block by block into one static buffer;
// between blocks only the start of the current line stays (or, for a very long line, its last
// few bytes), and byte offsets in the log are counted so a match in a line that began before
// the buffer can be read again from the line's start. The kept part streams out the same way,
// each line followed by CR LF.
#include "pruner/pass.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "calendar/cutoff.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/process.h"
#include "pruner/replace.h"
#include "pruner/scan.h"
#include "pruner/search_key.h"

namespace pruner {
namespace {

std::array<char, PassCarryLimit + PassBlockSize> passBuffer;

// Short stretches of the kept part gather here, so a log with lone CR line ends is not written
// a line at a time; long stretches go straight from the read buffer to the file.
constexpr std::size_t OutputCapacity = 256 * 1024;
std::array<char, OutputCapacity> outputBuffer;

enum class LineState : std::uint8_t {
    AtLineStart,  // nothing of the current line written yet
    AfterCr,      // the last byte was a CR; an LF may still follow in the next block
    InLine,       // part of a line written, its line end not yet
};
struct KeptWriter {
    platform::File file;
    std::size_t used;          // bytes waiting in outputBuffer
    LineState state;
    std::size_t notWrittenBack;  // bytes written since the disk was last asked to start on them
};

// The disk starts on the kept part while the pass is still writing it, so the flush before the
// log is touched waits for less.
constexpr std::size_t WriteBackStep = 8 << 20;

void WriteOut(KeptWriter& writer, std::string_view data)
{
    platform::WriteAll(writer.file, data);
    writer.notWrittenBack += data.size();
    if (writer.notWrittenBack >= WriteBackStep) {
        platform::StartWriteBack(writer.file);
        writer.notWrittenBack = 0;
    }
}

void Flush(KeptWriter& writer)
{
    if (writer.used == 0)
        return;
    WriteOut(writer, std::string_view(outputBuffer.data(), writer.used));
    writer.used = 0;
}

void Append(KeptWriter& writer, std::string_view data)
{
    if (writer.used + data.size() > OutputCapacity)
        Flush(writer);
    if (data.size() >= OutputCapacity) {
        WriteOut(writer, data);
        return;
    }
    std::memcpy(outputBuffer.data() + writer.used, data.data(), data.size());
    writer.used += data.size();
}

// True when data ends with the LF of a CR LF pair, its CR the byte before or, for data that is
// that LF alone, the last byte of the stretch before.
bool EndsWithCrLf(std::string_view data, LineState before)
{
    if (data.back() != '\n')
        return false;
    return data.size() >= 2 ? data[data.size() - 2] == '\r' : before == LineState::AfterCr;
}

// Passes the next stretch of the kept part on, giving every lone CR its LF. A CR at the end of
// data waits for the next stretch to tell whether an LF follows it.
void WriteKept(KeptWriter& writer, std::string_view data)
{
    if (data.empty())
        return;
    const LineState before = writer.state;
    if (before == LineState::AfterCr && data.front() != '\n')
        Append(writer, "\n");
    std::size_t from = 0;
    for (std::size_t cr = FindLoneCr(data, 0); cr != data.size(); cr = FindLoneCr(data, from)) {
        Append(writer, data.substr(from, cr + 1 - from));
        Append(writer, "\n");
        from = cr + 1;
    }
    Append(writer, data.substr(from));

    if (data.back() == '\r')
        writer.state = LineState::AfterCr;
    else if (EndsWithCrLf(data, before))
        writer.state = LineState::AtLineStart;
    else
        writer.state = LineState::InLine;
}

// Ends the kept part: a last line without its line end, or with a CR alone, gets CR LF.
void FinishKept(KeptWriter& writer)
{
    if (writer.state == LineState::AfterCr)
        Append(writer, "\n");
    else if (writer.state == LineState::InLine)
        Append(writer, "\r\n");
    Flush(writer);
}

// Where the search stands between two blocks.
struct SearchState {
    std::size_t held;          // bytes of the buffer in use, carried and read
    std::uint64_t heldOffset;  // the log offset of the buffer's first byte
    std::size_t scanFrom;      // where in the buffer the next scan begins
    BlockStart start;          // whether the scan begins at a line start
    std::uint64_t lineOffset;  // the log offset of the line that holds the scan's first byte
    bool crPending;            // the last block ended in CR: an LF at the next one's start ends that line
};

// Keeps what the next scan needs at the buffer's front: the current partial line when it is
// short, otherwise the bytes in which a key reaching into the next block may begin.
void CarryPartialLine(SearchState& search, std::span<char> buffer, std::size_t carryLimit, std::size_t keyLength)
{
    const std::string_view text(buffer.data() + search.scanFrom, search.held - search.scanFrom);
    std::size_t lineFrom = search.scanFrom;
    bool lineStartHeld = search.start == BlockStart::AtLineStart;
    const std::size_t cr = FindLastCr(text);
    if (cr != NoMatch) {
        lineFrom = search.scanFrom + cr + 1;
        lineStartHeld = true;
        if (lineFrom == search.held)
            search.crPending = true;
        else if (buffer[lineFrom] == '\n')
            ++lineFrom;
    }
    if (lineStartHeld)
        search.lineOffset = search.heldOffset + lineFrom;

    std::size_t keepFrom = lineFrom;
    search.start = BlockStart::AtLineStart;
    if (!lineStartHeld || search.held - lineFrom > carryLimit) {
        keepFrom = search.held - std::min(search.held - lineFrom, keyLength);
        search.start = BlockStart::InsideLine;
    }
    std::memmove(buffer.data(), buffer.data() + keepFrom, search.held - keepFrom);
    search.heldOffset += keepFrom;
    search.held -= keepFrom;
    search.scanFrom = 0;
}

// Writes the kept part from the matching line at log offset lineOffset to the end of the text.
// The buffer still holds the log from search.heldOffset up to the read position.
void WriteFromLine(platform::File log, platform::File work, std::span<char> buffer, const SearchState& search,
                   std::uint64_t lineOffset, bool textEnded)
{
    KeptWriter writer{work, 0, LineState::AtLineStart, 0};
    if (lineOffset >= search.heldOffset) {
        const auto inBuffer = static_cast<std::size_t>(lineOffset - search.heldOffset);
        WriteKept(writer, std::string_view(buffer.data() + inBuffer, search.held - inBuffer));
    } else {
        platform::SeekText(log, lineOffset);
        textEnded = false;
    }
    while (!textEnded) {
        const std::size_t read = platform::ReadText(log, buffer);
        textEnded = read == 0;
        WriteKept(writer, std::string_view(buffer.data(), read));
    }
    FinishKept(writer);
}

// The log the pass reads, opened for reading and writing and locked for the job, so that writers
// that lock wait until the log has been replaced. The job's check found it free a moment ago; a
// log locked since then, or gone, ends the run. A log that is the work file or the replacement
// record under another name would be emptied by its own pass: refused too.
platform::File OpenLogForPass(std::string_view logName)
{
    const platform::File log = platform::OpenLog(logName);
    if (!platform::TryLockExclusive(log, LogLockMilliseconds))
        platform::RunTimeError(platform::AccessDenied);
    const platform::FileIdentity logIdentity = platform::Identify(log);
    for (const std::string_view name : {WorkFileName, RecordName}) {
        platform::FileIdentity other{};
        if (platform::TryIdentify(name, other) && platform::SameFile(other, logIdentity))
            platform::RunTimeError(platform::AccessDenied);
    }
    return log;
}

}  // namespace

bool KeepFromFirstMatch(platform::File log, platform::File work, std::string_view key, const LogTypeRule& rule,
                        std::span<char> buffer, std::size_t carryLimit, std::uint64_t* matchOffset)
{
    const std::size_t blockSize = buffer.size() - carryLimit;
    SearchState search{0, 0, 0, BlockStart::AtLineStart, 0, false};
    for (;;) {
        const std::size_t read = platform::ReadText(log, buffer.subspan(search.held, blockSize));
        const bool textEnded = read == 0;
        if (search.crPending && !textEnded) {
            search.crPending = false;
            if (buffer[search.held] == '\n')
                search.scanFrom = search.held + 1;
        }
        search.held += read;

        const std::string_view text(buffer.data() + search.scanFrom, search.held - search.scanFrom);
        const std::size_t found = FindFirstMatchingLine(text, key, rule, search.start,
                                                        textEnded ? BlockEnd::AtTextEnd : BlockEnd::TextGoesOn);
        if (found != NoMatch) {
            const std::uint64_t lineOffset = found == 0 && search.start == BlockStart::InsideLine
                                                 ? search.lineOffset
                                                 : search.heldOffset + search.scanFrom + found;
            if (matchOffset != nullptr)
                *matchOffset = lineOffset;
            WriteFromLine(log, work, buffer, search, lineOffset, textEnded);
            return true;
        }
        if (textEnded)
            return false;
        CarryPartialLine(search, buffer, carryLimit, key.size());
    }
}

// An empty key stands for a cut-off date that no log line carries: nothing matches, and the work
// file is left empty as for any log without a matching line.
void PruneWithKey(const LogTypeRule& rule, std::string_view key, std::string_view logName)
{
    const platform::File log = OpenLogForPass(logName);
    const platform::File work = platform::CreatePrivate(WorkFileName);
    const bool matched = !key.empty() && KeepFromFirstMatch(log, work, key, rule, passBuffer, PassCarryLimit);
    if (matched) {
        // What a writer appends from here on is moved behind the kept part by the replacement.
        const std::uint64_t tailFrom = platform::TextEnd(log);
        // The kept part must be on the disk before the log is touched.
        platform::FlushToDisk(work);
        platform::Close(work);
        ReplaceLog(WorkFileName, logName, log, tailFrom);
    } else {
        platform::Close(work);
    }
    platform::Close(log);
}

void RunPruningPassOn(const platform::Date& today, const LogTypeRule& rule, std::string_view logName,
                      std::uint16_t daysToKeep)
{
    const calendar::CutoffDate cutoff =
        calendar::ComputeCutoff(today.year, today.month, today.day, today.weekday, daysToKeep);
    // A day 0 stands for a date before 1900, which no log line carries.
    PruneWithKey(rule, cutoff.day == 0 ? std::string() : BuildSearchKey(rule, cutoff), logName);
}

PassPreview PreviewPass(const platform::Date& today, const LogTypeRule& rule, std::string_view logName,
                        std::uint16_t daysToKeep)
{
    PassPreview preview{};
    preview.cutoff = calendar::ComputeCutoff(today.year, today.month, today.day, today.weekday, daysToKeep);
    if (preview.cutoff.day != 0)
        preview.key = BuildSearchKey(rule, preview.cutoff);
    const platform::File log = OpenLogForPass(logName);
    // The kept part goes nowhere; only its length is counted.
    const platform::File sink = platform::OpenDiscard();
    preview.matched = !preview.key.empty() &&
                      KeepFromFirstMatch(log, sink, preview.key, rule, passBuffer, PassCarryLimit, &preview.matchOffset);
    preview.keptSize = platform::BytesWritten(sink);
    preview.logSize = platform::FileSize(log);
    // The match begins a line, so every CR before it ended one; the LF of a CR LF pair is no end
    // of its own, and neither is a lone LF.
    preview.matchLine = 1;
    for (std::uint64_t at = 0; preview.matched && at < preview.matchOffset;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(passBuffer.size(), preview.matchOffset - at));
        const std::size_t read = platform::ReadAt(log, at, std::span<char>(passBuffer.data(), want));
        if (read == 0)
            break;
        preview.matchLine += static_cast<std::uint64_t>(std::count(passBuffer.data(), passBuffer.data() + read, '\r'));
        at += read;
    }
    platform::Close(sink);
    platform::Close(log);
    return preview;
}

void RunPruningPass(const LogTypeRule& rule, std::string_view logName, std::uint16_t daysToKeep)
{
    RunPruningPassOn(platform::Today(), rule, logName, daysToKeep);
}

}  // namespace pruner
