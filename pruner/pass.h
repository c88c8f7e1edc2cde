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
#include "pruner/log_types.h"
#include "pruner/own_files.h"
#include "pruner/replace.h"
#include "pruner/search_key.h"

namespace pruner {

constexpr std::size_t PassBlockSize = 1 << 20;  // bytes asked of each read of the log
// The most of a line that is kept from one block to the next; of a longer line only its last
// key-length bytes stay, and the pass reads it again from its start if it matches.
constexpr std::size_t PassCarryLimit = 4096;

// The pass for the date given, which the job read from the clock. Which lines may start the kept
// part is the run's setting (pruner/cut_match.h): those carrying the cut-off date's key, or those
// carrying the key of the cut-off date or of any later date up to today. Spoiled when another
// program cut the log short during its rewrite, which was given up (pruner/replace.h).
Rewritten RunPruningPassOn(const platform::Date& today, const LogTypeRule& rule, platform::File log,
                           std::string_view logName, std::uint16_t daysToKeep);

// The log of a job, opened for reading and writing and locked, so that writers that lock wait
// until it has been replaced: false, with platform::FileProblem saying why, when it cannot be
// opened as a log or another program holds it locked longer than LogLockMilliseconds. The pass,
// the replacement and the size report all use this one descriptor, which the job closes.
bool TryOpenJobLog(std::string_view logName, platform::File& log);

// The pass for a key already built, on the job's log as TryOpenJobLog opened it: the work file,
// the search and the replacement. An empty key matches no line. A log that is already its own kept part is left as
// it is, and the work file is erased as after a replacement.
Rewritten PruneWithKey(const LogTypeRule& rule, std::string_view key, platform::File log, std::string_view logName);

// What a pass would do to a log, found without changing any file: for a dry run.
struct PassPreview {
    calendar::CutoffDate cutoff;
    std::string key;            // empty for a cut-off date that no log line carries
    // With the later dates counting too, cutoff and key are those of the first date that counts.
    bool matched;
    std::uint64_t matchOffset;  // the first matching line's byte offset, counted from 0
    std::uint64_t matchLine;    // and its line number, counted from 1 (without a match, cutting at
                                // later dates too: the number of the line after the last)
    std::uint64_t logSize;
    std::uint64_t keptSize;     // the bytes the work file would hold
    std::uint64_t laterDayCut;  // without a match: the bytes a cut at a later day would take off
};
PassPreview PreviewPass(const platform::Date& today, const LogTypeRule& rule, platform::File log,
                        std::string_view logName, std::uint16_t daysToKeep);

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

// Reads the log, open as text and not read yet, up to the first line that carries the key as the
// rule says, and writes that line and every line after it to work, each followed by CR LF;
// unless the first line matches and the text is already that, every line ending in CR LF and no
// Ctrl-Z cutting it short. buffer holds carryLimit bytes of carried text and the blocks read;
// carryLimit must hold the key and the columns before a window.
Kept KeepFromFirstMatch(platform::File log, platform::File work, std::string_view key, const LogTypeRule& rule,
                        std::span<char> buffer, std::size_t carryLimit, const SearchAside& aside);
// The same for the first line that carries the key of any of the dates.
Kept KeepFromFirstMatch(platform::File log, platform::File work, const DateKeys& dates, const LogTypeRule& rule,
                        std::span<char> buffer, std::size_t carryLimit, const SearchAside& aside);

}  // namespace pruner
