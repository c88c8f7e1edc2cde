// tests/e2e/options_test.cpp - the options in front of the command line: which words count as
// options, a quiet run that says nothing when all went well and everything when not, a run that
// keeps going past a faulty entry, a dry run that agrees with the first night's real run, and
// the remark on a parameter file without CR.
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using e2e::Monday;
using e2e::RunBinary;
using e2e::RunResult;
using testsupport::ClearDirectory;
using testsupport::CrLf;
using testsupport::Exists;
using testsupport::FatalOutput;
using testsupport::Listing;
using testsupport::MaskTimes;
using testsupport::ReadFile;
using testsupport::Stamp;
using testsupport::WriteFile;

using OptionsTest = testsupport::Scratch;
using OptionsTracedTest = e2e::TracedTest;

const std::string DatedLog = CrLf({"05-02-1993 gone", "05-03-1993 kept"});  // 34 bytes, 17 kept
const std::string OtherLog = CrLf({"05-01-1993 gone", "05-03-1993 kept too"});  // 38 bytes, 21 kept

// The lines of the text that begin with the prefix.
std::vector<std::string> LinesStartingWith(const std::string& text, std::string_view prefix)
{
    std::vector<std::string> found;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.starts_with(prefix))
            found.push_back(line);
    }
    return found;
}

// Option words that stand elsewhere, alone, in capitals or joined are the words of an ordinary
// command line, read as they always were; only a command line the program refused before can
// hold options.
TEST_F(OptionsTest, WordsThatAreNotOptionsKeepTheirOldMeaning)
{
    WriteFile("X.LOG", DatedLog);
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string message;
    };
    const Case cases[] = {
        {{"-k"}, 4, "Parameter File -K not found."},                       // alone: a parameter file
        {{"--quiet"}, 4, "Parameter File --QUIET not found."},
        {{"--on-or-after"}, 4, "Parameter File --ON-OR-AFTER not found."},
        {{"-Q", "@P.PRM"}, 1, "Command line error."},                      // capitals: no option
        {{"--KEEP-GOING", "TBS", "X.LOG", "7"}, 1, "Command line error."},
        {{"-nq", "TBS", "X.LOG", "7"}, 1, "Command line error."},          // no joined letters
        {{"TBS", "-q", "X.LOG", "7"}, 1, "Command line error."},           // after the first word
        {{"TBS", "X.LOG", "-k"}, 2, "Days to keep log MUST be greater than 0."},
        {{"-q", "-k"}, 4, "Parameter File -K not found."},  // the longest run that leaves one word
        {{"-k", "-q", "X.LOG", "7"}, 3, "Unknown Log Type - -Q"},  // ... or three
    };
    for (const Case& c : cases) {
        std::filesystem::remove("TANSIVEX.LOG");
        const RunResult run = RunBinary(Monday, c.arguments);
        SCOPED_TRACE(testing::Message() << run);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.out, FatalOutput(c.message, c.exitCode));
        EXPECT_EQ(MaskTimes(ReadFile("TANSIVEX.LOG")),
                  CrLf({Stamp("05-10-93"), c.message, "TANSIVEX Terminating!",
                        "Error level = " + std::to_string(c.exitCode), Stamp("05-10-93"), ""}));
        EXPECT_EQ(ReadFile("X.LOG"), DatedLog);
    }
}

