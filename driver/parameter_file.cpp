// driver/parameter_file.cpp - the one-argument form: the parameter file read once from the top,
// each entry line split, checked and run before the next one is read.
#include "driver/parameter_file.h"

#include <cstdint>
#include <utility>

#include "calendar/text.h"
#include "driver/check.h"
#include "driver/days.h"
#include "driver/entry_notes.h"
#include "driver/stops.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/notes.h"
#include "platform/process.h"
#include "pruner/activity_log.h"
#include "pruner/file_trouble.h"
#include "pruner/job.h"

namespace driver {

namespace {

constexpr int HeaderLines = 3;

// The first check an entry fails, with the code and message of its fatal stop.
struct Refusal {
    std::uint8_t code;  // 0 when the entry passed every check
    std::string message;
    std::string reason;  // for standard error, when the message does not say it
};

// Type, then file, then days. A check looks at the log without taking it; any other run's job
// holds its log from here.
Refusal JudgeEntry(pruner::Job& job, bool daysValid, RunMode mode)
{
    if (job.rule == nullptr)
        return {UnknownLogTypeCode, UnknownLogTypeMessage(job.typeText), {}};
    if (!(mode == RunMode::Check ? LogFilePassesCheck(job.logName) : LogFileUsable(job)))
        return {NotFoundCode, LogNotFoundMessage(job.logName), {}};
    if (!daysValid)
        return {BadDaysCode, std::string(BadDaysMessage), {}};
    return {0, {}, {}};
}

// A skipped entry leaves only its message, on the console and in the run record, and the line
// its stop would have written on standard error, as a remark: the run goes on, so nothing says
// it terminates.
void SkipEntry(const Refusal& refusal)
{
    platform::WriteOutsideLine(refusal.message);
    pruner::WriteActivityLine(refusal.message);
    const std::string_view problem = platform::FileProblem();
    if (!refusal.reason.empty())
        platform::Note(refusal.reason);
    else if (refusal.code == NotFoundCode && !problem.empty())
        platform::Note(problem);
    else
        platform::Note(refusal.message);
}

// A file whose lines end in LF alone holds no CR: its first header line takes the whole file.
// The run is right to run nothing, but a user who wrote the file on a host with those line ends
// needs to be told why.
void NoteLineEnds(std::string_view name, std::string_view firstLine, bool atEnd)
{
    if (!atEnd || firstLine.find('\n') == std::string_view::npos)
        return;
    const std::string printable = platform::Printable(name);
    platform::Note(printable + " names no log: its lines end in LF alone, and only CR ends a line there; convert it "
                   "with sed -i 's/$/\\r/' " + printable + " or unix2dos " + printable);
}

// A header line is never read, so an entry there is never run; one that would run as an entry
// was most likely meant as one. Its log is looked at without being opened.
bool ReadsAsEntry(std::string_view line)
{
    const EntryLine entry = SplitEntryLine(calendar::UpperCase(line));
    std::uint16_t daysToKeep = 0;
    platform::FileIdentity identity{};
    return LogTypeKnown(entry.typeText) && ParseDaysToKeep(entry.daysText, daysToKeep) &&
           !entry.logName.empty() && platform::TryIdentify(entry.logName, identity);
}

}  // namespace

// Only the blank separates: a tab stays inside its field.
EntryLine SplitEntryLine(std::string_view line)
{
    EntryLine entry;
    std::string_view rest = line;
    const std::size_t firstBlank = line.find(' ');
    if (firstBlank != std::string_view::npos) {
        entry.typeText = line.substr(0, firstBlank);
        rest = line.substr(firstBlank + 1);
    }
    const std::size_t secondBlank = rest.find(' ');
    if (secondBlank == std::string_view::npos) {
        entry.daysText = rest;
        return entry;
    }
    entry.logName = rest.substr(0, secondBlank);
    entry.daysText = rest.substr(secondBlank + 1);
    return entry;
}

pruner::Job JobOfEntry(const RunSettings& settings, const EntryLine& entry, std::uint64_t lineNumber)
{
    return {entry.typeText,
            entry.logName,
            entry.daysText,
            lineNumber,
            pruner::FindLogType(entry.typeText),
            0,
            settings.cutMatch,
            settings.mode == RunMode::Real ? pruner::JobWrites::Real : pruner::JobWrites::LeftOut,
            settings.archive,
            {{}, false},
            {}};
}

// The entries are checked type, file, days (the days text is read first but judged last), and
// each is run before the next is read: a faulty entry stops the run with the ones above it done,
// or, when faults skip, is passed over with its message and the next one is read.
std::uint8_t RunParameterFile(std::string_view argument, const RunSettings& settings)
{
    const RunMode mode = settings.mode;
    const EntryFault fault = settings.fault;
    std::string name = calendar::CutText(calendar::UpperCase(argument));
    if (!name.empty() && name.front() == '@')
        name.erase(0, 1);
    // A parameter file reached past the trust rules (another user's link, twins) steers root no
    // more than one another user can change: access denied, with the reason.
    const bool found = FileExists(name);
    if (!found && platform::FileProblemIsUntrusted())
        platform::RunTimeError(platform::AccessDenied);
    if (!found)
        FatalStop(NotFoundCode, calendar::CutText("Parameter File " + name + " not found."));

    // The file stays open until the process ends. Root reads only a parameter file that no one
    // but root can change, as it does its other configuration: a file a user may write would
    // name what root prunes.
    const platform::File file = platform::OpenText(name);
    if (platform::RunAsRoot() && platform::OthersCanChange(file)) {
        platform::NoteStop(platform::Printable(name) + " can be changed by users other than root: not used");
        platform::RunTimeError(platform::AccessDenied);
    }
    std::string firstLine;
    bool firstLineTookAll = false;
    bool headerEntryNoted = false;
    for (int i = 1; i <= HeaderLines; ++i) {
        // A header line that the text's end cut short is no line the user wrote.
        const bool atEnd = platform::AtTextEnd(file);
        const std::string header = platform::ReadLine(file);
        if (i == 1) {
            firstLine = header;
            firstLineTookAll = platform::AtTextEnd(file);
        }
        if (!atEnd && !headerEntryNoted && ReadsAsEntry(header)) {
            platform::Note(AtLine(name, static_cast<std::uint64_t>(i), HeaderEntryNote()));
            headerEntryNoted = true;
        }
    }
    std::uint64_t lineNumber = HeaderLines;
    std::uint8_t firstSkipped = 0;
    bool checkStopped = false;  // the check met a refusal that ends the run
    while (!platform::AtTextEnd(file)) {
        ++lineNumber;
        const std::string line = calendar::UpperCase(platform::ReadLine(file));
        const EntryLine entry = SplitEntryLine(line);
        pruner::Job job = JobOfEntry(settings, entry, lineNumber);
        const bool daysValid = ParseDaysToKeep(entry.daysText, job.daysToKeep);
        Refusal refusal = JudgeEntry(job, daysValid, mode);
        if (refusal.code != 0)
            platform::Note(AtLine(name, lineNumber, EntryMistake(line, entry, refusal.code)));
        // A log refused for what its job would find skips like a faulty entry; without skipping
        // the job itself stops there, as it always has.
        if (refusal.code == 0 && fault == EntryFault::Skips && mode != RunMode::Check) {
            pruner::LogRefusal byLog = pruner::RefusalOfCheckedLog(job);
            refusal = {byLog.code, std::move(byLog.line), std::move(byLog.reason)};
        }
        if (refusal.code != 0 && fault == EntryFault::Stops && mode != RunMode::Check) {
            if (refusal.code == NotFoundCode)
                platform::NoteFileProblem();
            FatalStop(refusal.code, refusal.message);
        }
        if (refusal.code != 0) {
            // A check that took the log for a job that does not run gives it back.
            pruner::ReleaseJobLog(job);
            if (mode == RunMode::Check)
                ReportCheckedEntry(name, lineNumber, refusal.message);
            else
                SkipEntry(refusal);
            if (firstSkipped == 0)
                firstSkipped = refusal.code;
            continue;
        }
        if (mode == RunMode::Check) {
            // A refusal that ends the run gives the code, whatever was skipped before it.
            const CheckedJob checked = CheckJob(job, name);
            if (checked.stopsRun && fault == EntryFault::Skips && !checkStopped)
                firstSkipped = checked.code;
            else if (firstSkipped == 0)
                firstSkipped = checked.code;
            checkStopped = checkStopped || checked.stopsRun;
        } else if (pruner::RunJob(job) == pruner::Rewritten::Spoiled) {
            // The rewrite that another program spoiled is set aside already, and the run record
            // says where: skipping, the stop's first line is the entry's, and its reason a remark.
            if (fault == EntryFault::Stops)
                pruner::FileTroubleStop(job.logName);
            SkipEntry({pruner::FileTroubleExitCode, pruner::TroubleLine(job.logName), platform::TakeStopReason()});
            if (firstSkipped == 0)
                firstSkipped = pruner::FileTroubleExitCode;
        }
    }
    if (lineNumber == HeaderLines)
        NoteLineEnds(name, firstLine, firstLineTookAll);
    if (mode != RunMode::Real && lineNumber == HeaderLines)
        platform::WriteOutsideLine(calendar::CutText("No entry in parameter file " + name + "."));
    return firstSkipped;
}

}  // namespace driver
