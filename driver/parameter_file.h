// driver/parameter_file.h - the one-argument form: every log listed in a parameter file.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "pruner/job.h"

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

// What the run's options make of every job, each entry's or the command line's.
struct RunSettings {
    RunMode mode;
    EntryFault fault;
    pruner::CutMatch cutMatch;
    pruner::ArchiveSetting archive;
};
inline const RunSettings PlainRun{RunMode::Real, EntryFault::Stops, pruner::CutMatch::CutOffDay, {false, ".", {}, 0}};

// Splits an upper-cased entry line at its first and second blank.
EntryLine SplitEntryLine(std::string_view line);
// The job of an entry (lineNumber 0 for the command line's), before its checks: the rule is
// looked up, the days are left for their check to read.
pruner::Job JobOfEntry(const RunSettings& settings, const EntryLine& entry, std::uint64_t lineNumber);
// Returns when every entry has been run or skipped: 0, or the code of the first skipped entry.
// A check reports every entry's faults as if each were skipped.
std::uint8_t RunParameterFile(std::string_view argument, const RunSettings& settings = PlainRun);

}  // namespace driver
