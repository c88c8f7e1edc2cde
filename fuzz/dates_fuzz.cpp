// fuzz/dates_fuzz.cpp - the scanner for the keys of a set of dates against the reference that
// looks for every date's key on its own: over the whole text and block by block, the scanner
// must take the line the reference takes. The input is: byte 0 the catalogue row, bytes 1 and 2
// the days to keep (at most 400: the unit tests reach back before 1900, where tens of thousands
// of keys make the reference too slow to fuzz), byte 3 today (one of a few dates around year and
// century ends), byte 4 the carry, then the text.
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "pruner/scan.h"
#include "pruner/scan_reference.h"
#include "pruner/search_key.h"

namespace {

constexpr std::size_t LargestBlock = 48;
constexpr std::size_t HeaderBytes = 5;
constexpr std::array<platform::Date, 6> Todays = {{
    {1993, 5, 10, 1}, {1994, 1, 5, 3}, {2000, 1, 5, 3}, {2003, 5, 10, 6}, {1996, 3, 2, 6}, {2026, 12, 25, 5},
}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < HeaderBytes)
        return 0;
    const pruner::LogTypeRule& rule = pruner::LogTypes[data[0] % pruner::LogTypes.size()];
    const auto days = static_cast<std::uint16_t>((data[1] | data[2] << 8) % 401);
    const platform::Date& today = Todays[data[3] % Todays.size()];
    const std::string_view log = fuzz::AsText(data + HeaderBytes, size - HeaderBytes);

    static pruner::DateKeys keys;
    pruner::BuildDateKeys(rule, today, days, keys);
    const std::vector<std::string> written = pruner::ReferenceDateKeys(rule, today, days);
    const std::size_t expected = pruner::ReferenceMatchingLine(log, written, rule);

    // The text as the pass reads it, in a buffer of its exact size so that a read past its end is caught.
    const std::string_view read = pruner::TextOfLog(log);
    const std::unique_ptr<char[]> exact(new char[read.size() + 1]);
    std::memcpy(exact.get(), read.data(), read.size());
    const std::string_view text(exact.get(), read.size());
    if (pruner::FindFirstDatedLine(text, keys, rule) != expected)
        fuzz::Mismatch("the scanner over the whole text");
    const std::size_t least = keys.longest + (rule.matchRule == pruner::MatchRule::Window ? rule.windowStart - 1u : 0u);
    const std::size_t carryLimit = least + data[4] % 64;
    for (std::size_t blockSize = 1; blockSize <= LargestBlock; ++blockSize) {
        if (pruner::ScanInBlocks(text, keys, rule, blockSize, carryLimit) != expected)
            fuzz::Mismatch("the scanner in blocks of " + std::to_string(blockSize) + " bytes");
    }
    return 0;
}
