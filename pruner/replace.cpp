// pruner/replace.cpp - the kept part put in the log's place. The log is
// rewritten in place, never emptied: the kept part goes over its front, what a writer appended
// since the pass is moved down behind it, and only then is the log cut to its new length, so a
// program that appends to the log meanwhile loses nothing but what it appends between the last
// look at the log's end and the cut, a few system calls apart. A log that grows instead is
// lengthened first, in one step, and what a writer appends then lands behind its new text.
//
// A power cut may lose any write that was not flushed, so the replacement record, and the mark
// the log carries, say nothing about the log that is not on the disk already. It relies on what
// ext4 and xfs give: names, sizes and extended attributes reach the disk in the order they were
// changed, a flush of any file takes every such change before it along, and a write that was
// not flushed may be lost or torn in pieces of 4 KiB on its own (btrfs orders less than that).
// Only what a writer appended in the last moments before the cut is moved without a flush, over
// NUL bytes that are on the disk: a later run tells from them whether it got there.
// Finishing a replacement that an earlier run left unfinished is roll_forward.cpp's.
#include "pruner/replace.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "calendar/text.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/marks.h"
#include "platform/notes.h"
#include "platform/process.h"
#include "platform/space.h"
#include "pruner/activity_log.h"
#include "pruner/archive.h"
#include "pruner/chirp.h"
#include "pruner/job.h"
#include "pruner/pass.h"
#include "pruner/rewrite.h"

