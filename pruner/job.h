// pruner/job.h - the per-log job: its record, the check that takes its log, and the job itself:
// announce it, prune the log (or, for a dry run, find what the pass would do), report its size.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/files.h"
#include "pruner/archive.h"
#include "pruner/cut_match.h"
#include "pruner/log_types.h"
#include "pruner/replace.h"

namespace pruner {

// Whether the job changes files: a real run prunes; a dry run's job reads the log as the real one
// would and writes nothing.
enum class JobWrites : std::uint8_t { Real, LeftOut };

// The log the job's check opened and locked, held for its job: the pass reads it, the replacement
// rewrites it and the size report reads its size, with no second open by name and no moment
// between two locks for another program to take the log.
struct HeldLog {
    platform::File file;
    bool held;  // file is open and locked, and still the job's to close
};

// One log's job, as the driver builds it from the command line or from a parameter-file entry,
// handed by reference to the check, the pass, the replacement and the size report. The run's
// options reach the pruner only through it.
struct Job {
    std::string typeText;      // the log type as read, upper-cased
    std::string logName;       // the log's name as read, upper-cased
    std::string daysText;      // the days as typed, leading blanks kept; shown as they are
    std::uint64_t entryLine;   // the parameter-file line of the entry; 0 for the command line
    const LogTypeRule* rule;   // the type's rule; nullptr until the type is known
    std::uint16_t daysToKeep;  // valid (1 or more) once the days are checked
    CutMatch cutMatch;         // which lines may start the kept part (--on-or-after)
    JobWrites writes;          // a real run's job or a dry run's
    ArchiveSetting archive;    // where and for how long the cut part is kept, when it is
    HeldLog log;               // the log as the check took it
    JobArchive archiving;      // the archive under way, while the job has its folder open
};

// The job's check of its log: true when it opens for reading and writing as a regular file and
// no other program holds it locked for more than a few seconds; the job then holds it. A
// read-only file, a directory, a FIFO or a device, a missing or a locked file all count as absent.
bool LogIsAvailable(Job& job);

// Why a log that the check holds is refused all the same, for a run that skips such an entry
// rather than stop at its job: code 0 when it is not; else the code and the line the stop would
// have ended the run with, and the reason, in words. A refused log is given back.
struct LogRefusal {
    std::uint8_t code;
    std::string line;
    std::string reason;
};
LogRefusal RefusalOfCheckedLog(Job& job);

// A check whose job does not run (a later check of its entry failed, or the entry was skipped)
// gives its log back.
void ReleaseJobLog(Job& job);

// The caller has validated the job: a known type, a log that passes the check, days >= 1.
// RunJob reads today's date right before the pass; RunJobOn is given it. A job whose writes are
// left out says, besides the same two lines, what the pass would do, on the console only, and is
// Done. Spoiled when another program cut the log short during its rewrite, which was given up and
// set aside: the job then reports no size and has given back what it held, and the caller ends
// the run with the file-trouble stop (FileTroubleStop with the log's name; the reason is noted)
// or skips the log.
Rewritten RunJob(Job& job);
Rewritten RunJobOn(const platform::Date& today, Job& job);

}  // namespace pruner
