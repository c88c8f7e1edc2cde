// pruner/roll_forward.cpp - the roll-forward of a replacement that a run left unfinished: its
// record read and the log and the work file checked against it, then the rewrite carried on from
// where the record says, or the reason it cannot be; and the refusal of a log that a rewrite
// recorded elsewhere left half written.
#include "pruner/replace.h"

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/marks.h"
#include "platform/notes.h"
#include "platform/process.h"
#include "platform/renames.h"
#include "pruner/archive.h"
#include "pruner/file_trouble.h"
#include "pruner/own_files.h"
#include "pruner/replace_record.h"
#include "pruner/rewrite.h"

namespace pruner {
namespace {

// Where the stop for a log marked by another rewrite is reported: an entry skipped for it shows
// the same line.
constexpr platform::Where MarkStop = platform::Where::current();

// The record's text, or its first bytes when it is larger than any record this program writes.
std::string ReadRecord(platform::File recordFile)
{
    std::string text(MostRecordBytes, '\0');
    std::size_t used = 0;
    while (used < text.size()) {
        const std::size_t read = platform::ReadBlock(recordFile, std::span<char>(text.data() + used, text.size() - used));
        if (read == 0)
            break;
        used += read;
    }
    text.resize(used);
    return text;
}

// Another user's record, or anything else there that is no record of the user's own: never
// finished, never removed, and the note says what to do.
[[noreturn]] void RefuseRecordFile()
{
    std::string problem(platform::FileProblem());
    if (platform::FileProblemIsAnotherUsersFile())
        problem += "; run as that user to finish it";
    platform::NoteStop(problem);
    platform::RunTimeError(platform::AccessDenied);
}

// Why a recorded rewrite cannot be finished as it stands: another program cut the log short (the
// record then says so for good), or anything else. The reason is the text the notice shows.
enum class Hindrance : std::uint8_t { None, LogCutShort, Other };
struct Obstacle {
    Hindrance hindrance;
    std::string reason;  // empty for None
};

// The obstacle of a log that another program cut short during its rewrite.
Obstacle CutShort()
{
    return {Hindrance::LogCutShort, CutShortReason()};
}

// What the log and the work file must be for the record to be finished: the very files it names,
// the log no shorter than the progress relies on. No obstacle when they are.
Obstacle CheckBeforeFinishing(Rewrite& rewrite)
{
    const Record& record = rewrite.record;
    const Progress& progress = rewrite.progress;
    const platform::FileIdentity work = platform::Identify(rewrite.work);
    if (!platform::SameFile(work, record.work))
        return {Hindrance::Other, std::string(WorkFileName) + " is not the work file the record names"};
    const std::uint64_t size = platform::FileSize(rewrite.log);
    if (Grows(record)) {
        const std::uint64_t taken = progress.phase == Phase::Widened ? progress.first - record.tailFrom : 0;
        if (work.size < record.kept + taken)
            return {Hindrance::Other, std::string(WorkFileName) + " is shorter than the kept part"};
        if (size < (progress.phase == Phase::Widened ? progress.first + Growth(record) : record.tailFrom))
            return CutShort();
        return {};
    }
    if (work.size != record.kept)
        return {Hindrance::Other, std::string(WorkFileName) + " is not as long as the kept part"};
    if (progress.phase == Phase::Cut || progress.phase == Phase::Marked)
        return {};
    if (size < record.tailFrom + (progress.phase == Phase::Moving ? progress.first : 0))
        return CutShort();
    return {};
}

// Whether the bytes from cutAt to the log's end, as far as the room in front of the mark reached,
// hold no NUL byte: the room was NUL bytes on the disk before the record said where the mark
// stands, and the last rounds before the cut filled its front with what a writer had appended,
// none of it flushed before the cut. A NUL there after a cut means some of it did not reach the
// disk, or reached it torn.
bool RoomFilled(Rewrite& rewrite, std::uint64_t cutAt, std::uint64_t room, std::uint64_t size)
{
    const std::uint64_t until = std::min(size, cutAt + room);
    for (std::uint64_t at = cutAt; at < until;) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(4096, until - at));
        const std::span<char> block(rewrite.buffer.get(), want);
        if (platform::ReadAt(rewrite.log, at, block) != want ||
            std::find(block.begin(), block.end(), '\0') != block.end())
            return false;
        at += want;
    }
    return true;
}

