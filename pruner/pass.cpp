// pruner/pass.cpp - the pruning pass. The log is read block by block into one static buffer;
// between blocks only the start of the current line stays (or, for a very long line, its last
// few bytes), and byte offsets in the log are counted so a match in a line that began before
// the buffer can be read again from the line's start. A long log is searched in parts at once,
// the later ones on threads of their own, so the search keeps up with the reads. The kept part
// streams out the same way, each line followed by CR LF; when that would be the log itself, byte
// for byte, nothing is written at all.
#include "pruner/pass.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <string>

#include "calendar/cutoff.h"
#include "platform/aside.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/notes.h"
#include "platform/process.h"
#include "pruner/cut_match.h"
#include "pruner/replace.h"
#include "pruner/scan.h"
#include "pruner/search_key.h"

namespace pruner {
namespace {

std::array<char, PassCarryLimit + PassBlockSize> passBuffer;
// The buffers of the searches aside, for a long log (their pages are only taken when they run).
constexpr std::size_t AsideBlockSize = 256 * 1024;
std::array<char, PassAsideSearches * (PassCarryLimit + AsideBlockSize)> asideBuffer;
constexpr SearchAside PassAside{asideBuffer, PassAsideSearches, PassSplitFrom};

// Short stretches of the kept part gather here, so a log with lone CR line ends is not written
// a line at a time; long stretches go straight from the read buffer to the file.
constexpr std::size_t OutputCapacity = 256 * 1024;
std::array<char, OutputCapacity> outputBuffer;

// The keys of the dates from the cut-off date to today, for a run that cuts at any of them.
DateKeys passDates;

// What the pass looks for: the cut-off date's key, or, with dates, the key of any of the dates.
struct Target {
    std::string_view key;
    const DateKeys* dates;
};

std::size_t LongestKey(const Target& target)
{
    return target.dates == nullptr ? target.key.size() : target.dates->longest;
}

// Whether the text read so far holds a CR and an LF: a text with LFs and not one CR is a log whose
// lines never end, so no line after its first can ever start the kept part.
struct LineEnds {
    bool cr;
    bool lf;
};

void SeeLineEnds(LineEnds& ends, std::string_view data)
{
    if (!ends.cr)
        ends.cr = std::memchr(data.data(), '\r', data.size()) != nullptr;
    if (!ends.lf)
        ends.lf = std::memchr(data.data(), '\n', data.size()) != nullptr;
}

bool OnlyLfLineEnds(const LineEnds& ends)
{
    return ends.lf && !ends.cr;
}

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
    LineEnds ends;               // of the kept part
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
    SeeLineEnds(writer.ends, data);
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

// Takes the bytes just read behind the held ones into the search. After a block that ended in
// CR, an LF at their start belongs to that line's end.
void TakeRead(SearchState& search, std::span<const char> buffer, std::size_t read)
{
    if (search.crPending && read != 0) {
        search.crPending = false;
        if (buffer[search.held] == '\n')
            search.scanFrom = search.held + 1;
    }
    search.held += read;
}

// Scans what the buffer holds from where the search stands.
std::size_t ScanHeld(const SearchState& search, std::span<const char> buffer, const Target& target,
                     const LogTypeRule& rule, BlockEnd end)
{
    const std::string_view text(buffer.data() + search.scanFrom, search.held - search.scanFrom);
    if (target.dates != nullptr)
        return FindFirstDatedLine(text, *target.dates, rule, search.start, end);
    return FindFirstMatchingLine(text, target.key, rule, search.start, end);
}

// The log offset of the line that the scan's answer found.
std::uint64_t MatchingLineOffset(const SearchState& search, std::size_t found)
{
    return found == 0 && search.start == BlockStart::InsideLine ? search.lineOffset
                                                                : search.heldOffset + search.scanFrom + found;
}

// Writes the kept part from the matching line at log offset lineOffset to the end of the text.
// The buffer still holds the log from search.heldOffset up to the read position. Answers what
// the kept part's line ends were.
LineEnds WriteFromLine(platform::File log, platform::File work, std::span<char> buffer, const SearchState& search,
                       std::uint64_t lineOffset, bool textEnded)
{
    KeptWriter writer{work, 0, LineState::AtLineStart, 0, {false, false}};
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
    return writer.ends;
}

// True when the log's text, read again from its start, is byte for byte what its kept part from
// the first line would be: every line ends in CR LF, the last one too, and the text ends with
// the file, not at a Ctrl-Z. The first lone CR or lone LF at the end says no at once; the log is
// then at its start again for the kept part to be written.
bool TextIsItsOwnKeptPart(platform::File log, std::span<char> buffer)
{
    platform::SeekText(log, 0);
    std::uint64_t length = 0;
    bool crLast = false;    // the last byte read is a CR
    bool crLfLast = false;  // the last two bytes read are CR LF
    for (;;) {
        const std::size_t read = platform::ReadText(log, buffer);
        if (read == 0) {
            if (crLfLast && platform::TextEnd(log) == length)
                return true;
            break;
        }
        const std::string_view data(buffer.data(), read);
        const bool lfAfterCr = crLast && data.front() == '\n';
        if ((crLast && !lfAfterCr) || FindLoneCr(data, 0) != data.size())
            break;
        crLfLast = data.back() == '\n' && (read >= 2 ? data[read - 2] == '\r' : lfAfterCr);
        crLast = data.back() == '\r';
        length += read;
    }
    platform::SeekText(log, 0);
    return false;
}

// The kept part from the matching line at lineOffset, or none at all when the log is already it.
Kept KeepFromLine(platform::File log, platform::File work, std::span<char> buffer, const SearchState& search,
                  std::uint64_t lineOffset, bool textEnded)
{
    // A line after the first begins after a CR.
    if (lineOffset != 0) {
        WriteFromLine(log, work, buffer, search, lineOffset, textEnded);
        return {KeptPart::Written, lineOffset, false};
    }
    if (TextIsItsOwnKeptPart(log, buffer))
        return {KeptPart::WholeLog, 0, false};
    const SearchState fromStart{0, 0, 0, BlockStart::AtLineStart, 0, false};
    return {KeptPart::Written, 0, OnlyLfLineEnds(WriteFromLine(log, work, buffer, fromStart, 0, false))};
}

// A log that is the work file or the replacement record under another name would be emptied by
// its own pass: refused.
void RefuseOwnFileAsLog(platform::File log)
{
    const platform::FileIdentity logIdentity = platform::Identify(log);
    for (const std::string_view name : {WorkFileName, RecordName}) {
        platform::FileIdentity other{};
        if (platform::TryIdentify(name, other) && platform::SameFile(other, logIdentity))
            platform::RunTimeError(platform::AccessDenied);
    }
}

// A search of one part of the log on an aside thread. It begins at a line start and searches up
// to the next part's start (or a Ctrl-Z before it), through its own buffer, the same way as the
// pass. It never ends the run: a failed or short read makes it give up, leaving the answer that
// sends the pass through that part itself.
struct AsideJob {
    platform::File log;
    Target target;
    const LogTypeRule* rule;
    std::span<char> buffer;
    std::size_t carryLimit;
    std::uint64_t from;  // the line start where it begins, right after a CR
    std::uint64_t to;    // where the next part begins, or the log's length when the pass began
};
// Where the pass goes on once it has searched up to the part's start without a match: at the
// matching line, or at the line start from which the part's search could not tell (a line that
// may go on past the part, the line a Ctrl-Z cut), no line in between matching.
// crPending: the byte before offset is a CR, so an LF at offset belongs to that line's end.
struct AsideAnswer {
    bool matched;
    std::uint64_t offset;
    bool crPending;
};
struct AsideSearch {
    AsideJob job;
    AsideAnswer answer;
    std::atomic<bool> stop;
    platform::AsideThread thread;
};

constexpr std::uint64_t NoStop = UINT64_MAX;

void SearchPart(const AsideJob& job, const std::atomic<bool>& stop, AsideAnswer& answer)
{
    const std::size_t blockSize = job.buffer.size() - job.carryLimit;
    SearchState search{0, job.from, 0, BlockStart::AtLineStart, job.from, true};
    std::uint64_t to = job.to;
    while (!stop.load(std::memory_order_relaxed)) {
        const std::uint64_t readFrom = search.heldOffset + search.held;
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(blockSize, to - readFrom));
        std::size_t read = 0;
        bool textEnded = false;
        if (!platform::ReadTextAside(job.log, readFrom, job.buffer.subspan(search.held, want), read, textEnded))
            return;
        if (textEnded)
            to = readFrom + read;
        TakeRead(search, job.buffer, read);
        const std::size_t found = ScanHeld(search, job.buffer, job.target, *job.rule, BlockEnd::TextGoesOn);
        if (found != NoMatch) {
            answer = AsideAnswer{true, MatchingLineOffset(search, found), false};
            return;
        }
        CarryPartialLine(search, job.buffer, job.carryLimit, LongestKey(job.target));
        if (readFrom + read == to) {
            const bool atLineStart = search.start == BlockStart::AtLineStart;
            answer = AsideAnswer{false, atLineStart ? search.heldOffset : search.lineOffset,
                                 atLineStart && search.crPending};
            return;
        }
    }
}

// The aside searches of one pass, in the order of their parts.
struct AsideSearches {
    std::array<AsideSearch, MostAsideSearches> parts;
    std::size_t started = 0;
    std::size_t next = 0;  // the first whose answer the pass has not taken yet
};

// Where the next part begins: right after the first CR at or after offset. False when the text
// holds no CR in the buffer's length from there, or it cannot be read.
bool FindPartStart(platform::File log, std::uint64_t offset, std::uint64_t size, std::span<char> buffer,
                   std::uint64_t& start)
{
    std::size_t read = 0;
    bool textEnded = false;
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - offset));
    if (!platform::ReadTextAside(log, offset, buffer.first(want), read, textEnded))
        return false;
    const void* cr = std::memchr(buffer.data(), '\r', read);
    if (cr == nullptr)
        return false;
    start = offset + static_cast<std::uint64_t>(static_cast<const char*>(cr) - buffer.data()) + 1;
    return true;
}

