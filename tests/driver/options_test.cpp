// tests/driver/options_test.cpp - which leading words of a command line are options: the longest
// run that leaves the one- or three-argument form after it, and nothing else.
#include "driver/options.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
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

// The archive words take their values; a fault names the first word that makes it.
TEST(OptionsTest, ArchiveWordsAndTheirFaults)
{
    struct ArchiveCase {
        std::vector<std::string> words;
        bool wanted;
        std::string folder;
        std::uint16_t keepDays;  // 0: not given
        std::string badWord;
        std::vector<std::string> arguments;
    };
    const ArchiveCase cases[] = {
        {{"--archive", "@P"}, true, ".", 0, "", {"@P"}},
        {{"--archive=old\\x", "@P"}, true, "OLD\\X", 0, "", {"@P"}},
        {{"--archive=OLD", "--archive=old/", "-q", "@P"}, true, "OLD", 0, "", {"@P"}},
        {{"--archive", "--archive=./", "@P"}, true, ".", 0, "", {"@P"}},
        {{"--archive", "--archive-keep=30", "--archive-keep=$1E", "@P"}, true, ".", 30, "", {"@P"}},
        {{"--archive-keep=90", "--archive", "A", "B", "C"}, true, ".", 90, "", {"A", "B", "C"}},
        {{"--archive-keep=7", "@P"}, false, "", 7, "--archive-keep=7", {"@P"}},
        {{"--archive", "--archive-keep=0", "@P"}, true, ".", 0, "--archive-keep=0", {"@P"}},
        {{"--archive", "--archive-keep=7x", "@P"}, true, ".", 0, "--archive-keep=7x", {"@P"}},
        {{"--archive=A", "--archive=B", "--archive=C", "@P"}, true, "A", 0, "--archive=B", {"@P"}},
        {{"--archive", "--archive-keep=1", "--archive-keep=2", "@P"}, true, ".", 1, "--archive-keep=2", {"@P"}},
        // Not archive words: nothing after the =, another spelling. They are ordinary words, and
        // a word that is no option ends the run of options.
        {{"--archive=", "@P"}, false, "", 0, "", {"--archive=", "@P"}},
        {{"--archive-keep=", "--archive", "@P"}, false, "", 0, "", {"--archive-keep=", "--archive", "@P"}},
        {{"-q", "--archiv", "@P"}, false, "", 0, "", {"-q", "--archiv", "@P"}},
        // A word cut back from the run of options is an argument, and is not taken.
        {{"--archive-keep=0", "--archive"}, false, "", 0, "--archive-keep=0", {"--archive"}},
        {{"--archive", "--archive=X", "A", "B", "C", "D"}, false, "", 0, "", {"--archive", "--archive=X", "A", "B", "C", "D"}},
    };
    for (const ArchiveCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        const driver::CommandLine commandLine = driver::ReadCommandLine(c.words);
        EXPECT_EQ(commandLine.archive.wanted, c.wanted);
        if (c.wanted) {
            EXPECT_EQ(commandLine.archive.folder, c.folder);
        }
        if (c.keepDays != 0) {
            EXPECT_EQ(commandLine.archive.keepDays, c.keepDays);
        }
        EXPECT_EQ(commandLine.archive.badWord, c.badWord);
        EXPECT_EQ(commandLine.arguments, c.arguments);
    }
}

TEST(OptionsTest, FoldersAreComparedAsTheFolderTheyName)
{
    const std::pair<std::string, std::string> cases[] = {
        {".", "."}, {"./", "."}, {"", "."}, {"old", "OLD"}, {"OLD\\", "OLD"}, {"./Old//x/", "OLD\\X"},
        {"\\VAR\\LOG", "\\VAR\\LOG"}, {"/var/log/", "\\VAR\\LOG"}, {"a/./b", "A\\B"},
    };
    for (const auto& [folder, key] : cases)
        EXPECT_EQ(driver::FolderKey(folder), key) << folder;
}

}  // namespace
