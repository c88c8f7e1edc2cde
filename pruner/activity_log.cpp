// pruner/activity_log.cpp - the activity log. Every line is written through to the file's end,
// with nothing held back in the program, so a job that replaces the activity log itself finds
// this run's lines in it, and the lines after the job land at the end of the new file.
#include "pruner/activity_log.h"

#include <string>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/process.h"

namespace pruner {
namespace {

platform::File activityLog{};
bool isOpen = false;
bool discarding = false;
bool toBe = false;     // a dry run without an activity log, which a real run would create
std::string runLines;  // a dry run's lines, each followed by CR LF, as the file would hold them

std::string_view WithoutDotSlash(std::string_view name)
{
    while (name.starts_with("./"))
        name.remove_prefix(2);
    return name;
}

}  // namespace

void DiscardActivityLog()
{
    platform::File probe{};
    if (platform::TryOpenOwnAppend(ActivityLogName, platform::Creation::LeaveAbsent, probe))
        platform::Close(probe);
    else
        toBe = true;
    discarding = true;
}

// Only the user's own activity log is written: a symbolic link of the user's own is followed (a
// sysop may keep the log elsewhere on purpose), nothing another user made or linked is.
void OpenActivityLog()
{
    isOpen = platform::TryOpenOwnAppend(ActivityLogName, platform::Creation::CreateWhenAbsent, activityLog);
}

void WriteActivityLine(std::string_view line)
{
    if (!discarding) {
        platform::WriteTextLine(activityLog, line);
    } else {
        runLines += line;
        runLines += "\r\n";
    }
}

void FlushActivityLogIfItIs(platform::File log)
{
    if (isOpen && !discarding && platform::SameFile(activityLog, log))
        platform::FlushToDisk(log);
}

void CloseActivityLog()
{
    if (!discarding)
        platform::Close(activityLog);
    isOpen = false;
}


DryRunLog DryRunLogOf(std::string_view logName)
{
    if (!discarding || WithoutDotSlash(logName) != ActivityLogName)
        return DryRunLog::Other;
    return toBe ? DryRunLog::ActivityLogToBe : DryRunLog::ActivityLog;
}

bool IsActivityLogToBe(std::string_view logName)
{
    return DryRunLogOf(logName) == DryRunLog::ActivityLogToBe;
}

std::string_view ThisRunsLines()
{
    return runLines;
}

void CutThisRunsLines(std::size_t offset)
{
    runLines.erase(0, offset);
}

}  // namespace pruner