// Splits a long log into parts of about equal length, each beginning at a line start, and
// starts a search of every part but the first, which is the pass's own. A part whose start
// cannot be found joins the part before it.
void StartAsideSearches(AsideSearches& searches, const SearchAside& aside, platform::File log, const Target& target,
                        const LogTypeRule& rule, std::size_t carryLimit)
{
    const std::size_t count = std::min(aside.searches, MostAsideSearches);
    if (count == 0)
        return;
    const std::size_t bufferSize = aside.buffer.size() / count;
    const std::uint64_t size = platform::FileSize(log);
    if (size < aside.minimumSize || bufferSize <= carryLimit)
        return;
    std::uint64_t last = 0;
    for (std::size_t part = 1; part <= count; ++part) {
        const std::span<char> buffer = aside.buffer.subspan((part - 1) * bufferSize, bufferSize);
        std::uint64_t from = 0;
        const std::uint64_t cut = size / (count + 1) * part;
        if (cut <= last || !FindPartStart(log, cut, size, buffer, from) || from >= size)
            continue;
        if (searches.started != 0)
            searches.parts[searches.started - 1].job.to = from;
        searches.parts[searches.started].job = AsideJob{log, target, &rule, buffer, carryLimit, from, size};
        ++searches.started;
        last = from;
    }
    for (std::size_t part = 0; part < searches.started; ++part) {
        AsideSearch& search = searches.parts[part];
        // Until a search has an answer of its own, the pass goes on from the part's start, as
        // if nobody had searched it; so it does when no thread could be started.
        search.answer = AsideAnswer{false, search.job.from, true};
        search.stop.store(false);
        search.thread.Start([&search] { SearchPart(search.job, search.stop, search.answer); });
    }
}

