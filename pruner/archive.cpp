// pruner/archive.cpp - the archive of what a job cuts. The order of steps keeps every cut byte in
// the archive exactly once whatever ends the run: the record of the append (the archive's device,
// inode and length before it) is on the disk before the first byte is appended; the appended
// members are on the disk, and the folder's entries, before the log's rewrite is recorded; the
// record goes only once the log holds its new content on the disk. A run that finds the record
// with no rewrite recorded after it knows the log was never cut, and cuts the archive back.
//
// The cut bytes are compressed in chunks on every core, each chunk a gzip member of its own on a
// thread of its own, and written in order.
#include "pruner/archive.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "calendar/text.h"
#include "platform/archive_files.h"
#include "platform/aside.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/gzip.h"
#include "platform/lock_query.h"
#include "platform/marks.h"
#include "platform/notes.h"
#include "platform/process.h"
#include "pruner/activity_log.h"
#include "pruner/job.h"
#include "pruner/own_files.h"
#include "pruner/record_text.h"

namespace pruner {
namespace {

constexpr std::size_t ChunkSize = 3 << 20;  // a chunk and its member stay below 8 MiB a thread
constexpr unsigned MostThreads = 64;
constexpr std::string_view RecordTitle = "TANSIVEX archive record 1";
constexpr std::string_view ArchiveSuffix = ".gz";
// The mark an archive carries while an append to it is unsettled: the record's absolute path, so
// that a run from another folder leaves it alone until the run of that folder has settled it.
constexpr std::string_view AppendMarkName = "user.tansivex.append";


// The days since 1 March of year 0 of the Gregorian calendar.
std::int64_t DayNumber(std::int64_t year, std::int64_t month, std::int64_t day)
{
    if (month <= 2) {
        year -= 1;
        month += 12;
    }
    return 365 * year + year / 4 - year / 100 + year / 400 + (153 * (month - 3) + 2) / 5 + day - 1;
}

std::string DateText(const platform::Date& date)
{
    return calendar::ZeroPad(date.year, 4) + calendar::ZeroPad(date.month, 2) + calendar::ZeroPad(date.day, 2);
}

std::string Prefix(const JobArchive& job)
{
    return job.logFileName + "-";
}

// The date of an archive file's name, NAME-YYYYMMDD.gz, as a day number; false for another name.
bool DateOfName(const JobArchive& job, std::string_view name, std::int64_t& dayNumber, std::string& digits)
{
    const std::string prefix = Prefix(job);
    if (name.size() != prefix.size() + 8 + ArchiveSuffix.size() || name.substr(0, prefix.size()) != prefix ||
        name.substr(name.size() - ArchiveSuffix.size()) != ArchiveSuffix)
        return false;
    digits.assign(name.substr(prefix.size(), 8));
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const int year = std::stoi(digits.substr(0, 4));
    const int month = std::stoi(digits.substr(4, 2));
    const int day = std::stoi(digits.substr(6, 2));
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return false;
    dayNumber = DayNumber(year, month, day);
    return true;
}

std::string Shown(const JobArchive& job, std::string_view fileName)
{
    const std::string name = platform::Printable(fileName);
    return job.setting.shownFolder.empty() ? name : job.setting.shownFolder + "\\" + name;
}

void JobLine(const std::string& line)
{
    const std::string cut = calendar::CutText(line);
    platform::WriteLine(cut);
    WriteActivityLine(cut);
}

// Where a refused archive folder or archive file stops the job: the line a skipped entry shows
// names the same place.
constexpr platform::Where FolderStop = platform::Where::current();
constexpr platform::Where FileStop = platform::Where::current();
constexpr platform::Where LockStop = platform::Where::current();
constexpr platform::Where TagStop = platform::Where::current();
constexpr platform::Where UnsettledStop = platform::Where::current();

[[noreturn]] void Refused(std::uint8_t error, platform::Where where = platform::Where::current())
{
    platform::NoteFileProblem();
    platform::RunTimeError(error, where);
}

// True when the open file carries this log's tag; an empty file carries nothing to lose.
bool TaggedForLog(const JobArchive& job, platform::File file)
{
    if (platform::FileSize(file) == 0)
        return true;
    std::string tag;
    return platform::ReadFirstTag(file, tag) && tag == job.tag;
}

// An existing archive file of the folder, for its tag and size only: looked at, or opened as the
// run opens it.
enum class Access { Use, LookOnly };
bool OpenExisting(const JobArchive& job, std::string_view name, Access access, platform::File& file)
{
    bool created = false;
    return (access == Access::LookOnly
                ? platform::LookAtArchiveFile(job.folder, name, job.owner, file)
                : platform::OpenArchiveFile(job.folder, name, job.owner, platform::Creation::LeaveAbsent, file, created)) ==
           platform::ArchiveOpened;
}

// The log's archive file dated after today, the newest, when there is one: a run whose date went
// back appends to it.
std::string NewestLaterArchive(const JobArchive& job, Access access = Access::Use)
{
    std::string newest;
    std::int64_t newestDay = DayNumber(job.today.year, job.today.month, job.today.day);
    for (const std::string& name : platform::ArchiveNames(job.folder, Prefix(job), ArchiveSuffix)) {
        std::int64_t day = 0;
        std::string digits;
        if (!DateOfName(job, name, day, digits) || day <= newestDay)
            continue;
        platform::File file{};
        if (!OpenExisting(job, name, access, file))
            continue;
        const bool ours = TaggedForLog(job, file) && platform::FileSize(file) > 0;
        platform::Close(file);
        if (ours) {
            newest = name;
            newestDay = day;
        }
    }
    return newest;
}

// ---- the record of the append


struct AppendRecord {
    platform::FileIdentity archive;  // device, inode; size holds the length before the append
    std::string folderPath;
    std::string fileName;
};

std::string RecordBody(const AppendRecord& record)
{
    return std::string(RecordTitle) + "\r\n" + std::to_string(record.archive.device) + " " +
           std::to_string(record.archive.inode) + " " + std::to_string(record.archive.size) + "\r\n" +
           HexadecimalBytes(record.folderPath) + "\r\n" + HexadecimalBytes(record.fileName) + "\r\n";
}

std::string RecordText(const AppendRecord& record)
{
    const std::string body = RecordBody(record);
    return body + HexadecimalBytes(std::to_string(Checksum(body))) + "\r\n";
}

bool Number(std::string_view text, std::uint64_t& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// False for a record that is not whole: it never reached the disk, so nothing was appended.
bool ParseRecord(std::string_view text, AppendRecord& record)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find("\r\n");
        if (end == std::string_view::npos)
            return false;
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 2);
    }
    if (lines.size() != 5 || lines[0] != RecordTitle)
        return false;
    const std::string_view numbers = lines[1];
    const std::size_t first = numbers.find(' ');
    const std::size_t second = numbers.find(' ', first == std::string_view::npos ? 0 : first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos ||
        !Number(numbers.substr(0, first), record.archive.device) ||
        !Number(numbers.substr(first + 1, second - first - 1), record.archive.inode) ||
        !Number(numbers.substr(second + 1), record.archive.size))
        return false;
    if (!FromHexadecimal(lines[2], record.folderPath) || !FromHexadecimal(lines[3], record.fileName))
        return false;
    return RecordText(record) == std::string(lines[0]) + "\r\n" + std::string(lines[1]) + "\r\n" +
                                     std::string(lines[2]) + "\r\n" + std::string(lines[3]) + "\r\n" +
                                     std::string(lines[4]) + "\r\n";
}

