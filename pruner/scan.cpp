// pruner/scan.cpp - the scanner for one search key. The key is looked for over the whole block at
// once, 64 positions at a time by three of its bytes (128 where the processor has AVX2), and only
// where it occurs does the scanner look for the line around it, so the cost does not grow with the
// number of lines. Every x86-64 processor has SSE2; elsewhere the standard library's search stands
// in. pruner/scan_dates.cpp scans for the keys of a set of dates.
#include "pruner/scan.h"

#include <bit>
#include <cstring>
#include <span>

#include "pruner/scan_lines.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TANSIVEX_AVX2 1
#endif

namespace pruner {
namespace {

// The vector instructions the searches are written in, one record for each width. EqualMask
// gives bit i set where at[i] equals byte; RoundMayHold tests a whole round. Each loads,
// broadcasts and compares in one call so that no vector crosses a call: the template that calls Avx2::EqualMask is not itself compiled for
// AVX2, and a 32-byte vector passed between the two would change the calling convention.
#if defined(__SSE2__)
struct Sse2 {
    using RoundMask = std::uint32_t;  // the candidates of two vectors
    static constexpr std::size_t Width = 16;
    static std::uint32_t EqualMask(const char* at, char byte)
    {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(byte))));
    }
    // The positions a round looks at before it looks at any one of them: as many as memchr
    // takes at a time, so that a round without a candidate costs one test.
    static constexpr std::size_t Round = 4 * Width;
    // True when some position p of here to here + Round - 1 holds the key's first byte, its byte
    // at filter and its last byte: the union of the round's CandidateMasks, tested once.
    static bool RoundMayHold(const char* here, std::string_view key, std::size_t filter)
    {
        const __m128i first = _mm_set1_epi8(key.front());
        const __m128i middle = _mm_set1_epi8(key[filter]);
        const __m128i last = _mm_set1_epi8(key.back());
        __m128i any = _mm_setzero_si128();
        for (std::size_t i = 0; i < Round; i += Width) {
            const char* at = here + i;
            const __m128i a = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), first);
            const __m128i b = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + filter)), middle);
            const __m128i c =
                _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + key.size() - 1)), last);
            any = _mm_or_si128(any, _mm_and_si128(_mm_and_si128(a, b), c));
        }
        return _mm_movemask_epi8(any) != 0;
    }
    // True when some position p of here to here + Round - 1 holds a CR that no LF follows, the
    // byte at here + Round included.
    static bool RoundHasLoneCr(const char* here)
    {
        const __m128i cr = _mm_set1_epi8(Cr);
        const __m128i lf = _mm_set1_epi8(Lf);
        __m128i any = _mm_setzero_si128();
        for (std::size_t i = 0; i < Round; i += Width) {
            const __m128i crs = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(here + i)), cr);
            const __m128i lfs = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(here + i + 1)), lf);
            any = _mm_or_si128(any, _mm_andnot_si128(lfs, crs));
        }
        return _mm_movemask_epi8(any) != 0;
    }
};
#endif
#if defined(TANSIVEX_AVX2)
struct Avx2 {
    using RoundMask = std::uint64_t;
    static constexpr std::size_t Width = 32;
    __attribute__((target("avx2"))) static std::uint32_t EqualMask(const char* at, char byte)
    {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(byte))));
    }
    static constexpr std::size_t Round = 4 * Width;
    __attribute__((target("avx2"))) static bool RoundMayHold(const char* here, std::string_view key,
                                                             std::size_t filter)
    {
        const __m256i first = _mm256_set1_epi8(key.front());
        const __m256i middle = _mm256_set1_epi8(key[filter]);
        const __m256i last = _mm256_set1_epi8(key.back());
        __m256i any = _mm256_setzero_si256();
        for (std::size_t i = 0; i < Round; i += Width) {
            const char* at = here + i;
            const __m256i a = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), first);
            const __m256i b =
                _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + filter)), middle);
            const __m256i c =
                _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + key.size() - 1)), last);
            any = _mm256_or_si256(any, _mm256_and_si256(_mm256_and_si256(a, b), c));
        }
        return _mm256_testz_si256(any, any) == 0;
    }
    __attribute__((target("avx2"))) static bool RoundHasLoneCr(const char* here)
    {
        const __m256i cr = _mm256_set1_epi8(Cr);
        const __m256i lf = _mm256_set1_epi8(Lf);
        __m256i any = _mm256_setzero_si256();
        for (std::size_t i = 0; i < Round; i += Width) {
            const __m256i crs = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(here + i)), cr);
            const __m256i lfs =
                _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(here + i + 1)), lf);
            any = _mm256_or_si256(any, _mm256_andnot_si256(lfs, crs));
        }
        return _mm256_testz_si256(any, any) == 0;
    }
};
#endif