// A quiet run that went well writes nothing at all, in either form, whatever other options
// stand beside it, and records the run as always; the log is pruned.
TEST_F(OptionsTest, QuietRunThatWentWellSaysNothing)
{
    const std::vector<std::vector<std::string>> commandLines = {
        {"-q", "TBS", "X.LOG", "7"},
        {"--quiet", "@LOGS.PRM"},
        {"-q", "-k", "LOGS.PRM"},
        {"--on-or-after", "-q", "TBS", "X.LOG", "7"},
        {"-q", "--quiet", "TBS", "X.LOG", "7"},  // an option given twice counts once
    };
    for (const std::vector<std::string>& arguments : commandLines) {
        ClearDirectory();
        WriteFile("X.LOG", DatedLog);
        WriteFile("Y.LOG", OtherLog);
        WriteFile("LOGS.PRM", CrLf({"h", "h", "h", "TBS X.LOG 7", "TBS Y.LOG 7"}));
        const RunResult run = RunBinary(Monday, arguments);
        SCOPED_TRACE(testing::Message() << run);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(ReadFile("X.LOG"), CrLf({"05-03-1993 kept"}));
        const std::string record = MaskTimes(ReadFile("TANSIVEX.LOG"));
        EXPECT_TRUE(record.starts_with(CrLf({Stamp("05-10-93"), "Processing X.LOG", "     Keeping 7 days.",
                                             "     X.LOG is 17 bytes."})))
            << record;
        EXPECT_TRUE(record.ends_with(CrLf({Stamp("05-10-93"), ""}))) << record;
    }
}

// -n with each of the others: the dry run is shown however quiet, skips what keep-going skips,
// and changes no file.
TEST_F(OptionsTest, DryRunWithEachOption)
{
    const std::string dryX = "Processing X.LOG\n     Keeping 7 days.\n     Cut-off date 05-03-93, search key "
                             "\"05-03-1993\".\n     First match: line 2, byte 17.\n     Would remove 17 bytes "
                             "and keep 17.\n";
    const std::string dryEntry = "Processing X.LOG\n     Keeping 7 days.\n     Parameter file line 6.\n"
                                 "     Cut-off date 05-03-93, search key \"05-03-1993\".\n"
                                 "     First match: line 2, byte 17.\n     Would remove 17 bytes and keep 17.\n";
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string out;
    };
    const Case cases[] = {
        {{"-n", "-q", "TBS", "X.LOG", "7"}, 0, dryX},
        {{"--quiet", "--dry-run", "TBS", "X.LOG", "7"}, 0, dryX},
        {{"-n", "--on-or-after", "TBS", "X.LOG", "7"}, 0, dryX},
        {{"-k", "-n", "TBS", "X.LOG", "7"}, 0, dryX},  // -k means nothing for one log
        {{"-n", "-k", "@BAD.PRM"}, 3, "Unknown Log Type - FOO\nLog File - GONE.LOG NOT FOUND.\n" + dryEntry},
        {{"-n", "-q", "-k", "@BAD.PRM"}, 3, "Unknown Log Type - FOO\nLog File - GONE.LOG NOT FOUND.\n" + dryEntry},
        {{"-n", "-q", "@BAD.PRM"}, 3, FatalOutput("Unknown Log Type - FOO", 3)},
    };
    for (const Case& c : cases) {
        ClearDirectory();
        WriteFile("X.LOG", DatedLog);
        WriteFile("TANSIVEX.LOG", CrLf({Stamp("05-09-93"), Stamp("05-09-93"), ""}));
        WriteFile("BAD.PRM", CrLf({"h", "h", "h", "FOO X.LOG 7", "TBS GONE.LOG 7", "TBS X.LOG 7"}));
        const RunResult run = RunBinary(Monday, c.arguments);
        SCOPED_TRACE(testing::Message() << run);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(ReadFile("X.LOG"), DatedLog);
        EXPECT_EQ(ReadFile("TANSIVEX.LOG"), CrLf({Stamp("05-09-93"), Stamp("05-09-93"), ""}));
        EXPECT_EQ(Listing(), (std::vector<std::string>{"BAD.PRM", "TANSIVEX.LOG", "X.LOG"}));
    }
}