std::string ReadWhole(platform::File file)
{
    std::string text(16384, '\0');
    const std::size_t read = platform::ReadAt(file, 0, std::span<char>(text.data(), text.size()));
    text.resize(read);
    return text;
}

// ---- the compression

struct Range {
    std::uint64_t from;
    std::uint64_t to;
};

struct Slot {
    std::unique_ptr<char[]> input;
    std::size_t size;
    std::vector<char> output;
    std::string tag;
    bool ok;
    bool busy;
    platform::AsideThread thread;
};

unsigned CompressingThreads()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(cores, 1u, MostThreads);
}

// Fills the chunk from the ranges, from where the cursor stands; the log is locked, so a range
// that ends early is a log another program cut short.
std::size_t FillChunk(platform::File log, const std::vector<Range>& ranges, std::size_t& range, std::uint64_t& at,
                      char* chunk)
{
    std::size_t filled = 0;
    while (filled < ChunkSize && range < ranges.size()) {
        if (at >= ranges[range].to) {
            ++range;
            if (range < ranges.size())
                at = ranges[range].from;
            continue;
        }
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(ChunkSize - filled, ranges[range].to - at));
        const std::size_t read = platform::ReadAt(log, at, std::span<char>(chunk + filled, want));
        if (read == 0)
            platform::RunTimeError(platform::DiskReadError);
        filled += read;
        at += read;
    }
    return filled;
}

