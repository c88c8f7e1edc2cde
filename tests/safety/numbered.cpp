// tests/safety/numbered.cpp - reads what a writer appended to a log and counts its numbered
// lines ("W 00000001") in order: a gap is lost lines, a number that does not go up is a doubled
// line, and in the strict form any other bytes are corrupt lines.
//
//   numbered PREFIX strict|scan WRITTEN < TEXT
//     strict: the text must be nothing but whole lines "PREFIX NNNNNNNN" CR LF.
//     scan:   every "PREFIX NNNNNNNN" standing alone (at a line start, after LF, CR or a blank)
//             is counted wherever it is; other bytes are skipped.
// Prints "found N lost N doubled N corrupt N last N".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>

namespace {

constexpr std::size_t Digits = 8;

struct Tally {
    unsigned long found = 0;    // numbers that came in order
    unsigned long lost = 0;     // numbers skipped over
    unsigned long doubled = 0;  // numbers that did not go up
    unsigned long corrupt = 0;  // lines that are not writer lines (strict only)
    unsigned long last = 0;     // the highest number seen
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
    if (argc != 4 || (std::strcmp(argv[2], "strict") != 0 && std::strcmp(argv[2], "scan") != 0)) {
        std::fprintf(stderr, "usage: numbered PREFIX strict|scan WRITTEN < TEXT\n");
        return 2;
    }
    const std::string prefix = argv[1];
    const unsigned long written = std::strtoul(argv[3], nullptr, 10);
    const std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    Tally tally;
    if (std::strcmp(argv[2], "strict") == 0)
        Strict(text, prefix, tally);
    else
        Scan(text, prefix, tally);
    // Lines written after the last one found are lost too.
    if (written > tally.last)
        tally.lost += written - tally.last;
    std::printf("found %lu lost %lu doubled %lu corrupt %lu last %lu\n", tally.found, tally.lost, tally.doubled,
                tally.corrupt, tally.last);
    return 0;
}
