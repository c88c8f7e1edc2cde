// pruner/replace_record.h - the replacement record, TANSIVEX.RPL: while a log is rewritten it
// names the log, the work file that holds the kept part, the mark the cut removes, and how far the
// rewrite has come, so that a run after a crash or a power cut can finish it. One layout, which
// the writer and the parser below both use.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "pruner/own_files.h"

namespace pruner {

// How far a rewrite has come. The progress line, the record's first, is rewritten in place as the
// rewrite goes on; whatever it says about the log is on the disk before it says so.
enum class Phase : char {
    Recorded = 'R',  // the record is on the disk; the log may hold part of the kept part at its front
    Moving = 'M',    // first: this many bytes of the log's tail sit behind the kept part, on the disk
    Marked = 'K',    // first: the tail is moved this far and the mark stands where the cut goes
    Looked = 'L',    // a log that grows: first is the end found; the log may be lengthened already
    Widened = 'W',   // lengthened from first; the tail from second on has moved up, on the disk
    Cut = 'C',       // the log holds its new content, on the disk; what remains is the erasing
    Spoiled = 'S',   // another program cut the log short during the rewrite: not to be finished
};
struct Progress {
    Phase phase;
    std::uint64_t first;
    std::uint64_t second;
};

// The rest of the record, written once.
struct Record {
    platform::FileIdentity log;   // device and inode of the log the pass read
    std::string logPath;          // where a later run finds it again
    platform::FileIdentity work;  // device and inode of the work file
    std::uint64_t kept;           // the work file's size: the kept part
    std::uint64_t tailFrom;       // the log's offset where the bytes the pass did not read begin
    std::string mark;             // the bytes written where the cut goes: a NUL, then random bytes
};
constexpr std::size_t MarkLength = 24;

// What the record's text turned out to be.
enum class RecordForm : std::uint8_t {
    Whole,
    Torn,        // not whole: cut short, its check failing, or no record of this program's
    OldVersion,  // whole, but in the form an earlier version of the program wrote
    Damaged,     // whole once, its progress line spoiled since: nobody can tell how far it came
};

constexpr std::size_t MostRecordBytes = 16384;

std::string ProgressLine(const Progress& progress);
std::string RecordText(const Progress& progress, const Record& record);
RecordForm ParseRecord(std::string_view text, Record& record, Progress& progress);
// True when a record that is not whole provably never reached the disk whole, so the run that
// wrote it never touched its log: it is empty, holds a NUL byte, or does not end in a check
// line. Any other record whose check fails was whole once, or was made by someone else: it is
// kept for the user.
bool NeverReachedTheDisk(std::string_view text);

}  // namespace pruner
