// fuzz/pass_fuzz.cpp - the pass against the reference: a log written to a file, searched from its
// start or in parts and kept through a buffer of a random size, must leave the work file holding
// exactly the reference's kept part, and the pass must say it matched exactly when the reference
// does.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/files.h"
#include "pruner/pass.h"
#include "pruner/scan_reference.h"

namespace {

// A block byte of 128 or more asks for a block of 64 KiB or more, which the file services read
// straight into the buffer rather than through their own.
constexpr std::uint8_t LargeBlock = 128;
constexpr std::size_t LargeBlockSize = 65536;
constexpr std::size_t SmallBlocks = 96;
constexpr std::size_t CarrySpread = 64;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::EnterScratchDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Search search;
    if (!fuzz::ReadSearch(fuzz::AsText(data, size), search))
        return 0;
    const std::uint8_t block = search.sizes[0];
    const std::size_t blockSize = block >= LargeBlock ? LargeBlockSize + (block - LargeBlock) : 1 + block % SmallBlocks;
    const std::size_t carryLimit = pruner::LeastCarry(search.key, search.rule) + search.sizes[1] % CarrySpread;

    fuzz::WriteBytes("X.LOG", search.text);
    const platform::File log = platform::OpenText("X.LOG");
    // The work file is made as the program makes its own: whatever the last input left goes first.
    platform::RemoveStale("W.TMP");
    const platform::File work = platform::CreatePrivate("W.TMP");
    std::vector<char> buffer(carryLimit + blockSize);
    // The carry byte's high bits cut the search into up to four parts, each searched aside.
    const std::size_t asideSearches = search.sizes[1] / CarrySpread;
    std::vector<char> asideBuffer(asideSearches * buffer.size());
    const pruner::SearchAside aside{asideBuffer, asideSearches, 0};
    const pruner::Kept kept =
        pruner::KeepFrom({log, work}, pruner::Target{search.key, nullptr}, search.rule, {buffer, carryLimit, aside});
    platform::Close(log);
    platform::Close(work);

    const bool matched = kept.part != pruner::KeptPart::None;
    const bool referenceMatched =
        pruner::ReferenceMatchingLine(search.text, search.key, search.rule) != pruner::NoMatch;
    if (matched != referenceMatched)
        fuzz::Mismatch(matched ? "the pass matched, the reference did not" : "the reference matched, the pass did not");
    const std::string reference = pruner::ReferenceKeptPart(search.text, search.key, search.rule);
    // A log left as it is must be its kept part, byte for byte, with nothing written.
    const std::string keptText =
        kept.part == pruner::KeptPart::WholeLog ? std::string(search.text) : fuzz::ReadBytes("W.TMP");
    if (kept.part == pruner::KeptPart::WholeLog && !fuzz::ReadBytes("W.TMP").empty())
        fuzz::Mismatch("the log was left as it is, yet the work file holds bytes");
    if (keptText != reference)
        fuzz::Mismatch("the work file is not the reference's kept part");
    return 0;
}
