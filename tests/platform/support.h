// tests/platform/support.h - what the platform tests share besides the scratch directory: the
// plain console output of code run in a child.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace platformtest {

// Runs body in a death-test child whose standard output goes to a file (so the console is
// plain), ends the child with ExitProcess(0) and returns every byte the child wrote.
std::string PlainOutputOf(const std::function<void()>& body);

}  // namespace platformtest
