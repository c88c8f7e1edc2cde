// pruner/job.h - the per-log job: announce it, prune the log, report its size.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/clock.h"

namespace pruner {

// The caller has validated the job: a known type, a log that passes the probe, days >= 1.
// The clock is read after the two announce lines, right before the pass.
void RunJob(std::string_view typeText, std::string_view logName, std::string_view daysText,
            std::uint16_t daysToKeep);
// The same job for a given today.
void RunJobOn(const platform::Date& today, std::string_view typeText, std::string_view logName,
              std::string_view daysText, std::uint16_t daysToKeep);

}  // namespace pruner
