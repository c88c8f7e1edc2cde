// pruner/pass_aside.h - the searches aside of a long log: while the pass reads the log's first
// part, threads of their own search the later parts. Only the pruner's own files include it.
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/aside.h"
#include "platform/files.h"
#include "pruner/log_types.h"
#include "pruner/pass.h"
#include "pruner/pass_search.h"

namespace pruner {

// The searches aside of the program's own passes, with buffers of their own.
extern const SearchAside PassAside;

// A search of one part of the log on an aside thread. It begins at a line start and searches up
// to the next part's start (or a Ctrl-Z before it), through its own buffer, the same way as the
// pass. It never ends the run: a failed or short read makes it give up, leaving the answer that
// sends the pass through that part itself.
struct AsideJob {
    platform::File log;
    Target target;
    const LogTypeRule* rule;
    std::span<char> buffer;
    std::size_t carryLimit;
    std::uint64_t from;  // the line start where it begins, right after a CR
    std::uint64_t to;    // where the next part begins, or the log's length when the pass began
};
// Where the pass goes on once it has searched up to the part's start without a match: at the
// matching line, or at the line start from which the part's search could not tell (a line that
// may go on past the part, the line a Ctrl-Z cut), no line in between matching.
// crPending: the byte before offset is a CR, so an LF at offset belongs to that line's end.
struct AsideAnswer {
    bool matched;
    std::uint64_t offset;
    bool crPending;
};
struct AsideSearch {
    AsideJob job;
    AsideAnswer answer;
    std::atomic<bool> stop;
    platform::AsideThread thread;
};

// The aside searches of one pass, in the order of their parts.
struct AsideSearches {
    std::array<AsideSearch, MostAsideSearches> parts;
    std::size_t started = 0;
    std::size_t next = 0;  // the first whose answer the pass has not taken yet
};

// Splits a long log into parts of about equal length, each beginning at a line start, and
// starts a search of every part but the first, which is the pass's own. A part whose start
// cannot be found joins the part before it.
void StartAsideSearches(AsideSearches& searches, const SearchAside& aside, platform::File log, const Target& target,
                        const LogTypeRule& rule, std::size_t carryLimit);

// Where the pass's own search stops: the start of the next part searched aside.
std::uint64_t NextStop(const AsideSearches& searches);

AsideAnswer TakeAnswer(AsideSearches& searches);

// The pass has its answer: the searches of the later parts are no longer wanted.
void EndAsideSearches(AsideSearches& searches);

// True when every CR of the text from byte from up to byte to is followed by an LF and no Ctrl-Z
// lies in it; the byte at to is read too, to tell for a CR right before it. False as well when a
// read fails or the file ends before to. Never ends the run, so it may run on an aside thread.
bool PartHasOnlyCrLf(platform::File log, std::span<char> buffer, std::uint64_t from, std::uint64_t to);
// The same for the text's first size bytes, cut into parts of about equal length, the later ones
// checked on the aside threads through their buffers while the caller checks the first through
// buffer. A text shorter than aside.minimumSize is checked in one part.
bool TextHasOnlyCrLf(const SearchAside& aside, platform::File log, std::span<char> buffer, std::uint64_t size);

}  // namespace pruner