void WriteMember(const JobArchive& job, Slot& slot, std::uint64_t& writeAt)
{
    slot.thread.Wait();
    slot.busy = false;
    if (!slot.ok)
        platform::RunTimeError(platform::HeapOverflow);
    if (platform::WriteAt(job.archive, writeAt, std::span<const char>(slot.output.data(), slot.output.size())) !=
        slot.output.size()) {
        platform::NoteStop("the disk took only part of " + platform::Printable(job.archiveName) +
                           ": the log stays whole, and the archive as it was");
        platform::RunTimeError(platform::DiskWriteError);
    }
    writeAt += slot.output.size();
}

std::uint64_t Total(const std::vector<Range>& ranges)
{
    std::uint64_t total = 0;
    for (const Range& range : ranges)
        total += range.to - range.from;
    return total;
}

// Every byte of the ranges, in order, as members behind the archive's end; the first member
// carries the tag when the archive is empty.
void CompressRanges(const JobArchive& job, platform::File log, const std::vector<Range>& ranges, std::uint64_t writeAt)
{
    const std::uint64_t total = Total(ranges);
    const bool tagFirst = writeAt == 0;
    const auto chunks = static_cast<std::size_t>((total + ChunkSize - 1) / ChunkSize);
    const std::size_t slotCount = std::min<std::size_t>(CompressingThreads(), chunks);
    std::vector<std::unique_ptr<Slot>> slots;
    for (std::size_t i = 0; i < slotCount; ++i) {
        slots.push_back(std::make_unique<Slot>());
        slots.back()->input.reset(new char[ChunkSize]);
        slots.back()->busy = false;
    }
    std::size_t range = 0;
    std::uint64_t at = ranges.front().from;
    for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
        Slot& slot = *slots[chunk % slotCount];
        if (slot.busy)
            WriteMember(job, slot, writeAt);
        slot.size = FillChunk(log, ranges, range, at, slot.input.get());
        slot.tag = chunk == 0 && tagFirst ? job.tag : std::string();
        slot.busy = true;
        Slot* working = &slot;
        auto work = [working] {
            working->ok = platform::CompressMember(std::span<const char>(working->input.get(), working->size),
                                                   working->tag, working->output);
        };
        if (!slot.thread.Start(work))
            work();
    }
    for (std::size_t i = 0; i < slotCount; ++i) {
        Slot& slot = *slots[(chunks + i) % slotCount];
        if (slot.busy)
            WriteMember(job, slot, writeAt);
    }
}

