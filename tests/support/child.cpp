// tests/support/child.cpp - the console of a death-test child.
#include "tests/support/child.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/process.h"
#include "tests/support/files.h"

namespace testsupport {

std::string ConsoleOfChild(const std::function<void()>& body, int code)
{
    // Removed first, so a child that never got to write cannot pass with an earlier child's output.
    const std::filesystem::path console = std::filesystem::absolute("console.out");
    std::filesystem::remove(console);
    EXPECT_EXIT(
        {
            if (std::freopen(console.c_str(), "w", stdout) == nullptr)
                std::abort();
            body();
            platform::ExitProcess(0);
        },
        testing::ExitedWithCode(code), "");
    return ReadFile(console);
}

}  // namespace testsupport
