// tests/pruner/support.h - what the pruner's tests share besides the shared test support: a
// screen made plain again between tests that read it, and the replacement of a log by names.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/clock.h"
#include "pruner/cut_match.h"
#include "pruner/log_types.h"
#include "pruner/pass.h"

namespace prunertest {

// The whole screen as the window, attribute 0x07, blank, the cursor at (1,1).
void ResetScreen();

// The replacement as the pass calls it, for files named here: the work file is opened first
// (file trouble when it cannot be), then the log, to which nothing has been appended since the
// kept part was taken from it.
void ReplaceByName(std::string_view workName, std::string_view logName);

// The pass, its preview and the pass for a key of 3 May 1993, on a log opened and locked here as
// a job's check opens it, and closed afterwards as the job closes it.
// The cut-off rule is the job's; the run's default unless given.
void RunPassNamed(const platform::Date& today, const pruner::LogTypeRule& rule, std::string_view logName,
                  std::uint16_t daysToKeep, pruner::CutMatch match = pruner::CutMatch::CutOffDay);
pruner::PassPreview PreviewNamed(const platform::Date& today, const pruner::LogTypeRule& rule,
                                 std::string_view logName, std::uint16_t daysToKeep,
                                 pruner::CutMatch match = pruner::CutMatch::CutOffDay);
void PruneNamed(const pruner::LogTypeRule& rule, std::string_view key, std::string_view logName);

}  // namespace prunertest
