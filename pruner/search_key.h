// pruner/search_key.h - the search key: the stamp a log type writes for the cut-off date.
#pragma once
#include <string>

#include "calendar/cutoff.h"
#include "pruner/log_types.h"

namespace pruner {

std::string BuildSearchKey(const LogTypeRule& rule, const calendar::CutoffDate& cutoff);

}  // namespace pruner