// A quiet run that stops shows exactly what a run without -q shows, the lines of the jobs that
// went before included, and writes the same line on standard error: the same run twice, from
// the same files, once with -q and once without.
void ExpectQuietStopLikeLoudStop(const std::vector<std::string>& arguments, const std::vector<std::string>& wrapper,
                                 int exitCode, std::string_view lastLine)
{
    const auto run = [&](bool quiet) {
        ClearDirectory();
        WriteFile("A.LOG", DatedLog);
        WriteFile("B.LOG", OtherLog);
        WriteFile("LOGS.PRM", CrLf({"h", "h", "h", "TBS A.LOG 7", "TBS B.LOG 7", "FOO A.LOG 7"}));
        std::vector<std::string> words = arguments;
        if (quiet)
            words.insert(words.begin(), "-q");
        RunResult result = RunBinary(Monday, words, wrapper);
        result.err = MaskTimes(result.err);
        return std::pair(result, ReadFile("TANSIVEX.LOG"));
    };
    const auto [loud, loudRecord] = run(false);
    const auto [quiet, quietRecord] = run(true);
    SCOPED_TRACE(testing::Message() << "loud: " << loud << "\nquiet: " << quiet);
    EXPECT_EQ(loud.exitCode, exitCode);
    EXPECT_EQ(quiet.exitCode, exitCode);
    EXPECT_TRUE(loud.out.starts_with("Processing A.LOG\n     Keeping 7 days.\nA.LOG is now 17 bytes.\n"));
    EXPECT_NE(loud.out.find(lastLine), std::string::npos);
    EXPECT_EQ(quiet.out, loud.out);
    EXPECT_EQ(quiet.err, loud.err);
    EXPECT_NE(quiet.err, "");
    EXPECT_EQ(MaskTimes(quietRecord), MaskTimes(loudRecord));
}

TEST_F(OptionsTest, QuietFatalStopShowsWhatAnyFatalStopShows)
{
    ExpectQuietStopLikeLoudStop({"@LOGS.PRM"}, {}, 3, "\nUnknown Log Type - FOO\nTANSIVEX Terminating!\n");
}

TEST_F(OptionsTracedTest, QuietRunTimeErrorShowsWhatAnyRunTimeErrorShows)
{
    // The second log cannot be read: disk read error, 100, in its pass.
    ExpectQuietStopLikeLoudStop({"@LOGS.PRM"},
                                e2e::Strace({"-P", e2e::AbsolutePath("B.LOG"), "-P", "B.LOG", "-e",
                                             "trace=read,pread64,readv", "-e", "inject=read,pread64,readv:error=EIO"}),
                                100, "\nRuntime error 100 at ");
}

TEST_F(OptionsTracedTest, QuietFileTroubleStopShowsWhatAnyFileTroubleStopShows)
{
    // The disk is full when the second log's kept part is copied back over it.
    ExpectQuietStopLikeLoudStop({"@LOGS.PRM"},
                                e2e::Strace({"-P", e2e::AbsolutePath("B.LOG"), "-P", "B.LOG", "-e",
                                             "trace=write,pwrite64,writev", "-e",
                                             "inject=write,pwrite64,writev:error=ENOSPC"}),
                                252, "\nTrouble with B.LOG\nTerminating Program\n");
}

// The notice of a quiet file-trouble stop must be readable while the stop waits before it ends
// the run: standard output (a file here) receives it more than the five seconds of the wait
// before the process exits, as strace's clock tells. Were the screen shown only at the exit,
// the two would come within a moment of each other.
TEST_F(OptionsTracedTest, QuietFileTroubleNoticeIsOutDuringTheWait)
{
    WriteFile("A.LOG", DatedLog);
    WriteFile("LOGS.PRM", CrLf({"h", "h", "h", "TBS A.LOG 7"}));
    const std::string trace = e2e::AbsolutePath("calls.trace");
    const std::string out = e2e::AbsolutePath("OUT.TXT");
    const std::string command = "exec strace -f -ttt -s 256 -o '" + trace + "' -P '" + out + "' -P '" +
                                e2e::AbsolutePath("A.LOG") + "' -e trace=write,pwrite64 -e inject=pwrite64:error=ENOSPC" +
                                " faketime '" + Monday + "' '" + TANSIVEX_BINARY + "' -q @LOGS.PRM > '" + out + "'";
    const RunResult run = e2e::RunFakedCommand({"sh", "-c", command});
    SCOPED_TRACE(testing::Message() << run << "\ntrace:\n" << ReadFile(trace));
    EXPECT_EQ(run.exitCode, 252);
    EXPECT_EQ(ReadFile(out), "Processing A.LOG\n     Keeping 7 days.\nTrouble with A.LOG\nTerminating Program\n");

    double noticeAt = 0;
    double exitAt = 0;
    std::istringstream lines(ReadFile(trace));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string process;
        double seconds = 0;
        words >> process >> seconds;
        if (line.find("write(1, ") != std::string::npos && line.find("Trouble with A.LOG") != std::string::npos)
            noticeAt = seconds;
        if (line.find("+++ exited with 252 +++") != std::string::npos && exitAt == 0)
            exitAt = seconds;
    }
    ASSERT_GT(noticeAt, 0.0) << "no write of the notice to standard output";
    ASSERT_GT(exitAt, 0.0) << "no exit with 252";
    EXPECT_GE(exitAt - noticeAt, 5.0);
}

