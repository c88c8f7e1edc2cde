// driver/archive_options.cpp - the archive words: their shapes, their values and the faults a
// command line can have with them.
#include "driver/archive_options.h"

#include "calendar/text.h"
#include "driver/days.h"

namespace driver {
namespace {

constexpr std::string_view ArchiveWord = "--archive";
constexpr std::string_view ArchiveFolderPrefix = "--archive=";
constexpr std::string_view ArchiveKeepPrefix = "--archive-keep=";

bool HasValueAfter(std::string_view word, std::string_view prefix)
{
    return word.size() > prefix.size() && word.substr(0, prefix.size()) == prefix;
}

void MarkBad(ArchiveRequest& request, std::string_view word, std::string reason)
{
    if (!request.badWord.empty())
        return;  // the first fault is the one the note names
    request.badWord = std::string(word);
    request.badReason = std::move(reason);
}

void TakeFolder(std::string_view word, std::string_view folder, ArchiveRequest& request)
{
    const std::string upper = calendar::UpperCase(folder);
    if (request.wanted && FolderKey(request.folder) != FolderKey(upper)) {
        MarkBad(request, word, "it names another archive folder than " + request.folder);
        return;
    }
    if (!request.wanted)
        request.folder = upper;
    request.wanted = true;
}

void TakeKeep(std::string_view word, std::string_view daysText, ArchiveRequest& request)
{
    std::uint16_t days = 0;
    if (!ParseDaysToKeep(daysText, days)) {
        MarkBad(request, word, "the days to keep archives must be a whole number above 0");
        return;
    }
    if (request.keepGiven && request.keepDays != days) {
        MarkBad(request, word, "it keeps archives for other days than " + std::to_string(request.keepDays));
        return;
    }
    request.keepGiven = true;
    request.keepDays = days;
    request.keepWord = std::string(word);
}

}  // namespace

bool IsArchiveWord(std::string_view word)
{
    return word == ArchiveWord || HasValueAfter(word, ArchiveFolderPrefix) || HasValueAfter(word, ArchiveKeepPrefix);
}

void TakeArchiveWord(std::string_view word, ArchiveRequest& request)
{
    if (word == ArchiveWord)
        TakeFolder(word, ".", request);
    else if (HasValueAfter(word, ArchiveKeepPrefix))
        TakeKeep(word, word.substr(ArchiveKeepPrefix.size()), request);
    else if (HasValueAfter(word, ArchiveFolderPrefix))
        TakeFolder(word, word.substr(ArchiveFolderPrefix.size()), request);
}

void FinishArchiveRequest(ArchiveRequest& request)
{
    if (request.keepGiven && !request.wanted)
        MarkBad(request, request.keepWord,
                "it needs --archive or --archive=DIR in front of the log");
}

std::string FolderKey(std::string_view folder)
{
    const bool fromRoot = !folder.empty() && (folder.front() == '\\' || folder.front() == '/');
    std::string key = fromRoot ? "\\" : "";
    std::string component;
    auto endComponent = [&] {
        if (!component.empty() && component != ".") {
            if (!key.empty() && key.back() != '\\')
                key += '\\';
            key += component;
        }
        component.clear();
    };
    for (const char c : calendar::UpperCase(folder)) {
        if (c == '\\' || c == '/')
            endComponent();
        else
            component += c;
    }
    endComponent();
    return key.empty() ? "." : key;
}

}  // namespace driver
