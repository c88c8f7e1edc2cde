// pruner/activity_log.h - the program's own activity log, TANSIVEX.LOG. The driver opens and
// closes it; the jobs write their lines into it. Every line goes to the file's end at once, so
// the log stays right when a job prunes the activity log itself.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/files.h"
#include "pruner/own_files.h"

namespace pruner {


// Appends to the activity log, created when there is none; one that is there but cannot be
// appended to ends the run (access denied, 5), and is never made anew.
void OpenActivityLog();
// A dry run changes no file: it checks that the activity log could be opened as a real run would
// open it (access denied, 5, otherwise), then every line written to it goes nowhere but into
// memory: they are what the real run would have added to the activity log by then, or what the
// file the real run creates would hold where there is none yet.
void DiscardActivityLog();
void WriteActivityLine(std::string_view line);
// When the log is the activity log itself, this run's lines in it are put on the disk: a
// replacement record relies on the log being as long as the pass read it.
void FlushActivityLogIfItIs(platform::File log);
void CloseActivityLog();

// What a log name is to a dry run: another log, or the activity log (the same name, or it with
// "./" in front), which the real run's pass would read with this run's lines so far at its end,
// or would have created by then where there is none yet.
enum class DryRunLog : std::uint8_t { Other, ActivityLog, ActivityLogToBe };
DryRunLog DryRunLogOf(std::string_view logName);
bool IsActivityLogToBe(std::string_view logName);  // DryRunLogOf(logName) == DryRunLog::ActivityLogToBe
// The lines of the dry run so far, each followed by CR LF, as the real run's file holds them.
std::string_view ThisRunsLines();
// A job of the dry run that would cut the activity log it created keeps its lines from the
// offset on.
void CutThisRunsLines(std::size_t offset);
}  // namespace pruner
