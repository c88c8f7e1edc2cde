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
// A check (--check) reads every line and looks at each log as the run would, running no job.
enum class RunMode : std::uint8_t { Real, Dry, Check };
// What an entry that fails its checks does: stop the run there (a fatal stop), or write its
// message and let the entries below it run (--keep-going).
enum class EntryFault : std::uint8_t { Stops, Skips };

// Splits an upper-cased entry line at its first and second blank.
EntryLine SplitEntryLine(std::string_view line);
// Returns when every entry has been run or skipped: 0, or the code of the first skipped entry.
// A check reports every entry's faults as if each were skipped.
std::uint8_t RunParameterFile(std::string_view argument, RunMode mode = RunMode::Real,
                              EntryFault fault = EntryFault::Stops);

}  // namespace driver
