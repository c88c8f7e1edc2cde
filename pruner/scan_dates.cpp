// pruner/scan_dates.cpp - the scanner for the keys of a set of dates. They cannot be looked for
// one by one: there a stamp is read where a key may stand, after a look at its first bytes, and
// its date looked up in the set.
#include "pruner/scan.h"

#include <array>
#include <bit>
#include <cstdint>
#include <span>

#include "calendar/text.h"
#include "pruner/scan_lines.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pruner {
namespace {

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

// Where a line of the text ends: at its CR, at the end of the text, or at the end of a block
// after which the text goes on, so that the line may go on too.
enum class LineEnding : std::uint8_t { AtCr, AtTextEnd, Undecided };
struct DatedLine {
    std::size_t start;  // its first byte
    std::size_t end;    // its CR, or the text's end
    LineEnding ending;
};

// The line of text carries a date key where the rule puts it, for a rule that anchors keys to the
// line's start.
bool LineCarriesDateKey(std::string_view text, DatedLine at, const DateKeys& keys, const LogTypeRule& rule)
{
    const std::string_view line = text.substr(0, at.end);
    switch (rule.matchRule) {
    case MatchRule::Prefix:
        return MayHoldLeading(line, at.start, keys) &&
               ReadsDateKey(line, at.start, rule.keyFormat, {0, 0, 0, 0}, keys, NoMatch);
    case MatchRule::WholeLine:
        // A line that reaches the block's end may go on in the next.
        if (at.ending == LineEnding::Undecided)
            return false;
        return MayHoldLeading(line, at.start, keys) &&
               ReadsDateKey(line, at.start, rule.keyFormat, {0, 0, 0, 0}, keys, at.end);
    case MatchRule::Window: {
        const std::size_t first = at.start + rule.windowStart - std::size_t{1};
        if (rule.windowStart == 0 || first + rule.windowCount > at.end)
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
                LineCarriesDateKey(text, {lineStart, cr, LineEnding::AtCr}, keys, rule))
                return lineStart;
            lineStart = cr + 1 < text.size() && text[cr + 1] == Lf ? cr + 2 : cr + 1;
            atLine = true;
        }
    }
    const LineEnding last = end == BlockEnd::AtTextEnd ? LineEnding::AtTextEnd : LineEnding::Undecided;
    if (atLine && lineStart < text.size() && LineCarriesDateKey(text, {lineStart, text.size(), last}, keys, rule))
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

}  // namespace pruner
