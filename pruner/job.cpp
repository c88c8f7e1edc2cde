// pruner/job.cpp - the per-log job: announce it, prune the log, report its size.
#include "pruner/job.h"

#include <string>

#include "calendar/text.h"
#include "platform/console.h"
#include "platform/files.h"
#include "pruner/activity_log.h"
#include "pruner/log_types.h"
#include "pruner/pass.h"
#include "pruner/replace.h"

namespace pruner {
namespace {

std::uint64_t LogSize(std::string_view logName)
{
    const platform::File log = platform::OpenStream(logName);
    const std::uint64_t size = platform::FileSize(log);
    platform::Close(log);
    return size;
}

}  // namespace

bool LogIsAvailable(std::string_view logName)
{
    platform::File log{};
    if (!platform::TryOpenLog(logName, log))
        return false;
    const bool free = platform::TryLockExclusive(log, LogLockMilliseconds);
    platform::Close(log);
    return free;
}

// The date is read as the job starts, a moment before its pass would read it.
void RunJob(std::string_view typeText, std::string_view logName, std::string_view daysText,
            std::uint16_t daysToKeep)
{
    RunJobOn(platform::Today(), typeText, logName, daysText, daysToKeep);
}

void RunJobOn(const platform::Date& today, std::string_view typeText, std::string_view logName,
              std::string_view daysText, std::uint16_t daysToKeep)
{
    const std::string processing = calendar::CutText("Processing " + std::string(logName));
    const std::string keeping = calendar::CutText("     Keeping " + std::string(daysText) + " days.");
    platform::WriteLine(processing);
    platform::WriteLine(keeping);
    WriteActivityLine(processing);
    WriteActivityLine(keeping);

    if (const LogTypeRule* rule = FindLogType(typeText))
        RunPruningPassOn(today, *rule, logName, daysToKeep);

    const std::string name(logName);
    const std::string size = std::to_string(LogSize(logName));
    platform::WriteLine(calendar::CutText(name + " is now " + size + " bytes."));
    WriteActivityLine(calendar::CutText("     " + name + " is " + size + " bytes."));
}

}  // namespace pruner