namespace pruner {
namespace {

constexpr std::size_t CopyBufferSize = 65521;
// How much of the log before the cut is read again after it: a program that cut the log shorter
// just before would have left NUL bytes there.
constexpr std::size_t CutCheckLength = 4096;
// A log that grows is looked at again until its end stands still while the record is saved, at
// most this often.
constexpr int MostLooks = 8;
// A log that a writer appends to while the mark and the record reach the disk has its new lines
// moved behind the kept part, and the mark set again, at most this often before the cut.
constexpr int MostCutRounds = 8;
// Once the mark and the record are on the disk, what a writer appended meanwhile is moved without
// a flush, into a room of NUL bytes left in front of the mark, at most this large, in at most
// this many looks at the log's end.
constexpr std::size_t MostQuickRoom = 32768;
constexpr int MostQuickLooks = 32;

}  // namespace

// Taken before any file of the copy is touched, so that a heap that cannot supply it leaves both
// files as they are.
CopyBuffer TakeCopyBuffer()
{
    CopyBuffer buffer(new (std::nothrow) char[CopyBufferSize]);
    if (!buffer)
        platform::RunTimeError(platform::HeapOverflow);
    return buffer;
}

std::uint64_t Growth(const Record& record)
{
    return record.kept - record.tailFrom;
}

bool Grows(const Record& record)
{
    return record.kept > record.tailFrom;
}

void SaveProgress(Rewrite& rewrite, const Progress& progress, Durability durability)
{
    const std::string line = ProgressLine(progress);
    if (platform::WriteAt(rewrite.recordFile, 0, line) != line.size())
        platform::RunTimeError(platform::DiskWriteError);
    if (durability == Durability::Flushed)
        platform::FlushToDisk(rewrite.recordFile);
    rewrite.progress = progress;
}

std::string CutShortReason()
{
    return "another program cut the log short during its rewrite, and finishing it now would overwrite what "
           "was logged since";
}

namespace {

std::span<char> Whole(const CopyBuffer& buffer)
{
    return {buffer.get(), CopyBufferSize};
}

// Another program cut the log short during the rewrite (a rotation that truncates it, say):
// writing on would leave NUL bytes where the log was cut, and finishing later would overwrite
// what was logged since. The record says so for good and is set aside with the whole work file,
// so that the next run prunes this log and the others as usual; the run record says so, and the
// note is the stop's reason, for the file-trouble stop or for the skip of the log.
Rewritten GiveUpCutLog(Rewrite& rewrite)
{
    SaveProgress(rewrite, {Phase::Spoiled, 0, 0});
    const std::vector<std::string> lines = SetAsideSpoiledRewrite(rewrite);
    platform::FileIdentity activityLog{};
    if (rewrite.runRecordOpen &&
        (!platform::TryIdentify(ActivityLogName, activityLog) || !platform::SameFile(activityLog, rewrite.record.log)))
        for (const std::string& line : lines)
            WriteActivityLine(calendar::CutText(line));
    std::string note;
    for (const std::string& line : lines)
        note += (note.empty() ? "" : " ") + line;
    platform::NoteStop(note);
    // Where no name was free to set them aside, the record and the work file hold the directory:
    // a later job of this run would take the kept part for a stale work file. The run ends here.
    if (!NamesFreed())
        FileTroubleStop(rewrite.logName);
    return Rewritten::Spoiled;
}

Rewritten RefuseCutLog(Rewrite& rewrite, std::uint64_t atLeast)
{
    if (platform::FileSize(rewrite.log) < atLeast)
        return GiveUpCutLog(rewrite);
    return Rewritten::Done;
}

// One write over the log, where the log is at least atLeast bytes long. Its size is looked at
// after the write as well as before: a write lengthens a log that was cut short, so only the size
// right after it tells.
Rewritten WriteOverLog(Rewrite& rewrite, std::uint64_t offset, std::span<const char> bytes, std::uint64_t atLeast)
{
    if (RefuseCutLog(rewrite, atLeast) == Rewritten::Spoiled)
        return Rewritten::Spoiled;
    if (platform::WriteAt(rewrite.log, offset, bytes) != bytes.size())
        FileTroubleStop(rewrite.logName);
    return RefuseCutLog(rewrite, atLeast);
}

// Every byte of the work file over the front of the log, block by block: one read and at most one
// write per block. A log that takes fewer bytes than were read (a full disk) is file trouble.
Rewritten CopyOverFront(Rewrite& rewrite, std::uint64_t logAtLeast)
{
    for (std::uint64_t offset = 0;;) {
        const std::size_t read = platform::ReadAt(rewrite.work, offset, Whole(rewrite.buffer));
        if (read == 0)
            return Rewritten::Done;
        if (WriteOverLog(rewrite, offset, std::span<const char>(rewrite.buffer.get(), read), logAtLeast) ==
            Rewritten::Spoiled)
            return Rewritten::Spoiled;
        offset += read;
    }
}

// How far the tail has been moved down, unless the rewrite was given up on the way.
struct TailMoved {
    Rewritten rewritten;
    std::uint64_t moved;
};

// Moves the log's tail, the bytes from tailFrom on, down behind the kept part, from the moved
// bytes on, until a read finds the log's end; returns how many are moved then. No step moves more
// than the distance, so none writes over a byte not read yet; and none writes over a byte that
// the saved progress still needs, so a run after a power cut can make the steps since it again:
// before a step would, the log is flushed and the progress saved.
TailMoved MoveTailDown(Rewrite& rewrite, std::uint64_t moved)
{
    const Record& record = rewrite.record;
    const std::uint64_t distance = record.tailFrom - record.kept;
    const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(CopyBufferSize, distance));
    for (;;) {
        const std::uint64_t saved = rewrite.progress.phase == Phase::Moving ? rewrite.progress.first : 0;
        if (moved + step > saved + distance) {
            platform::FlushToDisk(rewrite.log);
            SaveProgress(rewrite, {Phase::Moving, moved, 0});
        }
        if (RefuseCutLog(rewrite, record.tailFrom + moved) == Rewritten::Spoiled)
            return {Rewritten::Spoiled, moved};
        const std::size_t read =
            platform::ReadAt(rewrite.log, record.tailFrom + moved, std::span<char>(rewrite.buffer.get(), step));
        if (read == 0)
            return {Rewritten::Done, moved};
        if (WriteOverLog(rewrite, record.kept + moved, std::span<const char>(rewrite.buffer.get(), read),
                         record.tailFrom + moved + read) == Rewritten::Spoiled)
            return {Rewritten::Spoiled, moved};
        moved += read;
    }
}

// The cut at cutAt, right after the last look at the log's end: what a writer appends after that
// look is lost. The bytes before the cut, as they stood before the look, are compared with the
// log after it: a program that cut the log shorter in between would have left NUL bytes there,
// and the cut, which lengthens such a log, would have hidden it.
Rewritten CutAndCheck(Rewrite& rewrite, std::uint64_t cutAt, std::span<const char> before)
{
    platform::CutAt(rewrite.log, cutAt);
    const std::span<char> after(rewrite.buffer.get() + CutCheckLength, before.size());
    if (platform::ReadAt(rewrite.log, cutAt - before.size(), after) != before.size() ||
        std::memcmp(before.data(), after.data(), before.size()) != 0)
        return GiveUpCutLog(rewrite);
    return Rewritten::Done;
}

// The bytes before the cut, unless the log no longer reaches as far.
struct BeforeCut {
    Rewritten rewritten;
    std::span<char> bytes;
};

// The bytes before cutAt, as far back as the comparison after the cut reaches.
BeforeCut ReadBeforeCut(Rewrite& rewrite, std::uint64_t cutAt)
{
    const auto checked = static_cast<std::size_t>(std::min<std::uint64_t>(CutCheckLength, cutAt));
    const std::span<char> before(rewrite.buffer.get(), checked);
    if (platform::ReadAt(rewrite.log, cutAt - checked, before) != checked)
        return {GiveUpCutLog(rewrite), {}};
    return {Rewritten::Done, before};
}

// How many of the bytes are whole lines: the bytes up to the last line end among them.
std::size_t WholeLines(std::span<const char> bytes)
{
    const auto last = std::find(bytes.rbegin(), bytes.rend(), '\n');
    return static_cast<std::size_t>(bytes.rend() - last);
}

// True when the log still ends at size once any append under way has ended. The kernel lets one
// write into a file at a time and shows a write under way as it goes, a page at a time, so an
// append may show its first bytes before its last: writing the NUL byte at nulAt (in the room, or
// the mark's first byte) over itself waits until that append has ended.
bool EndStandsStill(Rewrite& rewrite, std::uint64_t nulAt, std::uint64_t size)
{
    const char nul = '\0';
    if (platform::WriteAt(rewrite.log, nulAt, std::span<const char>(&nul, 1)) != 1)
        FileTroubleStop(rewrite.logName);
    return platform::FileSize(rewrite.log) == size;
}

// The last rounds before the cut, with no flush in them, so that the look at the log's end that
// the cut relies on comes a few system calls before it: what a writer appended is read and
// written behind the moved tail, into the room of NUL bytes in front of the mark, where the log
// keeps it after the cut, until a look finds nothing more. These bytes are not on the disk when
// the cut is made; a run after a power cut that finds the cut made tells them from the NUL bytes
// that stood there, and cuts back where the flushed tail ends when any did not get there. So only
// bytes without a NUL among them, as a writer's lines are, go this way; a line of which only the
// first bytes show waits for the next look while looks are left. When more comes than the room
// holds, or a NUL, the log is not cut if it may refuse; otherwise the cut comes after what was
// moved, and what came since is lost. The bytes before the cut are kept as they were written, to
// be compared with the log after it.
struct LastRounds {
    bool cut;
    Rewritten rewritten;  // Spoiled: given up, the log not cut
};
LastRounds CutAfterQuickRounds(Rewrite& rewrite, std::uint64_t moved, std::size_t room, bool mayRefuse)
{
    const Record& record = rewrite.record;
    const std::uint64_t end = record.tailFrom + moved;
    const std::uint64_t cutAt = record.kept + moved;
    const BeforeCut looked = ReadBeforeCut(rewrite, cutAt);
    if (looked.rewritten == Rewritten::Spoiled)
        return {false, Rewritten::Spoiled};
    std::span<char> before = looked.bytes;
    // One byte more than the room holds, to tell a room too small.
    const std::span<char> bytes(rewrite.buffer.get() + 2 * CutCheckLength, room + 1);
    std::uint64_t added = 0;
    // The log's size was looked at since the last move and held nothing more: a read that finds
    // nothing either is the last look.
    bool sizeHeld = false;
    for (int look = 1;; ++look) {
        const std::size_t read = platform::ReadAt(rewrite.log, end + added, bytes.first(room - added + 1));
        // Only whole lines are moved while looks are left: an append still under way may show its
        // first bytes already, and a cut behind them would leave its line torn. A writer that
        // leaves a line unended for longer has it moved at the last look, so that the rest of the
        // line follows it, once the log's end is seen to stand still there.
        std::size_t whole = WholeLines(bytes.first(read));
        if (look == MostQuickLooks && whole < read && read <= room - added &&
            EndStandsStill(rewrite, cutAt + added, end + added + read))
            whole = read;
        const std::span<const char> taken = bytes.first(whole);
        const std::size_t moving = taken.size();
        const bool fits = read <= room - added && std::memchr(taken.data(), '\0', moving) == nullptr;
        if (read > 0 && !fits && mayRefuse)
            return {false, Rewritten::Done};
        if (moving > 0 && fits) {
            if (platform::WriteAt(rewrite.log, cutAt + added, taken) != moving)
                FileTroubleStop(rewrite.logName);
            added += moving;
            const std::size_t keep = std::min(before.size(), CutCheckLength - std::min(CutCheckLength, moving));
            std::memmove(before.data(), before.data() + before.size() - keep, keep);
            const std::size_t last = std::min(moving, CutCheckLength);
            std::memcpy(before.data() + keep, taken.data() + moving - last, last);
            before = std::span<char>(before.data(), keep + last);
            sizeHeld = false;
            if (look < MostQuickLooks)
                continue;
            // The read was the last look: the cut follows the write at once.
            return {true, CutAndCheck(rewrite, cutAt + added, before)};
        }
        if (read == 0 && sizeHeld)
            return {true, CutAndCheck(rewrite, cutAt + added, before)};
        const std::uint64_t size = platform::FileSize(rewrite.log);
        if (size < end + added)
            return {false, GiveUpCutLog(rewrite)};
        if (look == MostQuickLooks || (size > end + added && !fits))
            return {true, CutAndCheck(rewrite, cutAt + added, before)};
        sizeHeld = size == end + added;
    }
}

}  // namespace

