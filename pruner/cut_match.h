// pruner/cut_match.h - which lines may start the kept part: only those carrying the cut-off
// date's key, as the program always did, or (--on-or-after) those carrying the key of the
// cut-off date or of any later date up to today. The run's option, carried in each job.
#pragma once
#include <cstdint>

namespace pruner {

enum class CutMatch : std::uint8_t {
    CutOffDay,  // the first line that carries the cut-off date's key
    OnOrAfter,  // the first line that carries the key of the cut-off date or of a later date
};

}  // namespace pruner
