// tests/e2e/entry_notes_test.cpp - a parameter-file line that stops the run names its place and
// says how to mend it on standard error; a header line that reads as an entry says it is not
// read. Standard output, the run record and the exit code stay those of the stop.
#include "tests/e2e/support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using e2e::Monday;
using e2e::RunBinary;
using e2e::RunResult;
using testsupport::ClearDirectory;
using testsupport::CrLf;
using testsupport::ReadFile;
using testsupport::WriteFile;

using EntryNotesTest = testsupport::Scratch;

const std::string Log = CrLf({"05-02-1993 gone", "05-03-1993 kept"});
const std::string Kept = CrLf({"05-03-1993 kept"});
const std::string Types = "FRONTDOOR SLACTIVITY SLFILES PPAGE ROBOCOMM SQUISH TIC TVAULT VALENCE TANSIVEX TBS TRIBBS";
const std::string HeaderNote = "lines 1 to 3 are the header, so this line is not read, though it names a log: put "
                               "three header lines above the entries";

struct MistakeCase {
    const char* why;
    std::string text;     // the whole parameter file
    int exitCode;
    std::string message;  // the stop's message, as always; empty for a run that ends well
    std::string note;     // the note with its place, after "tansivex: "
    bool pruned;          // A.LOG was pruned by an entry above the faulty one
};

TEST_F(EntryNotesTest, EachMistakeNamesItsLineAndTheMend)
{
    const std::string header = CrLf({"h", "h", "h"});
    const std::string unknown = "Unknown Log Type - ";
    const std::string days = "Days to keep log MUST be greater than 0.";
    const MistakeCase cases[] = {
        {"two blanks leave the file name empty", header + CrLf({"TBS  A.LOG 7"}), 4, "Log File -  NOT FOUND.",
         "LOGS.PRM:4: two blanks in a row after the type leave the log file name empty: write one blank only", false},
        {"no days after the file", header + CrLf({"TBS A.LOG"}), 4, "Log File -  NOT FOUND.",
         "LOGS.PRM:4: no days after the log file, so the file is read as the days and the name is empty: write the "
         "type, the log file and the days, with one blank between each", false},
        {"a blank after the file and nothing more", header + CrLf({"TBS A.LOG "}), 2, days,
         "LOGS.PRM:4: no days after the log file: write the days to keep, 1 or more, after one blank", false},
        {"a tab after the type", header + CrLf({"TBS A.LOG 7", "TBS\tA.LOG 7"}), 3, unknown + "TBS\tA.LOG",
         "LOGS.PRM:5: a tab at column 4, where only a blank separates type, file and days: write one blank instead",
         true},
        {"a tab before the days", header + CrLf({"TBS A.LOG\t7"}), 4, "Log File -  NOT FOUND.",
         "LOGS.PRM:4: a tab at column 10, where only a blank separates type, file and days: write one blank instead",
         false},
        {"a tab after the days", header + CrLf({"TBS A.LOG 7\t"}), 2, days,
         "LOGS.PRM:4: a tab at column 12, where only a blank separates type, file and days: write one blank instead",
         false},
        {"an empty line at the end", header + CrLf({"TBS A.LOG 7", ""}), 3, unknown,
         "LOGS.PRM:5: an empty line, read as an entry with no type: every line from line 4 on names a log, so "
         "remove it", true},
        {"a ; comment", header + CrLf({"; the mailer", "TBS A.LOG 7"}), 3, unknown + ";",
         "LOGS.PRM:4: this file has no comments: every line from line 4 on names a log; remove the line, or move "
         "its text into header lines 1 to 3", false},
        {"a # comment", header + CrLf({"TBS A.LOG 7", "#TBS B.LOG 7"}), 3, unknown + "#TBS",
         "LOGS.PRM:5: this file has no comments: every line from line 4 on names a log; remove the line, or move "
         "its text into header lines 1 to 3", true},
        {"an unknown type lists the twelve", header + CrLf({"tvalt A.LOG 7"}), 3, unknown + "TVALT",
         "LOGS.PRM:4: TVALT is no log type: write one of " + Types, false},
        {"a line that starts with a blank", header + CrLf({" TBS A.LOG 7"}), 3, unknown,
         "LOGS.PRM:4: the line starts with a blank: write the log type first, at the start of the line", false},
        {"a line without a blank", header + CrLf({"TBS"}), 3, unknown,
         "LOGS.PRM:4: no blank in the line: write the type, the log file and the days, with one blank between each",
         false},
        {"a blank after the days", header + CrLf({"TBS A.LOG 7 "}), 2, days,
         "LOGS.PRM:4: a blank after the days: remove it, nothing may follow the number", false},
        {"days that are no number", header + CrLf({"TBS A.LOG seven"}), 2, days,
         "LOGS.PRM:4: the days SEVEN are no whole number of 1 or more: write the days to keep as 7, +7 or $1E",
         false},
        {"a log that is not there", header + CrLf({"TBS GONE.LOG 7"}), 4, "Log File - GONE.LOG NOT FOUND.",
         "LOGS.PRM:4: the log file GONE.LOG cannot be pruned: correct its name (from the current directory), or "
         "remove the line", false},
        // The first entry of a file with two header lines is its third line: never run, and said so.
        {"two header lines", CrLf({"h", "h", "TBS A.LOG 7"}), 0, "", "LOGS.PRM:3: " + HeaderNote, false},
        {"one header line", CrLf({"h", "TBS A.LOG 7", "TBS A.LOG 7", "TBS A.LOG 7"}), 0, "",
         "LOGS.PRM:2: " + HeaderNote, true},
        {"an entry as the first line", CrLf({"tbs a.log +7", "h", "h"}), 0, "", "LOGS.PRM:1: " + HeaderNote, false},
    };
    for (const MistakeCase& c : cases) {
        SCOPED_TRACE(c.why);
        ClearDirectory();
        WriteFile("A.LOG", Log);
        WriteFile("LOGS.PRM", c.text);
        const RunResult run = RunBinary(Monday, {"@LOGS.PRM"});
        SCOPED_TRACE(testing::Message() << run);
        EXPECT_EQ(run.exitCode, c.exitCode);
        if (c.exitCode != 0)
            EXPECT_TRUE(run.out.ends_with(testsupport::FatalOutput(c.message, c.exitCode)));
        else
            EXPECT_EQ(run.out.find("Terminating"), std::string::npos);
        // The place's note comes once, and first: the stop's own line follows it.
        const std::string line = "tansivex: " + c.note + "\n";
        EXPECT_TRUE(run.err.starts_with(line));
        EXPECT_EQ(run.err.find(line, 1), std::string::npos);
        EXPECT_EQ(ReadFile("A.LOG"), c.pruned ? Kept : Log);
    }
}

