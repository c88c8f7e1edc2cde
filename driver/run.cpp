// driver/run.cpp - the run sequence: the banner and the output window, the run record's opening
// stamp line, the one job of the command line or the jobs of a parameter file, and the end.
#include "driver/run.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "calendar/text.h"
#include "driver/banner.h"
#include "driver/check.h"
#include "driver/days.h"
#include "driver/options.h"
#include "driver/parameter_file.h"
#include "driver/stops.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/notes.h"
#include "platform/process.h"
#include "pruner/activity_log.h"
#include "pruner/archive.h"
#include "pruner/cut_match.h"
#include "pruner/file_trouble.h"
#include "pruner/job.h"
#include "pruner/own_files.h"
#include "pruner/replace.h"

namespace driver {

namespace {


// The three-argument form: type, log file, days. The days are tested first, then the type, then
// the file, so a command line with several faults stops at the first in that order.
std::uint8_t RunCommandLineJob(const std::vector<std::string>& arguments, const RunSettings& settings)
{
    const EntryLine entry{calendar::CutText(calendar::UpperCase(arguments[0])),
                          calendar::CutText(calendar::UpperCase(arguments[1])),
                          calendar::CutText(arguments[2])};  // the days shown as typed
    pruner::Job job = JobOfEntry(settings, entry, 0);
    if (!ParseDaysToKeep(job.daysText, job.daysToKeep))
        FatalStop(BadDaysCode, BadDaysMessage);
    CheckLogType(job.typeText);
    if (settings.mode == RunMode::Check) {
        if (!LogFilePassesCheck(job.logName))
            FatalStop(NotFoundCode, LogNotFoundMessage(job.logName));
        return CheckJob(job, "").code;
    }
    CheckLogFile(job);
    if (pruner::RunJob(job) == pruner::Rewritten::Spoiled)
        pruner::FileTroubleStop(job.logName);
    return 0;
}

// A replacement that cannot be finished stops the run with access denied, the record and the
// work file left as they are. The run record says why, as standard error does, unless the log
// is the activity log itself, whose half-rewritten text is better left alone.
[[noreturn]] void StopAtStuckReplacement(const pruner::StuckReplacement& stuck)
{
    const std::vector<std::string> lines = pruner::StuckReplacementLines(stuck);
    if (!stuck.ofActivityLog) {
        pruner::OpenActivityLog();
        pruner::WriteActivityLine(StampLine());
        for (const std::string& line : lines)
            pruner::WriteActivityLine(calendar::CutText(line));
        pruner::WriteActivityLine(TerminatingLine);
        pruner::WriteActivityLine(ErrorLevelLine(platform::AccessDenied));
        pruner::WriteActivityLine(StampLine());
        pruner::WriteActivityLine("");
        pruner::CloseActivityLog();
    }
    std::string note;
    for (const std::string& line : lines)
        note += (note.empty() ? "" : " ") + line;
    platform::NoteStop(note);
    platform::RunTimeError(platform::AccessDenied);
}

// A dry run finishes no interrupted replacement; it says that the real run would. A rewrite
// that another program spoiled is set aside, and the answer is what the run record says of it.
std::vector<std::string> FinishOrReportInterruptedReplacement(RunMode mode)
{
    if (mode == RunMode::Real) {
        const pruner::StuckReplacement stuck = pruner::FinishInterruptedReplacement();
        if (stuck.stuck)
            StopAtStuckReplacement(stuck);
        std::string note;
        for (const std::string& line : stuck.setAside)
            note += (note.empty() ? "" : " ") + line;
        if (!note.empty())
            platform::Note(note);
        return stuck.setAside;
    }
    std::string logName;
    bool spoiled = false;
    if (!pruner::InterruptedReplacement(logName, spoiled))
        return {};
    const std::string line = spoiled ? "A spoiled replacement of " + logName + " would be set aside first."
                                     : "An interrupted replacement of " + logName + " would be finished first.";
    platform::WriteOutsideLine(calendar::CutText(line));
    return {};
}

// An append to an archive that no rewrite followed is taken back; a dry run only says so.
void SettleOrReportInterruptedArchive(RunMode mode)
{
    if (mode == RunMode::Real)
        pruner::SettleInterruptedArchive();
    else if (mode == RunMode::Check)
        CheckInterruptedArchive();
    else if (pruner::InterruptedArchive())
        platform::WriteLine("An interrupted append to an archive would be taken back first.");
}

// The archive words go to the jobs; a fault among them is a command line error, the note on
// standard error naming the word.
pruner::ArchiveSetting TakeArchiveRequest(const ArchiveRequest& request)
{
    if (!request.badWord.empty()) {
        platform::NoteStop(platform::Printable(request.badWord) + ": " + request.badReason);
        FatalStop(CommandLineErrorCode, "Command line error.");
    }
    if (!request.wanted)
        return PlainRun.archive;
    const std::string key = FolderKey(request.folder);
    std::string shown = key == "." ? std::string() : request.folder;
    while (shown.size() > 1 && (shown.back() == '\\' || shown.back() == '/'))
        shown.pop_back();
    const pruner::ArchiveSetting setting{true, request.folder, shown, request.keepGiven ? request.keepDays : std::uint16_t{0}};
    return setting;
}

}  // namespace

// Nothing here writes to the console: the output window belongs to the jobs and the stops.
void RunProgram(const std::vector<std::string>& words)
{
    const CommandLine commandLine = ReadCommandLine(words);
    const RunOptions& options = commandLine.options;
    const std::vector<std::string>& arguments = commandLine.arguments;
    const RunMode mode = options.check ? RunMode::Check : options.dryRun ? RunMode::Dry : RunMode::Real;
    // A quiet run holds its screen back and shows it only when the run stops or skips an entry;
    // a dry run is asked for its output, so it shows it however quiet.
    const bool quiet = options.quiet && mode == RunMode::Real;
    platform::StartConsole(quiet ? platform::ConsoleOutput::HeldBack : platform::ConsoleOutput::Shown);
    if (quiet)
        platform::HoldRemarks();
    platform::CopyToScreenMemory(BannerImage());
    platform::SetTextAttribute(OutputWindowAttribute);
    platform::SetWindow(1, OutputWindowTop, platform::ScreenColumns, OutputWindowBottom);
    platform::ClearWindow();

    // One run at a time in a directory: a second run's record would interleave with this one's,
    // and the two would share the work file. A run that ended inside a replacement is finished
    // before anything else, since the log it left may be the activity log itself.
    // A check takes no lock at all, not even this one.
    if (mode == RunMode::Check)
        CheckRunFiles();
    else
        platform::LockRun(pruner::RunLockName, pruner::RunLockMilliseconds,
                          mode == RunMode::Dry ? platform::Creation::LeaveAbsent : platform::Creation::CreateWhenAbsent);
    const std::vector<std::string> setAside = FinishOrReportInterruptedReplacement(mode);
    SettleOrReportInterruptedArchive(mode);

    // The arguments are looked at only once the run record is open, so even a bad command line
    // leaves its record in the activity log.
    if (mode != RunMode::Real)
        pruner::DiscardActivityLog();
    else
        pruner::OpenActivityLog();
    pruner::WriteActivityLine(StampLine());
    for (const std::string& line : setAside)
        pruner::WriteActivityLine(calendar::CutText(line));
    const RunSettings settings{mode, options.keepGoing ? EntryFault::Skips : EntryFault::Stops,
                               options.onOrAfter ? pruner::CutMatch::OnOrAfter : pruner::CutMatch::CutOffDay,
                               TakeArchiveRequest(commandLine.archive)};
    // Only a parameter-file run can skip an entry; its first skipped entry gives the exit code.
    std::uint8_t exitCode = 0;
    if (arguments.size() == 3)
        exitCode = RunCommandLineJob(arguments, settings);
    else if (arguments.size() == 1)
        exitCode = RunParameterFile(arguments[0], settings);
    else
        FatalStop(CommandLineErrorCode, "Command line error.");

    if (mode == RunMode::Check)
        ReportCheckResult(exitCode);
    pruner::WriteActivityLine(StampLine());
    pruner::WriteActivityLine("");
    pruner::CloseActivityLog();
    platform::SetWholeScreenWindow();
    platform::MoveCursor(1, platform::ScreenRows);
    platform::ExitProcess(exitCode);
}

}  // namespace driver
