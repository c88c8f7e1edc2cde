// tests/e2e/parameter_file_test.cpp - the one-argument form end to end: finding the parameter
// file, its header lines, how entry lines are split and checked, and the order of the jobs.
#include "tests/e2e/support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using e2e::Monday;
using e2e::RunBinary;
using e2e::RunResult;
using testsupport::CrLf;
using testsupport::Exists;
using testsupport::MaskTimes;
using testsupport::ReadFile;
using testsupport::Stamp;
using testsupport::WriteFile;

using ParameterFileRunTest = testsupport::Scratch;

// Three lines because the run takes entries only from the fourth line on. CrLf ends the last one
// too, so text added after Header starts a new line and is read as the first entry.
const std::string Header = CrLf({"TANSIVEX nightly logs", "; type file days", ";"});

// Two TBS logs; each loses its first line when it is pruned.
const std::string LogA = CrLf({"05-02-1993 gone", "05-03-1993 kept A"});
const std::string LogB = CrLf({"05-02-1993 gone", "05-03-1993 kept B"});
// 17 characters plus CR LF make 19 bytes, the size written out in Job and in the console text of
// the last test. A change to the length of the kept lines has to be carried into both.
const std::string KeptA = CrLf({"05-03-1993 kept A"});
const std::string KeptB = CrLf({"05-03-1993 kept B"});

// The activity log lines of one job on A.LOG or B.LOG that pruned it to 19 bytes.
std::vector<std::string> Job(const std::string& name, const std::string& daysText = "7")
{
    // The days are passed as text because the run echoes them as they were split from the entry: "
    // 7" gives two blanks after Keeping.
    return {"Processing " + name, "     Keeping " + daysText + " days.", "     " + name + " is 19 bytes."};
}

// The activity log lines of a fatal stop. The same code is expected as the exit code of the run,
// so a case gives it twice: Fatal(days, 2) goes with exitCode 2.
std::vector<std::string> Fatal(const std::string& message, int code)
{
    return {message, "TANSIVEX Terminating!", "Error level = " + std::to_string(code)};
}

// Puts the lines of several jobs, and of a fatal stop after them, into one record. The order of
// the parts is the order in which the run must have done the jobs.
std::vector<std::string> Join(const std::vector<std::vector<std::string>>& parts)
{
    std::vector<std::string> lines;
    for (const std::vector<std::string>& part : parts)
        lines.insert(lines.end(), part.begin(), part.end());
    return lines;
}

// One run and all that it must leave behind. The rows are filled by position, so a field moved or
// inserted here shifts the values in all of them. The argument and fileName are separate because
// the run drops one @ and ignores case when it looks for the file. The message is checked against
// the console, the lines against the activity log.
struct ParameterCase {
    const char* why;
    std::string argument;
    std::string fileName;  // the parameter file as it is named on disk
    std::string text;      // its bytes
    int exitCode;
    std::string message;             // the fatal stop's message; empty for exit code 0
    std::vector<std::string> lines;  // the run record between the opening and the closing stamp
    std::string pruned;              // which of A.LOG and B.LOG were pruned
    bool readOnly;
};