// Where the pass's own search stops: the start of the next part searched aside.
std::uint64_t NextStop(const AsideSearches& searches)
{
    return searches.next < searches.started ? searches.parts[searches.next].job.from : NoStop;
}

AsideAnswer TakeAnswer(AsideSearches& searches)
{
    AsideSearch& search = searches.parts[searches.next++];
    search.thread.Wait();
    return search.answer;
}

// The pass has its answer: the searches of the later parts are no longer wanted.
void EndAsideSearches(AsideSearches& searches)
{
    for (std::size_t part = searches.next; part < searches.started; ++part)
        searches.parts[part].stop.store(true, std::memory_order_relaxed);
    for (std::size_t part = searches.next; part < searches.started; ++part)
        searches.parts[part].thread.Wait();
    searches.next = searches.started;
}

Kept KeepFrom(platform::File log, platform::File work, const Target& target, const LogTypeRule& rule,
              std::span<char> buffer, std::size_t carryLimit, const SearchAside& aside)
{
    const std::size_t blockSize = buffer.size() - carryLimit;
    SearchState search{0, 0, 0, BlockStart::AtLineStart, 0, false};
    AsideSearches searches;
    StartAsideSearches(searches, aside, log, target, rule, carryLimit);
    // A part searched aside begins after a CR.
    LineEnds ends{searches.started != 0, false};
    // Each stretch the pass searches itself ends where the next part searched aside begins.
    std::uint64_t stopAt = NextStop(searches);
    for (;;) {
        const std::uint64_t readFrom = search.heldOffset + search.held;
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(blockSize, stopAt - readFrom));
        const std::size_t read = want == 0 ? 0 : platform::ReadText(log, buffer.subspan(search.held, want));
        const bool stopped = readFrom + read == stopAt;
        const bool textEnded = read == 0 && !stopped;
        if (!ends.cr || !ends.lf)
            SeeLineEnds(ends, std::string_view(buffer.data() + search.held, read));
        TakeRead(search, buffer, read);
        // A stretch that stops at a part's start ends with the CR of a line end: no line is left
        // undecided there.
        const std::size_t found =
            ScanHeld(search, buffer, target, rule, textEnded ? BlockEnd::AtTextEnd : BlockEnd::TextGoesOn);
        if (found != NoMatch) {
            EndAsideSearches(searches);
            return KeepFromLine(log, work, buffer, search, MatchingLineOffset(search, found), textEnded);
        }
        if (textEnded) {
            EndAsideSearches(searches);
            return {KeptPart::None, 0, OnlyLfLineEnds(ends)};
        }
        if (!stopped) {
            CarryPartialLine(search, buffer, carryLimit, LongestKey(target));
            continue;
        }
        // Nothing up to this part: its search says where to go on.
        const AsideAnswer answer = TakeAnswer(searches);
        stopAt = NextStop(searches);
        platform::SeekText(log, answer.offset);
        search = SearchState{0, answer.offset, 0, BlockStart::AtLineStart, answer.offset, answer.crPending};
        if (answer.matched) {
            EndAsideSearches(searches);
            return KeepFromLine(log, work, buffer, search, answer.offset, false);
        }
    }
}