// The cut bytes: those before the cut, and from a Ctrl-Z that ended the text to the end.
std::vector<Range> CutRanges(platform::File log, std::uint64_t cutAt, std::uint64_t tailFrom)
{
    std::vector<Range> ranges;
    if (cutAt > 0)
        ranges.push_back({0, cutAt});
    if (!platform::TextEndedAtMark(log))
        return ranges;
    std::vector<char> block(1 << 16);
    for (std::uint64_t at = cutAt; at < tailFrom;) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), tailFrom - at));
        const std::size_t read = platform::ReadAt(log, at, std::span<char>(block.data(), want));
        if (read == 0)
            break;
        if (const void* mark = std::memchr(block.data(), platform::CtrlZ, read)) {
            const std::uint64_t markAt = at + static_cast<std::uint64_t>(static_cast<const char*>(mark) - block.data());
            ranges.push_back({markAt, tailFrom});
            break;
        }
        at += read;
    }
    return ranges;
}

// An archive whose mark names a record that is there and names this very archive holds an append
// that a run elsewhere left unsettled: only that folder's next run may cut it back, so nothing is
// appended behind it meanwhile. A mark whose record is gone, or names another append, is stale.
// The path of the record of such an append, or nothing.
std::string UnsettledAppendRecord(platform::File archive)
{
    std::string recordPath;
    if (!platform::ReadMark(archive, AppendMarkName, recordPath))
        return {};
    platform::File recordFile{};
    if (!platform::TryOpenHostPath(recordPath, recordFile))
        return {};
    AppendRecord record{};
    const bool whole = ParseRecord(ReadWhole(recordFile), record);
    platform::Close(recordFile);
    if (!whole || !platform::SameFile(record.archive, platform::Identify(archive)))
        return {};
    return recordPath;
}

void RefuseUnsettledAppend(const JobArchive& job)
{
    const std::string recordPath = UnsettledAppendRecord(job.archive);
    if (recordPath.empty())
        return;
    platform::NoteStop(platform::Printable(job.archiveName) + " holds an append that a run left unsettled, recorded in " +
                       platform::Printable(recordPath) + ": run tansivex in that folder first");
    platform::RunTimeError(platform::AccessDenied, UnsettledStop);
}

// The archive file the bytes go to: today's, or the newest of this log's when the run's date
// went back before it. Opened, locked, checked for the tag and cut back to whole members.
void OpenArchiveForAppend(JobArchive& job)
{
    const std::string later = NewestLaterArchive(job);
    job.archiveName = later.empty() ? Prefix(job) + DateText(job.today) + std::string(ArchiveSuffix) : later;
    bool created = false;
    if (const std::uint8_t error = platform::OpenArchiveFile(job.folder, job.archiveName, job.owner,
                                                             platform::Creation::CreateWhenAbsent, job.archive, created);
        error != platform::ArchiveOpened)
        Refused(error, FileStop);
    job.archiveOpen = true;
    if (created)
        platform::FlushArchiveFolder(job.folder);
    if (!platform::TryLockExclusive(job.archive, LogLockMilliseconds))
        Refused(platform::AccessDenied, LockStop);
    if (!TaggedForLog(job, job.archive)) {
        platform::NoteStop(platform::Printable(job.archiveName) +
                           " is not an archive of this log (its first member carries no tag of tansivex for it): "
                           "nothing is appended to it");
        platform::RunTimeError(platform::AccessDenied, TagStop);
    }
    RefuseUnsettledAppend(job);
    const std::uint64_t size = platform::FileSize(job.archive);
    if (size == 0)
        return;
    const platform::MemberWalk walk = platform::WalkMembers(job.archive);
    if (walk.wholeEnd < size) {
        platform::Note(platform::Printable(job.archiveName) + " ended in a torn gzip member: cut back to " +
                       std::to_string(walk.wholeEnd) + " bytes");
        platform::CutAt(job.archive, walk.wholeEnd);
        platform::FlushToDisk(job.archive);
    }
}

