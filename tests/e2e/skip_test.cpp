// tests/e2e/skip_test.cpp - a skipped test under continuous integration: the main every test
// program shares fails it and names the skip's reason; run by hand it stays a skip.
#include "tests/e2e/support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr const char* ProbeVariable = "TANSIVEX_SKIP_PROBE";
constexpr const char* ProbeReason = "asked to skip by TANSIVEX_SKIP_PROBE";
constexpr const char* ProbeTest = "SkipTest.FailsUnderCiAndStaysASkipByHand";

// With the probe variable set this test only skips, in a child this program starts of itself:
// without CI, with CI empty and with CI set.
TEST(SkipTest, FailsUnderCiAndStaysASkipByHand)
{
    if (std::getenv(ProbeVariable) != nullptr)
        GTEST_SKIP() << ProbeReason;

    struct Case {
        const char* why;
        std::vector<std::string> environment;  // env's arguments before the command
        int exitCode;
        bool failed;
    };
    const Case cases[] = {
        {"CI unset", {"-u", "CI"}, 0, false},
        {"CI empty", {"CI="}, 0, false},
        {"CI set", {"CI=true"}, 1, true},
    };
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<std::string> words = {"env"};
        words.insert(words.end(), c.environment.begin(), c.environment.end());
        words.insert(words.end(),
                     {std::string(ProbeVariable) + "=1", self, std::string("--gtest_filter=") + ProbeTest});
        const e2e::RunResult run = e2e::RunCommand(words);
        SCOPED_TRACE(testing::Message() << run);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.out.find(ProbeReason), std::string::npos);
        const std::string skipped = std::string("[  SKIPPED ] ") + ProbeTest;
        const std::string failed = std::string("[  FAILED  ] ") + ProbeTest;
        if (c.failed) {
            EXPECT_NE(run.out.find("skipped, which CI does not allow: " + std::string(ProbeReason)), std::string::npos);
            EXPECT_NE(run.out.find(failed), std::string::npos);
            // CTest takes any "[  SKIPPED ]" in the output for a skip, whatever the exit code.
            EXPECT_EQ(run.out.find("[  SKIPPED ]"), std::string::npos);
        } else {
            EXPECT_NE(run.out.find(skipped), std::string::npos);
            EXPECT_EQ(run.out.find("[  FAILED  ]"), std::string::npos);
        }
    }
}

}  // namespace
