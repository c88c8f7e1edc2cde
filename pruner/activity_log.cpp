// pruner/activity_log.cpp - the activity log. Every line is written through to the file's end,
// with nothing held back in the program, so a job that replaces the activity log itself finds
// this run's lines in it, and the lines after the job land at the end of the new file.
#include "pruner/activity_log.h"

#include "platform/files.h"

namespace pruner {
namespace {

platform::File activityLog{};

}  // namespace

// A symbolic link in the activity log's place is followed only when it is the user's own: a
// sysop may keep the log elsewhere on purpose, a stranger may not plant one.
void OpenActivityLog(bool exists)
{
    activityLog = exists ? platform::OpenAppend(ActivityLogName, platform::Links::OwnOnly)
                         : platform::CreateText(ActivityLogName, platform::Links::OwnOnly);
}

void WriteActivityLine(std::string_view line)
{
    platform::WriteTextLine(activityLog, line);
}

void CloseActivityLog()
{
    platform::Close(activityLog);
}

}  // namespace pruner
