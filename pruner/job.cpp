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

}  // namespace

void RunJob(std::string_view typeText, std::string_view logName, std::string_view daysText,
            std::uint16_t daysToKeep)
{
    const std::string name(logName);
    const std::string processing = calendar::CutText("Processing " + name);
    const std::string keeping = calendar::CutText("     Keeping " + std::string(daysText) + " days.");
    platform::WriteLine(processing);
    platform::WriteLine(keeping);
    WriteActivityLine(processing);
    WriteActivityLine(keeping);

    if (const LogTypeRule* rule = FindLogType(typeText))
        RunPruningPass(*rule, logName, daysToKeep);

    const std::string size = std::to_string(LogSize(logName));
    platform::WriteLine(calendar::CutText(name + " is now " + size + " bytes."));
    WriteActivityLine(calendar::CutText("     " + name + " is " + size + " bytes."));
}

}  // namespace pruner
