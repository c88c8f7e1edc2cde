// pruner/scan.cpp - the scanner. The key is looked for over the whole block at once, 32
// positions at a time by three of its bytes, and only where it occurs does the scanner look for
// the line around it, so the cost does not grow with the number of lines. Every x86-64 processor
// has SSE2; elsewhere the standard library's search stands in.
#include "pruner/scan.h"

#include <bit>
#include <cstring>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TANSIVEX_AVX2 1
#endif

namespace pruner {
namespace {

constexpr char Cr = '\r';
constexpr char Lf = '\n';

#if defined(__SSE2__)
__m128i Load(const char* at)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

std::uint32_t EqualMask(__m128i bytes, __m128i wanted)
{
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)));
}
#endif

// The width of a key part, or NoMatch for a number whose width depends on its value.
std::size_t FixedWidth(const KeyPart& part)
{
    switch (part.piece) {
    case Piece::Text:
        return part.text.size();
    case Piece::DayName:
    case Piece::MonthName:
        return 3;
    case Piece::TwoDigitDay:
    case Piece::TwoDigitMonth:
    case Piece::TwoDigitYear:
        return 2;
    case Piece::FourDigitYear:
        return 4;
    case Piece::Day:
    case Piece::Month:
    case Piece::Year:
        break;
    }
    return NoMatch;
}

// The total width of parts, or NoMatch when one of them has no fixed width.
std::size_t FixedWidth(std::span<const KeyPart> parts)
{
    std::size_t width = 0;
    for (const KeyPart& part : parts) {
        const std::size_t partWidth = FixedWidth(part);
        if (partWidth == NoMatch)
            return NoMatch;
        width += partWidth;
    }
    return width;
}

// Where the last digit of the day stands in a key of the rule's format. The lines of one log
// mostly agree in everything but their stamps' dates, and from line to line it is the day that
// changes, so that byte rules out far more positions than the key's first or last byte. When
// the format does not tell, the key's middle byte serves; any byte of the key gives the same
// answers, only at another speed.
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

#if defined(TANSIVEX_AVX2)
// The processor's AVX2 instructions, where it has them, look at 64 positions a round instead of
// 32; the build itself assumes no more than SSE2, so the choice is made once, at run time.
const bool HasAvx2 = __builtin_cpu_supports("avx2");

std::uint64_t EqualMask64(const char* at, __m256i wanted) __attribute__((target("avx2")));
std::uint64_t EqualMask64(const char* at, __m256i wanted)
{
    const auto low = static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), wanted)));
    const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32)), wanted)));
    return static_cast<std::uint64_t>(high) << 32 | low;
}

// The rounds of FindKey with AVX2: the offset of the key, or NoMatch with at moved on to the
// first position it has not looked at.
std::size_t FindKeyWide(std::string_view text, std::string_view key, std::size_t filter, std::size_t& at)
    __attribute__((target("avx2")));
std::size_t FindKeyWide(std::string_view text, std::string_view key, std::size_t filter, std::size_t& at)
{
    const std::size_t length = key.size();
    const std::size_t lastStart = text.size() - length;
    const char* bytes = text.data();
    const __m256i first = _mm256_set1_epi8(key.front());
    const __m256i inner = _mm256_set1_epi8(key[filter]);
    const __m256i last = _mm256_set1_epi8(key.back());
    const std::size_t middle = length < 2 ? 0 : length - 2;
    for (; at + 63 <= lastStart; at += 64) {
        const char* here = bytes + at;
        std::uint64_t hits = EqualMask64(here, first) & EqualMask64(here + filter, inner) &
                             EqualMask64(here + length - 1, last);
        for (; hits != 0; hits &= hits - 1) {
            const std::size_t candidate = at + static_cast<std::size_t>(std::countr_zero(hits));
            if (std::memcmp(bytes + candidate + 1, key.data() + 1, middle) == 0)
                return candidate;
        }
    }
    return NoMatch;
}
#endif

