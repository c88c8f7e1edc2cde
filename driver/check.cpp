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

std::uint8_t CheckJob(std::string_view typeText, std::string_view logName, std::uint16_t daysToKeep,
                      std::string_view parameterFile, std::uint64_t lineNumber)
{
    const std::string name(logName);
    if (pruner::IsActivityLogToBe(logName)) {
        ReportCheckedEntry(parameterFile, lineNumber, name + ": made by the run, with the run's own lines");
        return 0;
    }
    const pruner::LogTypeRule* rule = pruner::FindLogType(typeText);
    platform::File log{};
    if (rule == nullptr || !platform::TryOpenLog(logName, log))
        return platform::AccessDenied;  // the check before this one let it pass a moment ago
    std::string recordPath;
    if (MarkedByAnUnfinishedRewrite(log, recordPath)) {
        platform::Close(log);
        platform::Note(Place(parameterFile, lineNumber, platform::Printable(logName) +
                                                            " is half rewritten by a run that did not finish, "
                                                            "recorded in " + platform::Printable(recordPath) +
                                                            ": run tansivex in that folder first"));
        ReportCheckedEntry(parameterFile, lineNumber, name + ": half rewritten: the run stops here");
        return platform::AccessDenied;
    }
    const pruner::PassPreview preview = pruner::PreviewPass(platform::Today(), *rule, log, logName, daysToKeep);
    platform::Close(log);
    if (!preview.matched) {
        ReportCheckedEntry(parameterFile, lineNumber,
                           name + ": no line of the cut-off day: kept whole at " + std::to_string(preview.logSize) +
                               " bytes");
        return 0;
    }
    const std::uint64_t gone = preview.logSize > preview.keptSize ? preview.logSize - preview.keptSize : 0;
    ReportCheckedEntry(parameterFile, lineNumber,
                       name + ": " + std::to_string(gone) + " bytes cut, " + std::to_string(preview.keptSize) +
                           " kept");
    return 0;
}

void ReportCheckResult(std::uint8_t code)
{
    platform::WriteLine(code == 0 ? std::string("Check done: a run would end with exit code 0.")
                                  : "Check done: a run would stop with exit code " + std::to_string(code) + ".");
}

}  // namespace driver