// -k: every entry whose checks fail leaves its message alone, on the console and in the run
// record, and the entries after it run; the run ends as a normal one with the first skipped
// entry's code. Without -k the first faulty entry stops the run.
TEST_F(OptionsTest, KeepGoingSkipsFaultyEntriesAndEndsWithTheFirstCode)
{
    const std::vector<std::string> parameterFile = {
        "nightly", ";", ";",
        "TBS A.LOG 7",
        "TBS GONE.LOG 7",      // the log is missing: 4
        "TBS B.LOG 7",
        "FOO B.LOG 7",         // unknown type: 3
        "TBS A.LOG 0",         // bad days: 2
        "TBS   7",             // no file name: 4
    };
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "quiet" : "not quiet");
        ClearDirectory();
        WriteFile("A.LOG", DatedLog);
        WriteFile("B.LOG", OtherLog);
        WriteFile("LOGS.PRM", CrLf(parameterFile));
        std::vector<std::string> arguments = {"--keep-going", "@logs.prm"};
        if (quiet)
            arguments.insert(arguments.begin(), "-q");
        const RunResult run = RunBinary(Monday, arguments);
        SCOPED_TRACE(testing::Message() << run);
        EXPECT_EQ(run.exitCode, 4);
        EXPECT_EQ(run.out, "Processing A.LOG\n     Keeping 7 days.\nA.LOG is now 17 bytes.\n"
                           "Log File - GONE.LOG NOT FOUND.\n"
                           "Processing B.LOG\n     Keeping 7 days.\nB.LOG is now 21 bytes.\n"
                           "Unknown Log Type - FOO\n"
                           "Days to keep log MUST be greater than 0.\n"
                           "Log File -  NOT FOUND.\n");
        // Each skipped entry's line on standard error, as a stop would have written it, after
        // the note that gives its place and the mend.
        EXPECT_EQ(run.err, "tansivex: LOGS.PRM:5: the log file GONE.LOG cannot be pruned: correct its name (from the "
                           "current directory), or remove the line\n"
                           "tansivex: GONE.LOG is not found\n"
                           "tansivex: LOGS.PRM:7: FOO is no log type: write one of FRONTDOOR SLACTIVITY SLFILES PPAGE "
                           "ROBOCOMM SQUISH TIC TVAULT VALENCE TANSIVEX TBS TRIBBS\n"
                           "tansivex: Unknown Log Type - FOO\n"
                           "tansivex: LOGS.PRM:8: the days 0 are no whole number of 1 or more: write the days to keep "
                           "as 7, +7 or $1E\n"
                           "tansivex: Days to keep log MUST be greater than 0.\n"
                           "tansivex: LOGS.PRM:9: two blanks in a row after the type leave the log file name empty: "
                           "write one blank only\n"
                           "tansivex:  is not found\n");
        const std::string record = MaskTimes(ReadFile("TANSIVEX.LOG"));
        EXPECT_EQ(record, CrLf({Stamp("05-10-93"), "Processing A.LOG", "     Keeping 7 days.", "     A.LOG is 17 bytes.",
                                "Log File - GONE.LOG NOT FOUND.", "Processing B.LOG", "     Keeping 7 days.",
                                "     B.LOG is 21 bytes.", "Unknown Log Type - FOO",
                                "Days to keep log MUST be greater than 0.", "Log File -  NOT FOUND.",
                                Stamp("05-10-93"), ""}));
        // Only the run's own two stamp lines begin as a stamp line does.
        EXPECT_EQ(LinesStartingWith(record, "----------  ").size(), 2u);
        EXPECT_EQ(ReadFile("A.LOG"), CrLf({"05-03-1993 kept"}));
        EXPECT_EQ(ReadFile("B.LOG"), CrLf({"05-03-1993 kept too"}));
    }

    ClearDirectory();
    WriteFile("A.LOG", DatedLog);
    WriteFile("B.LOG", OtherLog);
    WriteFile("LOGS.PRM", CrLf(parameterFile));
    const RunResult stopped = RunBinary(Monday, {"@LOGS.PRM"});
    SCOPED_TRACE(testing::Message() << stopped);
    EXPECT_EQ(stopped.exitCode, 4);
    EXPECT_TRUE(stopped.out.ends_with(FatalOutput("Log File - GONE.LOG NOT FOUND.", 4)));
    EXPECT_EQ(ReadFile("B.LOG"), OtherLog);
}

