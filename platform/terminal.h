// platform/terminal.h - what the console tells the other platform units about the host
// terminal: whether the screen is drawn on one, its bell, and the reset a signal handler may
// write; and the pure decisions of how the screen reaches the host. Used only inside platform/.
#pragma once
#include <cstdint>
#include <string_view>

namespace platform {

void RingTerminalBell();  // once; a plain console stays silent
bool ScreenIsDrawn();     // the screen is drawn on the terminal of standard output
// Resets the colours, shows the cursor and leaves it at column 1 of the terminal's last row,
// on a fresh line when that row holds text, with async-signal-safe writes, when drawn.
void ResetTerminalAfterSignal();

// What the console learns about the host when it starts.
struct HostTerminal {
    bool isTerminal;            // standard output is a terminal
    const char* term;           // TERM; nullptr when unset
    const char* noColor;        // NO_COLOR; nullptr when unset
    std::string_view codeset;   // the character set of the user's LC_CTYPE; empty when unknown
    unsigned columns, rows;     // the terminal's size; 0 when unknown
};
struct TerminalUse {
    bool drawn;    // the screen is drawn; otherwise plain text lines
    bool colour;   // drawn with colour escapes
    bool unicode;  // code page 437 drawn as UTF-8; otherwise as ASCII look-alikes
};
TerminalUse ChooseTerminalUse(const HostTerminal& host);

// The printable ASCII character (32 to 126) that looks most like the code page 437 character.
char AsciiLookAlike(std::uint8_t character);

}  // namespace platform
