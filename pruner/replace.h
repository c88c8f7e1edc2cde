// pruner/replace.h - putting the kept part in the log's place, finishing a replacement that an
// earlier run left unfinished, and the file-trouble stop that ends the run when a replacement
// cannot be done.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/files.h"

namespace pruner {

constexpr std::uint8_t FileTroubleExitCode = 252;
// The replacement record: while a log is being rewritten it names the log and the work file that
// holds its kept part, so that a run after a crash can finish the rewrite.
constexpr std::string_view RecordName = "TANSIVEX.RPL";

// How long a job waits for a log that another program holds locked.
constexpr unsigned LogLockMilliseconds = 3000;

// Returns only when the log, which the pass read through passLog, holds exactly the work file's
// bytes followed by whatever was appended to the log from tailFrom on, and the work file is gone.
void ReplaceLog(std::string_view workName, std::string_view logName, platform::File passLog, std::uint64_t tailFrom);
// The same for a log the pass did not hold open: the log is opened here, and nothing has been
// appended to it since.
void ReplaceLog(std::string_view workName, std::string_view logName);
// Before anything else of a run: a replacement record left by a run that ended inside its
// replacement is carried out to its end. When it cannot be (the log or the work file is no longer
// the file the record names) the run ends with access denied (5) and nothing is touched.
void FinishInterruptedReplacement();
// True when a replacement record is waiting for the next run; logName receives the log it names.
bool InterruptedReplacement(std::string& logName);
[[noreturn]] void FileTroubleStop(std::string_view fileName);
void CentreLine(std::uint8_t row, std::string_view text);
void SetCursorVisible();

}  // namespace pruner