// A record whose mark was set: whether the cut was made decides how to go on. The mark there,
// behind the room the record names, means it was not: the cut follows, or, when a writer
// appended since the last look, the move goes on first (the record no longer relying on the
// mark, which the move writes over). No mark there means it was, whatever was appended since;
// and when what the last rounds moved into the room did not all reach the disk, the log is cut
// back where the flushed tail ends, so that no stale byte stays. No obstacle, or what keeps the
// rewrite from being finished.
Obstacle SettleMarkedCut(Rewrite& rewrite)
{
    const Record& record = rewrite.record;
    const std::uint64_t moved = rewrite.progress.first;
    const std::uint64_t room = rewrite.progress.second;
    const std::uint64_t cutAt = record.kept + moved;
    const std::uint64_t end = record.tailFrom + moved;
    const std::size_t length = MarkBytes(record);
    if (room > record.tailFrom - record.kept - length)
        return {Hindrance::Other, "its progress line is damaged, so nobody can tell how far the rewrite came"};
    const std::uint64_t size = platform::FileSize(rewrite.log);
    std::string found(length, '\0');
    const bool marked = size >= cutAt + room + length && platform::ReadAt(rewrite.log, cutAt + room, found) == length &&
                        found == std::string_view(record.mark).substr(0, length);
    if (!marked) {
        if (size < cutAt)
            return CutShort();
        if (!RoomFilled(rewrite, cutAt, room, size))
            platform::CutAt(rewrite.log, cutAt);
        rewrite.progress = {Phase::Cut, 0, 0};
        return {};
    }
    if (size < end)
        return CutShort();
    if (size == end) {
        // A log cut short by another program meanwhile ends the run as file trouble.
        if (Cut(rewrite, moved) == Rewritten::Spoiled)
            FileTroubleStop(rewrite.logName);
        rewrite.progress = {Phase::Cut, 0, 0};
        return {};
    }
    SaveProgress(rewrite, {Phase::Moving, moved, 0});
    return {};
}

// The log the record names, opened and locked; empty, or why it cannot be.
std::string OpenRecordedLog(Rewrite& rewrite)
{
    const Record& record = rewrite.record;
    if (!platform::TryOpenHostPath(record.logPath, rewrite.log))
        return "the log cannot be used where the record says it is (" + std::string(platform::FileProblem()) + ")";
    if (!platform::SameFile(platform::Identify(rewrite.log), record.log))
        return "the file at that path is no longer the log that was being rewritten";
    // A log another program holds for a while is no stuck replacement: a later run finishes it.
    if (!platform::TryLockExclusive(rewrite.log, LogLockMilliseconds)) {
        platform::NoteFileProblem();
        platform::RunTimeError(platform::AccessDenied);
    }
    std::string markedBy;
    if (platform::ReadMark(rewrite.log, RewriteMarkName, markedBy) && markedBy != platform::HostPath(rewrite.recordFile))
        return "the log is being rewritten by the replacement recorded in " + platform::Quoted(markedBy);
    return {};
}

StuckReplacement Stuck(const Rewrite& rewrite, bool ofActivityLog, std::string reason)
{
    return {true, ofActivityLog, rewrite.record.logPath, std::move(reason), {}};
}

// The first of NAME.x01 to NAME.x99 (x the extension's first letter) that nothing has: the file
// gets it, or, when all are taken, keeps its own name, which then holds the directory as before.
std::string SetAsideName(std::string_view name)
{
    const std::string stem(name.substr(0, name.size() - 2));
    for (int number = 1; number <= 99; ++number) {
        const std::string aside = stem + static_cast<char>('0' + number / 10) + static_cast<char>('0' + number % 10);
        if (platform::TryRenameToNewName(name, aside))
            return aside;
    }
    return std::string(name);
}

// A mark on the log is taken off only when it is this folder's record's: another run's mark
// is that run's to remove.
void RemoveOwnMark(platform::File log)
{
    std::string markedBy;
    if (platform::ReadMark(log, RewriteMarkName, markedBy) && markedBy == platform::OwnFileHostPath(RecordName))
        platform::RemoveMark(log, RewriteMarkName);
}

