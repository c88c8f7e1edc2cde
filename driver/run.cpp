// driver/run.cpp - the run sequence: the banner and the output window, the run record's opening
// stamp line, the one job of the command line or the jobs of a parameter file, and the end.
#include "driver/run.h"

#include <array>
#include <cstdint>

#include "calendar/text.h"
#include "driver/banner.h"
#include "driver/days.h"
#include "driver/parameter_file.h"
#include "driver/stops.h"
#include "platform/console.h"
#include "platform/process.h"
#include "pruner/activity_log.h"
#include "pruner/job.h"

namespace driver {

namespace {

constexpr std::uint8_t WindowAttribute = 0x0F;  // white on black
constexpr std::uint8_t WindowTop = 18;
constexpr std::uint8_t WindowBottom = 23;
constexpr std::uint8_t CommandLineErrorCode = 1;

// The three-argument form: type, log file, days. The days are tested first, then the type, then
// the file, so a command line with several faults stops at the first in that order.
void RunCommandLineJob(const std::vector<std::string>& arguments)
{
    const std::string typeText = calendar::CutText(calendar::UpperCase(arguments[0]));
    const std::string logName = calendar::CutText(calendar::UpperCase(arguments[1]));
    const std::string daysText = calendar::CutText(arguments[2]);  // shown as typed
    std::uint16_t daysToKeep = 0;
    if (!ParseDaysToKeep(daysText, daysToKeep))
        FatalStop(BadDaysCode, BadDaysMessage);
    CheckLogType(typeText);
    CheckLogFile(logName);
    pruner::RunJob(typeText, logName, daysText, daysToKeep);
}

}  // namespace

// Nothing here writes to the console: the output window belongs to the jobs and the stops.
void RunProgram(const std::vector<std::string>& arguments)
{
    platform::StartConsole();
    platform::SetCtrlBreakChecking(false);
    const std::array<std::uint8_t, 4000> banner = BannerImage();
    platform::CopyToScreenMemory(banner);
    platform::SetTextAttribute(WindowAttribute);
    platform::SetWindow(1, WindowTop, 80, WindowBottom);
    platform::ClearWindow();

    // The arguments are looked at only once the run record is open, so even a bad command line
    // leaves its record in the activity log.
    pruner::OpenActivityLog(FileExists(pruner::ActivityLogName));
    pruner::WriteActivityLine(StampLine());
    if (arguments.size() == 3)
        RunCommandLineJob(arguments);
    else if (arguments.size() == 1)
        RunParameterFile(arguments[0]);
    else
        FatalStop(CommandLineErrorCode, "Command line error.");

    pruner::WriteActivityLine(StampLine());
    pruner::WriteActivityLine("");
    pruner::CloseActivityLog();
    platform::SetWindow(1, 1, 80, 25);
    platform::MoveCursor(1, 25);
    platform::ExitProcess(0);
}

}  // namespace driver
