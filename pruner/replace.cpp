// pruner/replace.cpp - the kept part put in the log's place, and the file-trouble stop. The log is
// rewritten in place, never emptied: the kept part goes over its front, what a writer appended
// since the pass is moved down behind it, and only then is the log cut to its new length, so a
// program that appends to the log meanwhile loses nothing but what it appends between the last
// look at the log's end and the cut, two system calls apart. A replacement record, flushed
// before the log is touched, tells a later run how to finish a rewrite that a crash cut short.
#include "pruner/replace.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>

#include "calendar/text.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/notes.h"
#include "platform/process.h"
#include "pruner/chirp.h"
#include "pruner/pass.h"

namespace pruner {
namespace {

constexpr std::size_t CopyBufferSize = 65521;
constexpr std::uint8_t NoticeAttribute = 4;  // red on black
constexpr std::size_t MostRecordBytes = 16384;
constexpr std::string_view RecordTitle = "TANSIVEX replacement record";

// How far a rewrite has come. The record's first line says it and is rewritten in place as the
// rewrite goes on (no flush: it only has to outlive the process, as the log's own pages do).
enum class Phase : char {
    Recorded = 'R',  // the record is on disk; the log may hold part of the kept part at its front
    Moving = 'M',    // moved bytes of the log's tail have been moved down behind the kept part
    Grown = 'G',     // the kept part outgrows the old text: moved bytes of the tail are in the work file
    Cut = 'C',       // the log holds its new content; what remains is the flush and the erasing
};
struct Progress {
    Phase phase;
    std::uint64_t moved;  // bytes of the log's tail, as the phase says
};
// The rest of the record, written once.
struct Record {
    platform::FileIdentity log;   // device and inode of the log the pass read
    std::string logPath;          // where a later run finds it again
    platform::FileIdentity work;  // device and inode of the work file
    std::uint64_t kept;           // the work file's size: the kept part
    std::uint64_t tailFrom;       // the log's offset where the bytes the pass did not read begin
};

// "P x 00000000000000000000 0123456789abcdef" and CR LF: always the same length, so it can be
// rewritten in place with one write that no process kill can leave half done.
constexpr std::size_t ProgressLength = 43;

using CopyBuffer = std::unique_ptr<char[]>;

// Taken before any file of the copy is opened, so that a heap that cannot supply it leaves both
// files as they are.
CopyBuffer TakeCopyBuffer()
{
    CopyBuffer buffer(new (std::nothrow) char[CopyBufferSize]);
    if (!buffer)
        platform::RunTimeError(platform::HeapOverflow);
    return buffer;
}

std::span<char> Whole(const CopyBuffer& buffer)
{
    return {buffer.get(), CopyBufferSize};
}

std::uint64_t Checksum(std::string_view text)
{
    std::uint64_t hash = 14695981039346656037ull;  // 64-bit FNV-1a
    for (const char byte : text) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string Hexadecimal(std::uint64_t value)
{
    std::string text(16, '0');
    for (std::size_t i = 16; i-- > 0; value >>= 4)
        text[i] = "0123456789abcdef"[value & 15u];
    return text;
}

std::string ProgressLine(const Progress& progress)
{
    std::string digits = std::to_string(progress.moved);
    const std::string line = "P " + std::string(1, static_cast<char>(progress.phase)) + " " +
                             std::string(20 - digits.size(), '0') + digits;
    return line + " " + Hexadecimal(Checksum(line)) + "\r\n";
}

std::string RecordBody(const Record& record)
{
    const std::string body = std::string(RecordTitle) + "\r\n" +
                             "log " + std::to_string(record.log.device) + " " + std::to_string(record.log.inode) + " " +
                             record.logPath + "\r\n" +
                             "work " + std::to_string(record.work.device) + " " + std::to_string(record.work.inode) +
                             "\r\n" +
                             "kept " + std::to_string(record.kept) + "\r\n" +
                             "tail " + std::to_string(record.tailFrom) + "\r\n";
    return body + "check " + Hexadecimal(Checksum(body)) + "\r\n";
}

// The next line of text from at, without its CR LF; false when there is no whole line.
bool NextLine(std::string_view text, std::size_t& at, std::string_view& line)
{
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string_view::npos)
        return false;
    line = text.substr(at, end - at);
    at = end + 2;
    return true;
}

// Reads a number and the blank after it, if one follows; false when there is no number.
bool TakeNumber(std::string_view& text, std::uint64_t& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data())
        return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    if (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    return true;
}

bool TakeWord(std::string_view& text, std::string_view word)
{
    if (text.substr(0, word.size()) != word)
        return false;
    text.remove_prefix(word.size());
    return true;
}

Progress ParseProgress(std::string_view line)
{
    const Progress start{Phase::Recorded, 0};
    if (line.size() + 2 != ProgressLength || Hexadecimal(Checksum(line.substr(0, 24))) != line.substr(25))
        return start;
    const char phase = line[2];
    std::string_view digits = line.substr(4, 20);
    Progress progress{static_cast<Phase>(phase), 0};
    if (!TakeNumber(digits, progress.moved))
        return start;
    if (phase != 'R' && phase != 'M' && phase != 'G' && phase != 'C')
        return start;
    return progress;
}

// False when the record is not whole: it was being written when the run ended, which was before
// the log was touched.
bool ParseRecord(std::string_view text, Record& record, Progress& progress)
{
    std::size_t at = 0;
    std::string_view line;
    if (!NextLine(text, at, line))
        return false;
    progress = ParseProgress(line);
    const std::size_t bodyStart = at;
    std::string_view title, log, work, kept, tail, check;
    if (!NextLine(text, at, title) || !NextLine(text, at, log) || !NextLine(text, at, work) ||
        !NextLine(text, at, kept) || !NextLine(text, at, tail))
        return false;
    const std::string_view body = text.substr(bodyStart, at - bodyStart);
    if (!NextLine(text, at, check) || !TakeWord(check, "check ") || check != Hexadecimal(Checksum(body)))
        return false;
    record = {};
    if (title != RecordTitle || !TakeWord(log, "log ") || !TakeNumber(log, record.log.device) ||
        !TakeNumber(log, record.log.inode) || log.empty() || !TakeWord(work, "work ") ||
        !TakeNumber(work, record.work.device) || !TakeNumber(work, record.work.inode) || !TakeWord(kept, "kept ") ||
        !TakeNumber(kept, record.kept) || !TakeWord(tail, "tail ") || !TakeNumber(tail, record.tailFrom))
        return false;
    record.logPath = std::string(log);
    return true;
}

void WriteProgress(platform::File recordFile, const Progress& progress)
{
    const std::string line = ProgressLine(progress);
    if (platform::WriteAt(recordFile, 0, line) != line.size())
        platform::RunTimeError(platform::DiskWriteError);
}

// The record is on the disk, and its name in the directory, before the log is touched.
platform::File WriteRecord(const Record& record)
{
    const platform::File recordFile = platform::CreatePrivate(RecordName);
    platform::WriteAll(recordFile, ProgressLine({Phase::Recorded, 0}) + RecordBody(record));
    platform::FlushToDisk(recordFile);
    return recordFile;
}

// The record's text, or nothing when the record is larger than any record this program writes.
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

// Another program that cuts the log short while it is rewritten (a log rotation that truncates
// it, say) would leave the next block's write behind a hole: the rewrite stops there instead, as
// file trouble, and the work file stays whole.
void RefuseShrunkLog(platform::File log, std::uint64_t writingAt, std::string_view logName)
{
    if (platform::FileSize(log) < writingAt)
        FileTroubleStop(logName);
}

// Every byte of the work file over the front of the log, block by block: one read and at most one
// write per block. A log that takes fewer bytes than were read (a full disk) is file trouble.
void CopyOverFront(platform::File work, platform::File log, const CopyBuffer& buffer, std::string_view logName)
{
    for (std::uint64_t offset = 0;;) {
        const std::size_t read = platform::ReadAt(work, offset, Whole(buffer));
        if (read == 0)
            return;
        RefuseShrunkLog(log, offset, logName);
        if (platform::WriteAt(log, offset, std::span<const char>(buffer.get(), read)) != read)
            FileTroubleStop(logName);
        offset += read;
    }
}

// True when the log begins with every byte of the work file. The copy buffer's halves hold a
// block of each.
bool FrontHoldsWorkFile(platform::File work, platform::File log, const CopyBuffer& buffer)
{
    constexpr std::size_t Half = CopyBufferSize / 2;
    char* const workBlock = buffer.get();
    char* const logBlock = buffer.get() + Half;
    for (std::uint64_t offset = 0;;) {
        const std::size_t read = platform::ReadAt(work, offset, std::span<char>(workBlock, Half));
        if (read == 0)
            return true;
        if (platform::ReadAt(log, offset, std::span<char>(logBlock, read)) != read ||
            std::memcmp(logBlock, workBlock, read) != 0)
            return false;
        offset += read;
    }
}

// The bytes appended to the log since the pass, moved down to follow the kept part, then the cut.
// Each step moves no more than the distance it moves by, so it never writes over a byte it has
// not read yet, and a step that a crash interrupted can simply be made again. The last read finds
// the log's end and the cut follows it at once: what is appended between the two is lost.
void MoveTailAndCut(platform::File log, platform::File recordFile, const Record& record, Progress& progress,
                    const CopyBuffer& buffer, std::string_view logName)
{
    const std::uint64_t distance = record.tailFrom - record.kept;
    if (distance == 0) {
        // The appended bytes already follow the kept part; nothing is cut.
        progress.phase = Phase::Cut;
        return;
    }
    const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(CopyBufferSize, distance));
    for (;;) {
        // Checked before the read, so that nothing comes between the read that finds the end and
        // the cut.
        RefuseShrunkLog(log, record.kept + progress.moved, logName);
        const std::size_t read =
            platform::ReadAt(log, record.tailFrom + progress.moved, std::span<char>(buffer.get(), step));
        if (read == 0) {
            platform::CutAt(log, record.kept + progress.moved);
            break;
        }
        if (platform::WriteAt(log, record.kept + progress.moved, std::span<const char>(buffer.get(), read)) != read)
            FileTroubleStop(logName);
        progress = {Phase::Moving, progress.moved + read};
        WriteProgress(recordFile, progress);
    }
    progress.phase = Phase::Cut;
}

// A kept part longer than the text it came from (lone CR line ends given their LF): the log
// grows, so the appended bytes would be in the way. They go into the work file behind the kept
// part first; then the whole work file goes over the log, and the cut.
void GrowAndCut(platform::File work, platform::File log, platform::File recordFile, const Record& record,
                Progress& progress, const CopyBuffer& buffer, std::string_view logName)
{
    if (progress.phase == Phase::Recorded) {
        platform::CutAt(work, record.kept);  // a tail half copied when a run ended here
        for (std::uint64_t moved = 0;;) {
            const std::size_t read = platform::ReadAt(log, record.tailFrom + moved, Whole(buffer));
            if (read == 0) {
                progress = {Phase::Grown, moved};
                WriteProgress(recordFile, progress);
                break;
            }
            if (platform::WriteAt(work, record.kept + moved, std::span<const char>(buffer.get(), read)) != read)
                platform::RunTimeError(platform::DiskWriteError);
            moved += read;
        }
    }
    CopyOverFront(work, log, buffer, logName);
    platform::CutAt(log, record.kept + progress.moved);
    progress.phase = Phase::Cut;
}

// Carries the rewrite from where the progress says to its end: the log flushed, the record and
// then the work file erased. Ctrl-C and the like wait meanwhile.
void FinishReplacement(platform::File work, platform::File log, platform::File recordFile, const Record& record,
                       Progress progress, const CopyBuffer& buffer, std::string_view workName,
                       std::string_view logName)
{
    platform::HoldSignals();
    const bool grows = record.kept > record.tailFrom;
    // Before the cut the log never holds fewer bytes than the tail has been read from; a log that
    // does was cut by a run that ended before it could say so, and then it begins with the whole
    // work file. One that does not was cut short by another program: nothing is sure then.
    if (!grows && progress.phase != Phase::Cut && platform::FileSize(log) < record.tailFrom + progress.moved) {
        if (!FrontHoldsWorkFile(work, log, buffer))
            platform::RunTimeError(platform::AccessDenied);
        progress.phase = Phase::Cut;
    }
    if (progress.phase != Phase::Cut) {
        if (grows) {
            GrowAndCut(work, log, recordFile, record, progress, buffer, logName);
        } else {
            CopyOverFront(work, log, buffer, logName);
            MoveTailAndCut(log, recordFile, record, progress, buffer, logName);
        }
        WriteProgress(recordFile, progress);
    }
    // The log must be whole on the disk before the work file, the only other copy, is erased.
    platform::FlushToDisk(log);
    platform::Close(recordFile);
    platform::Close(work);
    platform::Close(log);
    if (!platform::TryDelete(RecordName))
        FileTroubleStop(RecordName);
    platform::FlushWorkingDirectory();
    if (!platform::TryDelete(workName))
        FileTroubleStop(workName);
    platform::ReleaseSignals();
}

// The record left by an earlier run, when there is a whole one; a record that never reached the
// disk whole is erased, since the log was not touched before it had.
bool TakeRecord(platform::File& recordFile, Record& record, Progress& progress)
{
    if (!platform::NameExists(RecordName))
        return false;
    recordFile = platform::OpenPrivate(RecordName);
    if (ParseRecord(ReadRecord(recordFile), record, progress))
        return true;
    platform::Close(recordFile);
    if (!platform::TryDelete(RecordName))
        platform::RunTimeError(platform::AccessDenied);
    platform::FlushWorkingDirectory();
    return false;
}

}  // namespace

