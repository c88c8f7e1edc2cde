// driver/run.h - the run sequence: banner, output window, activity log, the job or jobs, end.
#pragma once
#include <string>
#include <vector>

namespace driver {

[[noreturn]] void RunProgram(const std::vector<std::string>& arguments);

}  // namespace driver
