// platform/terminal_choice.h - how the screen reaches the host: what the console learns about
// standard output, TERM, NO_COLOR, the locale's character set and the terminal's size when it
// starts, and the pure decision it makes of them. Used only inside platform/.
#pragma once
#include <string>
#include <string_view>

namespace platform {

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

std::string UserCodeset();  // of the user's LC_CTYPE; empty when that locale cannot be set
// The host as it is now; codeset is the user's, and must outlive the answer, which points into it.
HostTerminal ReadHostTerminal(const std::string& codeset);

}  // namespace platform
