// tests/e2e/support.h - running the built binary in the test's scratch directory: the clock
// pinned with faketime, optional wrappers such as strace or prlimit, the inode of a file it
// rewrote, and the 80x25 screen it draws in a tmux pane.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/text.h"

namespace e2e {

struct RunResult {
    std::string command;  // the whole command line, for failure messages
    int exitCode;         // the exit code, or -1 when the process ended by a signal or timed out
    std::string out;      // standard output
    std::string err;      // standard error
    double seconds;       // how long it ran, in real time
};
// Command, exit code, both outputs: what a failure message should show.
std::ostream& operator<<(std::ostream& stream, const RunResult& result);

// Runs the binary under `faketime 'YYYY-MM-DD HH:MM:SS'` (the clock starts there and runs on) in
// the current directory with standard input from /dev/null; wrapper comes first on the command
// line, e.g. {"prlimit", "--fsize=100"}. A run that takes longer than 100 seconds is killed.
RunResult RunBinary(std::string_view fakeTime, const std::vector<std::string>& arguments,
              const std::vector<std::string>& wrapper = {});

// Any other command, in the current directory with standard input from /dev/null.
RunResult RunCommand(const std::vector<std::string>& words);
// A command that starts the binary under the faketime wrapper itself: made again, as RunBinary
// is, while the wrapper gave up before the program started.
RunResult RunFakedCommand(const std::vector<std::string>& words);

// strace with -P FILE and fault injection: every option in front of the program to trace.
std::vector<std::string> Strace(const std::vector<std::string>& options);
// True when strace can trace a child here; checked once per process.
bool StraceWorks();
// A scratch directory for tests whose faults strace makes: where it cannot trace, they skip.
class TracedTest : public testsupport::Scratch {
protected:
    void SetUp() override;
};

std::uint64_t Inode(const std::filesystem::path& name);  // 0 when there is no such file

// Everything under the scratch directory, not following links: kind, owner, mode, inode,
// modification time, and the bytes of a file or the target of a link; what a run that promises
// to change nothing must leave as it was.
struct TreeEntry {
    std::filesystem::file_type type;
    std::uint32_t owner;
    std::uint32_t mode;
    std::uint64_t inode;
    std::int64_t modifiedSeconds;
    long modifiedNanoseconds;
    std::string content;
    bool operator==(const TreeEntry&) const = default;
};
std::map<std::string, TreeEntry> TreeSnapshot();
std::string AbsolutePath(const std::filesystem::path& name);

// Monday 10 May 1993 at noon, the moment most runs are pinned to: seven days back is Monday 3 May.
constexpr const char* Monday = "1993-05-10 12:00:00";

// The screen of a tmux pane: one cell per character, counted from 1.
struct Screen {
    std::vector<std::vector<std::string>> rows;  // rows[r - 1][c - 1]: one UTF-8 character
    int cursorColumn;                            // counted from 1
    int cursorRow;                               // counted from 1
    std::string captured;                        // the pane as captured, for failure messages
    bool cursorVisible;                          // the pane shows its cursor
    std::vector<std::string> history;            // the lines scrolled off the pane's top, oldest first
    std::string received;                        // every byte written to the pane, escapes included
};
// The characters of one row from column first to column last, both counted from 1.
std::string Cells(const Screen& screen, int row, int first, int last);
std::string Row(const Screen& screen, int row);  // columns 1 to 80 of the row
bool RowIsBlank(const Screen& screen, int row);

struct PaneSize {
    int columns;
    int rows;
};
// Runs the binary like RunBinary, but on the terminal of a private tmux server, 80x25 unless
// told otherwise, and captures the screen once the program has ended. exitCode receives its
// exit code. A shell command in before runs in the pane first, e.g. to print lines there.
Screen RunOnScreen(std::string_view fakeTime, const std::vector<std::string>& arguments, int& exitCode,
                   const std::vector<std::string>& wrapper = {}, PaneSize size = {80, 25},
                   std::string_view before = {});

// Sends the signal to the built binary while it runs in the current directory, say from a
// thread beside RunOnScreen. False when no such process runs.
bool SignalProgram(int signalNumber);

}  // namespace e2e
