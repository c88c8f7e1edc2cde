// platform/space.h - room on the disk for a rewrite in place, found before the log is touched:
// the blocks a growing log will need, taken ahead, and the free space that overwriting takes on
// a file system that writes every change to new blocks (or where the file shares its blocks with
// a copy). Only what the file system can tell is told; where it tells nothing, nothing is missing.
#pragma once
#include <cstdint>

#include "platform/files.h"
#include "platform/where.h"

namespace platform {

// Takes the blocks for the bytes from offset on, length of them, without changing the file's
// size, so that writing them later cannot find the disk full. The bytes the disk lacks for it:
// 0 when they are taken, or when the file system cannot take blocks ahead.
std::uint64_t ReserveBlocks(File file, std::uint64_t offset, std::uint64_t length, Where where = Where::current());

// The bytes the disk lacks for writing this many bytes over the file's front: 0 when overwriting
// keeps the file's own blocks, when the disk has that many free for the user, or when the file
// system gives no way to tell. The free blocks are found by taking them for a moment behind the
// end of spare, a file of the run's own that no other program writes, where end is its size.
std::uint64_t SpaceMissingToOverwrite(File file, std::uint64_t bytes, File spare, std::uint64_t end,
                                      Where where = Where::current());

}  // namespace platform
