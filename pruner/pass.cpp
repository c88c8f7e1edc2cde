// pruner/pass.cpp - the pruning pass. The log is read block by block into one static buffer;
// between blocks only the start of the current line stays (or, for a very long line, its last
// few bytes), and byte offsets in the log are counted so a match in a line that began before
// the buffer can be read again from the line's start. A long log is searched in parts at once,
// the later ones on threads of their own (pruner/pass_aside.cpp), so the search keeps up with
// the reads. The kept part streams out the same way, each line followed by CR LF; when that
// would be the log itself, byte for byte, nothing is written at all.
#include "pruner/pass.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "calendar/cutoff.h"
#include "calendar/text.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/notes.h"
#include "platform/process.h"
#include "pruner/archive.h"
#include "pruner/job.h"
#include "pruner/pass_aside.h"
#include "pruner/pass_search.h"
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

// The keys of the dates from the cut-off date to today, for a run that cuts at any of them.
DateKeys passDates;

// The pass's own buffer and its searches aside.
const PassMemory PassMemoryOfTheRun{passBuffer, PassCarryLimit, PassAside};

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

// A log whose text ends in the middle of a line is looked at again, at most this often, to see
// whether an append under way was behind it.
constexpr int MostEndLooks = 8;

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

// The line the kept part begins with: its offset in the log, and whether the log's text had
// already ended when the search found it (nothing more to read behind what the buffer holds).
struct FirstKeptLine {
    std::uint64_t offset;
    TextRead text;
};

// Writes the kept part from the matching line to the end of the text. The buffer still holds the
// log from search.heldOffset up to the read position. Answers what the kept part's line ends were.
LineEnds WriteFromLine(const PassFiles& files, std::span<char> buffer, const SearchState& search, FirstKeptLine line)
{
    KeptWriter writer{files.work, 0, LineState::AtLineStart, 0, {false, false}};
    if (line.offset >= search.heldOffset) {
        const auto inBuffer = static_cast<std::size_t>(line.offset - search.heldOffset);
        WriteKept(writer, std::string_view(buffer.data() + inBuffer, search.held - inBuffer));
    } else {
        platform::SeekText(files.log, line.offset);
        line.text = TextRead::GoesOn;
    }
    // A last line without its line end gets one, unless the log goes on after all: an append
    // under way may show only its first bytes when the text seems to end, and a line end put
    // there would cut its line in two.
    for (int look = 1;; ++look) {
        while (line.text == TextRead::GoesOn) {
            const std::size_t read = platform::ReadText(files.log, buffer);
            line.text = read == 0 ? TextRead::Ended : TextRead::GoesOn;
            WriteKept(writer, std::string_view(buffer.data(), read));
        }
        if (writer.state == LineState::AtLineStart || files.writes == JobWrites::LeftOut || look == MostEndLooks ||
            !platform::TextGoesOn(files.log))
            break;
        line.text = TextRead::GoesOn;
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

// The same answer as TextIsItsOwnKeptPart, with the text cut into parts that the aside threads
// check at once beside this one, so that a log that needs no change costs about one read of it
// rather than a read on one thread. Each part is checked for a CR without its LF, the byte after
// the part included; then only the text's end is left to look at: its last two bytes must be
// CR LF, and a Ctrl-Z anywhere has already said no. A text that grows meanwhile is judged on what
// it held when the check began; what was appended is left as it is, as the log is. The log stays
// at its start for the kept part to be written.
bool TextIsItsOwnKeptPartAside(platform::File log, std::span<char> buffer, const SearchAside& aside)
{
    const std::uint64_t size = platform::FileSize(log);
    if (size < 2 || !TextHasOnlyCrLf(aside, log, buffer, size))
        return false;
    std::array<char, 2> last{};
    std::size_t got = 0;
    bool ended = false;
    return platform::ReadTextAside(log, size - 2, last, got, ended) && got == 2 && last[0] == '\r' && last[1] == '\n';
}

// The kept part from the matching line, or none at all when the log is already it.
Kept KeepFromLine(const PassFiles& files, const PassMemory& memory, const SearchState& search, FirstKeptLine line)
{
    const platform::File log = files.log;
    const std::span<char> buffer = memory.buffer;
    const SearchAside& aside = memory.aside;
    // A line after the first begins after a CR.
    if (line.offset != 0) {
        WriteFromLine(files, buffer, search, line);
        return {KeptPart::Written, line.offset, false};
    }
    // The plain check, in order on this thread, stays for the logs too short to split.
    const bool whole = aside.searches == 0 || platform::FileSize(log) < aside.minimumSize
                           ? TextIsItsOwnKeptPart(log, buffer)
                           : TextIsItsOwnKeptPartAside(log, buffer, aside);
    platform::SeekText(log, 0);
    if (whole)
        return {KeptPart::WholeLog, 0, false};
    const SearchState fromStart{0, 0, 0, BlockStart::AtLineStart, 0, false};
    return {KeptPart::Written, 0, OnlyLfLineEnds(WriteFromLine(files, buffer, fromStart, {0, TextRead::GoesOn}))};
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

}  // namespace

Kept KeepFrom(const PassFiles& files, const Target& target, const LogTypeRule& rule, const PassMemory& memory)
{
    const platform::File log = files.log;
    const std::span<char> buffer = memory.buffer;
    const std::size_t carryLimit = memory.carryLimit;
    const SearchAside& aside = memory.aside;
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
            return KeepFromLine(files, memory, search,
                                {MatchingLineOffset(search, found), textEnded ? TextRead::Ended : TextRead::GoesOn});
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
            return KeepFromLine(files, memory, search, {answer.offset, TextRead::GoesOn});
        }
    }
}