// A log another program holds locked past the wait is skipped as a missing one is; the remark
// says what the stop would have said, that it was busy.
TEST_F(OptionsTracedTest, KeepGoingPastALockedLogSaysItWasBusy)
{
    WriteFile("A.LOG", DatedLog);
    WriteFile("B.LOG", OtherLog);
    WriteFile("LOGS.PRM", CrLf({"h", "h", "h", "TBS B.LOG 7", "TBS A.LOG 7"}));
    const RunResult run = RunBinary(Monday, {"-k", "-q", "@LOGS.PRM"},
                                    e2e::Strace({"-P", "B.LOG", "-P", e2e::AbsolutePath("B.LOG"), "-e", "trace=flock",
                                                 "-e", "inject=flock:error=EAGAIN"}));
    SCOPED_TRACE(testing::Message() << run);
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_EQ(run.out, "Log File - B.LOG NOT FOUND.\nProcessing A.LOG\n     Keeping 7 days.\nA.LOG is now 17 bytes.\n");
    // strace says a word of its own on standard error first.
    EXPECT_TRUE(run.err.ends_with("\ntansivex: B.LOG is locked by another program\n"));
    EXPECT_EQ(ReadFile("B.LOG"), OtherLog);
    EXPECT_EQ(ReadFile("A.LOG"), CrLf({"05-03-1993 kept"}));
}

// Keep-going skips entries, nothing else: a parameter file that is not there still stops.
TEST_F(OptionsTest, KeepGoingStillStopsForAMissingParameterFile)
{
    const RunResult run = RunBinary(Monday, {"-k", "@NONE.PRM"});
    SCOPED_TRACE(testing::Message() << run);
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_EQ(run.out, FatalOutput("Parameter File NONE.PRM not found.", 4));
}

