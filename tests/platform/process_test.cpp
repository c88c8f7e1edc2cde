// tests/platform/process_test.cpp - the command tail split into words, the run-time error
// report and its exit code, the exit path, and the signals StartProcess sets up.
#include "platform/process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <string>
#include <vector>

#include "platform/console.h"
#include "tests/support/child.h"
#include "tests/support/files.h"

namespace {

using Words = std::vector<std::string>;
using testsupport::ConsoleOfChild;

// Splitting is checked by direct calls in the test process, while code that ends the process runs
// in a death-test child, and the parent compares the child's exit code and console text. Where a
// child writes to the console it calls StartConsole first, and where it raises signals it calls
// StartProcess before them.
TEST(CommandTailTest, WordsAreSeparatedByRunsOfCodesUpTo32)
{
    struct Case { std::string_view tail; Words words; };
    // Literals are broken after a hex escape because "\x01b" would be read as one escape. The NUL
    // case passes its length, 3, since a view made from a plain literal stops at the first NUL.
    const Case cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"TBS TBS.LOG 7", {"TBS", "TBS.LOG", "7"}},
        {"  TBS \t\r\n TBS.LOG   7  ", {"TBS", "TBS.LOG", "7"}},
        {"a\x01" "b\x1F" "c\x7F" "d", {"a", "b", "c\x7F" "d"}},   // 127 is no separator
        {std::string_view("a\0b", 3), {"a", "b"}},                 // NUL is code 0
        {"a!b \"x y\"", {"a!b", "\"x", "y\""}},                   // 33 is no separator; no quoting
        {"\x80\xFF \xA0", {"\x80\xFF", "\xA0"}},                  // bytes above 127 are characters
        {"@LOGS.PRM", {"@LOGS.PRM"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.tail)));
        EXPECT_EQ(platform::SplitCommandTail(c.tail), c.words);
    }
}

TEST(CommandTailTest, ArgumentsAreJoinedThenSplitAgain)
{
    char program[] = "tansivex";
    char type[] = "TBS";
    char spaced[] = "A.LOG 7";
    char empty[] = "";
    char tabbed[] = "\tx\t";
    char* argv[] = {program, type, spaced, empty, tabbed, nullptr};
    // The program name is left out, "A.LOG 7" comes back as two words, and the empty argument
    // gives none.
    EXPECT_EQ(platform::CommandTail(5, argv), (Words{"TBS", "A.LOG", "7", "x"}));
    EXPECT_EQ(platform::CommandTail(1, argv), Words{});
    char* emptyOnly[] = {program, empty, empty, nullptr};
    EXPECT_EQ(platform::CommandTail(3, emptyOnly), Words{});
}

using ProcessDeathTest = testsupport::Scratch;

TEST_F(ProcessDeathTest, RunTimeErrorReportsThreeDigitsAndExitsWithTheNumber)
{
    struct Case { std::uint8_t number; const char* digits; };
    constexpr Case cases[] = {{2, "002"}, {5, "005"}, {100, "100"}, {203, "203"}, {255, "255"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "error " << int{c.number});
        // Taken before the child runs and passed explicitly, so the parent can build the expected
        // report from the same line number.
        const platform::Where where = platform::Where::current();
        const std::string report = ConsoleOfChild(
            [&c, &where] {
                platform::StartConsole();
                platform::RunTimeError(c.number, where);
            },
            c.number);
        EXPECT_EQ(report,
                  "Runtime error " + std::string(c.digits) + " at process_test.cpp:" + std::to_string(where.line) + ".\n");
    }
}

TEST_F(ProcessDeathTest, ReportIsALineOfTheConsole)
{
    const std::string report = ConsoleOfChild(
        [] {
            platform::StartConsole();
            platform::SetWindow(1, 18, 80, 23);
            platform::WriteLine("Processing A.LOG");
            platform::RunTimeError(101);
        },
        101);
    // RunTimeError gets no location here, so the pattern accepts any line number. It must match
    // the whole output, so the window set above may leave no trace.
    EXPECT_TRUE(std::regex_match(report, std::regex("Processing A\\.LOG\nRuntime error 101 at process_test\\.cpp:[0-9]+\\.\n")))
        << report;
}

TEST_F(ProcessDeathTest, ExitProcessEndsWithTheCodeAndThePendingLine)
{
    for (const int code : {0, 1, 7, 252, 255}) {
        SCOPED_TRACE(testing::Message() << "code " << code);
        EXPECT_EXIT(platform::ExitProcess(static_cast<std::uint8_t>(code)), testing::ExitedWithCode(code), "");
    }
    // The body leaves its line unfinished, yet a line end is expected: ending the run has to
    // complete it.
    EXPECT_EQ(ConsoleOfChild([] {
                  platform::StartConsole();
                  platform::WriteText("no line end");
              }),
              "no line end\n");
}

TEST_F(ProcessDeathTest, InterruptEndsTheRunWith255AndNoMessage)
{
    // raise returns only after a handler has run, so "after" would show up if the signal were
    // ignored or merely noted for later.
    EXPECT_EQ(ConsoleOfChild(
                  [] {
                      platform::StartConsole();
                      platform::StartProcess();
                      platform::WriteLine("before");
                      std::raise(SIGINT);
                      platform::WriteLine("after");
                  },
                  255),
              "before\n");
}

TEST_F(ProcessDeathTest, BrokenPipeAndFileSizeSignalsAreIgnored)
{
    // By default either signal would kill the child, so exit code 9 shows that both raises
    // returned.
    EXPECT_EXIT(
        {
            platform::StartProcess();
            std::raise(SIGPIPE);
            std::raise(SIGXFSZ);
            platform::ExitProcess(9);
        },
        testing::ExitedWithCode(9), "");
}

}  // namespace
