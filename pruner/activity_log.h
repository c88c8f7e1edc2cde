// pruner/activity_log.h - the program's own activity log, TANSIVEX.LOG. The driver opens and
// closes it; the jobs write their lines into it. Every line goes to the file's end at once, so
// the log stays right when a job prunes the activity log itself.
#pragma once
#include <string_view>

namespace pruner {

constexpr std::string_view ActivityLogName = "TANSIVEX.LOG";

// Appends to the activity log, created when there is none; one that is there but cannot be
// appended to ends the run (access denied, 5), and is never made anew.
void OpenActivityLog();
// A dry run changes no file: it checks that the activity log could be opened as a real run would
// open it (access denied, 5, otherwise), then every line written to it goes nowhere.
void DiscardActivityLog();
void WriteActivityLine(std::string_view line);
void CloseActivityLog();

}  // namespace pruner
