// pruner/job.cpp - the per-log job: announce it, prune the log, report its size.
#include "pruner/job.h"

#include <string>

#include "calendar/stamps.h"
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
    const platform::File log = platform::OpenLog(logName);
    const std::uint64_t size = platform::FileSize(log);
    platform::Close(log);
    return size;
}

// The job's two opening lines, on the console and in the activity log (which a dry run discards).
void Announce(std::string_view logName, std::string_view daysText)
{
    const std::string processing = calendar::CutText("Processing " + std::string(logName));
    const std::string keeping = calendar::CutText("     Keeping " + std::string(daysText) + " days.");
    platform::WriteLine(processing);
    platform::WriteLine(keeping);
    WriteActivityLine(processing);
    WriteActivityLine(keeping);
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
    Announce(logName, daysText);
    if (const LogTypeRule* rule = FindLogType(typeText))
        RunPruningPassOn(today, *rule, logName, daysToKeep);

    const std::string name(logName);
    const std::string size = std::to_string(LogSize(logName));
    platform::WriteLine(calendar::CutText(name + " is now " + size + " bytes."));
    WriteActivityLine(calendar::CutText("     " + name + " is " + size + " bytes."));
}

void PreviewJob(const platform::Date& today, std::string_view typeText, std::string_view logName,
                std::string_view daysText, std::uint16_t daysToKeep, std::uint64_t entryLine)
{
    Announce(logName, daysText);
    if (entryLine != 0)
        platform::WriteLine("     Parameter file line " + std::to_string(entryLine) + ".");
    const LogTypeRule* rule = FindLogType(typeText);
    if (rule == nullptr)
        return;
    const PassPreview preview = PreviewPass(today, *rule, logName, daysToKeep);
    if (preview.key.empty()) {
        platform::WriteLine("     Cut-off date before 1900: no line can match.");
    } else {
        const calendar::CutoffDate& cutoff = preview.cutoff;
        const std::string date = calendar::ZeroPad(cutoff.month, 2) + "-" + calendar::ZeroPad(cutoff.day, 2) + "-" +
                                 calendar::ZeroPad(cutoff.yy, 2);
        platform::WriteLine(calendar::CutText("     Cut-off date " + date + ", search key \"" + preview.key + "\"."));
    }
    const std::string size = std::to_string(preview.logSize);
    if (!preview.matched) {
        platform::WriteLine("     No line matches: the log stays whole at " + size + " bytes.");
        return;
    }
    const std::uint64_t gone = preview.logSize > preview.keptSize ? preview.logSize - preview.keptSize : 0;
    platform::WriteLine("     First match: line " + std::to_string(preview.matchLine) + ", byte " +
                        std::to_string(preview.matchOffset) + ".");
    platform::WriteLine("     Would remove " + std::to_string(gone) + " bytes and keep " +
                        std::to_string(preview.keptSize) + ".");
}

}  // namespace pruner
