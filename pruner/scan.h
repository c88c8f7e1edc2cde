// pruner/scan.h - the hot loop of the pruning pass: finding the first line that carries the
// search key where its log type puts it, over text held in memory.
#pragma once
#include <cstddef>
#include <string_view>

#include "pruner/log_types.h"

namespace pruner {

constexpr std::size_t NoMatch = static_cast<std::size_t>(-1);

// The offset of the start of the first line of text that carries key under the rule's match
// rule, or NoMatch. text begins at the start of a line; a line ends at CR or CR LF, and the LF of
// a CR LF pair belongs to the line end. A last line without a line end is a whole line.
std::size_t FindFirstMatchingLine(std::string_view text, std::string_view key, const LogTypeRule& rule);

}  // namespace pruner