void ReplaceLog(std::string_view workName, std::string_view logName, platform::File passLog, std::uint64_t tailFrom)
{
    // The work file is opened first: one that cannot be opened leaves the log untouched. The log
    // is then found again by its name, and it must still be the file the pass read.
    const CopyBuffer buffer = TakeCopyBuffer();
    platform::File work{};
    if (!platform::TryOpenPrivate(workName, work))
        FileTroubleStop(workName);
    platform::File log{};
    if (!platform::TryOpenLog(logName, log) || !platform::SameFile(log, passLog))
        FileTroubleStop(logName);
    // A log cut short since the pass read it is no longer the text the kept part was taken from.
    RefuseShrunkLog(log, tailFrom, logName);
    const platform::FileIdentity workIdentity = platform::Identify(work);
    const Record record{platform::Identify(log), platform::HostPath(log), workIdentity, workIdentity.size, tailFrom};
    const platform::File recordFile = WriteRecord(record);
    FinishReplacement(work, log, recordFile, record, {Phase::Recorded, 0}, buffer, workName, logName);
}

void ReplaceLog(std::string_view workName, std::string_view logName)
{
    platform::File log{};
    if (!platform::TryOpenLog(logName, log))
        FileTroubleStop(logName);
    ReplaceLog(workName, logName, log, platform::FileSize(log));
    platform::Close(log);
}

