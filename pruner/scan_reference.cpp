// pruner/scan_reference.cpp - the reading of a log and its search the obvious way: split the
// text into lines, then test one line after the other. Nothing here aims at speed; only the
// block-wise driver of the scanner keeps its work in step with the text's length, so that the
// tests can run it at every block size.
#include "pruner/scan_reference.h"

#include <algorithm>

#include "platform/files.h"
#include "pruner/search_key.h"

namespace pruner {
namespace {

// An empty list of keys matches no line, since std::any_of over nothing is false.
bool LineMatchesAny(std::string_view line, std::span<const std::string> keys, const LogTypeRule& rule)
{
    return std::any_of(keys.begin(), keys.end(),
                       [&](const std::string& key) { return LineMatches(line, key, rule); });
}

// FindFirstMatchingLine, or with dates FindFirstDatedLine, for one scan of the block-wise driver.
std::size_t ScanBlock(std::string_view text, std::string_view key, const DateKeys* dates, const LogTypeRule& rule,
                      BlockStart start, BlockEnd end)
{
    return dates == nullptr ? FindFirstMatchingLine(text, key, rule, start, end)
                            : FindFirstDatedLine(text, *dates, rule, start, end);
}

// Each round reads a block, scans the carry together with it, and then picks the next carry. A
// null dates means one plain key, otherwise key is ignored. Every offset kept between rounds
// counts from the start of text; only found counts from the scan's own start.
std::size_t ScanBlocks(std::string_view text, std::string_view key, const DateKeys* dates, const LogTypeRule& rule,
                       std::size_t blockSize, std::size_t carryLimit)
{
    const std::size_t keyLength = dates == nullptr ? key.size() : dates->longest;
    std::size_t from = 0;       // the first byte of the next scan
    std::size_t fromLine = 0;   // the start of the line that holds byte from
    BlockStart start = BlockStart::AtLineStart;
    std::size_t lineStart = 0;  // the start of the line that runs on past the bytes read
    std::size_t readEnd = 0;    // the bytes read so far
    for (;;) {
        const std::size_t read = std::min(blockSize, text.size() - readEnd);
        for (std::size_t at = readEnd; at < readEnd + read; ++at) {
            // Looks one byte past the block so that a CR LF pair cut in two counts as one line
            // end. With "AB\r\nCD" and blocks of 3, the first read ends on the CR and lineStart
            // becomes 4, one past readEnd, so the LF never opens the next scan.
            if (text[at] == '\r')
                lineStart = at + 1 < text.size() && text[at + 1] == '\n' ? at + 2 : at + 1;
        }
        readEnd += read;
        // The carry is scanned once more after the last byte is read, now with AtTextEnd. Only
        // then can a whole-line key that ends flush with the text match, as MatchedLineStart turns
        // it down while the text goes on.
        const BlockEnd end = read == 0 ? BlockEnd::AtTextEnd : BlockEnd::TextGoesOn;
        const std::size_t found = ScanBlock(text.substr(from, readEnd - from), key, dates, rule, start, end);
        // An answer of 0 in a scan that began inside a line means the line's carried tail, so its
        // real start comes from fromLine.
        if (found != NoMatch)
            return found == 0 && start == BlockStart::InsideLine ? fromLine : from + found;
        if (read == 0)
            return NoMatch;
        // The first test also keeps the unsigned subtraction from wrapping when lineStart lies
        // past readEnd.
        if (lineStart >= readEnd || readEnd - lineStart <= carryLimit) {
            from = lineStart;
            start = BlockStart::AtLineStart;
        } else {
            // The tail keeps a key that straddles two blocks findable. With a key of 3, a limit of
            // 8 and 10 bytes read without a CR, the next scan starts at byte 7. The subtraction
            // can't go below lineStart, because the line is longer than carryLimit, which is at
            // least the key's length.
            from = readEnd - keyLength;
            start = BlockStart::InsideLine;
        }
        fromLine = lineStart;
    }
}

}  // namespace

std::string_view TextOfLog(std::string_view log)
{
    return log.substr(0, log.find(platform::CtrlZ));
}

// The views point into log and live no longer than it does. Text that ends in a line end gets no
// empty line after it, but "A\r\rB" gives an empty line between A and B.
std::vector<TextLine> SplitTextLines(std::string_view log)
{
    const std::string_view text = TextOfLog(log);
    std::vector<TextLine> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t cr = text.find('\r', start);
        if (cr == std::string_view::npos) {
            lines.push_back({start, text.substr(start)});
            break;
        }
        lines.push_back({start, text.substr(start, cr - start)});
        start = cr + 1;
        if (start < text.size() && text[start] == '\n')
            ++start;
    }
    return lines;
}

