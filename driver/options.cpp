// driver/options.cpp - the option words in front of the command line. Only a command line that
// would otherwise be refused can hold options: one or three words must follow them, and a word
// of the three-argument form that starts with a hyphen is no log type.
#include "driver/options.h"

#include <array>

namespace driver {

namespace {

struct OptionWord {
    std::string_view word;
    bool RunOptions::*setting;
};

constexpr std::array<OptionWord, 9> OptionWords = {{
    {"-n", &RunOptions::dryRun},
    {"--dry-run", &RunOptions::dryRun},
    {"-q", &RunOptions::quiet},
    {"--quiet", &RunOptions::quiet},
    {"-k", &RunOptions::keepGoing},
    {"--keep-going", &RunOptions::keepGoing},
    {"--on-or-after", &RunOptions::onOrAfter},
    {"-c", &RunOptions::check},
    {"--check", &RunOptions::check},
}};

const OptionWord* FindOptionWord(std::string_view word)
{
    for (const OptionWord& option : OptionWords) {
        if (option.word == word)
            return &option;
    }
    return nullptr;
}

bool LeavesAForm(std::size_t words, std::size_t options)
{
    return words - options == 1 || words - options == 3;
}

}  // namespace

bool IsOptionWord(std::string_view word)
{
    return FindOptionWord(word) != nullptr || IsArchiveWord(word);
}

CommandLine ReadCommandLine(const std::vector<std::string>& words)
{
    std::size_t leading = 0;
    while (leading < words.size() && IsOptionWord(words[leading]))
        ++leading;
    std::size_t options = leading;
    while (options > 0 && !LeavesAForm(words.size(), options))
        --options;

    CommandLine commandLine{{false, false, false, false, false}, {}, {}};
    for (std::size_t i = 0; i < options; ++i) {
        if (const OptionWord* option = FindOptionWord(words[i]))
            commandLine.options.*(option->setting) = true;
        else
            TakeArchiveWord(words[i], commandLine.archive);
    }
    FinishArchiveRequest(commandLine.archive);
    commandLine.arguments.assign(words.begin() + static_cast<std::ptrdiff_t>(options), words.end());
    return commandLine;
}

}  // namespace driver
