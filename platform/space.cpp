// platform/space.cpp - room for a rewrite in place. Blocks are taken ahead with fallocate,
// keeping the size. Overwriting needs new blocks on btrfs, which writes every change elsewhere
// (unless the file is marked to be overwritten in place), and on any file system for a file
// whose extents are shared with another file (a reflinked copy, a snapshot), which FIEMAP flags.
// Whether the free space covers the bytes overwriting will write is told by taking that many
// blocks for a moment, which counts what the user may take, quotas included; statvfs only says
// by how much it falls short: for root, the blocks kept back for root included, except on btrfs,
// whose estimate for everyone is the one to go by.
#include "platform/space.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/file_table.h"
#include "platform/retry.h"

namespace platform {
namespace {

constexpr long BtrfsMagic = 0x9123683E;
constexpr std::size_t ExtentsAtATime = 64;

// The free space the running user may take on the file's file system, in bytes; false when the
// file system does not say.
bool FreeSpace(int descriptor, bool onBtrfs, std::uint64_t& bytes)
{
    struct statvfs status{};
    if (::fstatvfs(descriptor, &status) != 0)
        return false;
    const std::uint64_t blocks = ::geteuid() == 0 && !onBtrfs ? status.f_bfree : status.f_bavail;
    bytes = blocks * status.f_frsize;
    return true;
}

bool OnBtrfs(int descriptor)
{
    struct statfs status{};
    return ::fstatfs(descriptor, &status) == 0 && static_cast<long>(status.f_type) == BtrfsMagic;
}

// Marked to be overwritten in place (chattr +C on btrfs).
bool OverwrittenInPlace(int descriptor)
{
    int flags = 0;
    return ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_NOCOW_FL) != 0;
}

// True when any extent of the file's first bytes is shared with another file; false also when
// the file system cannot map its extents.
bool SharesExtents(int descriptor, std::uint64_t bytes)
{
    const std::size_t size = sizeof(fiemap) + ExtentsAtATime * sizeof(fiemap_extent);
    const std::unique_ptr<std::uint64_t[]> storage(new (std::nothrow) std::uint64_t[size / sizeof(std::uint64_t) + 1]());
    if (!storage)
        return false;
    auto* map = reinterpret_cast<fiemap*>(storage.get());
    // The extents follow the header in the same storage.
    const auto* extents = reinterpret_cast<const fiemap_extent*>(reinterpret_cast<const char*>(map) + sizeof(fiemap));
    for (std::uint64_t start = 0; start < bytes;) {
        std::memset(map, 0, sizeof(fiemap));
        map->fm_start = start;
        map->fm_length = bytes - start;
        map->fm_flags = 0;  // extents not written yet are not shared: no need to write them first
        map->fm_extent_count = ExtentsAtATime;
        if (::ioctl(descriptor, FS_IOC_FIEMAP, map) != 0 || map->fm_mapped_extents == 0)
            return false;
        for (std::uint32_t i = 0; i < map->fm_mapped_extents; ++i) {
            const fiemap_extent& extent = extents[i];
            if ((extent.fe_flags & FIEMAP_EXTENT_SHARED) != 0)
                return true;
            if ((extent.fe_flags & FIEMAP_EXTENT_LAST) != 0)
                return false;
            start = std::max<std::uint64_t>(start, extent.fe_logical + extent.fe_length);
        }
    }
    return false;
}

// Takes the blocks of the range without changing the file's size: 0, ENOSPC for a disk without
// them (a quota included), or the reason the file system cannot take blocks ahead.
int TakeBlocks(int descriptor, std::uint64_t offset, std::uint64_t length)
{
    const int result = RetryWhileInterrupted([&] {
        return ::fallocate(descriptor, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset), static_cast<off_t>(length));
    });
    if (result == 0)
        return 0;
    return errno == EDQUOT ? ENOSPC : errno;
}

// How many of the bytes the disk lacks, as far as statvfs tells; when the free space looks large
// enough all the same (the file system's own records took the rest), a block.
std::uint64_t Missing(int descriptor, std::uint64_t bytes)
{
    constexpr std::uint64_t Block = 4096;
    std::uint64_t free = 0;
    if (!FreeSpace(descriptor, OnBtrfs(descriptor), free) || bytes <= free)
        return Block;
    return bytes - free;
}

}  // namespace

std::uint64_t ReserveBlocks(File file, std::uint64_t offset, std::uint64_t length, Where where)
{
    const int descriptor = Entry(file, where).descriptor;
    if (length == 0 || TakeBlocks(descriptor, offset, length) != ENOSPC)
        return 0;
    // The blocks it took before it gave up are the file's, beyond its end, and a writer's lines
    // may be in them by now: they stay.
    return Missing(descriptor, length);
}

std::uint64_t SpaceMissingToOverwrite(File file, std::uint64_t bytes, File spare, std::uint64_t end, Where where)
{
    const int descriptor = Entry(file, where).descriptor;
    const int spareDescriptor = Entry(spare, where).descriptor;
    const bool needsNewBlocks =
        (OnBtrfs(descriptor) && !OverwrittenInPlace(descriptor)) || SharesExtents(descriptor, bytes);
    if (!needsNewBlocks || bytes == 0)
        return 0;
    // The free space statvfs counts is only an estimate on btrfs: the blocks themselves tell.
    const int taken = TakeBlocks(spareDescriptor, end, bytes);
    if (taken != 0 && taken != ENOSPC) {
        std::uint64_t free = 0;
        return FreeSpace(descriptor, OnBtrfs(descriptor), free) && bytes > free ? bytes - free : 0;
    }
    // Given back at once, taken or not: the rewrite takes them again as it writes.
    ::fallocate(spareDescriptor, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(end),
                static_cast<off_t>(bytes));
    return taken == 0 ? 0 : Missing(descriptor, bytes);
}

}  // namespace platform
