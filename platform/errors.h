// platform/errors.h - the numbers of the run-time error report, as DOS programs show them, and
// the exit code of a run that Ctrl-C ended.
#pragma once
#include <cstdint>

namespace platform {

constexpr std::uint8_t FileNotFound = 2;
constexpr std::uint8_t PathNotFound = 3;
constexpr std::uint8_t TooManyOpenFiles = 4;
constexpr std::uint8_t AccessDenied = 5;  // also every refusal that keeps a file safe
constexpr std::uint8_t DiskReadError = 100;
constexpr std::uint8_t DiskWriteError = 101;
constexpr std::uint8_t FileNotOpen = 103;
constexpr std::uint8_t HeapOverflow = 203;
constexpr std::uint8_t InterruptedExitCode = 255;  // Ctrl-C: no message

}  // namespace platform
