// pruner/activity_log.cpp - the activity log. Every line is written through to the file's end,
// with nothing held back in the program, so a job that replaces the activity log itself finds
// this run's lines in it, and the lines after the job land at the end of the new file.
#include "pruner/activity_log.h"

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/process.h"

namespace pruner {
namespace {

platform::File activityLog{};
bool discarding = false;

}  // namespace

void DiscardActivityLog()
{
    platform::File probe{};
    if (platform::TryOpenOwnAppend(ActivityLogName, platform::Creation::LeaveAbsent, probe))
        platform::Close(probe);
    discarding = true;
}

// Only the user's own activity log is written: a symbolic link of the user's own is followed (a
// sysop may keep the log elsewhere on purpose), nothing another user made or linked is.
void OpenActivityLog()
{
    platform::TryOpenOwnAppend(ActivityLogName, platform::Creation::CreateWhenAbsent, activityLog);
}

void WriteActivityLine(std::string_view line)
{
    if (!discarding)
        platform::WriteTextLine(activityLog, line);
}

void CloseActivityLog()
{
    if (!discarding)
        platform::Close(activityLog);
}

}  // namespace pruner
