// platform/terminal_choice.cpp - the probe of the host at the console's start (the locale's
// character set read without staying in the locale, standard output's kind and size) and the
// choice between a drawn screen and plain lines.
#include "platform/terminal_choice.h"

#include <clocale>
#include <cstdlib>

#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/ascii_case.h"
#include "platform/console.h"

namespace platform {

// A dumb terminal, or one whose kind is not known, may not take cursor addressing: it gets
// plain lines like a pipe. NO_COLOR counts when it is set to anything but the empty text.
TerminalUse ChooseTerminalUse(const HostTerminal& host)
{
    const bool knownKind = host.term != nullptr && host.term[0] != '\0' && std::string_view(host.term) != "dumb";
    const bool fits = host.columns >= ScreenColumns && host.rows >= ScreenRows;
    const bool colour = host.noColor == nullptr || host.noColor[0] == '\0';
    const bool unicode = SameIgnoringAsciiCase(host.codeset, "UTF-8") || SameIgnoringAsciiCase(host.codeset, "UTF8");
    return {host.isTerminal && knownKind && fits, colour, unicode};
}

// The character set of the user's locale, read without leaving the program in it: only LC_CTYPE
// is set from the environment, and it is put back at once. A locale that cannot be set gives
// no character set, and the screen then goes out in ASCII, which every terminal shows.
std::string UserCodeset()
{
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    const std::string previous = current != nullptr ? current : "C";
    if (std::setlocale(LC_CTYPE, "") == nullptr)
        return "";
    const std::string codeset = ::nl_langinfo(CODESET);
    std::setlocale(LC_CTYPE, previous.c_str());
    return codeset;
}

HostTerminal ReadHostTerminal(const std::string& codeset)
{
    HostTerminal host = {false, std::getenv("TERM"), std::getenv("NO_COLOR"), codeset, 0, 0};
    if (::isatty(STDOUT_FILENO) != 1)
        return host;
    host.isTerminal = true;
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
        host.columns = size.ws_col;
        host.rows = size.ws_row;
    }
    return host;
}

}  // namespace platform