// The shipped example on its first night: no activity log yet. The real run creates it before
// the first entry, which prunes it, finds it; the dry run must agree and name the same jobs and
// sizes, and still create nothing.
TEST_F(OptionsTest, DryRunOfTheShippedExampleAgreesWithTheFirstNight)
{
    const std::string example = ReadFile(std::filesystem::path(TANSIVEX_SOURCE_DIR) / "packaging/examples/NIGHTLY.PRM");
    std::string withCrLf;
    for (const char c : example)
        withCrLf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const auto makeFiles = [&] {
        ClearDirectory();
        WriteFile("NIGHTLY.PRM", withCrLf);
        std::filesystem::create_directories("MAILER");
        std::filesystem::create_directories("BOARD");
        WriteFile("MAILER/FD.LOG", CrLf({"----------  Sun 25 Apr 93, FD 2.02", "----------  Mon 26 Apr 93, FD 2.02",
                                         "call"}));
        WriteFile("BOARD/TBS.LOG", CrLf({"05-02-1993 gone", "05-03-1993 kept"}));
    };
    makeFiles();
    const RunResult dry = RunBinary(Monday, {"--dry-run", "@NIGHTLY.PRM"});
    const std::vector<std::string> untouched = Listing();
    makeFiles();
    const RunResult real = RunBinary(Monday, {"@NIGHTLY.PRM"});
    SCOPED_TRACE(testing::Message() << "dry: " << dry << "\nreal: " << real);
    EXPECT_EQ(real.exitCode, 0);
    EXPECT_EQ(dry.exitCode, real.exitCode);
    EXPECT_EQ(untouched, (std::vector<std::string>{"BOARD", "MAILER", "NIGHTLY.PRM"}));

    const std::vector<std::string> jobs = {"Processing TANSIVEX.LOG", "Processing MAILER/FD.LOG",
                                           "Processing BOARD/TBS.LOG"};
    EXPECT_EQ(LinesStartingWith(real.out, "Processing "), jobs);
    EXPECT_EQ(LinesStartingWith(dry.out, "Processing "), jobs);
    EXPECT_EQ(LinesStartingWith(dry.out, "     Keeping "), LinesStartingWith(real.out, "     Keeping "));
    // The sizes the logs would end with are the ones the real run leaves: the activity log holds
    // the opening stamp line and the job's own two lines when its pass reads it.
    EXPECT_EQ(LinesStartingWith(real.out, "TANSIVEX.LOG is now "),
              std::vector<std::string>{"TANSIVEX.LOG is now 80 bytes."});
    EXPECT_NE(dry.out.find("     No TANSIVEX.LOG yet: the run creates it first, with this run's lines so far.\n"
                           "     Cut-off date 04-10-93, search key \"----------  04-10-93\".\n"
                           "     No line matches: the log stays whole at 80 bytes.\n"),
              std::string::npos);
    EXPECT_NE(real.out.find("MAILER/FD.LOG is now 42 bytes."), std::string::npos);
    EXPECT_NE(dry.out.find("Would remove 36 bytes and keep 42."), std::string::npos);
    EXPECT_NE(real.out.find("BOARD/TBS.LOG is now 17 bytes."), std::string::npos);
    EXPECT_NE(dry.out.find("Would remove 17 bytes and keep 17."), std::string::npos);

    // The second night, the activity log there: the real run's pass finds this run's lines at its
    // end, and the dry run counts them.
    const std::size_t firstRecord = ReadFile("TANSIVEX.LOG").size();
    const RunResult secondDry = RunBinary(Monday, {"-n", "@NIGHTLY.PRM"});
    EXPECT_EQ(ReadFile("TANSIVEX.LOG").size(), firstRecord);
    const RunResult second = RunBinary(Monday, {"@NIGHTLY.PRM"});
    SCOPED_TRACE(testing::Message() << "second dry: " << secondDry << "\nsecond real: " << second);
    EXPECT_EQ(secondDry.exitCode, 0);
    EXPECT_EQ(second.exitCode, 0);
    // The first run's record, then the second run's stamp line and the job's two lines: 80 bytes,
    // as on the first night.
    const std::size_t size = firstRecord + 80;
    EXPECT_EQ(LinesStartingWith(second.out, "TANSIVEX.LOG is now "),
              std::vector<std::string>{"TANSIVEX.LOG is now " + std::to_string(size) + " bytes."});
    EXPECT_NE(secondDry.out.find("     With the 80 bytes of this run's lines so far at its end.\n"
                                 "     Cut-off date 04-10-93, search key \"----------  04-10-93\".\n"
                                 "     No line matches: the log stays whole at " + std::to_string(size) + " bytes.\n"),
              std::string::npos);
}

