// platform/terminal.h - the emulated screen drawn on the host terminal: the bottom 25 rows,
// changed cells only, the cursor, the bell, and the reset at the end of the run or the one a
// signal handler may write. Used only inside platform/: the console draws with it, the other
// units ask whether the screen is drawn and ring the bell.
#pragma once

namespace platform {

struct TerminalUse;

void RingTerminalBell();  // once; a plain console stays silent
bool ScreenIsDrawn();     // the screen is drawn on the terminal of standard output
// Resets the colours, shows the cursor and leaves it at column 1 of the terminal's last row,
// on a fresh line when that row holds text, with async-signal-safe writes, when drawn.
void ResetTerminalAfterSignal();

// For the console. Nothing is drawn: the console is plain, or not yet started.
void ForgetTerminal();
// The console's screen is to be drawn as the use says, its row 1 on the terminal's row firstRow;
// nothing is sent yet.
void UseTerminal(const TerminalUse& use, unsigned firstRow);
void BeginDrawing();  // room for the screen on the terminal, then the whole screen
void DrawChanges();   // when drawn and not held: the terminal brought in step with the screen
void BellWithNextDraw();
void SetCursorVisible(bool visible);
void RestoreTerminal();  // the cursor and colours left for the shell; safe to call twice

}  // namespace platform
