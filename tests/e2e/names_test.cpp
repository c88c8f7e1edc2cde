// tests/e2e/names_test.cpp - names and parameter-file lines that hold bytes a terminal takes for
// controls (ESC, BEL, LF, the C1 controls as single bytes and in UTF-8): standard output, plain
// and dry run, shows them as the drawn screen does, standard error as \xNN, and the drawn screen
// as glyphs, so no such text changes a title, clears a screen or rings a bell.
#include "support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using e2e::Monday;
using e2e::RunBinary;
using e2e::RunResult;
using testsupport::CrLf;
using testsupport::ReadFile;
using testsupport::WriteFile;

const std::string Kept = CrLf({"05-03-1993 first kept", "05-09-1993 second kept"});
const std::string Log = CrLf({"05-01-1993 gone"}) + Kept;

// A folder name of capitals and controls (the parameter file's lines are upper-cased): a title
// change, a BEL, a screen clear, a LF, CSI in UTF-8 and as a single byte, DEL; and é in UTF-8,
// whose bytes are no control.
const std::string Folder = "D\x1b]0;T\a\x1b[2J\nE\xc2\x9b\x9b\x7f\xc3\xa9";
// The same as the drawn screen shows it, in UTF-8, written out from code page 437: ESC as
// U+2190, BEL as U+2022, LF as U+25D9, C2 as U+252C, 9B as U+00A2, DEL as U+2302.
const std::string FolderShown = "D\u2190]0;T\u2022\u2190[2J\u25d9E\u252c\u00a2\u00a2\u2302\u00e9";
// And as standard error shows it.
const std::string FolderNoted = "D\\x1b]0;T\\x07\\x1b[2J\\x0aE\\xc2\\x9b\\x9b\\x7f\\xc3\\xa9";

// Standard output and standard error never carry a control byte: a C0 byte but the tab and the
// line end, DEL, a C1 control as a single byte or in UTF-8.
void ExpectNoControls(const std::string& text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool continues = i > 0 && (static_cast<unsigned char>(text[i - 1]) & 0x80u) != 0 &&
                               static_cast<unsigned char>(text[i - 1]) != 0xC2;
        EXPECT_FALSE(byte < 0x20 && byte != '\n' && byte != '\t') << "byte " << i << " of " << text;
        EXPECT_NE(byte, 0x7Fu) << "byte " << i << " of " << text;
        EXPECT_FALSE(byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                     static_cast<unsigned char>(text[i + 1]) <= 0x9F)
            << "byte " << i << " of " << text;
        EXPECT_FALSE(byte >= 0x80 && byte <= 0x9F && !continues) << "byte " << i << " of " << text;
    }
}

class NamesTest : public testsupport::Scratch {
protected:
    void SetUp() override
    {
        testsupport::Scratch::SetUp();
        std::filesystem::create_directory(Folder);
        WriteFile(Folder + "/X.LOG", Log);
        WriteFile("LOGS.PRM", CrLf({"h", "h", "h", "TBS " + Folder + "/X.LOG 7"}));
    }
};

// The real run and the dry run show the name as the screen does, and the log is pruned by it.
TEST_F(NamesTest, PlainLinesShowControlsAsGlyphs)
{
    struct Case {
        const char* why;
        std::vector<std::string> arguments;
        std::string expected;
        std::string log;
    };
    const std::string name = FolderShown + "/X.LOG";
    const Case cases[] = {
        {"real", {"@LOGS.PRM"},
         "Processing " + name + "\n     Keeping 7 days.\n" + name + " is now 47 bytes.\n", Kept},
        {"dry", {"-n", "@LOGS.PRM"},
         "Processing " + name + "\n     Keeping 7 days.\n     Parameter file line 4.\n"
         "     Cut-off date 05-03-93, search key \"05-03-1993\".\n     First match: line 2, byte 17.\n"
         "     Would remove 17 bytes and keep 47.\n",
         Kept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        WriteFile(Folder + "/X.LOG", Log);
        const RunResult run = RunBinary(Monday, c.arguments, {"timeout", "10"});
        EXPECT_EQ(run.exitCode, 0) << run;
        EXPECT_EQ(run.out, c.expected) << run;
        EXPECT_EQ(ReadFile(Folder + "/X.LOG"), c.arguments[0] == "-n" ? Log : c.log);
        ExpectNoControls(run.out);
        ExpectNoControls(run.err);
    }
}

// A refused entry's message holds the parameter file's text: on standard output as glyphs, on
// standard error as \xNN, with -k and without.
TEST_F(NamesTest, MessagesAndNotesCarryNoControls)
{
    WriteFile("LOGS.PRM", CrLf({"h", "h", "h", "FOO\x1b[2J\x9b X.LOG 7", "TBS " + Folder + "/GONE.LOG 7"}));
    struct Case {
        const char* why;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {{"skipping", {"-k", "@LOGS.PRM"}}, {"stopping", {"@LOGS.PRM"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const RunResult run = RunBinary(Monday, c.arguments, {"timeout", "10"});
        EXPECT_EQ(run.exitCode, 3) << run;
        EXPECT_NE(run.out.find("Unknown Log Type - FOO\u2190[2J\u00a2\n"), std::string::npos) << run;
        EXPECT_NE(run.err.find("tansivex: Unknown Log Type - FOO\\x1b[2J\\x9b\n"), std::string::npos) << run;
        if (c.arguments[0] == "-k") {
            EXPECT_NE(run.out.find("Log File - " + FolderShown + "/GONE.LOG NOT FOUND.\n"), std::string::npos) << run;
            EXPECT_NE(run.err.find(FolderNoted + "/GONE.LOG"), std::string::npos) << run;
        }
        ExpectNoControls(run.out);
        ExpectNoControls(run.err);
    }
}

// On the drawn screen the cells show the name's bytes as glyphs, and none of them reaches the
// terminal: no title change, no bell, no screen clear of the name's.
TEST_F(NamesTest, DrawnScreenShowsGlyphsAndSendsNoneOfTheNamesControls)
{
    int exitCode = -1;
    const e2e::Screen screen =
        e2e::RunOnScreen(Monday, {"@LOGS.PRM"}, exitCode, {"env", "-u", "NO_COLOR", "LC_ALL=C.UTF-8"});
    SCOPED_TRACE(testing::Message() << "screen:\n" << screen.captured);
    EXPECT_EQ(exitCode, 0);
    // Every byte is a cell: the two bytes of é show as their two glyphs, as any name's do.
    std::string shown = FolderShown;
    shown.replace(shown.find("\u00e9"), std::string("\u00e9").size(), "\u251c\u2310");
    EXPECT_EQ(e2e::Cells(screen, 17, 1, 11 + 19 + 6), "Processing " + shown + "/X.LOG");
    EXPECT_EQ(screen.received.find("\x1b]0;"), std::string::npos);
    EXPECT_EQ(screen.received.find('\a'), std::string::npos);
    EXPECT_EQ(screen.received.find("\x9b"), std::string::npos);
    EXPECT_EQ(ReadFile(Folder + "/X.LOG"), Kept);
}

}  // namespace
