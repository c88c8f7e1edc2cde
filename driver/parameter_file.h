// driver/parameter_file.h - the one-argument form: every log listed in a parameter file.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace driver {

struct EntryLine {
    std::string typeText;
    std::string logName;
    std::string daysText;  // leading blanks kept
};

// A real run prunes; a dry run makes the same checks and tells what each job would do, changing
// no file.
enum class RunMode : std::uint8_t { Real, Dry };

// Splits an upper-cased entry line at its first and second blank.
EntryLine SplitEntryLine(std::string_view line);
void RunParameterFile(std::string_view argument, RunMode mode = RunMode::Real);

}  // namespace driver
