// tests/e2e/dry_run_test.cpp - "--dry-run" and "-n": the checks of a real run, what each job would
// do, and not one file changed or created.
#include "support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using e2e::Monday;

using testsupport::CrLf;
using testsupport::ReadFile;
using e2e::RunBinary;
using e2e::RunResult;
using testsupport::WriteFile;

using DryRunTest = testsupport::Scratch;


const std::string Log = CrLf({"05-01-1993 gone", "05-03-1993 first kept", "05-04-1993 kept too"});

// Every entry of the directory with its bytes and modification time.
struct Entry {
    std::string bytes;
    std::filesystem::file_time_type modified;
    bool operator==(const Entry&) const = default;
};
std::map<std::string, Entry> Snapshot()
{
    std::map<std::string, Entry> entries;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        entries[entry.path().filename().string()] = {ReadFile(entry.path()), std::filesystem::last_write_time(entry.path())};
    return entries;
}

// An activity log and an old work file beside the log, so that a write to either would show; the
// activity log ends in a Ctrl-Z end mark, which a real run cuts off before it appends.
void WriteFixture()
{
    WriteFile("X.LOG", Log);
    WriteFile("TANSIVEX.LOG", CrLf({"----------  05-01-93  10:00:00", "an earlier run", ""}) + "\x1a");
    WriteFile("TANSIVEX.TMP", "old work file\r\n");
    WriteFile("LOGS.PRM", CrLf({"h", "h", "h", "TBS X.LOG 7", "TBS X.LOG 30"}));
    WriteFile("EMPTY.PRM", CrLf({"h", "h"}));
    // The files are written a moment before the run, so a rewrite would change their times.
    const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& entry : std::filesystem::directory_iterator("."))
        std::filesystem::last_write_time(entry.path(), past);
}

TEST_F(DryRunTest, TellsWhatEachJobWouldDoAndChangesNothing)
{
    struct Case {
        const char* why;
        std::vector<std::string> arguments;
        int exitCode;
        std::string out;
    };
    const Case cases[] = {
        {"a match", {"--dry-run", "TBS", "X.LOG", "7"}, 0,
         "Processing X.LOG\n     Keeping 7 days.\n     Cut-off date 05-03-93, search key \"05-03-1993\".\n"
         "     First match: line 2, byte 17.\n     Would remove 17 bytes and keep 44.\n"},
        {"no match", {"-n", "TBS", "X.LOG", "30"}, 0,
         "Processing X.LOG\n     Keeping 30 days.\n     Cut-off date 04-10-93, search key \"04-10-1993\".\n"
         "     No line matches: the log stays whole at 61 bytes.\n"},
        {"a parameter file", {"-n", "@logs.prm"}, 0,
         "Processing X.LOG\n     Keeping 7 days.\n     Parameter file line 4.\n"
         "     Cut-off date 05-03-93, search key \"05-03-1993\".\n     First match: line 2, byte 17.\n"
         "     Would remove 17 bytes and keep 44.\nProcessing X.LOG\n     Keeping 30 days.\n"
         "     Parameter file line 5.\n     Cut-off date 04-10-93, search key \"04-10-1993\".\n"
         "     No line matches: the log stays whole at 61 bytes.\n"},
        {"a parameter file without an entry", {"--dry-run", "EMPTY.PRM"}, 0, "No entry in parameter file EMPTY.PRM.\n"},
        {"bad days", {"-n", "TBS", "X.LOG", "0"}, 2,
         testsupport::FatalOutput("Days to keep log MUST be greater than 0.", 2)},
        {"unknown type", {"-n", "FOO", "X.LOG", "7"}, 3,
         testsupport::FatalOutput("Unknown Log Type - FOO", 3)},
        {"missing log", {"-n", "TBS", "NONE.LOG", "7"}, 4,
         testsupport::FatalOutput("Log File - NONE.LOG NOT FOUND.", 4)},
        {"missing parameter file", {"-n", "NONE.PRM"}, 4,
         testsupport::FatalOutput("Parameter File NONE.PRM not found.", 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        WriteFixture();
        const std::map<std::string, Entry> before = Snapshot();
        const RunResult run = RunBinary(Monday, c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run;
        EXPECT_EQ(run.out, c.out) << run;
        EXPECT_TRUE(Snapshot() == before) << "a file was changed, created or erased";
    }
}

// A real run with the same words fails the same way and prints the same: the dry run's checks
// are the real run's.
TEST_F(DryRunTest, FailsWhereTheRealRunFails)
{
    const std::vector<std::vector<std::string>> refused = {
        {"TBS", "X.LOG", "-1"}, {"TVAULT", "NONE.LOG", "7"}, {"@NONE.PRM"}};
    for (const std::vector<std::string>& words : refused) {
        SCOPED_TRACE(words.front());
        WriteFixture();
        std::vector<std::string> dry = {"--dry-run"};
        dry.insert(dry.end(), words.begin(), words.end());
        const RunResult preview = RunBinary(Monday, dry);
        const RunResult real = RunBinary(Monday, words);
        EXPECT_EQ(preview.exitCode, real.exitCode);
        EXPECT_EQ(preview.out, real.out);
    }
}

// Alone, or before other counts of words, the two words are what they always were: a parameter
// file's name, or one word too many.
TEST_F(DryRunTest, OnlyInFrontOfOneOrThreeWords)
{
    WriteFixture();
    RunResult run = RunBinary(Monday, {"-n"});
    EXPECT_EQ(run.exitCode, 4) << run;
    EXPECT_NE(run.out.find("Parameter File -N not found."), std::string::npos) << run;
    run = RunBinary(Monday, {"--dry-run", "TBS", "X.LOG", "7", "extra"});
    EXPECT_EQ(run.exitCode, 1) << run;
    run = RunBinary(Monday, {"--DRY-RUN", "TBS", "X.LOG", "7"});
    EXPECT_EQ(run.exitCode, 1) << run;
}

}  // namespace
