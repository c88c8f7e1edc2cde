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

// What the pass would do to the activity log a real run would have created by now: the text of
// this run's lines so far, searched as the pass searches a log.
PassPreview PreviewActivityLogToBe(const platform::Date& today, const LogTypeRule& rule, std::uint16_t daysToKeep)
{
    PassPreview preview{};
    preview.cutoff = calendar::ComputeCutoff(today.year, today.month, today.day, today.weekday, daysToKeep);
    if (preview.cutoff.day != 0)
        preview.key = BuildSearchKey(rule, preview.cutoff);
    const std::string_view text = ThisRunsLines();
    // Cutting at later dates too, this run's opening stamp line, of today, is the first that
    // counts.
    const bool laterDatesCount = CurrentCutMatch() == CutMatch::OnOrAfter && !text.empty();
    const std::size_t match = laterDatesCount     ? 0
                              : preview.key.empty() ? NoMatch
                                                    : FindFirstMatchingLine(text, preview.key, rule);
    preview.logSize = text.size();
    preview.matched = match != NoMatch;
    if (preview.matched) {
        preview.matchOffset = match;
        preview.matchLine = 1 + static_cast<std::uint64_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(match), '\r'));
        preview.keptSize = text.size() - match;
    }
    return preview;
}

// The job's log: the one its check holds, or, for a job whose log no check opened, opened and
// locked now as the check would (a log that cannot be is access denied, 5). The job closes it.
platform::File TakeJobLog(Job& job)
{
    if (job.log.held) {
        job.log.held = false;
        return job.log.file;
    }
    platform::File log{};
    if (!TryOpenJobLog(job.logName, log))
        platform::RunTimeError(platform::AccessDenied);
    return log;
}

// The log a dry run's preview keeps open for its archive lines.
struct ArchivePreview {
    bool open;
    platform::File log;
};

void EndArchivePreview(const ArchivePreview& archive, const platform::Date& today, std::string_view logName,
                       const PassPreview& preview)
{
    if (!archive.open)
        return;
    PreviewJobArchive(today, archive.log, logName, preview.matched, preview.matchOffset);
    platform::Close(archive.log);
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
    ArchiveFolderRefusal archive = RefusalOfArchiveFolder(platform::Today(), job.log.file);
    if (archive.code == 0)
        return {0, {}, {}};
    ReleaseJobLog(job);
    return {archive.code, std::move(archive.line), std::move(archive.reason)};
}

// The date is read as the job starts, a moment before its pass would read it.
void RunJob(Job& job)
{
    RunJobOn(platform::Today(), job);
}

namespace {

void PruneLog(const platform::Date& today, Job& job)
{
    const platform::File log = TakeJobLog(job);
    OpenJobArchive(today, log, job.logName);
    if (job.rule != nullptr)
        RunPruningPassOn(today, *job.rule, log, job.logName, job.daysToKeep);

    const std::string& name = job.logName;
    const std::string size = std::to_string(platform::FileSize(log));
    platform::Close(log);
    platform::WriteOutsideLine(calendar::CutText(name + " is now " + size + " bytes."));
    WriteActivityLine(calendar::CutText("     " + name + " is " + size + " bytes."));
    EndJobArchive();
}

void PreviewJob(const platform::Date& today, Job& job)
{
    const std::string_view logName = job.logName;
    const std::uint16_t daysToKeep = job.daysToKeep;
    if (job.entryLine != 0)
        platform::WriteLine("     Parameter file line " + std::to_string(job.entryLine) + ".");
    const LogTypeRule* rule = job.rule;
    if (rule == nullptr)
        return;
    // The job is announced before its pass, so the activity log the real run's pass reads holds
    // the job's own two lines too, after this run's earlier ones.
    const bool ownLog = IsDryRunActivityLog(logName);
    const bool toBe = IsActivityLogToBe(logName);
    PassPreview preview{};
    // With an archive option the log stays open for the archive's lines at the end.
    ArchivePreview archive{false, {}};
    if (toBe) {
        preview = PreviewActivityLogToBe(today, *rule, daysToKeep);
    } else {
        const platform::File log = TakeJobLog(job);
        preview = PreviewPass(today, *rule, log, logName, daysToKeep);
        if (Archiving())
            archive = {true, log};
        else
            platform::Close(log);
    }
    if (toBe) {
        platform::WriteOutsideLine(calendar::CutText("     No " + std::string(logName) +
                                                     " yet: the run creates it first, with this run's lines so far."));
    } else if (ownLog) {
        // This run's lines follow every line there, and none carries the cut-off day's key (none
        // is older than today), so the match stays where it is and only the sizes grow. Cutting
        // at later dates too, this run's opening stamp line of today counts where nothing before
        // it does: the cut falls there.
        const std::uint64_t added = ThisRunsLines().size();
        if (!preview.matched && CurrentCutMatch() == CutMatch::OnOrAfter && added > 0) {
            preview.matched = true;
            preview.matchOffset = preview.logSize;
            preview.keptSize = 0;
        }
        preview.logSize += added;
        if (preview.matched)
            preview.keptSize += added;
        platform::WriteLine("     With the " + std::to_string(added) + " bytes of this run's lines so far at its end.");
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
    if (toBe && preview.matched)
        CutThisRunsLines(static_cast<std::size_t>(preview.matchOffset));
    // The size line goes where the real run writes it, so a later job that looks at the activity
    // log the real run would have created finds it there.
    const std::string sizeAfter = std::to_string(preview.matched ? preview.keptSize : preview.logSize);
    WriteActivityLine(calendar::CutText("     " + std::string(logName) + " is " + sizeAfter + " bytes."));
    if (!preview.matched) {
        platform::WriteLine("     No line matches: the log stays whole at " + size + " bytes.");
        EndArchivePreview(archive, today, logName, preview);
        return;
    }
    const std::uint64_t gone = preview.logSize > preview.keptSize ? preview.logSize - preview.keptSize : 0;
    platform::WriteLine("     First match: line " + std::to_string(preview.matchLine) + ", byte " +
                        std::to_string(preview.matchOffset) + ".");
    platform::WriteLine("     Would remove " + std::to_string(gone) + " bytes and keep " +
                        std::to_string(preview.keptSize) + ".");
    EndArchivePreview(archive, today, logName, preview);
}

}  // namespace

void RunJobOn(const platform::Date& today, Job& job)
{
    Announce(job.logName, job.daysText);
    if (job.writes == JobWrites::Real)
        PruneLog(today, job);
    else
        PreviewJob(today, job);
}

}  // namespace pruner
