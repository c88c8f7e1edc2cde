// driver/stops.h - the checks every job passes and the fatal stop that ends a refused run.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace driver {

// "----------  " + DateStamp + "  " + TimeStamp, the date read before the time.
std::string StampLine();
// The message, "TANSIVEX Terminating!" and the error level on the console and in the activity
// log, then exit with the code.
[[noreturn]] void FatalStop(std::uint8_t code, std::string_view message);
// True when the file opens for reading and writing; a read-only file or a directory is absent.
bool FileExists(std::string_view name);
void CheckLogType(std::string_view typeText);  // FatalStop 3 for an unknown type

}  // namespace driver
