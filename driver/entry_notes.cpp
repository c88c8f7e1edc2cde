// driver/entry_notes.cpp - the mistakes that stop a run at a parameter-file line, told apart by
// what the line holds: the run's own message says which check failed, the note says why and
// what to write instead.
#include "driver/entry_notes.h"

#include "driver/stops.h"
#include "platform/notes.h"
#include "pruner/log_types.h"

namespace driver {

namespace {

// The twelve keywords in catalogue order, for a note that says which types there are.
std::string LogTypeList()
{
    std::string list;
    for (const pruner::LogTypeRule& rule : pruner::LogTypes) {
        if (!list.empty())
            list += ' ';
        list += rule.keyword;
    }
    return list;
}

// A tab in the line: only the blank separates fields, so the tab joined two of them or stands
// after the days. Columns count from 1.
std::string TabMistake(std::string_view line)
{
    return "a tab at column " + std::to_string(line.find('\t') + 1) +
           ", where only a blank separates type, file and days: write one blank instead";
}

std::string TypeMistake(std::string_view line, const EntryLine& entry)
{
    if (line.empty())
        return "an empty line, read as an entry with no type: every line from line 4 on names a log, so remove it";
    if (line.front() == ';' || line.front() == '#')
        return "this file has no comments: every line from line 4 on names a log; remove the line, or move its "
               "text into header lines 1 to 3";
    if (entry.typeText.find('\t') != std::string::npos)
        return TabMistake(line);
    if (line.front() == ' ')
        return "the line starts with a blank: write the log type first, at the start of the line";
    if (line.find(' ') == std::string_view::npos)
        return "no blank in the line: write the type, the log file and the days, with one blank between each";
    return platform::Printable(entry.typeText) + " is no log type: write one of " + LogTypeList();
}

std::string FileMistake(std::string_view line, const EntryLine& entry)
{
    if (entry.logName.find('\t') != std::string::npos)
        return TabMistake(line);
    if (!entry.logName.empty())
        return "the log file " + platform::Printable(entry.logName) +
               " cannot be pruned: correct its name (from the current directory), or remove the line";
    // The type passed, so the line holds a blank after it; what follows decides.
    const std::string_view rest = line.substr(entry.typeText.size() + 1);
    if (!rest.empty() && rest.front() == ' ')
        return "two blanks in a row after the type leave the log file name empty: write one blank only";
    if (line.find('\t') != std::string_view::npos)
        return TabMistake(line);
    return "no days after the log file, so the file is read as the days and the name is empty: write the type, "
           "the log file and the days, with one blank between each";
}

std::string DaysMistake(std::string_view line, const EntryLine& entry)
{
    const std::string_view days = entry.daysText;
    if (days.find('\t') != std::string_view::npos)
        return TabMistake(line);
    if (days.find_first_not_of(' ') == std::string_view::npos)
        return "no days after the log file: write the days to keep, 1 or more, after one blank";
    if (days.back() == ' ')
        return "a blank after the days: remove it, nothing may follow the number";
    return "the days " + platform::Printable(days) +
           " are no whole number of 1 or more: write the days to keep as 7, +7 or $1E";
}

}  // namespace

std::string EntryMistake(std::string_view line, const EntryLine& entry, std::uint8_t code)
{
    if (code == UnknownLogTypeCode)
        return TypeMistake(line, entry);
    if (code == NotFoundCode)
        return FileMistake(line, entry);
    return DaysMistake(line, entry);
}

std::string HeaderEntryNote()
{
    return "lines 1 to 3 are the header, so this line is not read, though it names a log: put three header "
           "lines above the entries";
}

std::string AtLine(std::string_view parameterFile, std::uint64_t lineNumber, std::string_view what)
{
    return platform::Printable(parameterFile) + ":" + std::to_string(lineNumber) + ": " + std::string(what);
}

}  // namespace driver