bool LineMatches(std::string_view line, std::string_view key, const LogTypeRule& rule)
{
    switch (rule.matchRule) {
    case MatchRule::WholeLine:
        return line == key;
    case MatchRule::Prefix:
        return line.starts_with(key);
    case MatchRule::Window: {
        // Columns count from 1: a window that starts at 0 names no columns of a line.
        if (rule.windowStart == 0)
            return false;
        // A window that starts at column 5 and is 8 wide skips 4 bytes and needs a line of 12. The
        // length test must come before substr, which throws when first lies past the line's end.
        const std::size_t first = rule.windowStart - std::size_t{1};
        if (line.size() < first + rule.windowCount)
            return false;
        return line.substr(first, rule.windowCount) == key;
    }
    case MatchRule::Anywhere:
        return line.find(key) != std::string_view::npos;
    }
    return false;
}

std::size_t ReferenceMatchingLine(std::string_view log, std::string_view key, const LogTypeRule& rule)
{
    for (const TextLine& line : SplitTextLines(log)) {
        if (LineMatches(line.text, key, rule))
            return line.offset;
    }
    return NoMatch;
}

std::string ReferenceKeptPart(std::string_view log, std::string_view key, const LogTypeRule& rule)
{
    std::string kept;
    bool matched = false;
    for (const TextLine& line : SplitTextLines(log)) {
        // Once set, matched stays set, so later lines are kept without being tested.
        matched = matched || LineMatches(line.text, key, rule);
        if (!matched)
            continue;
        kept += line.text;
        // Every kept line gets a full CR LF, even one that ended in a bare CR or in nothing.
        kept += "\r\n";
    }
    return kept;
}

std::vector<std::string> ReferenceDateKeys(const LogTypeRule& rule, const platform::Date& today,
                                           std::uint16_t daysToKeep)
{
    std::vector<std::string> keys;
    // The counter is wider than daysToKeep: a 16-bit one would wrap at 65535 and never end the
    // loop. Both ends count, so 7 days give 8 dates.
    for (std::int32_t back = 0; back <= daysToKeep; ++back) {
        const calendar::CutoffDate date =
            calendar::ComputeCutoff(today, back);
        if (date.day != 0)
            keys.push_back(BuildSearchKey(rule, date));
    }
    // std::unique drops only neighbours that are equal, so the keys must be sorted first.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

std::size_t ReferenceMatchingLine(std::string_view log, std::span<const std::string> keys, const LogTypeRule& rule)
{
    for (const TextLine& line : SplitTextLines(log)) {
        if (LineMatchesAny(line.text, keys, rule))
            return line.offset;
    }
    return NoMatch;
}

std::string ReferenceKeptPart(std::string_view log, std::span<const std::string> keys, const LogTypeRule& rule)
{
    std::string kept;
    bool matched = false;
    for (const TextLine& line : SplitTextLines(log)) {
        matched = matched || LineMatchesAny(line.text, keys, rule);
        if (!matched)
            continue;
        kept += line.text;
        kept += "\r\n";
    }
    return kept;
}

std::size_t LeastCarry(std::string_view key, const LogTypeRule& rule)
{
    const bool window = rule.matchRule == MatchRule::Window && rule.windowStart > 0;
    // The columns before the window must be carried too, or the line's start could not be reached
    // from the key. A key of 8 in a window at column 5 needs 12 bytes.
    return key.size() + (window ? rule.windowStart - std::size_t{1} : 0);
}

std::size_t ScanInBlocks(std::string_view text, std::string_view key, const LogTypeRule& rule,
                         std::size_t blockSize, std::size_t carryLimit)
{
    return ScanBlocks(text, key, nullptr, rule, blockSize, carryLimit);
}

std::size_t ScanInBlocks(std::string_view text, const DateKeys& keys, const LogTypeRule& rule,
                         std::size_t blockSize, std::size_t carryLimit)
{
    return ScanBlocks(text, {}, &keys, rule, blockSize, carryLimit);
}

}  // namespace pruner
