// platform/notes.cpp - the lines for standard error, kept until the run ends so that they never
// land inside the drawn screen.
#include "platform/notes.h"

#include <unordered_set>
#include <utility>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/terminal.h"

namespace platform {
namespace {

struct Remark {
    std::string text;
    bool heldWhenQuiet;
};
std::vector<Remark> remarks;  // in the order they were made
// The remarks made so far, looked up in constant time: a run over a long parameter file may make
// one for each of its entries.
std::unordered_set<std::string> remarksMade;
bool remarksHeld = false;  // a quiet run's, until it ends with anything but success
std::string stopReason;
Shown stopShown = Shown::NotOnScreen;

// Standard error shows the drawn screen when it is the very terminal standard output is.
bool StandardErrorShowsScreen()
{
    if (!ScreenIsDrawn() || ::isatty(STDERR_FILENO) != 1)
        return false;
    struct stat out{};
    struct stat err{};
    return ::fstat(STDOUT_FILENO, &out) == 0 && ::fstat(STDERR_FILENO, &err) == 0 && out.st_rdev == err.st_rdev;
}

// A control's bytes as \xNN, as Printable shows them; every other byte as it is.
std::string WithoutControls(std::string_view text)
{
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const TerminalUnit unit = NextTerminalUnit(text, at);
        const std::string_view bytes = text.substr(at, unit.length);
        out += unit.control ? Printable(bytes) : std::string(bytes);
        at += unit.length;
    }
    return out;
}

// The line's text may hold text from outside (a name, a parameter-file line): no byte of it
// reaches the terminal as a control.
void WriteLineToStandardError(std::string_view text)
{
    std::string line = "tansivex: ";
    line += WithoutControls(text);
    line += '\n';
    std::string_view rest = line;
    while (!rest.empty()) {
        const ssize_t written = ::write(STDERR_FILENO, rest.data(), rest.size());
        if (written <= 0)
            return;  // nowhere to say it: the exit code still does
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace

TerminalUnit NextTerminalUnit(std::string_view text, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    if ((lead < 0x20 && lead != '\t') || lead == 0x7F || (lead >= 0x80 && lead <= 0x9F))
        return {1, true};
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 1;
    if (length == 1 || at + length > text.size())
        return {1, false};
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0u) != 0x80u)
            return {1, false};
    return {length, lead == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0};
}

void NoteStop(std::string_view reason, Shown shown)
{
    stopReason = reason;
    stopShown = shown;
}

bool StopNoted()
{
    return !stopReason.empty();
}

std::string TakeStopReason()
{
    std::string reason = std::move(stopReason);
    stopReason.clear();
    stopShown = Shown::NotOnScreen;
    return reason;
}

void Note(std::string_view remark)
{
    if (remarksMade.emplace(remark).second)
        remarks.push_back({std::string(remark), false});
}

void NoteUnlessQuiet(std::string_view remark)
{
    if (remarksMade.emplace(remark).second)
        remarks.push_back({std::string(remark), true});
}

void HoldRemarks()
{
    remarksHeld = true;
}

void ShowHeldRemarks()
{
    remarksHeld = false;
}

std::string Printable(std::string_view name)
{
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            text += c;
            continue;
        }
        text += "\\x";
        text += Digits[byte >> 4];
        text += Digits[byte & 15u];
    }
    return text;
}

std::string Quoted(std::string_view text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += Printable(std::string_view(&c, 1));
    }
    return quoted + "\"";
}

std::string UserName(std::uint32_t uid)
{
    // getpwuid_r with a buffer of its own size, as the host asks.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
    struct passwd entry{};
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return Printable(found->pw_name);
    return "with id " + std::to_string(uid);
}

void WriteNotes()
{
    for (const Remark& remark : remarks) {
        if (!(remark.heldWhenQuiet && remarksHeld))
            WriteLineToStandardError(remark.text);
    }
    remarks.clear();
    remarksMade.clear();
    if (!stopReason.empty() && !(stopShown == Shown::OnScreen && StandardErrorShowsScreen()))
        WriteLineToStandardError(stopReason);
    stopReason.clear();
}

}  // namespace platform
