// driver/options.h - the option words that may stand in front of either form of the command line.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "driver/archive_options.h"

namespace driver {

struct RunOptions {
    bool dryRun;     // -n, --dry-run: the checks and what each job would do, no file changed
    bool quiet;      // -q, --quiet: nothing shown unless the run stops or skips an entry
    bool keepGoing;  // -k, --keep-going: a parameter-file entry that fails its checks is skipped
    bool onOrAfter;  // --on-or-after: the kept part may start at a line of a later day too
    bool check;      // -c, --check: every entry and log looked at as the run would, none changed
};

struct CommandLine {
    RunOptions options;
    std::vector<std::string> arguments;  // the words of the one- or three-argument form
    ArchiveRequest archive;              // the archive words among the options
};

// True for the option words, exactly as written: lower case, each on its own.
bool IsOptionWord(std::string_view word);
// The options are the longest run of leading option words that leaves one or three words
// after it. Any other command line is all arguments, as it always was, so a lone "-k" still
// names a parameter file. An option given twice counts once; an archive word given twice with
// another value makes the command line wrong (archive.badWord).
CommandLine ReadCommandLine(const std::vector<std::string>& words);

}  // namespace driver
