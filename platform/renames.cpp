// platform/renames.cpp - renames that never replace: the kernel checks the new name and makes
// the rename in one step, so nobody can plant a file or a link there in between.
#include "platform/renames.h"

#include <cstdio>
#include <string>

#include <fcntl.h>

namespace platform {

bool TryRenameToNewName(std::string_view from, std::string_view to)
{
    const std::string source(from);
    const std::string target(to);
    return ::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0;
}

}  // namespace platform
