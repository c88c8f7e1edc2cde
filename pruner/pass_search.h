// pruner/pass_search.h - where the pass's search of a log stands between two blocks, and the
// steps that carry it from one block to the next: shared by the pass's own search and the
// searches aside. Only the pruner's own files include it.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "pruner/log_types.h"
#include "pruner/pass.h"
#include "pruner/scan.h"
#include "pruner/search_key.h"

namespace pruner {

inline std::size_t LongestKey(const Target& target)
{
    return target.dates == nullptr ? target.key.size() : target.dates->longest;
}

// Where the search stands between two blocks.
struct SearchState {
    std::size_t held;          // bytes of the buffer in use, carried and read
    std::uint64_t heldOffset;  // the log offset of the buffer's first byte
    std::size_t scanFrom;      // where in the buffer the next scan begins
    BlockStart start;          // whether the scan begins at a line start
    std::uint64_t lineOffset;  // the log offset of the line that holds the scan's first byte
    bool crPending;            // the last block ended in CR: an LF at the next one's start ends that line
};

// Keeps what the next scan needs at the buffer's front: the current partial line when it is
// short, otherwise the bytes in which a key reaching into the next block may begin.
inline void CarryPartialLine(SearchState& search, std::span<char> buffer, std::size_t carryLimit, std::size_t keyLength)
{
    const std::string_view text(buffer.data() + search.scanFrom, search.held - search.scanFrom);
    std::size_t lineFrom = search.scanFrom;
    bool lineStartHeld = search.start == BlockStart::AtLineStart;
    const std::size_t cr = FindLastCr(text);
    if (cr != NoMatch) {
        lineFrom = search.scanFrom + cr + 1;
        lineStartHeld = true;
        if (lineFrom == search.held)
            search.crPending = true;
        else if (buffer[lineFrom] == '\n')
            ++lineFrom;
    }
    if (lineStartHeld)
        search.lineOffset = search.heldOffset + lineFrom;

    std::size_t keepFrom = lineFrom;
    search.start = BlockStart::AtLineStart;
    if (!lineStartHeld || search.held - lineFrom > carryLimit) {
        keepFrom = search.held - std::min(search.held - lineFrom, keyLength);
        search.start = BlockStart::InsideLine;
    }
    std::memmove(buffer.data(), buffer.data() + keepFrom, search.held - keepFrom);
    search.heldOffset += keepFrom;
    search.held -= keepFrom;
    search.scanFrom = 0;
}

// Takes the bytes just read behind the held ones into the search. After a block that ended in
// CR, an LF at their start belongs to that line's end.
inline void TakeRead(SearchState& search, std::span<const char> buffer, std::size_t read)
{
    if (search.crPending && read != 0) {
        search.crPending = false;
        if (buffer[search.held] == '\n')
            search.scanFrom = search.held + 1;
    }
    search.held += read;
}

// Scans what the buffer holds from where the search stands.
inline std::size_t ScanHeld(const SearchState& search, std::span<const char> buffer, const Target& target,
                     const LogTypeRule& rule, BlockEnd end)
{
    const std::string_view text(buffer.data() + search.scanFrom, search.held - search.scanFrom);
    if (target.dates != nullptr)
        return FindFirstDatedLine(text, *target.dates, rule, search.start, end);
    return FindFirstMatchingLine(text, target.key, rule, search.start, end);
}

// The log offset of the line that the scan's answer found.
inline std::uint64_t MatchingLineOffset(const SearchState& search, std::size_t found)
{
    return found == 0 && search.start == BlockStart::InsideLine ? search.lineOffset
                                                                : search.heldOffset + search.scanFrom + found;
}

}  // namespace pruner
