// platform/process.cpp - the process on the host: the signals the run depends on, the command
// tail, the run-time error report and the one way out, which restores the terminal.
#include "platform/archive_files.h"
#include "platform/process.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

#include "platform/console.h"
#include "platform/erasing.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/notes.h"
#include "platform/retry.h"
#include "platform/terminal.h"

namespace platform {

namespace {

// What to do about the program's own files that another user's runs made: go on as that user.
// A user id with no name is named by its number.
std::string RunAsOwnerAdvice(const std::string& owner)
{
    const std::string who = owner.starts_with("with id ") ? "the user " + owner : owner;
    return "run as " + who + ", whose files these are";
}

// While a log is being rewritten, the signals that end the run wait, so that the log is whole
// when the run ends; the first that came is acted on when the rewrite is done.
volatile std::sig_atomic_t holding = 0;
volatile std::sig_atomic_t heldSignal = 0;

void SetSignal(int number, void (*handler)(int))
{
    struct sigaction action{};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    ::sigaction(number, &action, nullptr);
}

// A signal the parent ignores stays ignored (nohup relies on it for the hang-up).
void CatchUnlessIgnored(int number, void (*handler)(int))
{
    struct sigaction previous{};
    if (::sigaction(number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
        return;
    SetSignal(number, handler);
}

// Ctrl-C ends the run silently with its own exit code; a request to terminate or a hang-up ends
// it as the signal does by default, so the parent sees the run ended by it. Either way the
// terminal is put back in order first. Inside its handler the signal is blocked: unblocked, the
// raised signal ends the process at once. Every call here is async-signal-safe.
void EndBySignal(int number)
{
    ResetTerminalAfterSignal();
    if (number == SIGINT)
        ::_exit(InterruptedExitCode);
    SetSignal(number, SIG_DFL);
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, number);
    ::sigprocmask(SIG_UNBLOCK, &signals, nullptr);
    ::raise(number);
    ::_exit(128 + number);  // only if the default action did not end the process
}

extern "C" void OnEndingSignal(int number)
{
    if (holding != 0) {
        if (heldSignal == 0)
            heldSignal = number;
        return;
    }
    EndBySignal(number);
}

// A blank or any control byte ends a word of the command tail.
bool SeparatesWords(char byte)
{
    return static_cast<unsigned char>(byte) <= 32;
}

// The code as exactly three decimal digits.
std::string ThreeDigits(std::uint8_t number)
{
    std::string digits = std::to_string(number);
    return std::string(3 - digits.size(), '0') + digits;
}

// What the number means, for the line on standard error.
std::string_view ErrorWords(std::uint8_t number)
{
    switch (number) {
    case FileNotFound: return "file not found";
    case PathNotFound: return "path not found";
    case TooManyOpenFiles: return "too many open files";
    case AccessDenied: return "access denied";
    case DiskReadError: return "a read from a file failed";
    case DiskWriteError: return "a write to a file failed";
    case FileNotOpen: return "file not open";
    case HeapOverflow: return "out of memory";
    default: return "a file operation failed";
    }
}

std::string_view BaseName(std::string_view path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A standard descriptor the parent left closed would be the number the run's first open gets,
// and the screen's lines and the notes would then go into that file, a log among them: each
// closed one of 0, 1 and 2 is opened on /dev/null first, so what goes there is dropped. Where
// /dev/null cannot be opened, the root directory holds the number: every read and write of it
// fails, and nothing of the run's lands in a file.
void HoldStandardDescriptors()
{
    for (int number = STDIN_FILENO; number <= STDERR_FILENO; ++number) {
        if (::fcntl(number, F_GETFD) != -1 || errno != EBADF)
            continue;
        int opened = ::open("/dev/null", O_RDWR | O_NOCTTY);
        if (opened < 0)
            opened = ::open("/", O_RDONLY | O_DIRECTORY);
        if (opened >= 0 && opened != number) {
            ::dup2(opened, number);
            ::close(opened);
        }
    }
}

}  // namespace

// A file-size limit must show as a short or failed write, and console output to a closed pipe
// must not kill a run that is rewriting files: neither signal may end the process.
void StartProcess()
{
    HoldStandardDescriptors();
    SetSignal(SIGINT, OnEndingSignal);
    CatchUnlessIgnored(SIGTERM, OnEndingSignal);
    CatchUnlessIgnored(SIGHUP, OnEndingSignal);
    SetSignal(SIGXFSZ, SIG_IGN);
    SetSignal(SIGPIPE, SIG_IGN);
}

bool WriteStandardOutput(std::string_view text)
{
    while (!text.empty()) {
        const ssize_t written = RetryWhileInterrupted([&] { return ::write(STDOUT_FILENO, text.data(), text.size()); });
        if (written <= 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

void HoldSignals()
{
    holding = 1;
}

void ReleaseSignals()
{
    holding = 0;
    if (heldSignal != 0)
        EndBySignal(heldSignal);
}

std::vector<std::string> SplitCommandTail(std::string_view tail)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < tail.size()) {
        while (i < tail.size() && SeparatesWords(tail[i]))
            ++i;
        const std::size_t start = i;
        while (i < tail.size() && !SeparatesWords(tail[i]))
            ++i;
        if (i > start)
            words.emplace_back(tail.substr(start, i - start));
    }
    return words;
}

std::vector<std::string> CommandTail(int argc, char** argv)
{
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            tail += ' ';
        tail += argv[i];
    }
    return SplitCommandTail(tail);
}

// A quiet run shows its screen when it ends with anything but success, so the lines that led
// to the stop or to the skipped entry stand above the stop's own.
void ExitProcess(std::uint8_t code)
{
    UndoAppendOfAnEndingRun();
    if (code != 0) {
        ShowHeldConsole();
        ShowHeldRemarks();
    }
    FlushConsole();
    RestoreConsole();
    std::fflush(nullptr);
    WriteNotes();
    std::_Exit(code);
}

std::string RunTimeErrorLine(std::uint8_t number, Where where)
{
    return "Runtime error " + ThreeDigits(number) + " at " + std::string(BaseName(where.fileName)) + ":" +
           std::to_string(where.line) + ".";
}

void RunTimeError(std::uint8_t number, Where where)
{
    const std::string location = std::string(BaseName(where.fileName)) + ":" + std::to_string(where.line);
    EraseFilesOfAFailedRun();
    WriteLine(RunTimeErrorLine(number, where));
    // A refused open says what it found; other failures say what failed where.
    const bool fileRefused = number >= FileNotFound && number <= AccessDenied && !FileProblem().empty();
    if (!StopNoted() && fileRefused && FileProblemIsAnotherUsersFile())
        NoteStop(std::string(FileProblem()) + "; " + RunAsOwnerAdvice(FileProblemOwner()));
    else if (!StopNoted() && fileRefused)
        NoteStop(FileProblem());
    else if (!StopNoted())
        NoteStop("run-time error " + ThreeDigits(number) + " at " + location + ": " + std::string(ErrorWords(number)));
    ExitProcess(number);
}

}  // namespace platform