// The remark for a log whose lines end in LF alone: the pass reads it as one line.
std::string NeverCutNote(platform::File log, std::string_view logName)
{
    return platform::Printable(logName) +
           " will never be cut: its lines end in LF alone, and only CR LF or CR ends a line"
           " (sed -i 's/$/\\r/' " + platform::Printable(platform::HostPath(log)) + " converts it)";
}

// The pass for what it looks for; an empty key with no dates matches no line.
void Prune(const LogTypeRule& rule, const Target& target, platform::File log, std::string_view logName)
{
    RefuseOwnFileAsLog(log);
    // A log that another run left half rewritten is not read as if it were whole.
    RefuseLogInRewrite(log, logName);
    // A work file left from before is never reused: a descriptor someone kept open on it would
    // see the kept part.
    platform::RemoveStale(WorkFileName);
    const platform::File work = platform::CreatePrivate(WorkFileName);
    // A kept part the disk cannot take whole is worth nothing, and the log is whole: the work
    // file goes if the run stops before the replacement takes it over.
    platform::EraseIfRunFails(work);
    const bool none = target.dates == nullptr && target.key.empty();
    const Kept kept = none ? Kept{KeptPart::None, 0, false}
                           : KeepFrom(log, work, target, rule, passBuffer, PassCarryLimit, PassAside);
    if (kept.lfLineEnds)
        platform::Note(NeverCutNote(log, logName));
    switch (kept.part) {
    case KeptPart::Written: {
        // What a writer appends from here on is moved behind the kept part by the replacement.
        const std::uint64_t tailFrom = platform::TextEnd(log);
        // The kept part must be on the disk before the log is touched. The replacement goes on
        // with the very files the pass holds, and closes the work file.
        platform::FlushToDisk(work);
        ReplaceLog(work, WorkFileName, log, logName, tailFrom);
        break;
    }
    case KeptPart::WholeLog:
        // Nothing to rewrite: the work file goes as it goes after a replacement.
        platform::KeepIfRunFails();
        platform::Close(work);
        if (!platform::TryDelete(WorkFileName))
            FileTroubleStop(WorkFileName);
        platform::FlushWorkingDirectory();
        break;
    case KeptPart::None:
        platform::KeepIfRunFails();  // the empty work file stays, as after every pass without a match
        platform::Close(work);
        break;
    }
}

