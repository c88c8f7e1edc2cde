// driver/main.cpp - the program's entry: --help and --version answered on the spot as other
// system tools answer them, every other command tail handed to the run sequence.
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "driver/banner.h"
#include "driver/run.h"
#include "driver/version.h"
#include "platform/errors.h"
#include "platform/process.h"
#include "pruner/log_types.h"

namespace {

constexpr std::size_t TextWidth = 79;  // the usage fits a terminal of 80 columns

constexpr std::string_view UsageHead =
    "Usage: tansivex [option]... type logfile days\n"
    "       tansivex [option]... [@]paramfile\n"
    "       tansivex --help\n"
    "       tansivex --version\n"
    "\n"
    "Cuts a log down to its last days: the first line stamped with the cut-off date\n"
    "(today minus the days to keep) and every line after it stay; a log without a\n"
    "line of that day stays whole. A parameter file lists several logs: three header\n"
    "lines, then one \"type logfile days\" line per log, each line ended by CR LF or\n"
    "CR. Every run is recorded in TANSIVEX.LOG in the current directory.\n"
    "\n";
constexpr std::string_view LogTypesLabel = "Log types: ";
constexpr std::string_view UsageTail =
    "Days:      1 or more: 7, +7, or $ and hex digits, quoted in a shell: '$1E'\n"
    "\n"
    "Options, in lower case and in front of the other words:\n"
    "  -n, --dry-run       show what the run would cut, and change no file\n"
    "  -q, --quiet         show nothing when every job went well: cron mails nothing\n"
    "  -k, --keep-going    skip a parameter-file entry that fails its checks, run\n"
    "                      the rest, and exit with the first skipped entry's code\n"
    "      --on-or-after   cut at the first line of the cut-off date or a later day\n"
    "      --archive       keep what each job cuts, compressed with gzip, in\n"
    "                      NAME-YYYYMMDD.gz beside the log\n"
    "      --archive=DIR   the same in folder DIR, taken from the log's folder\n"
    "      --archive-keep=DAYS\n"
    "                      remove the log's archive files dated more than DAYS\n"
    "                      days back\n"
    "  -c, --check         report every entry that would stop a run and what each\n"
    "                      log's job would do, change no file, and exit with the\n"
    "                      run's code: run it after every edit of a parameter file\n"
    "      --help          show this text\n"
    "      --version       show the version\n"
    "\n"
    "Exit codes: 0 done, 1 command line, 2 days, 3 log type, 4 file not found,\n"
    "252 file trouble, any other: a run-time error. See tansivex(1).\n";

// The keywords in catalogue order, wrapped under the label before they pass the text width.
std::string LogTypeLines()
{
    std::string lines(LogTypesLabel);
    std::size_t column = LogTypesLabel.size();
    for (const pruner::LogTypeRule& rule : pruner::LogTypes) {
        if (column > LogTypesLabel.size() && column + 1 + rule.keyword.size() > TextWidth) {
            lines += '\n';
            lines.append(LogTypesLabel.size(), ' ');
            column = LogTypesLabel.size();
        } else if (column > LogTypesLabel.size()) {
            lines += ' ';
            ++column;
        }
        lines += rule.keyword;
        column += rule.keyword.size();
    }
    return lines + "\n";
}

std::string UsageText()
{
    std::string text(UsageHead);
    text += LogTypeLines();
    text += UsageTail;
    return text;
}

std::string VersionText()
{
    return "tansivex " + std::string(driver::Version) + "\n" + std::string(driver::CopyrightNotice) + "\n";
}

// Plain text on standard output and exit code 0, before the run starts: no banner, no run
// record, no file touched. An output that cannot take the text is a disk write error.
int ShowText(const std::string& text)
{
    if (!platform::WriteStandardOutput(text))
        platform::RunTimeError(platform::DiskWriteError);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // The one exception the program can meet: a memory request the heap cannot meet.
    try {
        // Only these two words, alone and in lower case, are answered here; every other single
        // word, --HELP, -h and -q among them, names a parameter file as it always has.
        const std::vector<std::string> arguments = platform::CommandTail(argc, argv);
        if (arguments.size() == 1 && arguments[0] == "--help")
            return ShowText(UsageText());
        if (arguments.size() == 1 && arguments[0] == "--version")
            return ShowText(VersionText());
        platform::StartProcess();
        driver::RunProgram(arguments);
    } catch (const std::bad_alloc&) {
        platform::RunTimeError(platform::HeapOverflow);
    }
}
