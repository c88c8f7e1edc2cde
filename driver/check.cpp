// driver/check.cpp - the check of a parameter file or a job before a run. It looks at every file
// the run would use the way the run would, but only opens what it reads: the logs are searched
// as a dry run searches them, locks are asked about and never taken, and nothing is written.
#include "driver/check.h"

#include <string>

#include "calendar/text.h"
#include "driver/entry_notes.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/lock_query.h"
#include "platform/marks.h"
#include "platform/notes.h"
#include "platform/process.h"
#include "pruner/activity_log.h"
#include "pruner/archive.h"
#include "pruner/log_types.h"
#include "pruner/own_files.h"
#include "pruner/pass.h"

namespace driver {

namespace {

// True when the log carries the mark of a rewrite that the run would not finish first: one
// recorded anywhere but in this folder's own record.
bool MarkedByAnUnfinishedRewrite(platform::File log, std::string& recordPath)
{
    if (!platform::ReadMark(log, pruner::RewriteMarkName, recordPath))
        return false;
    platform::FileIdentity here{};
    platform::FileIdentity marked{};
    return !(platform::TryIdentify(pruner::RecordName, here) && platform::TryIdentify(recordPath, marked) &&
             platform::SameFile(here, marked));
}

std::string Place(std::string_view parameterFile, std::uint64_t lineNumber, std::string_view text)
{
    return lineNumber == 0 ? std::string(text) : AtLine(parameterFile, lineNumber, text);
}

}  // namespace

void CheckRunFiles()
{
    platform::File lock{};
    if (!platform::NameExists(pruner::RunLockName))
        return;
    if (!platform::TryOpenPrivate(pruner::RunLockName, lock))
        platform::RunTimeError(platform::AccessDenied);
    platform::Close(lock);
}

bool LogFilePassesCheck(std::string_view logName)
{
    if (pruner::IsActivityLogToBe(logName))
        return true;
    platform::File log{};
    if (logName.empty() || !platform::TryOpenLog(logName, log)) {
        if (!logName.empty() && !platform::FileProblem().empty())
            platform::Note(platform::FileProblem());
        return false;
    }
    const bool locked = platform::LockedByAnother(log);
    platform::Close(log);
    if (locked)
        platform::Note(platform::Printable(logName) +
                       " is locked by another program: a run now would wait for it a few seconds, then stop");
    return !locked;
}

void ReportCheckedEntry(std::string_view parameterFile, std::uint64_t lineNumber, std::string_view text)
{
    platform::WriteLine(calendar::CutText(Place(parameterFile, lineNumber, text)));
}

CheckedJob CheckJob(const pruner::Job& job, std::string_view parameterFile)
{
    const std::string_view logName = job.logName;
    const std::uint64_t lineNumber = job.entryLine;
    const std::string& name = job.logName;
    if (pruner::IsActivityLogToBe(logName)) {
        ReportCheckedEntry(parameterFile, lineNumber, name + ": made by the run, with the run's own lines");
        return {0, false};
    }
    const pruner::LogTypeRule* rule = job.rule;
    platform::File log{};
    if (rule == nullptr || !platform::TryOpenLog(logName, log))
        return {platform::AccessDenied, false};  // the check before this one let it pass a moment ago
    std::string recordPath;
    if (MarkedByAnUnfinishedRewrite(log, recordPath)) {
        platform::Close(log);
        platform::Note(Place(parameterFile, lineNumber, platform::Printable(logName) +
                                                            " is half rewritten by a run that did not finish, "
                                                            "recorded in " + platform::Printable(recordPath) +
                                                            ": run tansivex in that folder first"));
        ReportCheckedEntry(parameterFile, lineNumber, name + ": half rewritten: the run stops here");
        return {platform::AccessDenied, false};
    }
    const platform::Date today = platform::Today();
    // The job's pass as a dry run reads it, its writes left out, on the log opened here without
    // a lock.
    pruner::Job looked = job;
    looked.writes = pruner::JobWrites::LeftOut;
    looked.log = {log, true};
    const pruner::PassPreview preview = pruner::PreviewPass(today, looked);
    // The archive as the job would take it: a refusal there is a run-time error of the job, which
    // ends the run even where entries are skipped.
    const pruner::ArchiveCheck archive = pruner::CheckJobArchive(today, looked, preview.matched, preview.matchOffset);
    platform::Close(log);
    if (!preview.matched) {
        ReportCheckedEntry(parameterFile, lineNumber,
                           name + ": no line of the cut-off day: kept whole at " + std::to_string(preview.logSize) +
                               " bytes");
    } else {
        const std::uint64_t gone = preview.logSize > preview.keptSize ? preview.logSize - preview.keptSize : 0;
        ReportCheckedEntry(parameterFile, lineNumber,
                           name + ": " + std::to_string(gone) + " bytes cut, " + std::to_string(preview.keptSize) +
                               " kept");
    }
    if (!archive.line.empty())
        ReportCheckedEntry(parameterFile, lineNumber, name + ": " + archive.line);
    return {archive.code, archive.code != 0 && !archive.skippable};
}

void CheckInterruptedArchive()
{
    const pruner::ArchiveCheck found = pruner::CheckInterruptedArchive();
    if (!found.line.empty())
        platform::WriteLine(calendar::CutText(found.line));
    if (found.code != 0)
        platform::RunTimeError(found.code);
}

void ReportCheckResult(std::uint8_t code)
{
    platform::WriteLine(code == 0 ? std::string("Check done: a run would end with exit code 0.")
                                  : "Check done: a run would stop with exit code " + std::to_string(code) + ".");
}

}  // namespace driver
