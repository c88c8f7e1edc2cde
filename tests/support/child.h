// tests/support/child.h - code run in a death-test child whose console is a plain file, for the
// unit tests of every folder that reach the process's exit.
#pragma once
#include <functional>
#include <string>

namespace testsupport {

// Runs body in a death-test child whose standard output goes to a file in the current directory
// (so the console writes plain lines), then ends the child with ExitProcess(0); a stop inside
// body ends it with its own code instead. Expects the child's exit code to be code and returns
// every byte the child's console wrote.
std::string ConsoleOfChild(const std::function<void()>& body, int code = 0);

}  // namespace testsupport