// The cut, once the mark stands where it goes and the record says so, however far the log grew
// since the tail was moved.
Rewritten Cut(Rewrite& rewrite, std::uint64_t moved)
{
    const Record& record = rewrite.record;
    const std::uint64_t cutAt = record.kept + moved;
    const BeforeCut before = ReadBeforeCut(rewrite, cutAt);
    if (before.rewritten == Rewritten::Spoiled)
        return Rewritten::Spoiled;
    if (platform::FileSize(rewrite.log) < record.tailFrom + moved)
        return GiveUpCutLog(rewrite);
    return CutAndCheck(rewrite, cutAt, before.bytes);
}

// How much of the mark fits where the cut goes: the cut removes no more than the distance.
std::size_t MarkBytes(const Record& record)
{
    return static_cast<std::size_t>(std::min<std::uint64_t>(MarkLength, record.tailFrom - record.kept));
}

namespace {

// How many NUL bytes go in front of the mark, as room for the last rounds before the cut: the
// room and the mark together take no more than one step of the move, so they go over no byte
// that the saved progress still needs.
std::size_t QuickRoom(const Record& record)
{
    const std::uint64_t step = std::min<std::uint64_t>(CopyBufferSize, record.tailFrom - record.kept);
    return static_cast<std::size_t>(std::min<std::uint64_t>(MostQuickRoom, step - MarkBytes(record)));
}

// The mark goes over the first bytes the cut removes, behind the room of NUL bytes, and reaches
// the disk, before the record says where it stands and how large the room is: a later run finds
// it there only as long as the cut has not been made, whatever was appended since. What a writer
// appends while they reach the disk is moved into the room; when more came than it holds, it is
// moved as a run after a power cut would move it: the record first says the move goes on, no
// longer relying on the mark, which the move writes over; then the mark goes behind the moved
// lines. A writer that never stops gets as many rounds as MostCutRounds, then the quick rounds
// of the last, and loses what it appended after their last look.
Rewritten MarkAndCut(Rewrite& rewrite, std::uint64_t moved)
{
    const Record& record = rewrite.record;
    const std::size_t room = QuickRoom(record);
    const std::size_t length = MarkBytes(record);
    for (int round = 1;; ++round) {
        const std::uint64_t saved = rewrite.progress.phase == Phase::Moving ? rewrite.progress.first : 0;
        if (moved + room + length > saved + record.tailFrom - record.kept) {
            platform::FlushToDisk(rewrite.log);
            SaveProgress(rewrite, {Phase::Moving, moved, 0});
        }
        std::memset(rewrite.buffer.get(), 0, room);
        std::memcpy(rewrite.buffer.get() + room, record.mark.data(), length);
        if (WriteOverLog(rewrite, record.kept + moved, std::span<const char>(rewrite.buffer.get(), room + length),
                         record.tailFrom + moved) == Rewritten::Spoiled)
            return Rewritten::Spoiled;
        platform::FlushToDisk(rewrite.log);
        SaveProgress(rewrite, {Phase::Marked, moved, room});
        const LastRounds rounds = CutAfterQuickRounds(rewrite, moved, room, round < MostCutRounds);
        if (rounds.cut || rounds.rewritten == Rewritten::Spoiled)
            return rounds.rewritten;
        SaveProgress(rewrite, {Phase::Moving, moved, 0});
        const TailMoved tail = MoveTailDown(rewrite, moved);
        if (tail.rewritten == Rewritten::Spoiled)
            return Rewritten::Spoiled;
        moved = tail.moved;
    }
}

// A log that shrinks: the kept part over its front, its tail moved down behind it, the cut.
Rewritten RewriteShrinking(Rewrite& rewrite)
{
    const Record& record = rewrite.record;
    const std::uint64_t moved = rewrite.progress.phase == Phase::Moving ? rewrite.progress.first : 0;
    if (CopyOverFront(rewrite, record.tailFrom + moved) == Rewritten::Spoiled)
        return Rewritten::Spoiled;
    if (record.kept == record.tailFrom)
        return Rewritten::Done;  // the tail follows the kept part where it stands: nothing moves, nothing is cut
    TailMoved tail = MoveTailDown(rewrite, moved);
    if (tail.rewritten == Rewritten::Spoiled)
        return Rewritten::Spoiled;
    // Most of what the cut relies on goes to the disk here; what a writer appended meanwhile is
    // moved too, so that the last look at the log's end comes right before the cut.
    platform::FlushToDisk(rewrite.log);
    tail = MoveTailDown(rewrite, tail.moved);
    if (tail.rewritten == Rewritten::Spoiled)
        return Rewritten::Spoiled;
    return MarkAndCut(rewrite, tail.moved);
}

// True when the log was lengthened at end: the log that grows reaches as far, and the bytes the
// lengthening added are still NUL bytes, which no writer's text carries.
bool Lengthened(Rewrite& rewrite, std::uint64_t end)
{
    const std::uint64_t growth = Growth(rewrite.record);
    if (platform::FileSize(rewrite.log) < end + growth)
        return false;
    for (std::uint64_t at = end; at < end + growth;) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(CopyBufferSize, end + growth - at));
        const std::span<char> block(rewrite.buffer.get(), want);
        if (platform::ReadAt(rewrite.log, at, block) != want ||
            std::any_of(block.begin(), block.end(), [](char byte) { return byte != '\0'; }))
            return false;
        at += want;
    }
    return true;
}

