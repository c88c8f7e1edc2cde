// driver/run.h - the run sequence: banner, output window, activity log, the job or jobs, end.
#pragma once
#include <string>
#include <vector>

namespace driver {

// The words of the command tail, any options in front included.
[[noreturn]] void RunProgram(const std::vector<std::string>& words);

}  // namespace driver