// The offset in the key of the third byte the rounds of FindKey test, besides the first and the
// last: the last digit of the day where the format places it, else the key's middle byte.
// Right for any byte: a position that holds the key holds each of its bytes, this one too, so
// the test never turns away an occurrence, and every position it lets through is still
// compared in full. Why the day: before the cut-off day a log is mostly stamps of the same
// month and year, and these agree with the key in its first and last bytes (the "0" of a
// month, the last digit of a year, a literal) and in most others; the last digit of the day
// takes ten values from one day to the next, so only about one stamp in ten of the earlier
// days gets through, where the tens digit would let one in three through and the first or
// last byte nearly all. Why that is faster: testing one byte costs the rounds the same
// whichever it is, but every position let through costs a full comparison and a mispredicted
// branch.
std::size_t FilterOffset(const LogTypeRule& rule, std::size_t keyLength)
{
    const std::span<const KeyPart> parts = rule.keyFormat;
    std::size_t day = 0;
    while (day < parts.size() && parts[day].piece != Piece::TwoDigitDay && parts[day].piece != Piece::Day)
        ++day;
    std::size_t offset = keyLength / 2;
    const std::size_t before = FixedWidth(parts.first(day));
    const std::size_t after = day < parts.size() ? FixedWidth(parts.subspan(day + 1)) : NoMatch;
    if (day < parts.size() && parts[day].piece == Piece::TwoDigitDay && before != NoMatch)
        offset = before + 1;
    else if (after != NoMatch && after < keyLength)
        offset = keyLength - 1 - after;
    return offset < keyLength ? offset : keyLength / 2;
}

#if defined(__SSE2__)
// Bit i set where position here + i holds the key's first and last bytes and its byte at filter.
template <typename Vectors>
std::uint32_t CandidateMask(const char* here, std::string_view key, std::size_t filter)
{
    return Vectors::EqualMask(here, key.front()) & Vectors::EqualMask(here + filter, key[filter]) &
           Vectors::EqualMask(here + key.size() - 1, key.back());
}

// The rounds of FindKey over vectors of one width: each round looks at the Round positions at
// to at + Round - 1, and every byte it loads lies in the text. A round that may hold a candidate
// is looked at again two vectors at a time, and only a candidate is compared in full. Answers the offset of the key, or NoMatch with at moved on to the first
// position the rounds have not looked at.
template <typename Vectors>
std::size_t FindKeyInRounds(std::string_view text, std::string_view key, std::size_t filter, std::size_t& at)
{
    using Mask = typename Vectors::RoundMask;
    constexpr std::size_t Width = Vectors::Width;
    const std::size_t lastStart = text.size() - key.size();
    const char* bytes = text.data();
    const std::size_t middle = key.size() < 2 ? 0 : key.size() - 2;
    constexpr std::size_t Round = Vectors::Round;
    for (; at + Round - 1 <= lastStart; at += Round) {
        const char* here = bytes + at;
        if (!Vectors::RoundMayHold(here, key, filter))
            continue;
        for (std::size_t pair = 0; pair < Round; pair += 2 * Width) {
            Mask hits = CandidateMask<Vectors>(here + pair, key, filter) |
                        Mask{CandidateMask<Vectors>(here + pair + Width, key, filter)} << Width;
            for (; hits != 0; hits &= hits - 1) {
                const std::size_t candidate = at + pair + static_cast<std::size_t>(std::countr_zero(hits));
                if (std::memcmp(bytes + candidate + 1, key.data() + 1, middle) == 0)
                    return candidate;
            }
        }
    }
    return NoMatch;
}
#endif

#if defined(__SSE2__)
// The rounds of FindLoneCr: each looks at the CRs of the Round positions at to at + Round - 1 and
// at the bytes after them, all in the text, and only a round that holds a lone CR is looked at
// again, a vector at a time. Answers its offset, or NoMatch with at moved on to the first position
// the rounds have not looked at.
template <typename Vectors>
std::size_t FindLoneCrInRounds(std::string_view text, std::size_t& at)
{
    constexpr std::size_t Width = Vectors::Width;
    constexpr std::size_t Round = Vectors::Round;
    for (; at + Round + 1 <= text.size(); at += Round) {
        const char* here = text.data() + at;
        if (!Vectors::RoundHasLoneCr(here))
            continue;
        for (std::size_t i = 0; i < Round; i += Width) {
            const std::uint32_t lone = Vectors::EqualMask(here + i, Cr) & ~Vectors::EqualMask(here + i + 1, Lf);
            if (lone != 0)
                return at + i + static_cast<std::size_t>(std::countr_zero(lone));
        }
    }
    return NoMatch;
}
#endif

