// driver/parameter_file.h - the one-argument form: every log listed in a parameter file.
#pragma once
#include <string>
#include <string_view>

namespace driver {

struct EntryLine {
    std::string typeText;
    std::string logName;
    std::string daysText;  // leading blanks kept
};

// Splits an upper-cased entry line at its first and second blank.
EntryLine SplitEntryLine(std::string_view line);
void RunParameterFile(std::string_view argument);

}  // namespace driver
