// pruner/pass.h - the pruning pass: one log cut down to the lines from the cut-off day on. The
// log streams through one fixed buffer, so the pass needs no more memory for a larger log.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "calendar/cutoff.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "pruner/job.h"
#include "pruner/log_types.h"
#include "pruner/own_files.h"
#include "pruner/replace.h"
#include "pruner/search_key.h"

namespace pruner {

constexpr std::size_t PassBlockSize = 1 << 20;  // bytes asked of each read of the log
// The most of a line that is kept from one block to the next; of a longer line only its last
// key-length bytes stay, and the pass reads it again from its start if it matches.
constexpr std::size_t PassCarryLimit = 4096;

// The job's pass for the date given, which the job read from the clock, on the log the job holds.
// Which lines may start the kept part is the job's cut-off rule: those carrying the cut-off
// date's key, or those carrying the key of the cut-off date or of any later date up to today.
// Spoiled when another program cut the log short during its rewrite, which was given up
// (pruner/replace.h).
Rewritten RunPruningPassOn(const platform::Date& today, Job& job);

// The log of a job, opened for reading and writing and locked, so that writers that lock wait
// until it has been replaced: false, with platform::FileProblem saying why, when it cannot be
// opened as a log or another program holds it locked longer than LogLockMilliseconds. The pass,
// the replacement and the size report all use this one descriptor, which the job closes.
bool TryOpenJobLog(std::string_view logName, platform::File& log);

// What the job's pass found; for a job whose writes are left out (a dry run, the check), what it
// would do to the log, found by the same pass without changing any file.
struct PassPreview {
    calendar::CutoffDate cutoff;
    std::string key;            // empty for a cut-off date that no log line carries
    // With the later dates counting too, cutoff and key are those of the first date that counts.
    bool matched;
    std::uint64_t matchOffset;  // the first matching line's byte offset, counted from 0
    std::uint64_t matchLine;    // and its line number, counted from 1
    std::uint64_t logSize;
    std::uint64_t keptSize;     // the bytes the work file would hold
    std::uint64_t laterDayCut;  // without a match: the bytes a cut at a later day would take off
};
// The job's pass, for a job whose writes are left out, and the matching line's number.
PassPreview PreviewPass(const platform::Date& today, Job& job);
// The number of the line at offset of the log, counted from 1, which begins a line.
std::uint64_t LineNumberAt(platform::File log, std::uint64_t offset);
// The job's search as its pass makes it, of text held in memory rather than of a log: found
// receives the cut-off date and key as the pass shows them, and the first line that counts.
// For the lines a dry run holds back that the real run would have written by then.
void SearchHeldText(const platform::Date& today, const Job& job, std::string_view text, PassPreview& found);

// A long log's search goes on in several places at once: the log is cut into parts of about
// equal length at line starts, and while the pass reads the first, a thread for each of the
// others searches that one. buffer is the threads' (cut into searches equal pieces, each with
// carryLimit to spare); a log shorter than minimumSize is searched from its start only. The
// answer is the same either way.
struct SearchAside {
    std::span<char> buffer;
    std::size_t searches;
    std::uint64_t minimumSize;
};
constexpr std::size_t MostAsideSearches = 7;
constexpr std::size_t PassAsideSearches = 3;
constexpr std::uint64_t PassSplitFrom = 8 << 20;  // the shortest log the pass splits
inline constexpr SearchAside NoAside{{}, 0, UINT64_MAX};

enum class KeptPart : std::uint8_t {
    None,      // no line matched: nothing was written
    Written,   // the kept part is in the work file
    WholeLog,  // the log is its own kept part byte for byte: nothing was written
};
struct Kept {
    KeptPart part;
    std::uint64_t matchOffset;  // the first matching line's offset in the log, when one matched
    bool lfLineEnds;            // the text holds an LF and no CR: its lines never end, it is never cut
};

// What the pass looks for: the cut-off date's key, or, with dates, the key of any of the dates.
struct Target {
    std::string_view key;
    const DateKeys* dates;
};
// The log the pass reads, open as text, and the file the kept part goes to.
struct PassFiles {
    platform::File log;
    platform::File work;
    // A pass whose writes are left out (a dry run, a search that only measures) touches the log
    // in no way, not even to wait for a writer's append under way at the text's end.
    JobWrites writes = JobWrites::Real;
};
// What the pass searches with: buffer holds carryLimit bytes of carried text and the blocks read;
// carryLimit must hold the key and the columns before a window.
struct PassMemory {
    std::span<char> buffer;
    std::size_t carryLimit;
    SearchAside aside;
};
// Whether the log's text had ended at the last read, or may go on.
enum class TextRead : std::uint8_t { GoesOn, Ended };

// Reads the log, not read yet, up to the first line that carries what the target looks for as
// the rule says, and writes that line and every line after it to work, each followed by CR LF;
// unless the first line matches and the text is already that, every line ending in CR LF and no
// Ctrl-Z cutting it short.
Kept KeepFrom(const PassFiles& files, const Target& target, const LogTypeRule& rule, const PassMemory& memory);

}  // namespace pruner