// A log that grows (lone CR line ends given their LF): its tail is taken into the work file
// behind the kept part, and the record says how far, before the log is lengthened to its new
// size in one step. A writer appends behind that from then on, where its bytes belong, while the
// work file goes over the log; what it appends between the last look and the lengthening is lost.
Rewritten TakeTailAndLengthen(Rewrite& rewrite)
{
    const Record& record = rewrite.record;
    platform::CutAt(rewrite.work, record.kept);  // a tail half taken when a run ended here
    std::uint64_t end = record.tailFrom;
    for (int look = 1;; ++look) {
        const std::uint64_t size = platform::FileSize(rewrite.log);
        if (size < end)
            return GiveUpCutLog(rewrite);
        while (end < size) {
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(CopyBufferSize, size - end));
            const std::size_t read = platform::ReadAt(rewrite.log, end, std::span<char>(rewrite.buffer.get(), want));
            if (read == 0)
                return GiveUpCutLog(rewrite);
            // Nothing has been written over the log yet: a disk too full for the tail ends the run
            // as a full disk does while the pass writes the work file.
            if (platform::WriteAt(rewrite.work, record.kept + (end - record.tailFrom),
                                  std::span<const char>(rewrite.buffer.get(), read)) != read)
                platform::RunTimeError(platform::DiskWriteError);
            end += read;
        }
        platform::FlushToDisk(rewrite.work);
        SaveProgress(rewrite, {Phase::Looked, end, 0});
        // What a writer appended since the blocks were taken ahead moved the lengthening further:
        // its blocks are taken too, as far as the disk has them; a disk full by now stops the copy
        // over the front as it always did. Taking them waits, where the file system can take
        // them, for an append under way, which may show its first bytes only: the size looked at
        // after that tells whether the tail taken ends where a write ended.
        platform::ReserveBlocks(rewrite.log, end, Growth(record));
        if (platform::FileSize(rewrite.log) == end || look == MostLooks)
            break;
    }
    // The lengthening is on the disk before the record says it was made: a record that did not
    // know would cut what a writer appended since.
    platform::CutAt(rewrite.log, end + Growth(record));
    platform::FlushToDisk(rewrite.log);
    SaveProgress(rewrite, {Phase::Widened, end, 0});
    return Rewritten::Done;
}