// A header line is noted only when it would run as an entry: a known type, a log that is there
// and valid days. Lines that merely look like entries, and a third header line that the text
// cut short, say nothing.
TEST_F(EntryNotesTest, HeaderLinesThatWouldNotRunSayNothing)
{
    const std::string cases[] = {
        CrLf({"TBS GONE.LOG 7", "h", "h"}),  // no such log
        CrLf({"FOO A.LOG 7", "h", "h"}),     // no such type
        CrLf({"TBS A.LOG 0", "h", "h"}),     // no valid days
        CrLf({"TBS A.LOG 7 ", "h", "h"}),    // a blank after the days
        CrLf({"TANSIVEX nightly logs", "; type file days", ";"}),
        "h\r\nh\r\n",  // two lines: the third header line is past the end
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(testsupport::Visible(text));
        ClearDirectory();
        WriteFile("A.LOG", Log);
        WriteFile("LOGS.PRM", text);
        const RunResult run = RunBinary(Monday, {"LOGS.PRM"});
        SCOPED_TRACE(testing::Message() << run);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(ReadFile("A.LOG"), Log);
    }
}

// With -k every faulty entry gets its note, in file order, and the entries between them run.
TEST_F(EntryNotesTest, KeepGoingNotesEveryFaultyLine)
{
    WriteFile("A.LOG", Log);
    WriteFile("LOGS.PRM", CrLf({"h", "h", "h", "FOO A.LOG 7", "TBS A.LOG 7", "TBS A.LOG x", ""}));
    const RunResult run = RunBinary(Monday, {"-k", "LOGS.PRM"});
    SCOPED_TRACE(testing::Message() << run);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(ReadFile("A.LOG"), Kept);
    const std::string notes[] = {"LOGS.PRM:4: FOO is no log type", "LOGS.PRM:6: the days X are no whole number",
                                 "LOGS.PRM:7: an empty line"};
    std::size_t at = 0;
    for (const std::string& note : notes) {
        const std::size_t found = run.err.find("tansivex: " + note, at);
        EXPECT_NE(found, std::string::npos) << note;
        at = found == std::string::npos ? at : found;
    }
}

// The place is shown printable: a parameter file named with a byte above ASCII shows \xNN.
TEST_F(EntryNotesTest, PlaceIsShownPrintable)
{
    WriteFile("A\xe9" "B.PRM", CrLf({"h", "h", "h", "FOO A.LOG 7"}));
    const RunResult run = RunBinary(Monday, {"A\xe9" "B.PRM"});
    SCOPED_TRACE(testing::Message() << run);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_TRUE(run.err.starts_with("tansivex: A\\xe9B.PRM:4: FOO is no log type"));
}

}  // namespace
