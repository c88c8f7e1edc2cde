// fuzz/scan_fuzz.cpp - the scanner against the line-by-line reference: over the whole text, and
// over the text fed block by block at every block size from 1 to 64 bytes, the scanner must take
// the line the reference takes.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/fuzz_support.h"
#include "pruner/scan.h"
#include "pruner/scan_reference.h"

namespace {

constexpr std::size_t LargestBlock = 64;
constexpr std::uint8_t WholeLineCarried = 255;  // a carry byte of 255: every line is carried whole

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Search search;
    if (!fuzz::ReadSearch(fuzz::AsText(data, size), search))
        return 0;
    const std::size_t expected = pruner::ReferenceMatchingLine(search.text, search.key, search.rule);

    // The scanner sees the text as the pass reads it, cut at the first Ctrl-Z, in a buffer of its
    // exact size so that a read past its end is caught.
    const std::string_view read = pruner::TextOfLog(search.text);
    const std::unique_ptr<char[]> exact(new char[read.size() + 1]);
    std::memcpy(exact.get(), read.data(), read.size());
    const std::string_view text(exact.get(), read.size());
    if (pruner::FindFirstMatchingLine(text, search.key, search.rule) != expected)
        fuzz::Mismatch("the scanner over the whole text");

    const std::size_t carryLimit = search.sizes[0] == WholeLineCarried
                                       ? text.size() + 1
                                       : pruner::LeastCarry(search.key, search.rule) + search.sizes[0];
    for (std::size_t blockSize = 1; blockSize <= LargestBlock; ++blockSize) {
        if (pruner::ScanInBlocks(text, search.key, search.rule, blockSize, carryLimit) != expected)
            fuzz::Mismatch("the scanner in blocks of " + std::to_string(blockSize) + " bytes");
    }
    return 0;
}
