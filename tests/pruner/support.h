// tests/pruner/support.h - what the pruner's tests share besides the shared test support: a
// screen made plain again between tests that read it, and the replacement of a log by names.
#pragma once
#include <string_view>

namespace prunertest {

// The whole screen as the window, attribute 0x07, blank, the cursor at (1,1).
void ResetScreen();

// The replacement as the pass calls it, for files named here: the work file is opened first
// (file trouble when it cannot be), then the log, to which nothing has been appended since the
// kept part was taken from it.
void ReplaceByName(std::string_view workName, std::string_view logName);

}  // namespace prunertest