// The target of a pass on the day given: the cut-off date's key, or, when the run cuts at later
// dates too, the keys of all the dates from the cut-off date to today. key receives the key.
Target PassTarget(const platform::Date& today, const LogTypeRule& rule, std::uint16_t daysToKeep,
                  calendar::CutoffDate& cutoff, std::string& key)
{
    cutoff = calendar::ComputeCutoff(today.year, today.month, today.day, today.weekday, daysToKeep);
    if (CurrentCutMatch() == CutMatch::OnOrAfter) {
        BuildDateKeys(rule, today, daysToKeep, passDates);
        cutoff = passDates.earliest;
        key = BuildSearchKey(rule, cutoff);
        return {key, &passDates};
    }
    // A day 0 stands for a date before 1900, which no log line carries.
    key = cutoff.day == 0 ? std::string() : BuildSearchKey(rule, cutoff);
    return {key, nullptr};
}

}  // namespace

Kept KeepFromFirstMatch(platform::File log, platform::File work, std::string_view key, const LogTypeRule& rule,
                        std::span<char> buffer, std::size_t carryLimit, const SearchAside& aside)
{
    return KeepFrom(log, work, Target{key, nullptr}, rule, buffer, carryLimit, aside);
}

Kept KeepFromFirstMatch(platform::File log, platform::File work, const DateKeys& dates, const LogTypeRule& rule,
                        std::span<char> buffer, std::size_t carryLimit, const SearchAside& aside)
{
    return KeepFrom(log, work, Target{{}, &dates}, rule, buffer, carryLimit, aside);
}

// Writers that lock wait from here until the log has been replaced: the job holds this one lock
// from its check to its size report.
bool TryOpenJobLog(std::string_view logName, platform::File& log)
{
    if (!platform::TryOpenLog(logName, log))
        return false;
    if (platform::TryLockExclusive(log, LogLockMilliseconds))
        return true;
    platform::Close(log);
    return false;
}

// An empty key stands for a cut-off date that no log line carries: nothing matches, and the work
// file is left empty as for any log without a matching line.
void PruneWithKey(const LogTypeRule& rule, std::string_view key, platform::File log, std::string_view logName)
{
    Prune(rule, Target{key, nullptr}, log, logName);
}

void RunPruningPassOn(const platform::Date& today, const LogTypeRule& rule, platform::File log,
                      std::string_view logName, std::uint16_t daysToKeep)
{
    calendar::CutoffDate cutoff{};
    std::string key;
    Prune(rule, PassTarget(today, rule, daysToKeep, cutoff, key), log, logName);
}

PassPreview PreviewPass(const platform::Date& today, const LogTypeRule& rule, platform::File log,
                        std::string_view logName, std::uint16_t daysToKeep)
{
    PassPreview preview{};
    const Target target = PassTarget(today, rule, daysToKeep, preview.cutoff, preview.key);
    RefuseOwnFileAsLog(log);
    // A half-rewritten log stops a dry run as it stops the real one.
    RefuseLogInRewrite(log, logName);
    // The kept part goes nowhere; only its length is counted.
    const platform::File sink = platform::OpenDiscard();
    const bool none = target.dates == nullptr && target.key.empty();
    const Kept kept = none ? Kept{KeptPart::None, 0, false}
                           : KeepFrom(log, sink, target, rule, passBuffer, PassCarryLimit, PassAside);
    if (kept.lfLineEnds)
        platform::Note(NeverCutNote(log, logName));
    preview.matched = kept.part != KeptPart::None;
    preview.matchOffset = kept.matchOffset;
    preview.logSize = platform::FileSize(log);
    // A log that is its own kept part is all kept, though nothing was written.
    preview.keptSize = kept.part == KeptPart::WholeLog ? preview.logSize : platform::BytesWritten(sink);
    // The match begins a line, so every CR before it ended one; the LF of a CR LF pair is no end
    // of its own, and neither is a lone LF.
    // Without a match, cutting at later dates too, the line after the last is counted: a job on
    // the activity log cuts at this run's own lines there.
    const std::uint64_t countTo = preview.matched ? preview.matchOffset
                                  : CurrentCutMatch() == CutMatch::OnOrAfter ? preview.logSize
                                                                             : 0;
    preview.matchLine = 1;
    for (std::uint64_t at = 0; at < countTo;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(passBuffer.size(), countTo - at));
        const std::size_t read = platform::ReadAt(log, at, std::span<char>(passBuffer.data(), want));
        if (read == 0)
            break;
        preview.matchLine += static_cast<std::uint64_t>(std::count(passBuffer.data(), passBuffer.data() + read, '\r'));
        at += read;
    }
    platform::Close(sink);
    return preview;
}

}  // namespace pruner