Rewritten RewriteGrowing(Rewrite& rewrite)
{
    if (rewrite.progress.phase == Phase::Looked && Lengthened(rewrite, rewrite.progress.first))
        SaveProgress(rewrite, {Phase::Widened, rewrite.progress.first, 0});
    if (rewrite.progress.phase != Phase::Widened && TakeTailAndLengthen(rewrite) == Rewritten::Spoiled)
        return Rewritten::Spoiled;
    return CopyOverFront(rewrite, rewrite.progress.first + Growth(rewrite.record));
}

// The rewrite's end: the log on the disk before the record says so and before the work file,
// the only other copy, is erased; the mark goes with the record.
void Finish(Rewrite& rewrite)
{
    platform::FlushToDisk(rewrite.log);
    SaveProgress(rewrite, {Phase::Cut, 0, 0}, Durability::Written);
    platform::RemoveMark(rewrite.log, RewriteMarkName);
    platform::Close(rewrite.recordFile);
    platform::Close(rewrite.work);
    ForgetArchiveRecord(rewrite.archive);
    if (!platform::TryDelete(RecordName)) {
        platform::NoteFileProblem();
        FileTroubleStop(RecordName);
    }
    platform::FlushWorkingDirectory();
    if (!platform::TryDelete(rewrite.workName)) {
        platform::NoteFileProblem();
        FileTroubleStop(rewrite.workName);
    }
    platform::FlushWorkingDirectory();
}

}  // namespace

