// platform/terminal.h - what the console tells the other platform units about the host
// terminal: whether the screen is drawn on one, its bell, and the reset a signal handler may
// write. Used only inside platform/.
#pragma once

namespace platform {

void RingTerminalBell();  // once; a plain console stays silent
bool ScreenIsDrawn();     // the screen is drawn on the terminal of standard output
// Resets the colours, shows the cursor and leaves it at column 1 of the terminal's last row,
// on a fresh line when that row holds text, with async-signal-safe writes, when drawn.
void ResetTerminalAfterSignal();

}  // namespace platform
