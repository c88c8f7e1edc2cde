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
    if (platform::TryOpenStream(ActivityLogName, probe, platform::Links::OwnOnly))
        platform::Close(probe);
    else if (platform::NameExists(ActivityLogName))
        platform::RunTimeError(platform::AccessDenied);
    discarding = true;
}

// A symbolic link in the activity log's place is followed only when it is the user's own: a
// sysop may keep the log elsewhere on purpose, a stranger may not plant one.
void OpenActivityLog(bool exists)
{
    activityLog = exists ? platform::OpenAppend(ActivityLogName, platform::Links::OwnOnly)
                         : platform::CreateText(ActivityLogName, platform::Links::OwnOnly);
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
