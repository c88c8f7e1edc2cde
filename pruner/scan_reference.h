// pruner/scan_reference.h - the text rules and the match rules written the plain way, a line at
// a time, as the yardstick the scanner and the pass are tested against; the program itself
// never calls it. It takes the log's bytes as the file holds them, before a Ctrl-Z is removed,
// and reads lines of any length whole. Beside it, the scanner fed block by block.
#pragma once
#include <cstddef>
#include <string>
#include <span>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "pruner/log_types.h"
#include "pruner/scan.h"

namespace pruner {

struct TextLine {
    std::size_t offset;     // where the line starts in the log
    std::string_view text;  // the line without its line end
};

// The log's text: its bytes up to its first Ctrl-Z, or all of them.
std::string_view TextOfLog(std::string_view log);

// The lines of the log's text. The text ends at the log's first Ctrl-Z or at its end; a line
// ends at CR, and an LF right after that CR belongs to the line end, while any other LF is an
// ordinary character; a last line without a line end is a whole line.
std::vector<TextLine> SplitTextLines(std::string_view log);

// True when the line carries the key where the rule says.
bool LineMatches(std::string_view line, std::string_view key, const LogTypeRule& rule);

// The offset in the log of the first line that matches, or NoMatch.
std::size_t ReferenceMatchingLine(std::string_view log, std::string_view key, const LogTypeRule& rule);

// What the work file must hold: the first matching line and every line after it, each
// followed by CR LF; nothing when no line matches.
std::string ReferenceKeptPart(std::string_view log, std::string_view key, const LogTypeRule& rule);

// The keys of every date from the cut-off date of daysToKeep up to today, each written out once;
// a date before 1900 has none.
std::vector<std::string> ReferenceDateKeys(const LogTypeRule& rule, const platform::Date& today,
                                           std::uint16_t daysToKeep);
// The same two answers for a line that carries any one of keys.
std::size_t ReferenceMatchingLine(std::string_view log, std::span<const std::string> keys, const LogTypeRule& rule);
std::string ReferenceKeptPart(std::string_view log, std::span<const std::string> keys, const LogTypeRule& rule);

// The least carry a block-wise search may be given under the rule: the key and the columns
// before a window.
std::size_t LeastCarry(std::string_view key, const LogTypeRule& rule);

// FindFirstMatchingLine over text fed to it the way the pass feeds it a log, so that the block
// interface can be held to the reference: the text comes in blocks of blockSize bytes (at least
// 1), and each scan covers what was carried and the block just read. Carried is the line that
// runs on past the bytes read, whole while it is at most carryLimit bytes long (at least
// LeastCarry), else only its last key-length bytes; the LF of a CR LF pair cut by the block's
// end is not carried. A read that adds nothing is the end of the text. text holds no Ctrl-Z.
std::size_t ScanInBlocks(std::string_view text, std::string_view key, const LogTypeRule& rule,
                         std::size_t blockSize, std::size_t carryLimit);
// The same for FindFirstDatedLine, the carry's tail the longest key's length.
std::size_t ScanInBlocks(std::string_view text, const DateKeys& keys, const LogTypeRule& rule,
                         std::size_t blockSize, std::size_t carryLimit);

}  // namespace pruner
