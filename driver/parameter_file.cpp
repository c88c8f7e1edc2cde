// driver/parameter_file.cpp - the one-argument form: the parameter file read once from the top,
// each entry line split, checked and run before the next one is read.
#include "driver/parameter_file.h"

#include <cstdint>

#include "calendar/text.h"
#include "driver/days.h"
#include "driver/stops.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/notes.h"
#include "platform/process.h"
#include "pruner/job.h"

namespace driver {

namespace {

constexpr int HeaderLines = 3;

}  // namespace

// Only the blank separates: a tab stays inside its field.
EntryLine SplitEntryLine(std::string_view line)
{
    EntryLine entry;
    std::string_view rest = line;
    const std::size_t firstBlank = line.find(' ');
    if (firstBlank != std::string_view::npos) {
        entry.typeText = line.substr(0, firstBlank);
        rest = line.substr(firstBlank + 1);
    }
    const std::size_t secondBlank = rest.find(' ');
    if (secondBlank == std::string_view::npos) {
        entry.daysText = rest;
        return entry;
    }
    entry.logName = rest.substr(0, secondBlank);
    entry.daysText = rest.substr(secondBlank + 1);
    return entry;
}

// The entries are checked type, file, days (the days text is read first but judged last), and
// each is run before the next is read: a faulty entry stops the run with the ones above it done.
void RunParameterFile(std::string_view argument, RunMode mode)
{
    std::string name = calendar::CutText(calendar::UpperCase(argument));
    if (!name.empty() && name.front() == '@')
        name.erase(0, 1);
    if (!FileExists(name))
        FatalStop(NotFoundCode, calendar::CutText("Parameter File " + name + " not found."));

    // The file stays open until the process ends. Root reads only a parameter file that no one
    // but root can change, as it does its other configuration: a file a user may write would
    // name what root prunes.
    const platform::File file = platform::OpenText(name);
    if (platform::RunAsRoot() && platform::OthersCanChange(file)) {
        platform::NoteStop(platform::Printable(name) + " can be changed by users other than root: not used");
        platform::RunTimeError(platform::AccessDenied);
    }
    for (int i = 0; i < HeaderLines; ++i)
        platform::ReadLine(file);
    std::uint64_t lineNumber = HeaderLines;
    while (!platform::AtTextEnd(file)) {
        ++lineNumber;
        const EntryLine entry = SplitEntryLine(calendar::UpperCase(platform::ReadLine(file)));
        std::uint16_t daysToKeep = 0;
        const bool daysValid = ParseDaysToKeep(entry.daysText, daysToKeep);
        CheckLogType(entry.typeText);
        CheckLogFile(entry.logName);
        if (!daysValid)
            FatalStop(BadDaysCode, BadDaysMessage);
        if (mode == RunMode::Dry)
            pruner::PreviewJob(platform::Today(), entry.typeText, entry.logName, entry.daysText, daysToKeep, lineNumber);
        else
            pruner::RunJob(entry.typeText, entry.logName, entry.daysText, daysToKeep);
    }
    if (mode == RunMode::Dry && lineNumber == HeaderLines)
        platform::WriteLine(calendar::CutText("No entry in parameter file " + name + "."));
}

}  // namespace driver
