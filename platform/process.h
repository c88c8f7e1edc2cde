// platform/process.h - the process: its command tail, Ctrl-C, the run-time error report and the
// one way out.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/where.h"

namespace platform {

// Installs what the run needs from the host: Ctrl-C ends the run with exit code 255 and no
// message, SIGTERM and SIGHUP end it as they would by default (the terminal put back in order
// first), a file-size limit makes a write fail instead of killing the process; and a standard
// descriptor the parent left closed is opened on /dev/null, so no file of the run takes its number.
void StartProcess();
// Between these two, Ctrl-C, SIGTERM and SIGHUP wait; the first that came takes effect when
// they are released.
void HoldSignals();
void ReleaseSignals();

// The words of the command tail: the arguments joined by blanks, split again at runs of
// characters with codes up to 32. There is no quoting.
std::vector<std::string> SplitCommandTail(std::string_view tail);
std::vector<std::string> CommandTail(int argc, char** argv);

// Text straight to standard output, for what is answered before the run starts and its console.
// False when standard output did not take all of it.
bool WriteStandardOutput(std::string_view text);

[[noreturn]] void ExitProcess(std::uint8_t code);  // the only call that ends the run
// "Runtime error NNN at FILE:LINE.", the report's line, for an entry that a run skips instead.
std::string RunTimeErrorLine(std::uint8_t number, Where where);
// "Runtime error NNN at FILE:LINE." on standard output, then ExitProcess(number).
[[noreturn]] void RunTimeError(std::uint8_t number, Where where = Where::current());

}  // namespace platform
