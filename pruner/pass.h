// pruner/pass.h - the pruning pass: one log cut down to the lines from the cut-off day on. The
// log streams through one fixed buffer, so the pass needs no more memory for a larger log.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/clock.h"
#include "platform/files.h"
#include "pruner/log_types.h"

namespace pruner {

constexpr std::string_view WorkFileName = "TANSIVEX.TMP";
constexpr std::size_t PassBlockSize = 1 << 20;  // bytes asked of each read of the log
// The most of a line that is kept from one block to the next; of a longer line only its last
// key-length bytes stay, and the pass reads it again from its start if it matches.
constexpr std::size_t PassCarryLimit = 4096;

// The pass for the cut-off date daysToKeep days before today, today read from the clock.
void RunPruningPass(const LogTypeRule& rule, std::string_view logName, std::uint16_t daysToKeep);
// The same pass for a given today.
void RunPruningPassOn(const platform::Date& today, const LogTypeRule& rule, std::string_view logName,
                      std::uint16_t daysToKeep);

// The pass for a key already built: the same files, search, work file and replacement, without
// the clock.
void PruneWithKey(const LogTypeRule& rule, std::string_view key, std::string_view logName);

// Reads the log, open as text and not read yet, up to the first line that carries the key as the
// rule says, and writes that line and every line after it to work, each followed by CR LF.
// True when a line matched; otherwise nothing is written. buffer holds carryLimit bytes of
// carried text and the blocks read; carryLimit must hold the key and the columns before a
// window.
bool KeepFromFirstMatch(platform::File log, platform::File work, std::string_view key, const LogTypeRule& rule,
                        std::span<char> buffer, std::size_t carryLimit);

}  // namespace pruner