void FinishInterruptedReplacement()
{
    platform::File recordFile{};
    Record record;
    Progress progress{Phase::Recorded, 0};
    if (!TakeRecord(recordFile, record, progress))
        return;
    const CopyBuffer buffer = TakeCopyBuffer();
    // The work file and the log must be the very files the record names, the work file as long
    // as the kept part (or, for a growing log, no shorter); otherwise nothing is touched.
    platform::File work{};
    if (!platform::TryOpenPrivate(WorkFileName, work))
        platform::RunTimeError(platform::AccessDenied);
    const platform::FileIdentity workIdentity = platform::Identify(work);
    const bool grows = record.kept > record.tailFrom;
    if (!platform::SameFile(workIdentity, record.work) || workIdentity.size < record.kept ||
        (!grows && workIdentity.size != record.kept))
        platform::RunTimeError(platform::AccessDenied);
    platform::File log{};
    if (!platform::TryOpenHostPath(record.logPath, log) || !platform::SameFile(platform::Identify(log), record.log) ||
        !platform::TryLockExclusive(log, LogLockMilliseconds))
        platform::RunTimeError(platform::AccessDenied);
    FinishReplacement(work, log, recordFile, record, progress, buffer, WorkFileName, record.logPath);
}

bool InterruptedReplacement(std::string& logName)
{
    if (!platform::NameExists(RecordName))
        return false;
    // A record that is a link stops the run here as it would stop the real one.
    const platform::File recordFile = platform::OpenPrivate(RecordName);
    Record record;
    Progress progress{Phase::Recorded, 0};
    const bool whole = ParseRecord(ReadRecord(recordFile), record, progress);
    platform::Close(recordFile);
    logName = record.logPath;
    return whole;
}