// Each case puts both logs and a parameter file in place, runs once, then checks exit code,
// activity log, both logs, work file and console. Entries are checked one at a time as they are
// reached, so the jobs above a faulty entry have already pruned their logs when the run stops.
TEST_F(ParameterFileRunTest, RunsEachEntryOrStopsAtTheFirstFaultyOne)
{
    // The blank at the end belongs to the message: an empty line or one that starts with a blank
    // has an empty type, and the message then ends right there.
    const std::string unknown = "Unknown Log Type - ";
    const std::string days = "Days to keep log MUST be greater than 0.";
    const std::string twoEntries = Header + CrLf({"TBS A.LOG 7", "TBS B.LOG 7"});
    // "TBS A.LOG " is 10 characters, so with 244 blanks the 7 is character 255, the last one read.
    // In the record "     Keeping " takes 13 characters, which leaves room for 242 of the blanks
    // and none for the 7.
    const std::string blanks(244, ' ');
    const ParameterCase cases[] = {
        {"with @", "@LOGS.PRM", "LOGS.PRM", twoEntries, 0, "", Join({Job("A.LOG"), Job("B.LOG")}), "AB", false},
        {"without @", "LOGS.PRM", "LOGS.PRM", twoEntries, 0, "", Join({Job("A.LOG"), Job("B.LOG")}), "AB", false},
        {"lower-case argument", "@logs.prm", "LOGS.PRM", twoEntries, 0, "", Join({Job("A.LOG"), Job("B.LOG")}), "AB",
         false},
        {"only one @ is dropped", "@@LOGS.PRM", "@LOGS.PRM", twoEntries, 0, "", Join({Job("A.LOG"), Job("B.LOG")}),
         "AB", false},
        {"@@ looks for a name with @", "@@LOGS.PRM", "LOGS.PRM", twoEntries, 4,
         "Parameter File @LOGS.PRM not found.", Fatal("Parameter File @LOGS.PRM not found.", 4), "", false},
        {"@ alone names nothing", "@", "LOGS.PRM", twoEntries, 4, "Parameter File  not found.",
         Fatal("Parameter File  not found.", 4), "", false},
        {"missing parameter file", "NONE.PRM", "LOGS.PRM", twoEntries, 4, "Parameter File NONE.PRM not found.",
         Fatal("Parameter File NONE.PRM not found.", 4), "", false},
        {"read-only parameter file", "@LOGS.PRM", "LOGS.PRM", twoEntries, 4, "Parameter File LOGS.PRM not found.",
         Fatal("Parameter File LOGS.PRM not found.", 4), "", true},
        {"entries among the header lines never run", "LOGS.PRM", "LOGS.PRM",
         CrLf({"TBS A.LOG 7", "TBS A.LOG 7", "TBS A.LOG 7", "TBS B.LOG 7"}), 0, "", Job("B.LOG"), "B", false},
        {"three lines", "LOGS.PRM", "LOGS.PRM", Header, 0, "", {}, "", false},
        {"two lines", "LOGS.PRM", "LOGS.PRM", CrLf({"TBS A.LOG 7", "TBS B.LOG 7"}), 0, "", {}, "", false},
        {"an empty file", "LOGS.PRM", "LOGS.PRM", "", 0, "", {}, "", false},
        {"third header line without a line end", "LOGS.PRM", "LOGS.PRM", "one\r\ntwo\r\nTBS A.LOG 7", 0, "", {}, "",
         false},
        {"an empty line after the last entry", "LOGS.PRM", "LOGS.PRM", twoEntries + "\r\n", 3, unknown,
         Join({Job("A.LOG"), Job("B.LOG"), Fatal(unknown, 3)}), "AB", false},
        {"Ctrl-Z after the last line end", "LOGS.PRM", "LOGS.PRM", Header + "TBS A.LOG 7\r\n\x1a", 0, "", Job("A.LOG"),
         "A", false},
        {"nothing after a Ctrl-Z is read", "LOGS.PRM", "LOGS.PRM", Header + "TBS A.LOG 7\r\n\x1aTBS B.LOG 7\r\n", 0, "",
         Job("A.LOG"), "A", false},
        {"last entry without a line end", "LOGS.PRM", "LOGS.PRM", Header + "TBS A.LOG 7\r\nTBS B.LOG 7", 0, "",
         Join({Job("A.LOG"), Job("B.LOG")}), "AB", false},
        {"lines ended by CR alone", "LOGS.PRM", "LOGS.PRM", "one\rtwo\rthree\rTBS A.LOG 7\r", 0, "", Job("A.LOG"), "A",
         false},
        {"a blank after the days", "LOGS.PRM", "LOGS.PRM", Header + "TBS A.LOG 7 \r\n", 2, days, Fatal(days, 2), "",
         false},
        {"two blanks before the days keep one", "LOGS.PRM", "LOGS.PRM", Header + "TBS A.LOG  7\r\n", 0, "",
         Job("A.LOG", " 7"), "A", false},
        {"two blanks before the file leave no file name", "LOGS.PRM", "LOGS.PRM", Header + "TBS  A.LOG 7\r\n", 4,
         "Log File -  NOT FOUND.", Fatal("Log File -  NOT FOUND.", 4), "", false},
        {"type and file only", "LOGS.PRM", "LOGS.PRM", Header + "TBS A.LOG\r\n", 4, "Log File -  NOT FOUND.",
         Fatal("Log File -  NOT FOUND.", 4), "", false},
        {"lower-case entry", "LOGS.PRM", "LOGS.PRM", Header + "tbs a.log 7\r\n", 0, "", Job("A.LOG"), "A", false},
        {"type first: bad type, missing file, bad days", "LOGS.PRM", "LOGS.PRM", Header + "FOO Z.LOG x\r\n", 3,
         unknown + "FOO", Fatal(unknown + "FOO", 3), "", false},
        {"file second: missing file, bad days", "LOGS.PRM", "LOGS.PRM", Header + "TBS Z.LOG x\r\n", 4,
         "Log File - Z.LOG NOT FOUND.", Fatal("Log File - Z.LOG NOT FOUND.", 4), "", false},
        {"days last", "LOGS.PRM", "LOGS.PRM", Header + "TBS A.LOG 0\r\n", 2, days, Fatal(days, 2), "", false},
        {"a tab is no separator", "LOGS.PRM", "LOGS.PRM", Header + "TBS\tA.LOG 7\r\n", 3, unknown + "TBS\tA.LOG",
         Fatal(unknown + "TBS\tA.LOG", 3), "", false},
        {"a line that starts with a blank", "LOGS.PRM", "LOGS.PRM", Header + " TBS A.LOG 7\r\n", 3, unknown,
         Fatal(unknown, 3), "", false},
        // Without a CR the first header read takes the first 255 characters and skips the rest.
        {"lines ended by LF alone", "LOGS.PRM", "LOGS.PRM", "one\ntwo\nthree\nTBS A.LOG 7\n", 0, "", {}, "", false},
        {"a faulty entry stops the entries below it", "LOGS.PRM", "LOGS.PRM",
         Header + CrLf({"TBS A.LOG 7", "FOO B.LOG 7", "TBS B.LOG 7"}), 3, unknown + "FOO",
         Join({Job("A.LOG"), Fatal(unknown + "FOO", 3)}), "A", false},
        // Cut to 255 characters the days text is valid; whole it would end in a blank and words.
        // The Keeping line is cut to 255 characters as well.
        {"an entry line is cut after 255 characters", "LOGS.PRM", "LOGS.PRM",
         Header + "TBS A.LOG " + blanks + "7 and more words\r\nTBS B.LOG 7\r\n", 0, "",
         Join({{"Processing A.LOG", "     Keeping " + std::string(242, ' '), "     A.LOG is 19 bytes."},
               Job("B.LOG")}),
         "AB", false},
        // A long header line is one line: its rest is skipped, not read as the next line.
        {"a header line longer than 255 characters", "LOGS.PRM", "LOGS.PRM",
         std::string(300, 'h') + "\r\n" + CrLf({"two", "three", "TBS A.LOG 7"}), 0, "", Job("A.LOG"), "A", false},
    };
    for (const ParameterCase& c : cases) {
        SCOPED_TRACE(c.why);
        // The record is compared whole, so none may be left from the case before. Both parameter
        // file names go because a leftover @LOGS.PRM would be found by the case that expects it
        // missing. Names that do not exist are no error for remove.
        for (const char* name : {"TANSIVEX.LOG", "TANSIVEX.TMP", "LOGS.PRM", "@LOGS.PRM"})
            std::filesystem::remove(name);
        // Written anew each time, since an earlier case may have pruned them.
        WriteFile("A.LOG", LogA);
        WriteFile("B.LOG", LogB);
        WriteFile(c.fileName, c.text);
        // Done after the write, which needs the file writable.
        if (c.readOnly)
            testsupport::MakeReadOnly(c.fileName);

        const RunResult run = RunBinary(Monday, {c.argument});
        SCOPED_TRACE(testing::Message() << run);
        EXPECT_EQ(run.exitCode, c.exitCode);
        // The date is that of the Monday the run is given; MaskTimes takes the clock times out of
        // the comparison.
        std::vector<std::string> record = {Stamp("05-10-93")};
        record.insert(record.end(), c.lines.begin(), c.lines.end());
        // The closing stamp and the empty line after it are expected after a fatal stop as well.
        record.insert(record.end(), {Stamp("05-10-93"), ""});
        EXPECT_EQ(MaskTimes(ReadFile("TANSIVEX.LOG")), CrLf(record));
        // A log not named in pruned must be unchanged to the byte.
        EXPECT_EQ(ReadFile("A.LOG"), c.pruned.find('A') != std::string::npos ? KeptA : LogA);
        EXPECT_EQ(ReadFile("B.LOG"), c.pruned.find('B') != std::string::npos ? KeptB : LogB);
        // In each case here the last job to run, if there is one, prunes its log, and such a pass
        // leaves no work file.
        EXPECT_FALSE(Exists("TANSIVEX.TMP"));
        const std::string fatal = testsupport::FatalOutput(c.message, c.exitCode);
        // Only the end of the output is compared for a fatal stop, because jobs done before it
        // have printed their own lines.
        if (c.exitCode == 0)
            EXPECT_EQ(run.out.find("Terminating"), std::string::npos);
        else
            EXPECT_TRUE(run.out.ends_with(fatal)) << "expected at the end:\n" << fatal;
    }
}

