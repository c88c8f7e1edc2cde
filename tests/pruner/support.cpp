// tests/pruner/support.cpp - the screen made plain again, and a log replaced by names.
#include "tests/pruner/support.h"

#include "platform/console.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/process.h"
#include "pruner/replace.h"

namespace prunertest {

void ResetScreen()
{
    // The window and attribute are set before the clear, so that the blanking covers the whole
    // screen in 0x07 whatever window or colour an earlier test left.
    platform::SetWindow(1, 1, platform::ScreenColumns, platform::ScreenRows);
    platform::SetTextAttribute(0x07);
    platform::ClearWindow();
}

void ReplaceByName(std::string_view workName, std::string_view logName)
{
    platform::File work{};
    if (!platform::TryOpenPrivate(workName, work))
        pruner::FileTroubleStop(workName);
    platform::File log{};
    if (!platform::TryOpenLog(logName, log))
        pruner::FileTroubleStop(logName);
    // The log's size is read only now, so it stands for the length the kept part was taken from;
    // bytes appended in between would be counted in it unnoticed.
    pruner::ReplaceLog(work, workName, log, logName, platform::FileSize(log));
    platform::Close(log);
}

namespace {

// Callers use the handle unchecked, since a failed open is reported here as AccessDenied whatever
// its cause. Each caller closes the log itself.
platform::File OpenJobLog(std::string_view logName)
{
    platform::File log{};
    if (!pruner::TryOpenJobLog(logName, log))
        platform::RunTimeError(platform::AccessDenied);
    return log;
}

}  // namespace

// The date is an argument, so the cut-off does not depend on the day the tests run.
void RunPassNamed(const platform::Date& today, const pruner::LogTypeRule& rule, std::string_view logName,
                  std::uint16_t daysToKeep)
{
    const platform::File log = OpenJobLog(logName);
    pruner::RunPruningPassOn(today, rule, log, logName, daysToKeep);
    platform::Close(log);
}

pruner::PassPreview PreviewNamed(const platform::Date& today, const pruner::LogTypeRule& rule,
                                 std::string_view logName, std::uint16_t daysToKeep)
{
    const platform::File log = OpenJobLog(logName);
    // Held in a local so that the log can be closed before returning.
    const pruner::PassPreview preview = pruner::PreviewPass(today, rule, log, logName, daysToKeep);
    platform::Close(log);
    return preview;
}

// The key is used as given, with no date or days to keep behind it.
void PruneNamed(const pruner::LogTypeRule& rule, std::string_view key, std::string_view logName)
{
    const platform::File log = OpenJobLog(logName);
    pruner::PruneWithKey(rule, key, log, logName);
    platform::Close(log);
}

}  // namespace prunertest
