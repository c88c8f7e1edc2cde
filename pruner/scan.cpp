// pruner/scan.cpp - the scanner. The key is looked for over the whole block at once, 64
// positions at a time by three of its bytes (128 where the processor has AVX2), and only where it
// occurs does the scanner look for the line around it, so the cost does not grow with the number
// of lines. Every x86-64 processor has SSE2; elsewhere the standard library's search stands in.
// The keys of a set of dates cannot be looked for one by one: there a stamp is read where a key
// may stand, after a look at its first bytes, and its date looked up in the set.
#include "pruner/scan.h"

#include <array>
#include <bit>
#include <cstring>
#include <span>

#include "calendar/text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TANSIVEX_AVX2 1
#endif

namespace pruner {
namespace {

constexpr char Cr = '\r';
constexpr char Lf = '\n';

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
};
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

// The start of the line whose key occurrence at offset at, keyLength bytes long, satisfies the
// rule, or NoMatch.
std::size_t MatchedLineStart(std::string_view text, std::size_t keyLength, const LogTypeRule& rule,
                             std::size_t at, BlockStart start, BlockEnd end)
{
    switch (rule.matchRule) {
    case MatchRule::Anywhere:
        // A key that begins with the LF of a CR LF pair begins in a line end, not in a line.
        if (at > 0 && text[at - 1] == Cr && text[at] == Lf)
            return NoMatch;
        return LineStartOf(text, at);
    case MatchRule::Prefix:
        return IsLineStart(text, at, start) ? at : NoMatch;
    case MatchRule::WholeLine: {
        if (!IsLineStart(text, at, start))
            return NoMatch;
        const std::size_t after = at + keyLength;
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


// ---- stamps of a set of dates --------------------------------------------------------------

bool IsDigit(char byte)
{
    return byte >= '0' && byte <= '9';
}

// The index of the name that text begins with, or NoMatch.
template <std::size_t Count>
std::size_t NameAt(std::string_view text, const std::array<std::string_view, Count>& names)
{
    for (std::size_t name = 0; name < Count; ++name) {
        if (text.starts_with(names[name]))
            return name;
    }
    return NoMatch;
}

// Puts a number read for a piece into its field; false for a value no date has, so that the
// codes of the fields stay in their bits.
bool SetNumber(calendar::CutoffDate& fields, Piece piece, std::uint16_t value)
{
    switch (piece) {
    case Piece::TwoDigitDay:
    case Piece::Day:
        fields.day = value;
        return value <= 31;
    case Piece::TwoDigitMonth:
    case Piece::Month:
        fields.month = value;
        return value <= 12;
    case Piece::TwoDigitYear:
    case Piece::Year:
        fields.yy = value;
        return value <= 99;
    case Piece::FourDigitYear:
        // The century rule read backwards: only 1990 to 2089 are written.
        fields.yy = static_cast<std::uint16_t>(value >= 2000 ? value - 2000 : value - 1900);
        return value >= 1990 && value <= 2089;
    case Piece::Text:
    case Piece::DayName:
    case Piece::MonthName:
        break;
    }
    return false;
}

// The number of digits digits at the start of text, or NoMatch when they are not all there.
std::size_t DigitsAt(std::string_view text, std::size_t digits)
{
    if (text.size() < digits)
        return NoMatch;
    std::size_t value = 0;
    for (std::size_t at = 0; at < digits; ++at) {
        if (!IsDigit(text[at]))
            return NoMatch;
        value = value * 10 + static_cast<std::size_t>(text[at] - '0');
    }
    return value;
}

// True when text from offset at holds, piece by piece from parts on, the key of a date the set
// holds, and that key ends at wantEnd (anywhere for NoMatch). A number without leading zeros may
// be one digit long or two, so both readings are tried: the keys of both lengths are looked for.
bool ReadsDateKey(std::string_view text, std::size_t at, std::span<const KeyPart> parts,
                  calendar::CutoffDate fields, const DateKeys& keys, std::size_t wantEnd)
{
    if (parts.empty())
        return (wantEnd == NoMatch || at == wantEnd) && keys.codes.test(DateCode(fields));
    const KeyPart& part = parts.front();
    const std::span<const KeyPart> rest = parts.subspan(1);
    const std::string_view here = text.substr(at);
    switch (part.piece) {
    case Piece::Text:
        return here.starts_with(part.text) && ReadsDateKey(text, at + part.text.size(), rest, fields, keys, wantEnd);
    case Piece::DayName: {
        const std::size_t name = NameAt(here, calendar::DayNames);
        fields.weekday = static_cast<std::uint16_t>(name);
        return name != NoMatch && ReadsDateKey(text, at + 3, rest, fields, keys, wantEnd);
    }
    case Piece::MonthName: {
        const std::size_t name = NameAt(here, calendar::MonthNames);
        fields.month = static_cast<std::uint16_t>(name + 1);
        return name != NoMatch && ReadsDateKey(text, at + 3, rest, fields, keys, wantEnd);
    }
    case Piece::TwoDigitDay:
    case Piece::TwoDigitMonth:
    case Piece::TwoDigitYear:
    case Piece::FourDigitYear: {
        const std::size_t width = part.piece == Piece::FourDigitYear ? 4 : 2;
        const std::size_t value = DigitsAt(here, width);
        return value != NoMatch && SetNumber(fields, part.piece, static_cast<std::uint16_t>(value)) &&
               ReadsDateKey(text, at + width, rest, fields, keys, wantEnd);
    }
    case Piece::Day:
    case Piece::Month:
    case Piece::Year: {
        const std::size_t one = DigitsAt(here, 1);
        if (one == NoMatch)
            return false;
        calendar::CutoffDate oneDigit = fields;
        if (SetNumber(oneDigit, part.piece, static_cast<std::uint16_t>(one)) &&
            ReadsDateKey(text, at + 1, rest, oneDigit, keys, wantEnd))
            return true;
        // No leading zero: "07" is no reading of 7.
        const std::size_t two = DigitsAt(here, 2);
        return one != 0 && two != NoMatch && SetNumber(fields, part.piece, static_cast<std::uint16_t>(two)) &&
               ReadsDateKey(text, at + 2, rest, fields, keys, wantEnd);
    }
    }
    return false;
}

// The fewest and the most bytes a piece of a key takes.
struct Widths { std::size_t least, most; };
Widths PieceWidths(const KeyPart& part)
{
    const std::size_t fixed = FixedWidth(part);
    return fixed == NoMatch ? Widths{1, 2} : Widths{fixed, fixed};
}

// Bit i set where text[base + i] is byte, for the 64 bytes from base, or as many as the text
// still has.
std::uint64_t ByteBits(std::string_view text, std::size_t base, char byte)
{
#if defined(__SSE2__)
    if (base + 64 <= text.size()) {
        const __m128i wanted = _mm_set1_epi8(byte);
        std::uint64_t bits = 0;
        for (std::size_t i = 0; i < 64; i += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + base + i));
            bits |= std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)))} << i;
        }
        return bits;
    }
