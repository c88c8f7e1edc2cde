// pruner/pass_aside.cpp - the searches aside of a long log: how it is cut into parts at line
// starts, the search of each later part on a thread of its own, and their answers, taken in order.
#include "pruner/pass_aside.h"

#include <algorithm>
#include <cstring>

#include "pruner/scan.h"

namespace pruner {
namespace {

// The buffers of the searches aside, for a long log (their pages are only taken when they run).
constexpr std::size_t AsideBlockSize = 256 * 1024;
std::array<char, PassAsideSearches * (PassCarryLimit + AsideBlockSize)> asideBuffer;

constexpr std::uint64_t NoStop = UINT64_MAX;

void SearchPart(const AsideJob& job, const std::atomic<bool>& stop, AsideAnswer& answer)
{
    const std::size_t blockSize = job.buffer.size() - job.carryLimit;
    SearchState search{0, job.from, 0, BlockStart::AtLineStart, job.from, true};
    std::uint64_t to = job.to;
    while (!stop.load(std::memory_order_relaxed)) {
        const std::uint64_t readFrom = search.heldOffset + search.held;
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(blockSize, to - readFrom));
        std::size_t read = 0;
        bool textEnded = false;
        if (!platform::ReadTextAside(job.log, readFrom, job.buffer.subspan(search.held, want), read, textEnded))
            return;
        if (textEnded)
            to = readFrom + read;
        TakeRead(search, job.buffer, read);
        const std::size_t found = ScanHeld(search, job.buffer, job.target, *job.rule, BlockEnd::TextGoesOn);
        if (found != NoMatch) {
            answer = AsideAnswer{true, MatchingLineOffset(search, found), false};
            return;
        }
        CarryPartialLine(search, job.buffer, job.carryLimit, LongestKey(job.target));
        if (readFrom + read == to) {
            const bool atLineStart = search.start == BlockStart::AtLineStart;
            answer = AsideAnswer{false, atLineStart ? search.heldOffset : search.lineOffset,
                                 atLineStart && search.crPending};
            return;
        }
    }
}

// Where the next part begins: right after the first CR at or after offset. False when the text
// holds no CR in the buffer's length from there, or it cannot be read.
bool FindPartStart(platform::File log, std::uint64_t offset, std::uint64_t size, std::span<char> buffer,
                   std::uint64_t& start)
{
    std::size_t read = 0;
    bool textEnded = false;
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - offset));
    if (!platform::ReadTextAside(log, offset, buffer.first(want), read, textEnded))
        return false;
    const void* cr = std::memchr(buffer.data(), '\r', read);
    if (cr == nullptr)
        return false;
    start = offset + static_cast<std::uint64_t>(static_cast<const char*>(cr) - buffer.data()) + 1;
    return true;
}

}  // namespace

constexpr SearchAside PassAside{asideBuffer, PassAsideSearches, PassSplitFrom};

void StartAsideSearches(AsideSearches& searches, const SearchAside& aside, platform::File log, const Target& target,
                        const LogTypeRule& rule, std::size_t carryLimit)
{
    const std::size_t count = std::min(aside.searches, MostAsideSearches);
    if (count == 0)
        return;
    const std::size_t bufferSize = aside.buffer.size() / count;
    const std::uint64_t size = platform::FileSize(log);
    if (size < aside.minimumSize || bufferSize <= carryLimit)
        return;
    std::uint64_t last = 0;
    for (std::size_t part = 1; part <= count; ++part) {
        const std::span<char> buffer = aside.buffer.subspan((part - 1) * bufferSize, bufferSize);
        std::uint64_t from = 0;
        const std::uint64_t cut = size / (count + 1) * part;
        if (cut <= last || !FindPartStart(log, cut, size, buffer, from) || from >= size)
            continue;
        if (searches.started != 0)
            searches.parts[searches.started - 1].job.to = from;
        searches.parts[searches.started].job = AsideJob{log, target, &rule, buffer, carryLimit, from, size};
        ++searches.started;
        last = from;
    }
    for (std::size_t part = 0; part < searches.started; ++part) {
        AsideSearch& search = searches.parts[part];
        // Until a search has an answer of its own, the pass goes on from the part's start, as
        // if nobody had searched it; so it does when no thread could be started.
        search.answer = AsideAnswer{false, search.job.from, true};
        search.stop.store(false);
        search.thread.Start([&search] { SearchPart(search.job, search.stop, search.answer); });
    }
}

std::uint64_t NextStop(const AsideSearches& searches)
{
    return searches.next < searches.started ? searches.parts[searches.next].job.from : NoStop;
}

AsideAnswer TakeAnswer(AsideSearches& searches)
{
    AsideSearch& search = searches.parts[searches.next++];
    search.thread.Wait();
    return search.answer;
}

void EndAsideSearches(AsideSearches& searches)
{
    for (std::size_t part = searches.next; part < searches.started; ++part)
        searches.parts[part].stop.store(true, std::memory_order_relaxed);
    for (std::size_t part = searches.next; part < searches.started; ++part)
        searches.parts[part].thread.Wait();
    searches.next = searches.started;
}

}  // namespace pruner
