// pruner/pass_aside.cpp - the searches aside of a long log: how it is cut into parts at line
// starts, the search of each later part on a thread of its own, and their answers, taken in order.
#include "pruner/pass_aside.h"

#include <algorithm>
#include <cstring>
#include <string_view>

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

// Each read takes one byte more than it looks at on its own: the byte after a CR at the end of
// what it read, which the next read starts with again.
bool PartHasOnlyCrLf(platform::File log, std::span<char> buffer, std::uint64_t from, std::uint64_t to)
{
    for (std::uint64_t offset = from; offset < to;) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), to + 1 - offset));
        std::size_t got = 0;
        bool ended = false;
        if (!platform::ReadTextAside(log, offset, buffer.first(want), got, ended))
            return false;
        const std::string_view text(buffer.data(), got);
        // FindLoneCr leaves a CR as the last byte undecided.
        if (FindLoneCr(text, 0) != text.size())
            return false;
        if (got == want && offset + got == to + 1)
            return true;  // the part's last byte was looked at with the byte after it
        if (got < want) {
            // The text ends here, at a Ctrl-Z or the file's end: inside the part, or with a CR
            // that nothing follows, it is no text of CR LF lines.
            return offset + got == to && !(ended && offset + got < to) && (text.empty() || text.back() != '\r');
        }
        if (got < 2)
            return false;  // a buffer too short to make progress
        offset += got - 1;
    }
    return true;
}

bool TextHasOnlyCrLf(const SearchAside& aside, platform::File log, std::span<char> buffer, std::uint64_t size)
{
    const std::size_t count = std::min(aside.searches, MostAsideSearches);
    const std::size_t bufferSize = count == 0 ? 0 : aside.buffer.size() / count;
    if (count == 0 || size < aside.minimumSize || bufferSize < 2)
        return PartHasOnlyCrLf(log, buffer, 0, size);
    struct PartCheck {
        std::uint64_t from;
        std::uint64_t to;
        bool answer;
        platform::AsideThread thread;
    };
    std::array<PartCheck, MostAsideSearches> parts;
    const std::uint64_t share = size / (count + 1);
    for (std::size_t part = 0; part < count; ++part) {
        PartCheck& check = parts[part];
        check.from = share * (part + 1);
        check.to = part + 1 == count ? size : share * (part + 2);
        check.answer = false;
        const std::span<char> own = aside.buffer.subspan(part * bufferSize, bufferSize);
        // Without a thread of its own the part is checked here, after the first.
        if (!check.thread.Start([&check, log, own] { check.answer = PartHasOnlyCrLf(log, own, check.from, check.to); }))
            check.answer = PartHasOnlyCrLf(log, own, check.from, check.to);
    }
    bool answer = PartHasOnlyCrLf(log, buffer, 0, share);
    for (std::size_t part = 0; part < count; ++part) {
        parts[part].thread.Wait();
        answer = answer && parts[part].answer;
    }
    return answer;
}

}  // namespace pruner