// The log's archive files dated more than the days asked for before the run's date, removed, a
// line each; a dry run only says which.
void RemoveOldArchives(const JobArchive& job, bool dry)
{
    if (job.setting.keepDays == 0)
        return;
    const std::int64_t today = DayNumber(job.today.year, job.today.month, job.today.day);
    std::vector<std::string> names = platform::ArchiveNames(job.folder, Prefix(job), ArchiveSuffix);
    std::sort(names.begin(), names.end());
    bool removed = false;
    for (const std::string& name : names) {
        std::int64_t day = 0;
        std::string digits;
        if (!DateOfName(job, name, day, digits) || day >= today - job.setting.keepDays)
            continue;
        platform::File file{};
        bool created = false;
        if (platform::OpenArchiveFile(job.folder, name, job.owner, platform::Creation::LeaveAbsent, file, created) !=
            platform::ArchiveOpened)
            continue;
        const bool ours = TaggedForLog(job, file) && platform::FileSize(file) > 0;
        const platform::FileIdentity identity = platform::Identify(file);
        platform::Close(file);
        if (!ours)
            continue;
        if (dry) {
            platform::WriteLine(calendar::CutText("     Would remove " + Shown(job, name) + "."));
        } else if (platform::RemoveArchiveFile(job.folder, name, identity)) {
            removed = true;
            JobLine("     Removed " + Shown(job, name) + ".");
        }
    }
    if (removed)
        platform::FlushArchiveFolder(job.folder);
}

}  // namespace

namespace {

// The job's archive folder opened, and what the log's archive files are known by; the folder's
// refusal otherwise.
std::uint8_t BeginJobArchive(JobArchive& job, const platform::Date& today, const ArchiveSetting& setting,
                             platform::File log)
{
    job = JobArchive{};
    job.setting = setting;
    job.today = today;
    job.owner = platform::OwnerOf(log);
    if (const std::uint8_t error = platform::OpenArchiveFolder(setting.folder, log, job.owner, job.folder);
        error != platform::ArchiveOpened)
        return error;
    job.open = true;
    const platform::LogPlace place = platform::PlaceOf(log);
    job.logFileName = place.name;
    const platform::FileIdentity identity = platform::Identify(log);
    job.tag = "tansivex " + std::to_string(identity.device) + " " + std::to_string(identity.inode) + " " + place.name;
    return platform::ArchiveOpened;
}

// True when the mark's record is the one in the current directory, which the run takes back
// before its jobs.
bool SettledFirst(const std::string& recordPath)
{
    platform::FileIdentity here{};
    platform::FileIdentity marked{};
    return platform::TryIdentify(ArchiveRecordName, here) && platform::TryIdentify(recordPath, marked) &&
           platform::SameFile(here, marked);
}

// How the check says the run would end at a refusal of its archive.
std::string StopsWith(std::uint8_t error)
{
    return "the run stops here with runtime error " + calendar::ZeroPad(error, 3);
}

// The archive file the bytes would go to, the folder open, looked at as the append would take it
// but changing nothing: whether it is there (then open in file, unless refused) and, when the
// append would stop on it, the error, where the append stops and why.
struct AppendTarget {
    std::string name;
    bool found;
    std::uint8_t code;
    platform::Where stop;
    std::string reason;
};
AppendTarget LookAtAppendTarget(const JobArchive& job, platform::File& file)
{
    const std::string later = NewestLaterArchive(job, Access::LookOnly);
    AppendTarget target{later.empty() ? Prefix(job) + DateText(job.today) + std::string(ArchiveSuffix) : later,
                        false, 0, FileStop, {}};
    const std::uint8_t error = platform::LookAtArchiveFile(job.folder, target.name, job.owner, file);
    if (error == platform::FileNotFound)
        return target;
    target.found = true;
    if (error != platform::ArchiveOpened) {
        target.code = error;
        target.reason = platform::FileProblem();
        return target;
    }
    const std::string name = platform::Printable(target.name);
    if (platform::LockedByAnother(file)) {
        target.stop = LockStop;
        target.reason = name + " is locked by another program: a run now would wait for it a few seconds, then stop";
    } else if (!TaggedForLog(job, file)) {
        target.stop = TagStop;
        target.reason = name + " is not an archive of this log (its first member carries no tag of tansivex for it): "
                               "nothing is appended to it";
    } else if (const std::string recordPath = UnsettledAppendRecord(file);
               !recordPath.empty() && !SettledFirst(recordPath)) {
        target.stop = UnsettledStop;
        target.reason = name + " holds an append that a run left unsettled, recorded in " +
                        platform::Printable(recordPath) + ": run tansivex in that folder first";
    }
    if (!target.reason.empty()) {
        platform::Close(file);
        target.code = platform::AccessDenied;
    }
    return target;
}

// What the check finds of the archive file the bytes would go to, the folder open.
ArchiveCheck CheckArchiveForAppend(const JobArchive& job, std::uint64_t total)
{
    platform::File file{};
    const AppendTarget target = LookAtAppendTarget(job, file);
    const std::string name = target.name;
    const std::string bytes = std::to_string(total) + " bytes archived in " + Shown(job, name);
    if (!target.found)
        return {0, bytes + ", a new file"};
    if (target.code != 0) {
        platform::Note(target.reason);
        return {target.code, Shown(job, name) + " refused as its archive: " + StopsWith(target.code), true};
    }
    const std::uint64_t size = platform::FileSize(file);
    if (size > 0) {
        const platform::MemberWalk walk = platform::WalkMembers(file);
        if (walk.wholeEnd < size)
            platform::Note(platform::Printable(name) + " ends in a torn gzip member: a run would cut it back to " +
                           std::to_string(walk.wholeEnd) + " bytes first");
    }
    platform::Close(file);
    return {0, bytes + ", appended to it"};
}

}  // namespace

