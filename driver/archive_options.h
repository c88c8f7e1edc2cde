// driver/archive_options.h - the option words that ask for the cut part to be kept: --archive,
// --archive=DIR and --archive-keep=DAYS, and the faults of a command line that holds them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace driver {

struct ArchiveRequest {
    bool wanted;             // --archive or --archive=DIR was given
    std::string folder;      // the folder as a log's name is written, upper-cased; "." for the log's own
    bool keepGiven;          // --archive-keep=DAYS was given
    std::uint16_t keepDays;  // its days, once the request is checked
    std::string keepWord;    // the --archive-keep word as given
    std::string badWord;     // the first word that makes the command line wrong; empty when none
    std::string badReason;   // what is wrong with it, in words
};

// True for the shapes of the archive words, purely as written: "--archive", "--archive=" and at
// least one character, "--archive-keep=" and at least one character.
bool IsArchiveWord(std::string_view word);
// Takes one archive word into the request. A word given twice with another value, compared as the
// folder it names or as days by value, makes the request wrong; so does a bad days text.
void TakeArchiveWord(std::string_view word, ArchiveRequest& request);
// Once every option word is taken: --archive-keep without an archive option is wrong too.
void FinishArchiveRequest(ArchiveRequest& request);
// The folder a name stands for, for comparing two of them: upper-cased, '/' read as '\', no empty
// or "." component, no separator at the end; "." for the log's own folder.
std::string FolderKey(std::string_view folder);

}  // namespace driver