// The first offset at or after from where key occurs in text, or NoMatch. A position is only
// compared in full when the key's first and last bytes and its byte at filter all stand where
// they should.
std::size_t FindKey(std::string_view text, std::string_view key, std::size_t filter, std::size_t from)
{
    const std::size_t length = key.size();
    if (length == 0 || length > text.size() || from > text.size() - length)
        return length == 0 && from <= text.size() ? from : NoMatch;
    std::size_t at = from;
#if defined(TANSIVEX_AVX2)
    if (HasAvx2) {
        const std::size_t found = FindKeyWide(text, key, filter, at);
        if (found != NoMatch)
            return found;
    }
#endif
#if defined(__SSE2__)
    const std::size_t lastStart = text.size() - length;
    const char* bytes = text.data();
    const __m128i first = _mm_set1_epi8(key.front());
    const __m128i inner = _mm_set1_epi8(key[filter]);
    const __m128i last = _mm_set1_epi8(key.back());
    const std::size_t middle = length < 2 ? 0 : length - 2;
    // Each round looks at the 32 positions at to at + 31; every byte it loads lies in the text.
    for (; at + 31 <= lastStart; at += 32) {
        const char* here = bytes + at;
        const char* within = here + filter;
        const char* there = here + length - 1;
        const std::uint32_t low = EqualMask(Load(here), first) & EqualMask(Load(within), inner) &
                                  EqualMask(Load(there), last);
        const std::uint32_t high = EqualMask(Load(here + 16), first) & EqualMask(Load(within + 16), inner) &
                                   EqualMask(Load(there + 16), last);
        for (std::uint32_t hits = low | high << 16; hits != 0; hits &= hits - 1) {
            const std::size_t candidate = at + static_cast<std::size_t>(std::countr_zero(hits));
            if (std::memcmp(bytes + candidate + 1, key.data() + 1, middle) == 0)
                return candidate;
        }
    }
#else
    static_cast<void>(filter);
#endif
    const std::size_t found = text.find(key, at);
    return found == std::string_view::npos ? NoMatch : found;
}

// True when a line begins at offset at of text. The LF of a CR LF pair is still the line end,
// so the line begins after it, not on it.
bool IsLineStart(std::string_view text, std::size_t at, BlockStart start)
{
    if (at == 0)
        return start == BlockStart::AtLineStart;
    if (text[at - 1] == Cr)
        return text[at] != Lf;
    return text[at - 1] == Lf && at >= 2 && text[at - 2] == Cr;
}

// The start of the line that holds offset at, which is not the LF of a line end.
std::size_t LineStartOf(std::string_view text, std::size_t at)
{
    const std::size_t cr = FindLastCr(text.substr(0, at));
    if (cr == NoMatch)
        return 0;
    const std::size_t next = cr + 1;
    return text[next] == Lf ? next + 1 : next;
}

// The start of the line whose key occurrence at offset at satisfies the rule, or NoMatch.
std::size_t MatchedLineStart(std::string_view text, std::string_view key, const LogTypeRule& rule,
                             std::size_t at, BlockStart start, BlockEnd end)
{
    switch (rule.matchRule) {
    case MatchRule::Anywhere:
        return LineStartOf(text, at);
    case MatchRule::Prefix:
        return IsLineStart(text, at, start) ? at : NoMatch;
    case MatchRule::WholeLine: {
        if (!IsLineStart(text, at, start))
            return NoMatch;
        const std::size_t after = at + key.size();
        if (after == text.size())
            return end == BlockEnd::AtTextEnd ? at : NoMatch;
        return text[after] == Cr ? at : NoMatch;
    }
    case MatchRule::Window: {
        const std::size_t before = rule.windowStart - std::size_t{1};
        if (rule.windowStart == 0 || at < before)
            return NoMatch;
        const std::size_t lineStart = at - before;
        if (!IsLineStart(text, lineStart, start))
            return NoMatch;
        return text.substr(lineStart, before).find(Cr) == std::string_view::npos ? lineStart : NoMatch;
    }
    }
    return NoMatch;
}

}  // namespace

std::size_t FindFirstMatchingLine(std::string_view text, std::string_view key, const LogTypeRule& rule)
{
    return FindFirstMatchingLine(text, key, rule, BlockStart::AtLineStart, BlockEnd::AtTextEnd);
}

std::size_t FindFirstMatchingLine(std::string_view text, std::string_view key, const LogTypeRule& rule,
                                  BlockStart start, BlockEnd end)
{
    // A window of another width than the key never holds it.
    if (rule.matchRule == MatchRule::Window && key.size() != rule.windowCount)
        return NoMatch;
    const std::size_t filter = FilterOffset(rule, key.size());
    for (std::size_t at = FindKey(text, key, filter, 0); at != NoMatch; at = FindKey(text, key, filter, at + 1)) {
        const std::size_t lineStart = MatchedLineStart(text, key, rule, at, start, end);
        if (lineStart != NoMatch)
            return lineStart;
    }
    return NoMatch;
}

std::size_t FindLastCr(std::string_view text)
{
    std::size_t end = text.size();
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8(Cr);
    for (; end >= 16; end -= 16) {
        const std::uint32_t hits = EqualMask(Load(text.data() + end - 16), cr);
        if (hits != 0)
            return end - 16 + static_cast<std::size_t>(31 - std::countl_zero(hits));
    }
#endif
    const std::size_t found = text.substr(0, end).rfind(Cr);
    return found == std::string_view::npos ? NoMatch : found;
}

std::size_t FindLoneCr(std::string_view text, std::size_t from)
{
    std::size_t at = from;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8(Cr);
    const __m128i lf = _mm_set1_epi8(Lf);
    // Each round looks at the CRs of positions at to at + 15 and at the bytes after them.
    for (; at + 17 <= text.size(); at += 16) {
        const char* here = text.data() + at;
        const std::uint32_t lone = EqualMask(Load(here), cr) & ~EqualMask(Load(here + 1), lf);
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
