// platform/marks.h - marks a file carries itself, as user extended attributes, so that any run
// that opens it, from any folder, sees them; and unique bytes to mark a place in a file with.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/where.h"

namespace platform {

// Whether the file system kept a mark: some keep none (tmpfs before Linux 6.6, vfat).
enum class MarkKept : std::uint8_t { Kept, NotSupported };

// Sets the named mark; any failure but a file system without marks ends the run (101).
MarkKept SetMark(File file, std::string_view name, std::string_view value, Where where = Where::current());
// True when the file carries the mark; value receives it.
bool ReadMark(File file, std::string_view name, std::string& value, Where where = Where::current());
// Removes the mark if the file carries it.
void RemoveMark(File file, std::string_view name, Where where = Where::current());

// The absolute host path that a file of the program's own in the current directory has, as
// HostPath gives it once the file is open: the value of the mark that names it. Only the current
// directory is resolved, never a name given from outside.
std::string OwnFileHostPath(std::string_view name, Where where = Where::current());

// Bytes from the host's random source, for a mark nobody else writes.
std::string UniqueBytes(std::size_t count, Where where = Where::current());

}  // namespace platform
