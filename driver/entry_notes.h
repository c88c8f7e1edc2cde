// driver/entry_notes.h - what is wrong with a parameter-file line, in words, with how to mend
// it: the notes on standard error that give the file and line ("NIGHTLY.PRM:6: ...").
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "driver/parameter_file.h"

namespace driver {

// What is wrong with an entry line that a run stops at with code, and how to mend it. line is
// the entry line as upper-cased and split into entry; code is the code of its first failed
// check (2, 3 or 4). Names are shown printable.
std::string EntryMistake(std::string_view line, const EntryLine& entry, std::uint8_t code);
// The note for a header line that reads as an entry, which is never run.
std::string HeaderEntryNote();
// "NAME:LINE: " + what, for a note on one line of the parameter file.
std::string AtLine(std::string_view parameterFile, std::uint64_t lineNumber, std::string_view what);

}  // namespace driver
