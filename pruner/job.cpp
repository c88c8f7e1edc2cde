// pruner/job.cpp - the per-log job: the check that takes its log; announce it, prune the log,
// report its size.
#include "pruner/job.h"

#include <algorithm>
#include <string>
#include <utility>

#include "calendar/cutoff.h"
#include "calendar/stamps.h"
#include "calendar/text.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/process.h"
#include "pruner/activity_log.h"
#include "pruner/archive.h"
#include "pruner/cut_match.h"
#include "pruner/log_types.h"
#include "pruner/pass.h"
#include "pruner/replace.h"
#include "pruner/scan.h"
#include "pruner/search_key.h"

namespace pruner {
namespace {

// The job's two opening lines, on the console and in the activity log (which a dry run discards).
void Announce(std::string_view logName, std::string_view daysText)
{
    const std::string processing = calendar::CutText("Processing " + std::string(logName));
    const std::string keeping = calendar::CutText("     Keeping " + std::string(daysText) + " days.");
    platform::WriteOutsideLine(processing);
    platform::WriteOutsideLine(keeping);
    WriteActivityLine(processing);
    WriteActivityLine(keeping);
}

// What the job's pass would find in the activity log of a dry run. The real run's pass reads the
// file, when there is one, with this run's lines so far at its end (the job is announced before
// its pass, so they end with the job's own two lines), where a dry run holds them in memory: the
// pass has read the file (fromFile, for a file that is there), and this run's lines are searched
// after it the way the pass searches, unless the file already holds the first line that counts.
PassPreview PreviewActivityLog(const platform::Date& today, const Job& job, const PassPreview& fromFile)
{
    const std::string_view lines = ThisRunsLines();
    PassPreview preview = fromFile;
    if (preview.matched) {
        preview.keptSize += lines.size();
        preview.logSize += lines.size();
        return preview;
    }
    SearchHeldText(today, job, lines, preview);
    if (preview.matched) {
        const auto match = static_cast<std::size_t>(preview.matchOffset);
        const std::uint64_t before = job.log.held ? LineNumberAt(job.log.file, fromFile.logSize) : 1;
        preview.matchLine = before + static_cast<std::uint64_t>(std::count(lines.begin(), lines.begin() +
                                                                   static_cast<std::ptrdiff_t>(match), '\r'));
        preview.matchOffset = fromFile.logSize + match;
        preview.keptSize = lines.size() - match;
    }
    preview.logSize = fromFile.logSize + lines.size();
    return preview;
}

// The job's log: the one its check holds, or, for a job whose log no check opened, opened and
// locked now as the check would (a log that cannot be is access denied, 5). The job gives it
// back once it is done.
void TakeJobLog(Job& job)
{
    if (job.log.held)
        return;
    platform::File log{};
    if (!TryOpenJobLog(job.logName, log))
        platform::RunTimeError(platform::AccessDenied);
    job.log = {log, true};
}

// A dry run's archive lines, with the log still open as the preview read it.
void EndArchivePreview(const platform::Date& today, Job& job, const PassPreview& preview)
{
    if (job.log.held)
        PreviewJobArchive(today, job, preview.matched, preview.matchOffset);
    ReleaseJobLog(job);
}

}  // namespace

bool LogIsAvailable(Job& job)
{
    ReleaseJobLog(job);
    platform::File log{};
    if (!TryOpenJobLog(job.logName, log))
        return false;
    job.log = {log, true};
    return true;
}

void ReleaseJobLog(Job& job)
{
    if (job.log.held)
        platform::Close(job.log.file);
    job.log.held = false;
}

// The mark of another run's rewrite is what the job's pass would stop at first.
LogRefusal RefusalOfCheckedLog(Job& job)
{
    if (!job.log.held)
        return {0, {}, {}};
    if (std::string reason = MarkRefusal(job.log.file, job.logName); !reason.empty()) {
        ReleaseJobLog(job);
        return {platform::AccessDenied, MarkStopLine(), std::move(reason)};
    }
    // An archive folder that is missing or refused would stop the job before its pass.
    ArchiveFolderRefusal archive = RefusalOfArchiveFolder(platform::Today(), job);
    if (archive.code == 0)
        return {0, {}, {}};
    ReleaseJobLog(job);
    return {archive.code, std::move(archive.line), std::move(archive.reason)};
}

// The date is read as the job starts, a moment before its pass would read it.
Rewritten RunJob(Job& job)
{
    return RunJobOn(platform::Today(), job);
}

namespace {

// A real run's job: its archive folder, the pass, and the size the log is left with. A log whose
// rewrite was given up has no size to report: the job ends there, with what it holds given back,
// and its caller decides whether the run goes on.
Rewritten PruneLog(const platform::Date& today, Job& job)
{
    TakeJobLog(job);
    OpenJobArchive(today, job);
    if (job.rule != nullptr && RunPruningPassOn(today, job) == Rewritten::Spoiled) {
        ReleaseJobLog(job);
        AbandonJobArchive(job.archiving);
        return Rewritten::Spoiled;
    }

    const std::string& name = job.logName;
    const std::string size = std::to_string(platform::FileSize(job.log.file));
    ReleaseJobLog(job);
    platform::WriteOutsideLine(calendar::CutText(name + " is now " + size + " bytes."));
    WriteActivityLine(calendar::CutText("     " + name + " is " + size + " bytes."));
    EndJobArchive(job.archiving);
    return Rewritten::Done;
}

// A dry run's job: the same pass with its writes left out, and what it would do, on the console.
void PreviewJob(const platform::Date& today, Job& job)
{
    const std::string_view logName = job.logName;
    if (job.entryLine != 0)
        platform::WriteLine("     Parameter file line " + std::to_string(job.entryLine) + ".");
    const LogTypeRule* rule = job.rule;
    if (rule == nullptr)
        return;
    // The log stays open for the archive's lines at the end.
    const DryRunLog dryRunLog = DryRunLogOf(logName);
    PassPreview preview{};
    if (dryRunLog == DryRunLog::ActivityLogToBe) {
        preview = PreviewActivityLog(today, job, preview);
        platform::WriteOutsideLine(calendar::CutText("     No " + std::string(logName) +
                                                     " yet: the run creates it first, with this run's lines so far."));
    } else {
        TakeJobLog(job);
        preview = PreviewPass(today, job);
    }
    if (dryRunLog == DryRunLog::ActivityLog) {
        preview = PreviewActivityLog(today, job, preview);
        platform::WriteLine("     With the " + std::to_string(ThisRunsLines().size()) +
                            " bytes of this run's lines so far at its end.");
    }
    if (preview.key.empty()) {
        platform::WriteLine("     Cut-off date before 1900: no line can match.");
    } else {
        const calendar::CutoffDate& cutoff = preview.cutoff;
        const std::string date = calendar::ZeroPad(cutoff.month, 2) + "-" + calendar::ZeroPad(cutoff.day, 2) + "-" +
                                 calendar::ZeroPad(cutoff.yy, 2);
        platform::WriteLine(calendar::CutText("     Cut-off date " + date + ", search key \"" + preview.key + "\"."));
    }
    const std::string size = std::to_string(preview.logSize);
    if (dryRunLog == DryRunLog::ActivityLogToBe && preview.matched)
        CutThisRunsLines(static_cast<std::size_t>(preview.matchOffset));
    // The size line goes where the real run writes it, so a later job that looks at the activity
    // log the real run would have created finds it there.
    const std::string sizeAfter = std::to_string(preview.matched ? preview.keptSize : preview.logSize);
    WriteActivityLine(calendar::CutText("     " + std::string(logName) + " is " + sizeAfter + " bytes."));
    if (!preview.matched) {
        platform::WriteLine("     No line matches: the log stays whole at " + size + " bytes.");
        EndArchivePreview(today, job, preview);
        return;
    }
    const std::uint64_t gone = preview.logSize > preview.keptSize ? preview.logSize - preview.keptSize : 0;
    platform::WriteLine("     First match: line " + std::to_string(preview.matchLine) + ", byte " +
                        std::to_string(preview.matchOffset) + ".");
    platform::WriteLine("     Would remove " + std::to_string(gone) + " bytes and keep " +
                        std::to_string(preview.keptSize) + ".");
    EndArchivePreview(today, job, preview);
}

}  // namespace

Rewritten RunJobOn(const platform::Date& today, Job& job)
{
    Announce(job.logName, job.daysText);
    if (job.writes == JobWrites::Real)
        return PruneLog(today, job);
    PreviewJob(today, job);
    return Rewritten::Done;
}

}  // namespace pruner
