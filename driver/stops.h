// driver/stops.h - the checks every job passes and the fatal stop that ends a refused run.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "pruner/job.h"

namespace driver {

// The exit codes of the fatal stops.
constexpr std::uint8_t CommandLineErrorCode = 1;
constexpr std::uint8_t BadDaysCode = 2;
constexpr std::uint8_t UnknownLogTypeCode = 3;
constexpr std::uint8_t NotFoundCode = 4;

constexpr std::string_view BadDaysMessage = "Days to keep log MUST be greater than 0.";
// The lines after a stop's message, on the console and in the activity log.
constexpr std::string_view TerminatingLine = "TANSIVEX Terminating!";
std::string ErrorLevelLine(std::uint8_t code);  // "Error level = " and the code

// "----------  " + DateStamp + "  " + TimeStamp, the date read before the time.
std::string StampLine();
// The message, "TANSIVEX Terminating!" and the error level on the console and in the activity
// log, then exit with the code.
[[noreturn]] void FatalStop(std::uint8_t code, std::string_view message);
// What the fatal stop shows and logs before it closes the activity log: the whole screen as the
// window, the chirp, then the console and activity log lines in their fixed order.
void WriteFatalEntries(std::uint8_t code, std::string_view message);
// True when the file opens for reading and writing; a read-only file or a directory is absent.
bool FileExists(std::string_view name);
// The checks of a job without the stop, and the messages of the stops they lead to.
bool LogTypeKnown(std::string_view typeText);
bool LogFileUsable(pruner::Job& job);  // as CheckLogFile judges it; the job then holds its log
std::string UnknownLogTypeMessage(std::string_view typeText);
std::string LogNotFoundMessage(std::string_view logName);
void CheckLogType(std::string_view typeText);  // FatalStop 3 for an unknown type
// FatalStop 4 for a log that fails the probe, is not a regular file or stays locked.
void CheckLogFile(pruner::Job& job);

}  // namespace driver