// The notice goes on rows 10 and 11 of the whole screen: the output window, which is current
// when a copy fails, has only six rows, and the console would ignore moves to rows 10 and 11.
void FileTroubleStop(std::string_view fileName)
{
    if (!platform::StopNoted())
        platform::NoteStop(platform::Printable(fileName) + ": file trouble, the replacement stopped");
    // The log will not be whole again in this run: a Ctrl-C that waited for it, or one that comes
    // during the notice, ends the run now.
    platform::ReleaseSignals();
    platform::ClearWindow();
    platform::SetWholeScreenWindow();
    platform::SetTextAttribute(NoticeAttribute);
    CentreLine(10, calendar::CutText("Trouble with " + std::string(fileName)));
    CentreLine(11, "Terminating Program");
    AlarmChirp();
    platform::Delay(5000);
    SetCursorVisible();
    platform::ExitProcess(FileTroubleExitCode);
}

// The column is worked out in 8 bits: for a text of 80 characters or more it comes out as 0 or
// wraps past the screen's edge, the console ignores the move, and the text starts at column 1.
void CentreLine(std::uint8_t row, std::string_view text)
{
    const auto column = static_cast<std::uint8_t>(40 - text.size() / 2);
    platform::MoveCursor(1, row);
    platform::ClearToEndOfRow();
    platform::MoveCursor(column, row);
    platform::WriteText(text);
}

void SetCursorVisible()
{
    platform::SetCursorShape(6, 7);
}

}  // namespace pruner
