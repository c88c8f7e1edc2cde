// pruner/pass.h - the pruning pass: one log cut down to the lines from the cut-off day on.
#pragma once
#include <cstdint>
#include <string_view>

#include "pruner/log_types.h"

namespace pruner {

constexpr std::string_view WorkFileName = "TANSIVEX.TMP";

void RunPruningPass(const LogTypeRule& rule, std::string_view logName, std::uint16_t daysToKeep);

}  // namespace pruner