std::vector<std::string> SetAsideFiles(std::string_view logName, bool workThere, JobArchive* archive)
{
    // The rewrite was recorded, so the log's front may hold kept lines over the cut bytes already:
    // an append of them to an archive stays for good. Its record goes while the rewrite's record
    // still says the rewrite was spoiled, so that no later run takes the append back.
    ForgetArchiveRecord(archive);
    // The record keeps its name as long as the work file does: it is what keeps the kept part
    // from being taken for a stale work file.
    const std::string work = workThere ? SetAsideName(WorkFileName) : std::string();
    const std::string record = work == WorkFileName ? std::string(RecordName) : SetAsideName(RecordName);
    platform::FlushWorkingDirectory();
    const std::string log = platform::Printable(logName);
    std::vector<std::string> lines = {log + " was cut short by another program during its rewrite, which is given up: "
                                            "the log stays as that program left it."};
    lines.push_back(workThere ? "Its kept part is set aside in " + work + ", its record in " + record + "."
                              : "Its record is set aside in " + record + "; its work file is gone.");
    if (!NamesFreed())
        lines.push_back("No name was free to set them aside, so the next run stops at them.");
    return lines;
}

std::string NoNameFreeReason()
{
    return CutShortReason() + "; no name TANSIVEX.R01 to TANSIVEX.R99 or TANSIVEX.T01 to TANSIVEX.T99 was free to set "
           "the record and the work file aside";
}

// A record left in phase S, by a run that stopped before it set the rewrite aside or by an
// earlier version, is set aside now; the log is looked at only to take this folder's mark off.
std::vector<std::string> SetAsideLeftSpoiledRewrite(Rewrite& rewrite)
{
    platform::Close(rewrite.recordFile);
    if (platform::TryOpenHostPath(rewrite.record.logPath, rewrite.log)) {
        if (platform::SameFile(platform::Identify(rewrite.log), rewrite.record.log))
            RemoveOwnMark(rewrite.log);
        platform::Close(rewrite.log);
    }
    return SetAsideFiles(rewrite.logName, platform::NameExists(WorkFileName), rewrite.archive);
}

}  // namespace

StuckReplacement FinishInterruptedReplacement()
{
    if (!platform::NameExists(RecordName))
        return {};
    Rewrite rewrite{{}, {}, {}, {}, {Phase::Recorded, 0, 0}, TakeCopyBuffer(), std::string(WorkFileName), {}, false,
                    nullptr};
    if (!platform::TryOpenPrivate(RecordName, rewrite.recordFile))
        RefuseRecordFile();
    const std::string text = ReadRecord(rewrite.recordFile);
    const RecordForm form = ParseRecord(text, rewrite.record, rewrite.progress);
    if (form == RecordForm::Torn && !NeverReachedTheDisk(text)) {
        rewrite.record = {};  // nothing of it is shown as if it were known
        return Stuck(rewrite, false,
                     "the record is whole but fails its check, so nothing it says can be relied on; it is kept as it "
                     "is");
    }
    if (form == RecordForm::Torn) {
        // It never reached the disk whole, so the log was not touched: it goes.
        platform::Close(rewrite.recordFile);
        if (!platform::TryDelete(RecordName)) {
            platform::NoteFileProblem();
            platform::RunTimeError(platform::AccessDenied);
        }
        platform::FlushWorkingDirectory();
        return {};
    }
    rewrite.logName = rewrite.record.logPath;
    platform::FileIdentity activityLog{};
    const bool ofActivityLog = platform::TryIdentify(ActivityLogName, activityLog) &&
                               platform::SameFile(activityLog, rewrite.record.log);
    if (form == RecordForm::OldVersion)
        return Stuck(rewrite, ofActivityLog,
                     "the record was left by an earlier version of tansivex, whose rewrites this version does not "
                     "finish");
    if (form == RecordForm::Damaged)
        return Stuck(rewrite, ofActivityLog, "its progress line is damaged, so nobody can tell how far the rewrite came");
    if (rewrite.progress.phase == Phase::Spoiled) {
        StuckReplacement givenUp = {false, ofActivityLog, rewrite.record.logPath, CutShortReason(), {}};
        givenUp.setAside = SetAsideLeftSpoiledRewrite(rewrite);
        if (!NamesFreed())
            return Stuck(rewrite, ofActivityLog, NoNameFreeReason());
        return givenUp;
    }
    if (!platform::TryOpenPrivate(WorkFileName, rewrite.work))
        return Stuck(rewrite, ofActivityLog, "the work file cannot be used (" + std::string(platform::FileProblem()) + ")");
    if (std::string why = OpenRecordedLog(rewrite); !why.empty())
        return Stuck(rewrite, ofActivityLog, why);
    platform::HoldSignals();
    Obstacle obstacle = CheckBeforeFinishing(rewrite);
    if (obstacle.hindrance == Hindrance::None && !Grows(rewrite.record) && rewrite.progress.phase == Phase::Marked)
        obstacle = SettleMarkedCut(rewrite);
    if (obstacle.hindrance != Hindrance::None) {
        // A log cut short stays so: the record says it for good, and is set aside.
        if (obstacle.hindrance == Hindrance::LogCutShort) {
            SaveProgress(rewrite, {Phase::Spoiled, 0, 0});
            StuckReplacement givenUp = {false, ofActivityLog, rewrite.record.logPath, obstacle.reason, {}};
            givenUp.setAside = SetAsideSpoiledRewrite(rewrite);
            platform::Close(rewrite.log);
            platform::Close(rewrite.work);
            platform::Close(rewrite.recordFile);
            platform::ReleaseSignals();
            if (!NamesFreed())
                return Stuck(rewrite, ofActivityLog, NoNameFreeReason());
            return givenUp;
        }
        platform::ReleaseSignals();
        return Stuck(rewrite, ofActivityLog, obstacle.reason);
    }
    MarkLogInRewrite(rewrite);
    if (CarryOut(rewrite) == Rewritten::Spoiled)
        FileTroubleStop(rewrite.logName);
    platform::Close(rewrite.log);
    platform::ReleaseSignals();
    return {};
}