void OpenJobArchive(const platform::Date& today, Job& logJob)
{
    if (!logJob.archive.on)
        return;
    if (const std::uint8_t error = BeginJobArchive(logJob.archiving, today, logJob.archive, logJob.log.file);
        error != platform::ArchiveOpened)
        Refused(error, FolderStop);
}

ArchiveFolderRefusal RefusalOfArchiveFolder(const platform::Date& today, const Job& logJob)
{
    if (!logJob.archive.on)
        return {0, {}, {}};
    JobArchive job{};
    if (const std::uint8_t error = BeginJobArchive(job, today, logJob.archive, logJob.log.file);
        error != platform::ArchiveOpened)
        return {error, platform::RunTimeErrorLine(error, FolderStop), std::string(platform::FileProblem())};
    // The archive file it would append to is judged now too, whether or not the job cuts.
    platform::File file{};
    const AppendTarget target = LookAtAppendTarget(job, file);
    if (target.found && target.code == 0)
        platform::Close(file);
    platform::CloseArchiveFolder(job.folder);
    job.open = false;
    if (target.code != 0)
        return {target.code, platform::RunTimeErrorLine(target.code, target.stop), target.reason};
    return {0, {}, {}};
}

ArchiveCheck CheckJobArchive(const platform::Date& today, const Job& logJob, bool cuts, std::uint64_t cutAt)
{
    if (!logJob.archive.on)
        return {0, {}};
    const platform::File log = logJob.log.file;
    JobArchive job{};
    if (const std::uint8_t error = BeginJobArchive(job, today, logJob.archive, log); error != platform::ArchiveOpened) {
        platform::Note(platform::FileProblem());
        return {error, "its archive folder refused: " + StopsWith(error), true};
    }
    const std::uint64_t total = cuts ? Total(CutRanges(log, cutAt, platform::FileSize(log))) : 0;
    const ArchiveCheck found = total > 0 ? CheckArchiveForAppend(job, total) : ArchiveCheck{0, {}};
    platform::CloseArchiveFolder(job.folder);
    job.open = false;
    return found;
}

