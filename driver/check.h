// driver/check.h - the check (-c, --check): every line of a parameter file, or the one job of the
// command line, looked at as a run would look at it, and every log's state reported, with no
// file changed or created and no lock taken.
#pragma once
#include <cstdint>
#include <string_view>

#include "pruner/job.h"

namespace driver {

// The run's own files in the current directory as the run would take them: the run lock, when
// there is one, must be a file of the running user's own (access denied, 5, otherwise). The
// lock itself is not taken.
void CheckRunFiles();
// The check of a job's log: true when it opens as the run opens a log and no other program holds
// a lock on it; otherwise false, with a note that says why. Nothing is locked.
bool LogFilePassesCheck(std::string_view logName);
// One line of the check's report: the entry's place (none for lineNumber 0) and the text.
void ReportCheckedEntry(std::string_view parameterFile, std::uint64_t lineNumber, std::string_view text);
// The check of a job that passed its checks: what its pass would do to the log and what its
// archive would get, reported, and the code the run would stop with there (0; access denied, 5,
// for a log a rewrite left half written; 3 or 5 for an archive the run refuses). stopsRun: the
// job's refusal ends the run even where faulty entries are skipped. The job's entry line is 0
// for the job of the command line, whose report names no place.
struct CheckedJob {
    std::uint8_t code;
    bool stopsRun;
};
CheckedJob CheckJob(const pruner::Job& job, std::string_view parameterFile);
// An append to an archive that a run left unsettled, which the run takes back before its jobs:
// what the run would do, reported; where the run would stop, the check stops as it would.
void CheckInterruptedArchive();
// The check's last line: the exit code the run would end with.
void ReportCheckResult(std::uint8_t code);

}  // namespace driver
