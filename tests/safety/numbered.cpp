// tests/safety/numbered.cpp - reads what a writer appended to a log and counts its numbered
// lines ("W 00000001") in order: a gap is lost lines, a number that does not go up is a doubled
// line, and in the strict and lines forms any other bytes are corrupt lines.
//
//   numbered PREFIX strict|scan|lines WRITTEN < TEXT
//     strict: the text must be nothing but whole lines "PREFIX NNNNNNNN" CR LF.
//     scan:   every "PREFIX NNNNNNNN" standing alone (at a line start, after LF, CR or a blank)
//             is counted wherever it is; other bytes are skipped.
//     lines:  lines end at LF, CRs are dropped and empty lines skipped; each line is a whole
//             "PREFIX NNNNNNNN" or the pieces of lines a writer without a lock had cut in two:
//             the beginning of one, then the end of another (or a whole one), either of the two
//             alone. A piece is a cut line; its line counts as lost.
// Prints "found N lost N doubled N corrupt N last N cut N".
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

namespace {

constexpr std::size_t Digits = 8;

struct Tally {
    unsigned long found = 0;    // numbers that came in order
    unsigned long lost = 0;     // numbers skipped over
    unsigned long doubled = 0;  // numbers that did not go up
    unsigned long corrupt = 0;  // lines that are not writer lines (strict only)
    unsigned long last = 0;     // the highest number seen
    unsigned long cut = 0;      // pieces of lines cut in two (lines only)
};

void Count(Tally& tally, unsigned long number)
{
    if (number <= tally.last) {
        ++tally.doubled;
        return;
    }
    tally.lost += number - tally.last - 1;
    tally.last = number;
    ++tally.found;
}

// The number of "PREFIX NNNNNNNN" at text[at], or 0 when no such token stands there.
unsigned long TokenAt(const std::string& text, std::size_t at, const std::string& prefix, bool wholeLine)
{
    const std::size_t length = prefix.size() + 1 + Digits;
    if (text.compare(at, prefix.size(), prefix) != 0 || at + length > text.size() || text[at + prefix.size()] != ' ')
        return 0;
    unsigned long number = 0;
    for (std::size_t i = at + prefix.size() + 1; i < at + length; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return 0;
        number = number * 10 + static_cast<unsigned long>(text[i] - '0');
    }
    if (wholeLine)
        return text.compare(at + length, 2, "\r\n") == 0 ? number : 0;
    const char after = at + length < text.size() ? text[at + length] : '\n';
    return after == '\r' || after == '\n' || after == ' ' ? number : 0;
}

// Is piece a part of a line "PREFIX NNNNNNNN" that ends (atEnd) or begins where the line does?
bool FitsLine(std::string_view piece, const std::string& prefix, bool atEnd)
{
    const std::size_t length = prefix.size() + 1 + Digits;
    if (piece.size() > length)
        return false;
    const std::size_t from = atEnd ? length - piece.size() : 0;
    for (std::size_t i = 0; i < piece.size(); ++i) {
        const std::size_t at = from + i;
        const bool fits = at < prefix.size()    ? piece[i] == prefix[at]
                          : at == prefix.size() ? piece[i] == ' '
                                                : piece[i] >= '0' && piece[i] <= '9';
        if (!fits)
            return false;
    }
    return true;
}

// The highest number a line that begins with the piece can carry.
unsigned long HighestFor(std::string_view piece, const std::string& prefix)
{
    unsigned long number = 0;
    for (std::size_t i = prefix.size() + 1; i < prefix.size() + 1 + Digits; ++i)
        number = number * 10 + static_cast<unsigned long>(i < piece.size() ? piece[i] - '0' : 9);
    return number;
}

// One line that is not a whole writer line: a beginning, then an end or a whole line. The
// beginning must be of a line after the last one counted, or it was written twice.
bool TakePieces(std::string_view line, const std::string& prefix, Tally& tally)
{
    const std::size_t length = prefix.size() + 1 + Digits;
    // The longest beginning first: "W 000012" is the beginning of one line, not "W " and an end.
    for (std::size_t split = std::min(length - 1, line.size()) + 1; split-- > 0;) {
        const std::string_view beginning = line.substr(0, split);
        const std::string_view rest = line.substr(split);
        if (!FitsLine(beginning, prefix, false) || !FitsLine(rest, prefix, true))
            continue;
        const bool restWhole = rest.size() == length;
        if (beginning.empty() && restWhole)
            continue;
        if (!beginning.empty()) {
            if (HighestFor(beginning, prefix) <= tally.last)
                ++tally.doubled;
            ++tally.cut;
        }
        if (restWhole)
            Count(tally, TokenAt(std::string(rest), 0, prefix, false));
        else if (!rest.empty())
            ++tally.cut;
        return true;
    }
    return false;
}

void Lines(const std::string& text, const std::string& prefix, Tally& tally)
{
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
        at = end + 1;
        if (line.empty())
            continue;
        const unsigned long number = line.size() == prefix.size() + 1 + Digits ? TokenAt(line, 0, prefix, false) : 0;
        if (number != 0)
            Count(tally, number);
        else if (!TakePieces(line, prefix, tally))
            ++tally.corrupt;
    }
}

void Strict(const std::string& text, const std::string& prefix, Tally& tally)
{
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        const std::size_t next = end == std::string::npos ? text.size() : end + 2;
        const unsigned long number = TokenAt(text, at, prefix, true);
        if (number != 0 && next - at == prefix.size() + 1 + Digits + 2)
            Count(tally, number);
        else
            ++tally.corrupt;
        at = next;
    }
}

void Scan(const std::string& text, const std::string& prefix, Tally& tally)
{
    for (std::size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
        const char before = at == 0 ? '\n' : text[at - 1];
        if (before != '\n' && before != '\r' && before != ' ')
            continue;
        if (const unsigned long number = TokenAt(text, at, prefix, false))
            Count(tally, number);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc == 4 ? argv[2] : "";
    if (mode != "strict" && mode != "scan" && mode != "lines") {
        std::fprintf(stderr, "usage: numbered PREFIX strict|scan|lines WRITTEN < TEXT\n");
        return 2;
    }
    const std::string prefix = argv[1];
    const unsigned long written = std::strtoul(argv[3], nullptr, 10);
    const std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    Tally tally;
    if (mode == "strict")
        Strict(text, prefix, tally);
    else if (mode == "lines")
        Lines(text, prefix, tally);
    else
        Scan(text, prefix, tally);
    // Lines written after the last one found are lost too.
    if (written > tally.last)
        tally.lost += written - tally.last;
    std::printf("found %lu lost %lu doubled %lu corrupt %lu last %lu cut %lu\n", tally.found, tally.lost,
                tally.doubled, tally.corrupt, tally.last, tally.cut);
    return 0;
}