namespace {

// The remark for a log whose lines end in LF alone: the pass reads it as one line.
std::string NeverCutNote(platform::File log, std::string_view logName)
{
    return platform::Printable(logName) +
           " will never be cut: its lines end in LF alone, and only CR LF or CR ends a line"
           " (sed -i 's/$/\\r/' " + platform::Printable(platform::HostPath(log)) + " converts it)";
}

// For a log that holds no line of the cut-off day: how many bytes off its front a cut at the
// first line of the cut-off day or a later one (--on-or-after) would take, 0 for none. The log is
// searched again from its start for those days, which only such a log costs.
std::uint64_t BytesALaterDayWouldCut(const platform::Date& today, const Job& job)
{
    const LogTypeRule& rule = *job.rule;
    BuildDateKeys(rule, today, job.daysToKeep, passDates);
    platform::SeekText(job.log.file, 0);
    const platform::File sink = platform::OpenDiscard();
    const Kept kept = KeepFrom({job.log.file, sink, JobWrites::LeftOut}, Target{{}, &passDates}, rule, PassMemoryOfTheRun);
    platform::Close(sink);
    return kept.part == KeptPart::None ? 0 : kept.matchOffset;
}

// A log kept whole night after night for want of a line of one day says why, when cutting at a
// later day would have cut it.
std::uint64_t NoteGap(const platform::Date& today, const Job& job, const calendar::CutoffDate& cutoff)
{
    if (job.cutMatch == CutMatch::OnOrAfter || cutoff.day == 0)
        return 0;
    const std::uint64_t cut = BytesALaterDayWouldCut(today, job);
    if (cut == 0)
        return 0;
    const std::string date = calendar::ZeroPad(cutoff.month, 2) + "-" + calendar::ZeroPad(cutoff.day, 2) + "-" +
                             std::to_string(calendar::FourDigitYear(cutoff.yy));
    platform::NoteUnlessQuiet(platform::Printable(job.logName) + " has no line of " + date +
                   ", the cut-off day: kept whole; --on-or-after would cut " + std::to_string(cut) + " bytes off it");
    return cut;
}

// The target of a pass on the day given: the cut-off date's key, or, when the run cuts at later
// dates too, the keys of all the dates from the cut-off date to today. key receives the key.
Target PassTarget(const platform::Date& today, const Job& job, calendar::CutoffDate& cutoff, std::string& key)
{
    const LogTypeRule& rule = *job.rule;
    cutoff = calendar::ComputeCutoff(today, job.daysToKeep);
    if (job.cutMatch == CutMatch::OnOrAfter) {
        BuildDateKeys(rule, today, job.daysToKeep, passDates);
        cutoff = passDates.earliest;
        key = BuildSearchKey(rule, cutoff);
        return {key, &passDates};
    }
    // A day 0 stands for a date before 1900, which no log line carries.
    key = cutoff.day == 0 ? std::string() : BuildSearchKey(rule, cutoff);
    return {key, nullptr};
}

// The work file of a real pass. One left from before is never reused: a descriptor someone kept
// open on it would see the kept part. A kept part the disk cannot take whole is worth nothing,
// and the log is whole: the work file goes if the run stops before the replacement takes it over.
platform::File CreateWorkFile()
{
    platform::RemoveStale(WorkFileName);
    const platform::File work = platform::CreatePrivate(WorkFileName);
    platform::EraseIfRunFails(work);
    return work;
}

// The pass for what it looks for; an empty key with no dates matches no line. A job whose writes
// are left out reads the log the same way, its kept part going to a sink that keeps nothing, and
// changes no file; found receives what the pass found, and for such a job the sizes.
// What the pass for a log came to: what it kept, and how the rewrite ended when it wrote a kept part.
struct Pruned {
    KeptPart part;
    Rewritten rewritten;
};

Pruned Prune(Job& job, const Target& target, PassPreview& found)
{
    const platform::File log = job.log.file;
    const std::string_view logName = job.logName;
    RefuseOwnFileAsLog(log);
    // A log that another run left half rewritten is not read as if it were whole, nor previewed.
    RefuseLogInRewrite(log, logName);
    const bool writes = job.writes == JobWrites::Real;
    const platform::File work = writes ? CreateWorkFile() : platform::OpenDiscard();
    const bool none = target.dates == nullptr && target.key.empty();
    const Kept kept = none ? Kept{KeptPart::None, 0, false}
                           : KeepFrom({log, work, job.writes}, target, *job.rule, PassMemoryOfTheRun);
    if (kept.lfLineEnds)
        platform::Note(NeverCutNote(log, logName));
    found.matched = kept.part != KeptPart::None;
    found.matchOffset = kept.matchOffset;
    if (!writes) {
        found.logSize = platform::FileSize(log);
        // A log that is its own kept part is all kept, though nothing was written.
        found.keptSize = kept.part == KeptPart::WholeLog ? found.logSize : platform::BytesWritten(work);
        platform::Close(work);
        return {kept.part, Rewritten::Done};
    }
    switch (kept.part) {
    case KeptPart::Written: {
        // What a writer appends from here on is moved behind the kept part by the replacement.
        const std::uint64_t tailFrom = platform::TextEnd(log);
        // The kept part must be on the disk before the log is touched. The replacement goes on
        // with the very files the pass holds, and closes the work file.
        platform::FlushToDisk(work);
        RefuseRewriteWithoutRoom(job, work, WorkFileName, tailFrom);
        ArchiveCutBytes(job, kept.matchOffset, tailFrom);
        return {kept.part, ReplaceLog(job, work, WorkFileName, tailFrom)};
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
    return {kept.part, Rewritten::Done};
}

// The job's pass on the day given: what it found, and, without a match, the note of a later day
// that would have cut the log; and how the rewrite ended, for a pass that wrote a kept part.
struct Passed {
    PassPreview found;
    Rewritten rewritten;
};

Passed Pass(const platform::Date& today, Job& job)
{
    Passed passed{{}, Rewritten::Done};
    PassPreview& found = passed.found;
    const Target target = PassTarget(today, job, found.cutoff, found.key);
    const Pruned pruned = Prune(job, target, found);
    if (pruned.part == KeptPart::None)
        found.laterDayCut = NoteGap(today, job, found.cutoff);
    passed.rewritten = pruned.rewritten;
    return passed;
}

}  // namespace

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

Rewritten RunPruningPassOn(const platform::Date& today, Job& job)
{
    return Pass(today, job).rewritten;
}

std::uint64_t LineNumberAt(platform::File log, std::uint64_t offset)
{
    // Every CR before a line start ended a line; the LF of a CR LF pair is no end of its own, and
    // neither is a lone LF.
    std::uint64_t line = 1;
    for (std::uint64_t at = 0; at < offset;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(passBuffer.size(), offset - at));
        const std::size_t read = platform::ReadAt(log, at, std::span<char>(passBuffer.data(), want));
        if (read == 0)
            break;
        line += static_cast<std::uint64_t>(std::count(passBuffer.data(), passBuffer.data() + read, '\r'));
        at += read;
    }
    return line;
}

PassPreview PreviewPass(const platform::Date& today, Job& job)
{
    PassPreview preview = Pass(today, job).found;
    preview.matchLine = preview.matched ? LineNumberAt(job.log.file, preview.matchOffset) : 1;
    return preview;
}

void SearchHeldText(const platform::Date& today, const Job& job, std::string_view text, PassPreview& found)
{
    const Target target = PassTarget(today, job, found.cutoff, found.key);
    const std::size_t match = target.dates != nullptr ? FindFirstDatedLine(text, *target.dates, *job.rule)
                              : target.key.empty()    ? NoMatch
                                                      : FindFirstMatchingLine(text, target.key, *job.rule);
    found.matched = match != NoMatch;
    found.matchOffset = found.matched ? match : 0;
}

}  // namespace pruner