// Carries the rewrite from where the progress says to its end, unless it is given up on the way.
Rewritten CarryOut(Rewrite& rewrite)
{
    // In phase C the log holds its new content on the disk already.
    if (rewrite.progress.phase != Phase::Cut) {
        const Rewritten rewritten = Grows(rewrite.record) ? RewriteGrowing(rewrite) : RewriteShrinking(rewrite);
        if (rewritten == Rewritten::Spoiled)
            return Rewritten::Spoiled;
    }
    Finish(rewrite);
    return Rewritten::Done;
}

// The log carries the record's path before anything is written over it, on the disk, so that a
// run in another folder leaves it alone.
void MarkLogInRewrite(Rewrite& rewrite)
{
    if (platform::SetMark(rewrite.log, RewriteMarkName, platform::HostPath(rewrite.recordFile)) ==
        platform::MarkKept::NotSupported)
        platform::Note("the file system of " + platform::Printable(rewrite.logName) +
                       " keeps no extended attributes: while it is rewritten, a run in another folder cannot tell");
    platform::FlushToDisk(rewrite.log);
}

// A disk too full for the rewrite is found, wherever the file system can tell, before the log is
// touched: the blocks a growing log will take are taken ahead, and where overwriting takes new
// blocks the free space must cover every byte the rewrite writes (the kept part and the tail it
// moves). When it does not, the work file goes and the run stops with the log as it was.
void RefuseRewriteWithoutRoom(const Job& job, platform::File work, std::string_view workName, std::uint64_t tailFrom)
{
    const platform::File log = job.log.file;
    const std::string_view logName = job.logName;
    const std::uint64_t kept = platform::FileSize(work);
    const std::uint64_t size = platform::FileSize(log);
    std::uint64_t missing = kept > tailFrom ? platform::ReserveBlocks(log, size, kept - tailFrom) : 0;
    if (missing == 0)
        missing = platform::SpaceMissingToOverwrite(log, kept + (size - tailFrom), work, kept);
    if (missing == 0)
        return;
    platform::KeepIfRunFails();
    platform::Close(work);
    if (platform::TryDelete(workName))
        platform::FlushWorkingDirectory();
    platform::NoteStop(platform::Printable(logName) + ": file trouble, the replacement stopped before the log was "
                       "touched: the disk lacks " + std::to_string(missing) + " bytes for its rewrite");
    FileTroubleStop(logName);
}

