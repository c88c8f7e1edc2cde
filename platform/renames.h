// platform/renames.h - a file of the program's own given a new name in the current directory,
// never over anything already there.
#pragma once
#include <string_view>

namespace platform {

// Renames from to to, both in the current directory; false when anything at all is there by
// the new name (a dangling link included) or the rename fails, and then nothing is changed.
bool TryRenameToNewName(std::string_view from, std::string_view to);

}  // namespace platform
