// tests/e2e/support.cpp - spawning the binary and the tools around it (faketime, strace, prlimit,
// tmux). The one place outside platform/ that talks to POSIX directly.
#include "tests/e2e/support.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace e2e {
namespace {

constexpr auto RunTimeLimit = std::chrono::seconds(100);  // above the run lock's minute
constexpr auto ScreenSettleTime = std::chrono::milliseconds(250);

std::string Quoted(std::string_view word)
{
    if (!word.empty() && word.find_first_of(" \t\r\n'\"\\$*?;&|<>()") == std::string_view::npos)
        return std::string(word);
    std::string quoted = "'";
    for (const char c : word) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string CommandLine(const std::vector<std::string>& words)
{
    std::string line;
    for (const std::string& word : words) {
        if (!line.empty())
            line += ' ';
        line += Quoted(word);
    }
    return line;
}

// An unnamed temporary file that a child writes into and the parent reads afterwards. Output
// goes to files rather than pipes because a tmux server started by a child keeps its copies of
// the descriptors for as long as it runs: a pipe would never reach its end.
int TemporaryFile()
{
    char pattern[] = "/tmp/tansivex-output-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0)
        throw std::runtime_error(std::string("mkstemp: ") + std::strerror(errno));
    unlink(pattern);
    return fd;
}

std::string ReadAll(int fd)
{
    std::string text;
    lseek(fd, 0, SEEK_SET);
    char buffer[65536];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    return text;
}

// Waits for the child until the time limit passes. False on a timeout.
bool WaitFor(pid_t pid, int& status)
{
    const auto deadline = std::chrono::steady_clock::now() + RunTimeLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return true;
        if (done < 0 && errno != EINTR)
            throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// Starts the words as a process in the current directory, stdin from /dev/null, and waits.
RunResult Spawn(const std::vector<std::string>& words)
{
    RunResult result{CommandLine(words), -1, "", "", 0.0};
    const auto started = std::chrono::steady_clock::now();
    const int outFd = TemporaryFile();
    const int errFd = TemporaryFile();

    std::vector<char*> argv;
    for (const std::string& word : words)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);

    // LeakSanitizer cannot work under ptrace and would fail a sanitized build's exit there.
    const bool traced = words.front() == "strace";
    const char* options = getenv("ASAN_OPTIONS");
    const std::string asanOptions = std::string(options != nullptr ? options : "") + ":detect_leaks=0";

    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        const int nullFd = open("/dev/null", O_RDONLY);
        dup2(nullFd, 0);
        dup2(outFd, 1);
        dup2(errFd, 2);
        // Each run gets its own process group, so a timeout can end strace and its tracees.
        setpgid(0, 0);
        if (traced)
            setenv("ASAN_OPTIONS", asanOptions.c_str(), 1);
        execvp(argv[0], argv.data());
        const std::string failed = std::string("cannot start ") + argv[0] + ": " + std::strerror(errno);
        const ssize_t ignored = write(2, failed.data(), failed.size());
        (void)ignored;
        _exit(127);
    }

    int status = 0;
    const bool finished = WaitFor(pid, status);
    if (!finished) {
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    result.out = ReadAll(outFd);
    result.err = ReadAll(errFd);
    if (!finished)
        result.err += "\n[killed after " + std::to_string(RunTimeLimit.count()) + " s]";
    else if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.err += "\n[ended by signal " + std::to_string(WTERMSIG(status)) + "]";
    return result;
}

std::vector<std::string> ProgramWords(std::string_view fakeTime, const std::vector<std::string>& arguments,
                                      const std::vector<std::string>& wrapper)
{
    std::vector<std::string> words = wrapper;
    words.emplace_back("faketime");
    words.emplace_back(fakeTime);
    words.emplace_back(TANSIVEX_BINARY);
    words.insert(words.end(), arguments.begin(), arguments.end());
    return words;
}

// The faketime wrapper names its semaphore after its process id and gives up before it starts
// the program when a process that was killed earlier left one of that name behind. The program
// has not run then, so the run is simply made again, a moment later under another process id.
// Process ids come in order, and a killed test run can leave a row of such names behind.
constexpr int WrapperAttempts = 20;
constexpr auto WrapperRetryPause = std::chrono::milliseconds(25);

bool WrapperFailed(std::string_view err)
{
    return err.find("faketime: sem_open") != std::string_view::npos;
}

// The length of the UTF-8 sequence that starts with this byte; 1 for a stray byte.
std::size_t SequenceLength(unsigned char lead)
{
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

std::vector<std::string> SplitCells(std::string_view line)
{
    std::vector<std::string> cells;
    for (std::size_t at = 0; at < line.size();) {
        const std::size_t length = std::min(SequenceLength(static_cast<unsigned char>(line[at])), line.size() - at);
        cells.emplace_back(line.substr(at, length));
        at += length;
    }
    return cells;
}

Screen ParseScreen(const std::string& captured, const std::string& cursor, PaneSize size)
{
    Screen screen{{}, 0, 0, captured, false, {}, {}};
    const auto rows = static_cast<std::size_t>(size.rows);
    const auto columns = static_cast<std::size_t>(size.columns);
    std::istringstream lines(captured);
    std::string line;
    while (std::getline(lines, line) && screen.rows.size() < rows)
        screen.rows.push_back(SplitCells(line));
    screen.rows.resize(rows);
    for (std::vector<std::string>& row : screen.rows)
        row.resize(std::max(row.size(), columns), " ");
    std::istringstream position(cursor);
    position >> screen.cursorColumn >> screen.cursorRow;
    ++screen.cursorColumn;
    ++screen.cursorRow;
    return screen;
}

// A command to the private tmux server of a directory: its own socket and configuration there,
// so tests running side by side never meet, and the pane has the size asked for, with no
// status line.
std::vector<std::string> Tmux(const std::filesystem::path& directory, std::vector<std::string> words)
{
    words.insert(words.begin(), {"tmux", "-u", "-S", (directory / "socket").string(), "-f",
                                 (directory / "tmux.conf").string()});
    return words;
}

}  // namespace

std::ostream& operator<<(std::ostream& stream, const RunResult& result)
{
    return stream << "command: " << result.command << "\nexit code: " << result.exitCode << " after "
                  << result.seconds << " s\n--- stdout ---\n" << result.out << "\n--- stderr ---\n" << result.err
                  << "\n---";
}

RunResult RunBinary(std::string_view fakeTime, const std::vector<std::string>& arguments,
              const std::vector<std::string>& wrapper)
{
    return RunFakedCommand(ProgramWords(fakeTime, arguments, wrapper));
}

RunResult RunCommand(const std::vector<std::string>& words)
{
    return Spawn(words);
}

RunResult RunFakedCommand(const std::vector<std::string>& words)
{
    RunResult result = Spawn(words);
    for (int attempt = 1; attempt < WrapperAttempts && WrapperFailed(result.err); ++attempt) {
        std::this_thread::sleep_for(WrapperRetryPause * attempt);
        result = Spawn(words);
    }
    return result;
}

std::vector<std::string> Strace(const std::vector<std::string>& options)
{
    std::vector<std::string> words = {"strace", "-f", "-o", "/dev/null"};
    words.insert(words.end(), options.begin(), options.end());
    return words;
}

void TracedTest::SetUp()
{
    testsupport::Scratch::SetUp();
    if (!StraceWorks())
        GTEST_SKIP() << "strace cannot trace a child process here (ptrace refused): fault tests not run";
}

bool StraceWorks()
{
    static const bool works = Spawn({"strace", "-f", "-o", "/dev/null", "true"}).exitCode == 0;
    return works;
}

std::uint64_t Inode(const std::filesystem::path& name)
{
    struct stat status {};
    if (stat(name.c_str(), &status) != 0)
        return 0;
    return status.st_ino;
}

std::map<std::string, TreeEntry> TreeSnapshot()
{
    std::map<std::string, TreeEntry> entries;
    for (const auto& item : std::filesystem::recursive_directory_iterator(".")) {
        const std::string path = item.path().string();
        struct stat status {};
        if (lstat(path.c_str(), &status) != 0)
            ADD_FAILURE() << "cannot look at " << path;
        TreeEntry entry{item.symlink_status().type(), status.st_uid, status.st_mode, status.st_ino,
                        static_cast<std::int64_t>(status.st_mtim.tv_sec), status.st_mtim.tv_nsec, {}};
        if (S_ISREG(status.st_mode))
            entry.content = testsupport::ReadFile(path);
        else if (S_ISLNK(status.st_mode))
            entry.content = std::filesystem::read_symlink(item.path()).string();
        entries[path] = entry;
    }
    return entries;
}

std::string AbsolutePath(const std::filesystem::path& name)
{
    return std::filesystem::absolute(name).lexically_normal().string();
}

std::string Cells(const Screen& screen, int row, int first, int last)
{
    std::string text;
    if (row < 1 || row > static_cast<int>(screen.rows.size()))
        return text;
    const std::vector<std::string>& cells = screen.rows[static_cast<std::size_t>(row - 1)];
    for (int column = first; column <= last && column <= static_cast<int>(cells.size()); ++column)
        text += cells[static_cast<std::size_t>(column - 1)];
    return text;
}

std::string Row(const Screen& screen, int row)
{
    return Cells(screen, row, 1, 80);
}

bool RowIsBlank(const Screen& screen, int row)
{
    return Row(screen, row) == std::string(80, ' ');
}

namespace {

Screen RunOnScreenOnce(std::string_view fakeTime, const std::vector<std::string>& arguments, int& exitCode,
                       const std::vector<std::string>& wrapper, PaneSize size, std::string_view before)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tansivex-tmux-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
    const std::filesystem::path server = pattern;
    testsupport::WriteFile(server / "tmux.conf", "set -g status off\n");
    const std::filesystem::path exitFile = server / "exit-code";

    // The shell keeps the pane open after the program has ended, so the screen can be read; the
    // exit code file appears whole, by a rename.
    const std::string exitName = Quoted(exitFile.string());
    const std::string first = before.empty() ? "" : "{ " + std::string(before) + "\n} && ";
    const std::string script = "cd " + Quoted(std::filesystem::current_path().string()) + " && " + first +
                               CommandLine(ProgramWords(fakeTime, arguments, wrapper)) + "; echo $? > " +
                               exitName + ".new && mv " + exitName + ".new " + exitName + "; exec sleep 120";
    // Everything the pane receives is copied to a file, whole once the pane is gone. The copy is
    // started by the same tmux command as the session, before the pane's first output is read.
    const std::filesystem::path streamFile = server / "stream";
    const std::string streamName = Quoted(streamFile.string());
    const std::string copy = "cat > " + streamName + ".new && mv " + streamName + ".new " + streamName;
    const RunResult started =
        Spawn(Tmux(server, {"new-session", "-d", "-s", "e2e", "-x", std::to_string(size.columns), "-y",
                              std::to_string(size.rows), script, ";", "pipe-pane", "-o", "-t", "e2e", copy}));
    if (started.exitCode != 0)
        throw std::runtime_error("tmux did not start:\n" + started.command + "\n" + started.err);

    const auto deadline = std::chrono::steady_clock::now() + RunTimeLimit;
    while (!testsupport::Exists(exitFile) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    exitCode = testsupport::Exists(exitFile) ? std::atoi(testsupport::ReadFile(exitFile).c_str()) : -1;

    // tmux draws what the pane received a moment later: capture until two captures agree.
    std::string captured;
    std::string cursor;
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::this_thread::sleep_for(ScreenSettleTime);
        const std::string again = Spawn(Tmux(server, {"capture-pane", "-p", "-N", "-t", "e2e"})).out;
        cursor = Spawn(Tmux(server, {"display-message", "-p", "-t", "e2e", "#{cursor_x} #{cursor_y}"})).out;
        if (again == captured)
            break;
        captured = again;
    }
    const std::string flags =
        Spawn(Tmux(server, {"display-message", "-p", "-t", "e2e", "#{cursor_flag} #{history_size}"})).out;
    const std::string everyLine = Spawn(Tmux(server, {"capture-pane", "-p", "-N", "-S", "-", "-t", "e2e"})).out;
    Spawn(Tmux(server, {"kill-server"}));
    const auto copied = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!testsupport::Exists(streamFile) && std::chrono::steady_clock::now() < copied)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    Screen screen = ParseScreen(captured, cursor, size);
    int cursorFlag = 0;
    std::size_t historySize = 0;
    std::istringstream(flags) >> cursorFlag >> historySize;
    screen.cursorVisible = cursorFlag == 1;
    std::istringstream lines(everyLine);
    for (std::string line; screen.history.size() < historySize && std::getline(lines, line);)
        screen.history.push_back(line);
    screen.received = testsupport::Exists(streamFile) ? testsupport::ReadFile(streamFile) : "";
    std::error_code ignored;
    std::filesystem::remove_all(server, ignored);
    return screen;
}

}  // namespace

Screen RunOnScreen(std::string_view fakeTime, const std::vector<std::string>& arguments, int& exitCode,
                   const std::vector<std::string>& wrapper, PaneSize size, std::string_view before)
{
    Screen screen = RunOnScreenOnce(fakeTime, arguments, exitCode, wrapper, size, before);
    for (int attempt = 1; attempt < WrapperAttempts && WrapperFailed(screen.captured); ++attempt)
        screen = RunOnScreenOnce(fakeTime, arguments, exitCode, wrapper, size, before);
    return screen;
}

// The program's process is the one whose executable is the built binary and whose current
// directory is this test's scratch directory: tests running side by side never meet.
bool SignalProgram(int signalNumber)
{
    std::error_code error;
    const std::filesystem::path binary = std::filesystem::canonical(TANSIVEX_BINARY, error);
    const std::filesystem::path here = std::filesystem::current_path();
    bool sent = false;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        if (std::filesystem::read_symlink(entry.path() / "exe", error) != binary || error)
            continue;
        if (std::filesystem::read_symlink(entry.path() / "cwd", error) != here || error)
            continue;
        sent = kill(static_cast<pid_t>(std::stol(name)), signalNumber) == 0 || sent;
    }
    return sent;
}

}  // namespace e2e
