// pruner/scan.h - the hot loop of the pruning pass: finding the first line that carries the
// search key where its log type puts it, over text held in memory. The pass feeds it the log
// block by block, so it also answers for a block that begins inside a line or ends before the
// text does.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pruner/log_types.h"
#include "pruner/search_key.h"

namespace pruner {

constexpr std::size_t NoMatch = static_cast<std::size_t>(-1);

// Where a block stands in the text it was cut from.
enum class BlockStart : std::uint8_t {
    AtLineStart,  // the block's first byte begins a line
    InsideLine,   // the block begins after at least one byte of a line, and no CR comes before it
};
enum class BlockEnd : std::uint8_t {
    AtTextEnd,   // the text ends with the block
    TextGoesOn,  // more text follows: a line that reaches the block's end may not have ended
};

// The offset of the start of the first line of text that carries key under the rule's match
// rule, or NoMatch. text begins at the start of a line; a line ends at CR or CR LF, and the LF of
// a CR LF pair belongs to the line end. A last line without a line end is a whole line. The key
// is not empty (no log type's is). pruner/scan_reference.h says the same line by line, and the
// tests hold the two to the same answers.
std::size_t FindFirstMatchingLine(std::string_view text, std::string_view key, const LogTypeRule& rule);

// The same for one block of a longer text. Only a key that lies wholly inside the block is
// seen. A match in the block's first line answers 0 even when that line began before the block;
// under every rule but Anywhere such a line cannot match, since the key's place in it lies
// before the block. Under WholeLine a key that reaches a TextGoesOn block's end is left
// undecided: the line may go on in the next block.
std::size_t FindFirstMatchingLine(std::string_view text, std::string_view key, const LogTypeRule& rule,
                                  BlockStart start, BlockEnd end);

// The same for the keys of a set of dates: the first line that carries the key of any of them
// under the rule's match rule, as if each key were looked for on its own; for a block, as above,
// only a key that lies wholly inside it is seen. A stamp is read where the rule lets a key stand
// (at line starts, in the window, or for Anywhere after each byte of its format's first literal),
// and its date looked up in the set, so the cost does not grow with the number of dates.
std::size_t FindFirstDatedLine(std::string_view text, const DateKeys& keys, const LogTypeRule& rule);
std::size_t FindFirstDatedLine(std::string_view text, const DateKeys& keys, const LogTypeRule& rule,
                               BlockStart start, BlockEnd end);

// The offset of the last CR in text, or NoMatch.
std::size_t FindLastCr(std::string_view text);
// The offset of the first CR at or after from that the next byte of text shows to be a lone CR
// (not followed by LF), or text.size(). A CR as the last byte is not counted: its next byte is
// not known yet.
std::size_t FindLoneCr(std::string_view text, std::size_t from);

}  // namespace pruner
