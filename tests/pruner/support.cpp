// tests/pruner/support.cpp - the screen made plain again, and a log replaced by names.
#include "tests/pruner/support.h"

#include "platform/console.h"
#include "platform/files.h"
#include "pruner/replace.h"

namespace prunertest {

void ResetScreen()
{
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
    pruner::ReplaceLog(work, workName, log, logName, platform::FileSize(log));
    platform::Close(log);
}

}  // namespace prunertest
