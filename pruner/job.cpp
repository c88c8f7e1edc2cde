// pruner/job.cpp - the per-log job: announce it, prune the log, report its size.
#include "pruner/job.h"

#include <string>

#include "calendar/text.h"
#include "platform/console.h"
#include "platform/files.h"
#include "pruner/activity_log.h"
#include "pruner/log_types.h"
#include "pruner/pass.h"

namespace pruner {
namespace {

std::uint64_t LogSize(std::string_view logName)
{
    const platform::File log = platform::OpenStream(logName);
    const std::uint64_t size = platform::FileSize(log);
    platform::Close(log);
    return size;
}

// The two lines that announce the job, on the console and in the activity log.
void Announce(std::string_view logName, std::string_view daysText)
{
    const std::string processing = calendar::CutText("Processing " + std::string(logName));
    const std::string keeping = calendar::CutText("     Keeping " + std::string(daysText) + " days.");
    platform::WriteLine(processing);
    platform::WriteLine(keeping);
    WriteActivityLine(processing);
    WriteActivityLine(keeping);
}

// The log's size after the pass, on the console and in the activity log.
void ReportSize(std::string_view logName)
{
    const std::string name(logName);
    const std::string size = std::to_string(LogSize(logName));
    platform::WriteLine(calendar::CutText(name + " is now " + size + " bytes."));
    WriteActivityLine(calendar::CutText("     " + name + " is " + size + " bytes."));
}

}  // namespace

void RunJob(std::string_view typeText, std::string_view logName, std::string_view daysText,
            std::uint16_t daysToKeep)
{
    Announce(logName, daysText);
    if (const LogTypeRule* rule = FindLogType(typeText))
        RunPruningPass(*rule, logName, daysToKeep);
    ReportSize(logName);
}

void RunJobOn(const platform::Date& today, std::string_view typeText, std::string_view logName,
              std::string_view daysText, std::uint16_t daysToKeep)
{
    Announce(logName, daysText);
    if (const LogTypeRule* rule = FindLogType(typeText))
        RunPruningPassOn(today, *rule, logName, daysToKeep);
    ReportSize(logName);
}

}  // namespace pruner