Rewritten ReplaceLog(Job& job, platform::File work, std::string_view workName, std::uint64_t tailFrom)
{
    const platform::File log = job.log.file;
    const std::string_view logName = job.logName;
    CopyBuffer buffer = TakeCopyBuffer();
    // A log cut short since the pass read it is no longer the text the kept part was taken from.
    if (platform::FileSize(log) < tailFrom)
        FileTroubleStop(logName);
    const platform::FileIdentity workIdentity = platform::Identify(work);
    std::string mark(1, '\0');
    mark += platform::UniqueBytes(MarkLength - 1);
    Rewrite rewrite{work,
                    log,
                    {},
                    {platform::Identify(log), platform::HostPath(log), workIdentity, workIdentity.size, tailFrom,
                     std::move(mark)},
                    {Phase::Recorded, 0, 0},
                    std::move(buffer),
                    std::string(workName),
                    std::string(logName),
                    true,
                    &job.archiving};
    // The activity log pruned as a log holds this run's own lines, which the pass read: they are
    // on the disk before the record says how long the log is.
    FlushActivityLogIfItIs(log);
    // The record is on the disk, and its name in the directory, before the log is touched; from
    // here on the work file is the kept part's only whole copy, and stays if the run stops.
    rewrite.recordFile = platform::CreatePrivate(RecordName);
    // Until the record is on the disk whole, a run that stops takes it away with the work file.
    platform::EraseFirstIfRunFails(rewrite.recordFile);
    platform::WriteAll(rewrite.recordFile, RecordText(rewrite.progress, rewrite.record));
    platform::FlushToDisk(rewrite.recordFile);
    platform::KeepIfRunFails();
    KeepArchivedBytes();
    // Ctrl-C and the like wait until the log is whole again.
    platform::HoldSignals();
    MarkLogInRewrite(rewrite);
    if (CarryOut(rewrite) == Rewritten::Spoiled) {
        // Set aside by name, the record and the work file are closed here; nothing more is
        // written over the log, so a Ctrl-C that waited for it ends the run now.
        platform::Close(rewrite.recordFile);
        platform::Close(rewrite.work);
        platform::ReleaseSignals();
        return Rewritten::Spoiled;
    }
    platform::ReleaseSignals();
    return Rewritten::Done;
}

}  // namespace pruner