// Where the activity log's entry comes after another job, the file the dry run looks at holds
// that job's lines too, its size line with the size the real run leaves.
TEST_F(OptionsTest, DryRunSeesTheActivityLogOfThisRunSoFar)
{
    const auto makeFiles = [] {
        ClearDirectory();
        WriteFile("X.LOG", DatedLog);
        WriteFile("LOGS.PRM", CrLf({"h", "h", "h", "TBS X.LOG 7", "TANSIVEX ./TANSIVEX.LOG 1"}));
    };
    makeFiles();
    const RunResult dry = RunBinary(Monday, {"-n", "LOGS.PRM"});
    EXPECT_FALSE(Exists("TANSIVEX.LOG"));
    makeFiles();
    const RunResult real = RunBinary(Monday, {"LOGS.PRM"});
    SCOPED_TRACE(testing::Message() << "dry: " << dry << "\nreal: " << real);
    EXPECT_EQ(dry.exitCode, 0);
    EXPECT_EQ(real.exitCode, 0);
    const std::vector<std::string> sizes = LinesStartingWith(real.out, "./TANSIVEX.LOG is now ");
    ASSERT_EQ(sizes.size(), 1u);
    const std::string bytes = sizes[0].substr(std::string_view("./TANSIVEX.LOG is now ").size());
    // The opening stamp line, the first job's three lines and the second job's two.
    EXPECT_EQ(bytes, std::to_string(32 + 18 + 22 + 25 + 27 + 22) + " bytes.");
    EXPECT_NE(dry.out.find("No line matches: the log stays whole at " + bytes + "\n"), std::string::npos);
}

// Cutting at later dates too, an activity log whose runs are all older than the days kept is cut
// at this run's own opening stamp line, where the log's type reads this run's stamps: the dry run
// says so, with the sizes the real run leaves. The dry run searches this run's lines as the real
// run's pass does, so where the type does not read them the real run keeps the log whole, and
// the dry run says that rather than a cut at this run's lines.
TEST_F(OptionsTest, DryRunOnOrAfterSaysTheRealRunsCutOfAnOldActivityLog)
{
    // 84 bytes of an old run.
    const std::string old = CrLf({"----------  01-02-93  04:30:00", "Processing A.LOG", "----------  01-02-93  04:30:01", ""});
    struct Case {
        const char* why;
        const char* entry;
        std::string realSize;
        std::string dryLines;
    };
    const Case cases[] = {
        {"the activity log's own type: the stamp line and the job's two lines are all the pass keeps",
         "TANSIVEX TANSIVEX.LOG 30", "TANSIVEX.LOG is now 80 bytes.",
         "     First match: line 5, byte 84.\n     Would remove 84 bytes and keep 80.\n"},
        {"a type whose stamp this run's lines do not carry: the old run and this run's 80 bytes kept",
         "TBS TANSIVEX.LOG 30", "TANSIVEX.LOG is now 164 bytes.",
         "     With the 80 bytes of this run's lines so far at its end.\n"
         "     Cut-off date 04-10-93, search key \"04-10-1993\".\n"
         "     No line matches: the log stays whole at 164 bytes.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const auto makeFiles = [&] {
            ClearDirectory();
            WriteFile("TANSIVEX.LOG", old);
            WriteFile("LOGS.PRM", CrLf({"h", "h", "h", c.entry}));
        };
        makeFiles();
        const RunResult dry = RunBinary(Monday, {"--on-or-after", "-n", "LOGS.PRM"});
        EXPECT_EQ(ReadFile("TANSIVEX.LOG"), old);
        makeFiles();
        const RunResult real = RunBinary(Monday, {"--on-or-after", "LOGS.PRM"});
        SCOPED_TRACE(testing::Message() << "dry: " << dry << "\nreal: " << real);
        EXPECT_EQ(dry.exitCode, 0);
        EXPECT_EQ(real.exitCode, 0);
        EXPECT_NE(real.out.find(c.realSize), std::string::npos);
        EXPECT_NE(dry.out.find(c.dryLines), std::string::npos);
    }
}