// The console lines of a run over several logs, and a log left whole among pruned ones.
TEST_F(ParameterFileRunTest, ShowsEveryJobInTheOutput)
{
    WriteFile("A.LOG", LogA);
    // The cut-off day is 05/03/93, so a line of the day after does not match. Its 23 characters
    // and CR LF give the 25 bytes reported below.
    WriteFile("C.LOG", CrLf({"05/04/93 no cut-off day"}));
    // C.LOG has to come last: a pruning pass after it would remove the work file checked at the
    // end.
    WriteFile("LOGS.PRM", Header + CrLf({"TBS A.LOG 7", "TVAULT C.LOG 7"}));
    const RunResult run = RunBinary(Monday, {"@LOGS.PRM"});
    SCOPED_TRACE(testing::Message() << run);
    EXPECT_EQ(run.exitCode, 0);
    // The console says "is now 19 bytes" without an indent, where the activity log has an indented
    // "is 19 bytes".
    EXPECT_EQ(run.out, "Processing A.LOG\n     Keeping 7 days.\nA.LOG is now 19 bytes.\n"
                       "Processing C.LOG\n     Keeping 7 days.\nC.LOG is now 25 bytes.\n");
    EXPECT_EQ(ReadFile("A.LOG"), KeptA);
    EXPECT_EQ(ReadFile("C.LOG"), CrLf({"05/04/93 no cut-off day"}));
    // The last pass found nothing, so its emptied work file stays.
    ASSERT_TRUE(Exists("TANSIVEX.TMP"));
    EXPECT_EQ(ReadFile("TANSIVEX.TMP"), "");
}

}  // namespace