// A work file or a record that keeps its name holds the directory: no later job may make its
// own there, and the work file's kept part must not be removed as a stale one.
bool NamesFreed()
{
    return !platform::NameExists(RecordName) && !platform::NameExists(WorkFileName);
}

std::vector<std::string> SetAsideSpoiledRewrite(Rewrite& rewrite)
{
    RemoveOwnMark(rewrite.log);
    return SetAsideFiles(rewrite.logName, true, rewrite.archive);
}

std::vector<std::string> StuckReplacementLines(const StuckReplacement& stuck)
{
    const std::string log = stuck.logPath.empty() ? std::string("a log") : platform::Printable(stuck.logPath);
    return {
        "The replacement of " + log + " recorded in " + std::string(RecordName) + " cannot be finished:",
        stuck.reason + ".",
        "Its kept part stays in " + std::string(WorkFileName) + ", and nothing is removed: finish the replacement by "
        "hand or give it up, as tansivex(1) says under UNFINISHED REPLACEMENTS.",
    };
}

bool InterruptedReplacement(std::string& logName, bool& spoiled)
{
    if (!platform::NameExists(RecordName))
        return false;
    // A record that is a link stops the run here as it would stop the real one.
    platform::File recordFile{};
    if (!platform::TryOpenPrivate(RecordName, recordFile))
        RefuseRecordFile();
    Record record;
    Progress progress{Phase::Recorded, 0, 0};
    const RecordForm form = ParseRecord(ReadRecord(recordFile), record, progress);
    platform::Close(recordFile);
    logName = record.logPath;
    spoiled = form == RecordForm::Whole && progress.phase == Phase::Spoiled;
    return form != RecordForm::Torn;
}

// The mark's value is only ever compared, byte for byte, with the path this folder's record has:
// it is text another user may have set, and a path in it is never opened, looked up or walked,
// so that it can neither make the run wait nor tell what exists where.
std::string MarkRefusal(platform::File log, std::string_view logName)
{
    std::string recordPath;
    if (!platform::ReadMark(log, RewriteMarkName, recordPath))
        return {};
    // This folder's own record is finished before any job of a real run; a dry run only says so.
    if (platform::NameExists(RecordName) && recordPath == platform::OwnFileHostPath(RecordName))
        return {};
    return platform::Printable(logName) + " carries the mark of a rewrite recorded in " +
           platform::Quoted(recordPath) + ": if a run left that replacement unfinished, run tansivex in that " +
           "folder to finish it; if the log is whole, remove the mark with setfattr -x " +
           std::string(RewriteMarkName) + " " + platform::Printable(platform::HostPath(log));
}

std::string MarkStopLine()
{
    return platform::RunTimeErrorLine(platform::AccessDenied, MarkStop);
}

void RefuseLogInRewrite(platform::File log, std::string_view logName)
{
    const std::string refusal = MarkRefusal(log, logName);
    if (refusal.empty())
        return;
    platform::NoteStop(refusal);
    platform::RunTimeError(platform::AccessDenied, MarkStop);
}

}  // namespace pruner
