// pruner/job.h - the per-log job: announce it, prune the log, report its size.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "pruner/replace.h"

namespace pruner {

// The job's check of its log: true when it opens for reading and writing as a regular file and
// no other program holds it locked for more than a few seconds. A read-only file, a directory,
// a FIFO or a device, a missing or a locked file all count as absent.
bool LogIsAvailable(std::string_view logName);

// Why a log that the check holds is refused all the same, for a run that skips such an entry
// rather than stop at its job: code 0 when it is not; else the code and the line the stop would
// have ended the run with, and the reason, in words. A refused log is given back.
struct LogRefusal {
    std::uint8_t code;
    std::string line;
    std::string reason;
};
LogRefusal RefusalOfCheckedLog(std::string_view logName);

// The caller has validated the job: a known type, a log that passes the check, days >= 1.
// RunJob reads today's date right before the pass; RunJobOn is given it. Spoiled when another
// program cut the log short during its rewrite, which was given up and set aside: the job then
// reports no size and has closed what it opened, and the caller ends the run with the
// file-trouble stop (FileTroubleStop with the log's name; the reason is noted) or skips the log.
Rewritten RunJob(std::string_view typeText, std::string_view logName, std::string_view daysText,
                 std::uint16_t daysToKeep);
Rewritten RunJobOn(const platform::Date& today, std::string_view typeText, std::string_view logName,
                   std::string_view daysText, std::uint16_t daysToKeep);

// A dry run's job: the same two lines, then what the pass would do, on the console only. entryLine
// is the parameter-file line of the entry, or 0 for a job from the command line.
void PreviewJob(const platform::Date& today, std::string_view typeText, std::string_view logName,
                std::string_view daysText, std::uint16_t daysToKeep, std::uint64_t entryLine);

}  // namespace pruner