// A parameter file with LF line ends runs no job, as always, and exits 0 with the same output;
// standard error says why once and how to convert it. A file of three CR LF lines gets no
// remark: it has no entry on purpose.
TEST_F(OptionsTest, ParameterFileWithoutCrIsRemarkedOn)
{
    WriteFile("X.LOG", DatedLog);
    WriteFile("LF.PRM", "header\nheader\nheader\nTBS X.LOG 7\n");
    WriteFile("HEADERS.PRM", CrLf({"header", "header", "header"}));
    const std::string remark = "tansivex: LF.PRM names no log: its lines end in LF alone, and only CR ends a line "
                               "there; convert it with sed -i 's/$/\\r/' LF.PRM or unix2dos LF.PRM\n";
    struct Case {
        std::vector<std::string> arguments;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {{"@lf.prm"}, "", remark},
        {{"-q", "-k", "LF.PRM"}, "", remark},
        {{"-n", "LF.PRM"}, "No entry in parameter file LF.PRM.\n", remark},
        {{"HEADERS.PRM"}, "", ""},
    };
    for (const Case& c : cases) {
        const RunResult run = RunBinary(Monday, c.arguments);
        SCOPED_TRACE(testing::Message() << run);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
    }
    EXPECT_EQ(ReadFile("X.LOG"), DatedLog);
}

// On a terminal: a quiet run that went well draws nothing and leaves the pane as it was; one
// that stops leaves exactly the screen a run without -q leaves.
TEST_F(OptionsTest, QuietOnATerminal)
{
    const std::vector<std::string> inColour = {"env", "-u", "NO_COLOR", "LC_ALL=C.UTF-8"};
    const auto makeFiles = [] {
        ClearDirectory();
        WriteFile("A.LOG", DatedLog);
        WriteFile("GOOD.PRM", CrLf({"h", "h", "h", "TBS A.LOG 7"}));
        WriteFile("BAD.PRM", CrLf({"h", "h", "h", "TBS A.LOG 7", "FOO A.LOG 7"}));
    };
    makeFiles();
    int exitCode = -1;
    const e2e::Screen quiet = e2e::RunOnScreen(Monday, {"-q", "@GOOD.PRM"}, exitCode, inColour, {80, 25},
                                               "printf 'before the run\\n'");
    SCOPED_TRACE(testing::Message() << "screen:\n" << quiet.captured);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(e2e::Cells(quiet, 1, 1, 14), "before the run");
    for (int row = 2; row <= 25; ++row)
        EXPECT_TRUE(e2e::RowIsBlank(quiet, row)) << "row " << row;
    EXPECT_EQ(quiet.received.find('\x1b'), std::string::npos);
    EXPECT_EQ(ReadFile("A.LOG"), CrLf({"05-03-1993 kept"}));

    makeFiles();
    const e2e::Screen loudStop = e2e::RunOnScreen(Monday, {"@BAD.PRM"}, exitCode, inColour);
    EXPECT_EQ(exitCode, 3);
    makeFiles();
    const e2e::Screen quietStop = e2e::RunOnScreen(Monday, {"--quiet", "@BAD.PRM"}, exitCode, inColour);
    SCOPED_TRACE(testing::Message() << "loud:\n" << loudStop.captured << "\nquiet:\n" << quietStop.captured);
    EXPECT_EQ(exitCode, 3);
    EXPECT_EQ(quietStop.rows, loudStop.rows);
    // The note that gives the faulty line's place follows the screen on the terminal, two rows
    // long, and scrolls the stop's lines up by as much.
    EXPECT_EQ(e2e::Row(quietStop, 19), "Unknown Log Type - FOO" + std::string(58, ' '));
    EXPECT_TRUE(e2e::Row(quietStop, 23).starts_with("tansivex: BAD.PRM:5: FOO is no log type: write one of "));
    EXPECT_EQ(quietStop.cursorRow, loudStop.cursorRow);
    EXPECT_EQ(quietStop.cursorColumn, loudStop.cursorColumn);
    EXPECT_TRUE(quietStop.cursorVisible);
}

}  // namespace