void ArchiveCutBytes(Job& logJob, std::uint64_t cutAt, std::uint64_t tailFrom)
{
    JobArchive& job = logJob.archiving;
    const platform::File log = logJob.log.file;
    if (!job.open)
        return;
    const std::vector<Range> ranges = CutRanges(log, cutAt, tailFrom);
    const std::uint64_t total = Total(ranges);
    if (total == 0)
        return;
    OpenArchiveForAppend(job);
    const std::uint64_t length = platform::FileSize(job.archive);
    platform::FileIdentity identity = platform::Identify(job.archive);
    identity.size = length;
    // The record is on the disk before the first byte is appended.
    platform::RemoveStale(ArchiveRecordName);
    job.record = platform::CreatePrivate(ArchiveRecordName);
    job.recordOpen = true;
    platform::WriteAll(job.record, RecordText({identity, job.folder.path, job.archiveName}));
    platform::FlushToDisk(job.record);
    if (platform::SetMark(job.archive, AppendMarkName, platform::HostPath(job.record)) == platform::MarkKept::NotSupported)
        platform::Note("the file system of " + platform::Printable(job.archiveName) +
                       " keeps no extended attributes: while it is appended to, a run in another folder cannot tell");
    platform::UndoAppendIfRunEnds(job.archive, length, AppendMarkName, job.record, ArchiveRecordName);
    CompressRanges(job, log, ranges, length);
    platform::FlushToDisk(job.archive);
    platform::FlushArchiveFolder(job.folder);
    job.archived = total;
}

void KeepArchivedBytes()
{
    platform::KeepAppend();
}

void ForgetArchiveRecord(JobArchive* job)
{
    if (job != nullptr && job->recordOpen) {
        platform::Close(job->record);
        job->recordOpen = false;
    }
    if (!platform::NameExists(ArchiveRecordName))
        return;
    if (!platform::TryDelete(ArchiveRecordName))
        Refused(platform::AccessDenied);
    // Gone from the disk before the rewrite's record is: a run that found this record alone would
    // take back an append whose log was cut.
    platform::FlushWorkingDirectory();
}

void EndJobArchive(JobArchive& job)
{
    if (!job.open)
        return;
    if (job.archived > 0)
        JobLine("     Archived " + std::to_string(job.archived) + " bytes in " + Shown(job, job.archiveName) + ".");
    if (job.archiveOpen) {
        // The append is settled: the log holds its new content and the record is gone.
        platform::RemoveMark(job.archive, AppendMarkName);
        platform::Close(job.archive);
        job.archiveOpen = false;
    }
    RemoveOldArchives(job, false);
    platform::CloseArchiveFolder(job.folder);
    job.open = false;
}

void AbandonJobArchive(JobArchive& job)
{
    if (!job.open)
        return;
    if (job.archiveOpen) {
        platform::Close(job.archive);
        job.archiveOpen = false;
    }
    platform::CloseArchiveFolder(job.folder);
    job.open = false;
}

void PreviewJobArchive(const platform::Date& today, const Job& logJob, bool cuts, std::uint64_t cutAt)
{
    if (!logJob.archive.on)
        return;
    const platform::File log = logJob.log.file;
    JobArchive job{};
    if (const std::uint8_t error = BeginJobArchive(job, today, logJob.archive, log); error != platform::ArchiveOpened)
        Refused(error, FolderStop);
    const std::uint64_t total = cuts ? Total(CutRanges(log, cutAt, platform::FileSize(log))) : 0;
    if (total > 0) {
        const std::string later = NewestLaterArchive(job);
        const std::string name = later.empty() ? Prefix(job) + DateText(job.today) + std::string(ArchiveSuffix) : later;
        platform::WriteLine(calendar::CutText("     Would archive " + std::to_string(total) + " bytes in " +
                                              Shown(job, name) + "."));
    }
    RemoveOldArchives(job, true);
    platform::CloseArchiveFolder(job.folder);
    job.open = false;
}