#endif
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < 64 && base + i < text.size(); ++i)
        bits |= std::uint64_t{text[base + i] == byte} << i;
    return bits;
}

// False when the keys' stretch of fixed width (DateKeys::leading) cannot begin at offset at: a
// byte that no key holds there, or a text too short for it. Most places fail at the first or
// second byte.
bool MayHoldLeading(std::string_view text, std::size_t at, const DateKeys& keys)
{
    if (at + keys.leadingCount > text.size())
        return false;
    for (std::size_t offset = 0; offset < keys.leadingCount; ++offset) {
        if (!keys.leading[offset][static_cast<unsigned char>(text[at + offset])])
            return false;
    }
    return true;
}

// The line of text from lineStart to lineEnd (its CR, or the text's end: hasEnd false) carries a
// date key where the rule puts it, for a rule that anchors keys to the line's start.
bool LineCarriesDateKey(std::string_view text, std::size_t lineStart, std::size_t lineEnd, bool hasEnd,
                        const DateKeys& keys, const LogTypeRule& rule, BlockEnd end)
{
    const std::string_view line = text.substr(0, lineEnd);
    switch (rule.matchRule) {
    case MatchRule::Prefix:
        return MayHoldLeading(line, lineStart, keys) &&
               ReadsDateKey(line, lineStart, rule.keyFormat, {0, 0, 0, 0}, keys, NoMatch);
    case MatchRule::WholeLine:
        // A line that reaches the block's end may go on in the next.
        if (!hasEnd && end == BlockEnd::TextGoesOn)
            return false;
        return MayHoldLeading(line, lineStart, keys) &&
               ReadsDateKey(line, lineStart, rule.keyFormat, {0, 0, 0, 0}, keys, lineEnd);
    case MatchRule::Window: {
        const std::size_t first = lineStart + rule.windowStart - std::size_t{1};
        if (rule.windowStart == 0 || first + rule.windowCount > lineEnd)
            return false;
        return MayHoldLeading(line, first, keys) &&
               ReadsDateKey(line, first, rule.keyFormat, {0, 0, 0, 0}, keys, first + rule.windowCount);
    }
    case MatchRule::Anywhere:
        break;
    }
    return false;
}

