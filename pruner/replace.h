// pruner/replace.h - putting the kept part in the log's place, and the file-trouble stop that
// ends the run when that cannot be done.
#pragma once
#include <cstdint>
#include <string_view>

namespace pruner {

// Returns only when the log holds exactly the work file's bytes and the work file is gone.
void ReplaceLog(std::string_view workName, std::string_view logName);
// Every byte of the source over the destination, in 65,521-byte blocks.
void CopyWholeFile(std::string_view sourceName, std::string_view destinationName);
[[noreturn]] void FileTroubleStop(std::string_view fileName);
void CentreLine(std::uint8_t row, std::string_view text);
void SetCursorVisible();

}  // namespace pruner
