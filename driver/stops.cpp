// driver/stops.cpp - the stamp line, the fatal stop with its console and activity log entries,
// the file probe and the checks built on it.
#include "driver/stops.h"

#include "calendar/stamps.h"
#include "calendar/text.h"
#include "driver/banner.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/notes.h"
#include "platform/process.h"
#include "pruner/activity_log.h"
#include "pruner/chirp.h"
#include "pruner/job.h"
#include "pruner/log_types.h"

namespace driver {

namespace {

constexpr std::uint8_t StopAttribute = 0x0F;  // white on black

}  // namespace

// The line begins as the TANSIVEX log type's search key does, so the activity log can be pruned
// as a log of that type.
std::string StampLine()
{
    // Two statements: the operands of + may be evaluated in either order, and the date must be
    // read first.
    const std::string date = calendar::DateStamp();
    const std::string time = calendar::TimeStamp();
    return std::string(pruner::Dashes) + date + "  " + time;
}

void WriteFatalEntries(std::uint8_t code, std::string_view message)
{
    // With the whole screen as the window and the cursor on row 25, every line end scrolls the
    // banner up, so the stop's lines end up at the bottom of the screen.
    platform::SetWholeScreenWindow();
    platform::MoveCursor(1, platform::ScreenRows);
    platform::SetTextAttribute(StopAttribute);
    platform::WriteLine("");
    pruner::AlarmChirp();

    const std::string errorLevel = ErrorLevelLine(code);
    platform::WriteOutsideLine(message);
    pruner::WriteActivityLine(message);
    platform::WriteLine(TerminatingLine);
    pruner::WriteActivityLine(TerminatingLine);
    platform::WriteLine(errorLevel);
    pruner::WriteActivityLine(errorLevel);
    platform::WriteLine(CopyrightNotice);
    pruner::WriteActivityLine(StampLine());
    pruner::WriteActivityLine("");
}

std::string ErrorLevelLine(std::uint8_t code)
{
    return "Error level = " + std::to_string(code);
}

void FatalStop(std::uint8_t code, std::string_view message)
{
    // The line on standard error repeats the message unless something nearer the stop said more.
    if (!platform::StopNoted())
        platform::NoteStop(message, platform::Shown::OnScreen);
    WriteFatalEntries(code, message);
    pruner::CloseActivityLog();
    platform::ExitProcess(code);
}

// A file the program could not rewrite counts as absent, so the probe asks for write access.
bool FileExists(std::string_view name)
{
    if (name.empty())
        return false;
    platform::File file{};
    if (!platform::TryOpenStream(name, file)) {
        platform::NoteFileProblem();
        return false;
    }
    platform::Close(file);
    return true;
}

bool LogTypeKnown(std::string_view typeText)
{
    return pruner::FindLogType(typeText) != nullptr;
}

// A dry run counts the activity log as there even before it is: the real run would have
// created it by the time a job looks for it.
bool LogFileUsable(pruner::Job& job)
{
    return pruner::IsActivityLogToBe(job.logName) || pruner::LogIsAvailable(job);
}

std::string UnknownLogTypeMessage(std::string_view typeText)
{
    return calendar::CutText("Unknown Log Type - " + std::string(typeText));
}

std::string LogNotFoundMessage(std::string_view logName)
{
    return calendar::CutText("Log File - " + std::string(logName) + " NOT FOUND.");
}

void CheckLogType(std::string_view typeText)
{
    if (!LogTypeKnown(typeText))
        FatalStop(UnknownLogTypeCode, UnknownLogTypeMessage(typeText));
}

// The message says "NOT FOUND" for every log that cannot be used; the line on standard error says
// what was found instead (read-only, locked, a link of another user's).
void CheckLogFile(pruner::Job& job)
{
    if (LogFileUsable(job))
        return;
    platform::NoteFileProblem();
    FatalStop(NotFoundCode, LogNotFoundMessage(job.logName));
}

}  // namespace driver
