// tests/driver/options_test.cpp - which leading words of a command line are options: the longest
// run that leaves the one- or three-argument form after it, and nothing else.
#include "driver/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
    std::vector<std::string> words;
    driver::RunOptions options;  // dryRun, quiet, keepGoing, onOrAfter, check
    std::vector<std::string> arguments;
};

TEST(OptionsTest, OptionsAreTheLongestLeadingRunThatLeavesAForm)
{
    const Case cases[] = {
        {{"TBS", "X.LOG", "7"}, {false, false, false, false, false}, {"TBS", "X.LOG", "7"}},
        {{"-n", "TBS", "X.LOG", "7"}, {true, false, false, false, false}, {"TBS", "X.LOG", "7"}},
        {{"--dry-run", "@P"}, {true, false, false, false, false}, {"@P"}},
        {{"-q", "-k", "--on-or-after", "@P"}, {false, true, true, true, false}, {"@P"}},
        {{"--quiet", "--keep-going", "-n", "A", "B", "C"}, {true, true, true, false, false}, {"A", "B", "C"}},
        {{"-q", "-q", "@P"}, {false, true, false, false, false}, {"@P"}},
        // Too few words after the run: it is cut back until a form is left, or to nothing.
        {{"-k"}, {false, false, false, false, false}, {"-k"}},
        {{"-q", "-k"}, {false, true, false, false, false}, {"-k"}},
        {{"-n", "-q", "-k"}, {true, true, false, false, false}, {"-k"}},
        {{"-n", "-q", "X", "7"}, {true, false, false, false, false}, {"-q", "X", "7"}},
        {{"-n", "X", "7"}, {false, false, false, false, false}, {"-n", "X", "7"}},
        // Not option words: capitals, joined letters, a word after the first that is no option.
        {{"-N", "@P"}, {false, false, false, false, false}, {"-N", "@P"}},
        {{"-nq", "@P"}, {false, false, false, false, false}, {"-nq", "@P"}},
        {{"@P", "-q"}, {false, false, false, false, false}, {"@P", "-q"}},
        {{"--help", "@P"}, {false, false, false, false, false}, {"--help", "@P"}},
        {{}, {false, false, false, false, false}, {}},
        // The check, in either form, in front like the others.
        {{"-c", "@P"}, {false, false, false, false, true}, {"@P"}},
        {{"--check", "-k", "TBS", "X.LOG", "7"}, {false, false, true, false, true}, {"TBS", "X.LOG", "7"}},
        {{"-C", "@P"}, {false, false, false, false, false}, {"-C", "@P"}},
        {{"-c"}, {false, false, false, false, false}, {"-c"}},  // a lone word names a parameter file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        const driver::CommandLine commandLine = driver::ReadCommandLine(c.words);
        EXPECT_EQ(commandLine.options.dryRun, c.options.dryRun);
        EXPECT_EQ(commandLine.options.quiet, c.options.quiet);
        EXPECT_EQ(commandLine.options.keepGoing, c.options.keepGoing);
        EXPECT_EQ(commandLine.options.onOrAfter, c.options.onOrAfter);
        EXPECT_EQ(commandLine.options.check, c.options.check);
        EXPECT_EQ(commandLine.arguments, c.arguments);
    }
}

}  // namespace
