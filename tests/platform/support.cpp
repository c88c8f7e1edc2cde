// tests/platform/support.cpp - the captured plain output.
#include "support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/process.h"
#include "tests/support/scratch.h"

namespace platformtest {

// Standard output is redirected inside the child only, so the parent's own stays untouched and the
// file carries the text back.
std::string PlainOutputOf(const std::function<void()>& body)
{
    const std::filesystem::path output = std::filesystem::absolute("plain-output.txt");
    // Without this, a child failing before freopen would leave an earlier call's output to be
    // returned.
    std::filesystem::remove(output);
    EXPECT_EXIT(
        {
            if (std::freopen(output.c_str(), "w", stdout) == nullptr)
                std::abort();
            body();
            platform::ExitProcess(0);
        },
        testing::ExitedWithCode(0), "");
    return testsupport::ReadBytes(output);
}

}  // namespace platformtest
