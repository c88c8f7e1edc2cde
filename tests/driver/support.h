// tests/driver/support.h - what the driver tests share besides the shared test support: the
// lines a job and a fatal stop add to the activity log, stamps masked.
#pragma once
#include <string>
#include <string_view>

namespace drivertest {

// A job's three lines.
std::string JobLines(std::string_view logName, std::string_view daysText, std::string_view size);
// A fatal stop's lines: the message, "TANSIVEX Terminating!", the error level, the closing
// stamp line and the empty line.
std::string FatalLines(std::string_view message, std::string_view code);

}  // namespace drivertest
