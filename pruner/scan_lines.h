// pruner/scan_lines.h - what the key scanner and the date scanner share: the bytes of a line end,
// where a line starts, which line a key found at an offset belongs to under the rule's match rule,
// and the widths of key parts. Only the scanner's own files include it; the rest of the program
// includes pruner/scan.h.
#pragma once
#include <cstddef>
#include <span>
#include <string_view>

#include "pruner/log_types.h"
#include "pruner/scan.h"

namespace pruner {

inline constexpr char Cr = '\r';
inline constexpr char Lf = '\n';

// The width of a key part, or NoMatch for a number whose width depends on its value.
inline std::size_t FixedWidth(const KeyPart& part)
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
inline std::size_t FixedWidth(std::span<const KeyPart> parts)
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

// True when a line begins at offset at of text. The LF of a CR LF pair is still the line end,
// so the line begins after it, not on it.
inline bool IsLineStart(std::string_view text, std::size_t at, BlockStart start)
{
    if (at == 0)
        return start == BlockStart::AtLineStart;
    if (text[at - 1] == Cr)
        return text[at] != Lf;
    return text[at - 1] == Lf && at >= 2 && text[at - 2] == Cr;
}

// The start of the line that holds offset at, which is not the LF of a line end.
inline std::size_t LineStartOf(std::string_view text, std::size_t at)
{
    const std::size_t cr = FindLastCr(text.substr(0, at));
    if (cr == NoMatch)
        return 0;
    const std::size_t next = cr + 1;
    return text[next] == Lf ? next + 1 : next;
}

// The start of the line whose key occurrence at offset at, keyLength bytes long, satisfies the
// rule, or NoMatch.
inline std::size_t MatchedLineStart(std::string_view text, std::size_t keyLength, const LogTypeRule& rule,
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

}  // namespace pruner
