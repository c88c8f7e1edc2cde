// tests/driver/support.h - what the driver tests share besides the scratch directory: read-only
// files, stamp lines masked, cells of a screen image by column and row, and exit codes of children.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace drivertest {

void MakeReadOnly(const std::filesystem::path& name);

// A stamp line as it stands in the activity log once MaskStamps has hidden its date and time.
constexpr std::string_view MaskedStamp = "----------  MM-DD-YY  HH:MM:SS";
// Every line of the form "----------  dd-dd-dd  dd:dd:dd" (d a digit) becomes MaskedStamp;
// any other line, a stamp of the wrong shape included, stays as it is.
std::string MaskStamps(std::string_view text);

// What the activity log gains, stamps masked: a job's three lines, and a fatal stop's entries.
std::string JobLines(std::string_view logName, std::string_view daysText, std::string_view size);
std::string FatalLines(std::string_view message, std::string_view code);

// Cells of an 80x25 screen image, counted from 1.
using Screen = std::span<const std::uint8_t, 4000>;
std::uint8_t CharacterAt(Screen screen, int column, int row);
std::uint8_t AttributeAt(Screen screen, int column, int row);
// The characters of columns first to last of a row.
std::string Characters(Screen screen, int row, int first, int last);

// Runs body in a death-test child whose console goes, as plain lines, to ConsoleFile in the
// scratch directory, then ends the child with ExitProcess(0): a stop inside body ends it with
// its own code instead. Expects the child's exit code to be code.
constexpr std::string_view ConsoleFile = "console.out";
void ExpectExitCode(const std::function<void()>& body, int code);

}  // namespace drivertest
