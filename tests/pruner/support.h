// tests/pruner/support.h - what the pruner's tests share besides the shared test support: a
// screen made plain again between tests that read it.
#pragma once

namespace prunertest {

// The whole screen as the window, attribute 0x07, blank, the cursor at (1,1).
void ResetScreen();

}  // namespace prunertest