// The rules that anchor a key to the line: the CRs are found 64 bytes at a time, and each line,
// from after one CR (and its LF) to the next, is looked at where its key would stand.
std::size_t FindFirstDatedLineStart(std::string_view text, const DateKeys& keys, const LogTypeRule& rule,
                                    BlockStart start, BlockEnd end)
{
    // Where in a line its key begins; the look at its first bytes rules out most lines at once.
    const std::size_t keyColumn = rule.matchRule == MatchRule::Window && rule.windowStart > 0 ? rule.windowStart - 1u : 0;
    std::size_t lineStart = 0;
    bool atLine = start == BlockStart::AtLineStart;
    for (std::size_t base = 0; base < text.size(); base += 64) {
        for (std::uint64_t crs = ByteBits(text, base, Cr); crs != 0; crs &= crs - 1) {
            const std::size_t cr = base + static_cast<std::size_t>(std::countr_zero(crs));
            if (atLine && MayHoldLeading(text, lineStart + keyColumn, keys) &&
                LineCarriesDateKey(text, lineStart, cr, true, keys, rule, end))
                return lineStart;
            lineStart = cr + 1 < text.size() && text[cr + 1] == Lf ? cr + 2 : cr + 1;
            atLine = true;
        }
    }
    if (atLine && lineStart < text.size() && LineCarriesDateKey(text, lineStart, text.size(), false, keys, rule, end))
        return lineStart;
    return NoMatch;
}

// True when no format's first literal begins with a byte that a number or a name can hold.
constexpr bool FirstLiteralsStandApart()
{
    for (const LogTypeRule& rule : LogTypes) {
        for (const KeyPart& part : rule.keyFormat) {
            if (part.piece != Piece::Text || part.text.empty())
                continue;
            const char first = part.text.front();
            if ((first >= '0' && first <= '9') || (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z'))
                return false;
            break;
        }
    }
    return true;
}
static_assert(FirstLiteralsStandApart(), "a stamp found later could begin before one found first");

// Anywhere: a stamp is read wherever its format's first literal stands at a possible distance
// from the key's start, the literal's first byte found 64 bytes at a time; a format without a literal
// is read at every offset. The first stamp found is the text's first: one that began before it
// and reached further would hold this literal's byte among its numbers or names.
std::size_t FindFirstDatedLineAnywhere(std::string_view text, const DateKeys& keys, const LogTypeRule& rule,
                                       BlockStart start, BlockEnd end)
{
    const std::span<const KeyPart> parts = rule.keyFormat;
    const auto lineOfKeyAt = [&](std::size_t keyStart) {
        if (!ReadsDateKey(text, keyStart, parts, {0, 0, 0, 0}, keys, NoMatch))
            return NoMatch;
        return MatchedLineStart(text, 0, rule, keyStart, start, end);
    };
    Widths before{0, 0};
    std::size_t literal = 0;
    for (; literal < parts.size() && (parts[literal].piece != Piece::Text || parts[literal].text.empty()); ++literal) {
        before.least += PieceWidths(parts[literal]).least;
        before.most += PieceWidths(parts[literal]).most;
    }
    if (literal == parts.size()) {
        for (std::size_t keyStart = 0; keyStart < text.size(); ++keyStart) {
            const std::size_t line = MayHoldLeading(text, keyStart, keys) ? lineOfKeyAt(keyStart) : NoMatch;
            if (line != NoMatch)
                return line;
        }
        return NoMatch;
    }
    const char anchor = parts[literal].text.front();
    for (std::size_t base = 0; base < text.size(); base += 64) {
        for (std::uint64_t anchors = ByteBits(text, base, anchor); anchors != 0; anchors &= anchors - 1) {
            const std::size_t at = base + static_cast<std::size_t>(std::countr_zero(anchors));
            if (!MayHoldLeading(text, at, keys))
                continue;
            for (std::size_t width = before.most + 1; width-- > before.least;) {
                const std::size_t line = width <= at ? lineOfKeyAt(at - width) : NoMatch;
                if (line != NoMatch)
                    return line;
            }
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

std::size_t FindFirstDatedLine(std::string_view text, const DateKeys& keys, const LogTypeRule& rule)
{
    return FindFirstDatedLine(text, keys, rule, BlockStart::AtLineStart, BlockEnd::AtTextEnd);
}

std::size_t FindFirstDatedLine(std::string_view text, const DateKeys& keys, const LogTypeRule& rule,
                               BlockStart start, BlockEnd end)
{
    if (rule.matchRule == MatchRule::Anywhere)
        return FindFirstDatedLineAnywhere(text, keys, rule, start, end);
    return FindFirstDatedLineStart(text, keys, rule, start, end);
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
#if defined(__SSE2__)
    // Each round looks at the CRs of positions at to at + 15 and at the bytes after them.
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