#if defined(TANSIVEX_AVX2)
// The build assumes no more than SSE2, so whether the processor (and the system, which must
// save the wider registers) allows AVX2 is asked once, at start-up. The runtime's own set-up
// of the answer may not have run yet when this does, hence the explicit initialisation.
bool ProcessorHasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}
const bool HasAvx2 = ProcessorHasAvx2();

// The AVX2 rounds, compiled for AVX2. flatten pulls Avx2::EqualMask into the loop: gcc would
// not inline it into the template on its own, the template not being compiled for AVX2.
__attribute__((target("avx2"), flatten)) std::size_t FindKeyInAvx2Rounds(std::string_view text, std::string_view key,
                                                                         std::size_t filter, std::size_t& at)
{
    return FindKeyInRounds<Avx2>(text, key, filter, at);
}

// The same for the lone CRs.
__attribute__((target("avx2"), flatten)) std::size_t FindLoneCrInAvx2Rounds(std::string_view text, std::size_t& at)
{
    return FindLoneCrInRounds<Avx2>(text, at);
}
#endif

// The first offset at or after from where key occurs in text, or NoMatch. The rounds of 64
// positions (with AVX2) or 32 go as far as whole rounds fit; the standard library's search
// takes the rest, and the whole text where there is no SSE2.
std::size_t FindKey(std::string_view text, std::string_view key, std::size_t filter, std::size_t from)
{
    const std::size_t length = key.size();
    if (length == 0 || length > text.size() || from > text.size() - length)
        return length == 0 && from <= text.size() ? from : NoMatch;
    std::size_t at = from;
#if defined(TANSIVEX_AVX2)
    if (HasAvx2) {
        const std::size_t found = FindKeyInAvx2Rounds(text, key, filter, at);
        if (found != NoMatch)
            return found;
    }
#endif
#if defined(__SSE2__)
    const std::size_t found = FindKeyInRounds<Sse2>(text, key, filter, at);
    if (found != NoMatch)
        return found;
#else
    static_cast<void>(filter);
#endif
    const std::size_t rest = text.find(key, at);
    return rest == std::string_view::npos ? NoMatch : rest;
}

}  // namespace

std::size_t FindFirstMatchingLine(std::string_view text, std::string_view key, const LogTypeRule& rule)
{
    return FindFirstMatchingLine(text, key, rule, BlockStart::AtLineStart, BlockEnd::AtTextEnd);
}

std::size_t FindFirstMatchingLine(std::string_view text, std::string_view key, const LogTypeRule& rule,
                                  BlockStart start, BlockEnd end)
{
    // A window of another width than the key never holds it, and no line holds a CR.
    if (rule.matchRule == MatchRule::Window && key.size() != rule.windowCount)
        return NoMatch;
    if (key.find(Cr) != std::string_view::npos)
        return NoMatch;
    const std::size_t filter = FilterOffset(rule, key.size());
    for (std::size_t at = FindKey(text, key, filter, 0); at != NoMatch; at = FindKey(text, key, filter, at + 1)) {
        const std::size_t lineStart = MatchedLineStart(text, key.size(), rule, at, start, end);
        if (lineStart != NoMatch)
            return lineStart;
    }
    return NoMatch;
}

std::size_t FindLastCr(std::string_view text)
{
    std::size_t end = text.size();
#if defined(__SSE2__)
    for (; end >= Sse2::Width; end -= Sse2::Width) {
        const std::uint32_t hits = Sse2::EqualMask(text.data() + end - Sse2::Width, Cr);
        if (hits != 0)
            return end - Sse2::Width + static_cast<std::size_t>(31 - std::countl_zero(hits));
    }
#endif
    const std::size_t found = text.substr(0, end).rfind(Cr);
    return found == std::string_view::npos ? NoMatch : found;
}

std::size_t FindLoneCr(std::string_view text, std::size_t from)
{
    std::size_t at = from;
#if defined(TANSIVEX_AVX2)
    if (HasAvx2) {
        const std::size_t found = FindLoneCrInAvx2Rounds(text, at);
        if (found != NoMatch)
            return found;
    }
#endif
#if defined(__SSE2__)
    const std::size_t found = FindLoneCrInRounds<Sse2>(text, at);
    if (found != NoMatch)
        return found;
    // What is left of the text, shorter than a round, a vector at a time: the CRs of positions at
    // to at + 15 and the bytes after them.
    for (; at + Sse2::Width + 1 <= text.size(); at += Sse2::Width) {
        const char* here = text.data() + at;
        const std::uint32_t lone = Sse2::EqualMask(here, Cr) & ~Sse2::EqualMask(here + 1, Lf);
        if (lone != 0)
            return at + static_cast<std::size_t>(std::countr_zero(lone));
    }
#endif
    for (; at + 1 < text.size(); ++at) {
        if (text[at] == Cr && text[at + 1] != Lf)
            return at;
    }
    return text.size();
}

}  // namespace pruner