void SettleInterruptedArchive()
{
    if (!platform::NameExists(ArchiveRecordName))
        return;
    platform::File recordFile{};
    if (!platform::TryOpenPrivate(ArchiveRecordName, recordFile))
        Refused(platform::AccessDenied);
    AppendRecord record{};
    const bool whole = ParseRecord(ReadWhole(recordFile), record);
    platform::Close(recordFile);
    if (whole) {
        // An archive that is gone, or is another file now, holds nothing of the append; one that
        // cannot be trusted any more stops the run, and the record stays for a run that can.
        platform::ArchiveFolder folder{};
        platform::File archive{};
        std::uint8_t error = platform::ReopenArchiveFolder(record.folderPath, folder);
        if (error == platform::ArchiveOpened)
            error = platform::ReopenArchiveFile(folder, record.fileName, record.archive, archive);
        if (error != platform::ArchiveOpened && error != platform::PathNotFound && error != platform::FileNotFound)
            Refused(error);
        if (error == platform::ArchiveOpened) {
            if (!platform::TryLockExclusive(archive, LogLockMilliseconds))
                Refused(platform::AccessDenied);
            // Only what lies behind the recorded length is the interrupted append's.
            if (platform::FileSize(archive) > record.archive.size)
                platform::CutAt(archive, record.archive.size);
            platform::RemoveMark(archive, AppendMarkName);
            platform::FlushToDisk(archive);
            platform::Close(archive);
        }
        platform::CloseArchiveFolder(folder);
    }
    if (!platform::TryDelete(ArchiveRecordName))
        Refused(platform::AccessDenied);
    platform::FlushWorkingDirectory();
}

bool InterruptedArchive()
{
    return platform::NameExists(ArchiveRecordName);
}

ArchiveCheck CheckInterruptedArchive()
{
    if (!platform::NameExists(ArchiveRecordName))
        return {0, {}};
    const std::string stops = std::string(ArchiveRecordName) + ": " + StopsWith(platform::AccessDenied);
    platform::File recordFile{};
    if (!platform::TryOpenPrivate(ArchiveRecordName, recordFile)) {
        platform::NoteFileProblem();
        return {platform::AccessDenied, stops};
    }
    AppendRecord record{};
    const bool whole = ParseRecord(ReadWhole(recordFile), record);
    platform::Close(recordFile);
    if (!whole)
        return {0, std::string(ArchiveRecordName) + ": a torn record of an append: the run drops it first"};
    platform::ArchiveFolder folder{};
    platform::File archive{};
    std::uint8_t error = platform::ReopenArchiveFolder(record.folderPath, folder);
    if (error == platform::ArchiveOpened)
        error = platform::LookAgainAtArchiveFile(folder, record.fileName, record.archive, archive);
    platform::CloseArchiveFolder(folder);
    const std::string shown = platform::Printable(record.fileName);
    if (error == platform::PathNotFound || error == platform::FileNotFound)
        return {0, std::string(ArchiveRecordName) + ": an unsettled append to " + shown +
                       ", which is gone: the run drops the record first"};
    if (error != platform::ArchiveOpened) {
        platform::NoteFileProblem();
        return {error, std::string(ArchiveRecordName) + ": " + StopsWith(error)};
    }
    const bool locked = platform::LockedByAnother(archive);
    const std::uint64_t size = platform::FileSize(archive);
    platform::Close(archive);
    if (locked) {
        platform::Note(shown + " is locked by another program: a run now would wait for it a few seconds, then stop");
        return {platform::AccessDenied, stops};
    }
    const std::uint64_t back = size > record.archive.size ? size - record.archive.size : 0;
    return {0, std::string(ArchiveRecordName) + ": an unsettled append to " + shown + ": the run takes " +
                   std::to_string(back) + " bytes back from it first"};
}

}  // namespace pruner
