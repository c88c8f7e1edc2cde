// platform/files.cpp - plain file services on an open file: its size and identity, reads and
// writes at the position or at an offset, the cut, the locks of a job, and the flushes that make
// what was written durable.
#include "platform/files.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/errors.h"
#include "platform/file_table.h"
#include "platform/notes.h"
#include "platform/process.h"
#include "platform/retry.h"
#include "platform/trust.h"

namespace platform {

std::uint64_t BytesWritten(File file, Where where)
{
    return Entry(file, where).written;
}

std::uint64_t FileSize(File file, Where where)
{
    const OpenFile& entry = Entry(file, where);
    struct stat status{};
    if (::fstat(entry.descriptor, &status) != 0)
        Failed(DiskReadError, entry, where);
    return static_cast<std::uint64_t>(status.st_size);
}

std::size_t ReadBlock(File file, std::span<char> buffer, Where where)
{
    const OpenFile& entry = Entry(file, where);
    const ssize_t got = ReadOnce(entry.descriptor, buffer.data(), buffer.size());
    if (got < 0)
        Failed(DiskReadError, entry, where);
    return static_cast<std::size_t>(got);
}

std::size_t ReadAt(File file, std::uint64_t offset, std::span<char> buffer, Where where)
{
    const OpenFile& entry = Entry(file, where);
    const ssize_t got = ReadOnceAt(entry.descriptor, buffer.data(), buffer.size(), offset);
    if (got < 0)
        Failed(DiskReadError, entry, where);
    return static_cast<std::size_t>(got);
}

std::size_t WriteAt(File file, std::uint64_t offset, std::span<const char> data, Where where)
{
    const OpenFile& entry = Entry(file, where);
    const ssize_t written = RetryWhileInterrupted(
        [&] { return ::pwrite(entry.descriptor, data.data(), data.size(), static_cast<off_t>(offset)); });
    if (written >= 0)
        return static_cast<std::size_t>(written);
    if (errno == ENOSPC || errno == EFBIG || errno == EDQUOT)
        return 0;
    Failed(DiskWriteError, entry, where);
}

void CutAt(File file, std::uint64_t length, Where where)
{
    const OpenFile& entry = Entry(file, where);
    if (RetryWhileInterrupted([&] { return ::ftruncate(entry.descriptor, static_cast<off_t>(length)); }) != 0)
        Failed(DiskWriteError, entry, where);
}

FileIdentity Identify(File file, Where where)
{
    const OpenFile& entry = Entry(file, where);
    struct stat status{};
    if (::fstat(entry.descriptor, &status) != 0)
        Failed(DiskReadError, entry, where);
    return IdentityOf(status);
}

bool SameFile(const FileIdentity& a, const FileIdentity& b)
{
    return a.device == b.device && a.inode == b.inode;
}

bool SameFile(File a, File b, Where where)
{
    return SameFile(Identify(a, where), Identify(b, where));
}

// The folder held open is asked for its own path: no name is looked up again to find it.
std::string HostPath(File file)
{
    const OpenFile& entry = Entry(file, Where::current());
    if (entry.folder < 0)
        return entry.path;
    // A folder removed meanwhile has no path any more; the one it was walked by is all there is.
    std::string path = HeldFolderPath(entry.folder, {});
    if (path.empty())
        return entry.path;
    if (path != "/")
        path += '/';
    return path + entry.entry;
}

bool TryLockExclusive(File file, unsigned milliseconds)
{
    ClearProblem();
    const OpenFile& entry = Entry(file, Where::current());
    struct flock range{};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;  // l_start 0, l_len 0: the whole file, however it grows
    bool flocked = false;
    for (unsigned waited = 0;; waited += LockPollMilliseconds) {
        flocked = flocked || ::flock(entry.descriptor, LOCK_EX | LOCK_NB) == 0;
        if (flocked && ::fcntl(entry.descriptor, F_OFD_SETLK, &range) == 0)
            return true;
        if (waited >= milliseconds) {
            Refuse(Printable(entry.name) + " is locked by another program");
            return false;
        }
        PauseBeforeTryingAgain();
    }
}

void FlushWorkingDirectory(Where where)
{
    const Descriptor directory(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.Get() < 0)
        HostCallFailed(DiskWriteError, "the current directory cannot be opened to flush it", where);
    const int result = RetryWhileInterrupted([&] { return ::fsync(directory.Get()); });
    // Some file systems cannot sync a directory (EINVAL); there is nothing more to do there.
    if (result != 0 && errno != EINVAL)
        HostCallFailed(DiskWriteError, "the current directory cannot be flushed to the disk", where);
}

void WriteAll(File file, std::span<const char> data, Where where)
{
    OpenFile& entry = Entry(file, where);
    while (!data.empty()) {
        const ssize_t written = WriteOnce(entry.descriptor, data.data(), data.size());
        if (written <= 0)
            Failed(DiskWriteError, entry, where);
        entry.written += static_cast<std::uint64_t>(written);
        data = data.subspan(static_cast<std::size_t>(written));
    }
}

void StartWriteBack(File file, Where where)
{
    const OpenFile& entry = Entry(file, where);
    // Offset 0 and length 0: every page of the file; a file that is no regular one says EINVAL
    // or ESPIPE, which changes nothing.
    ::sync_file_range(entry.descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
}

void FlushToDisk(File file, Where where)
{
    OpenFile& entry = Entry(file, where);
    if (RetryWhileInterrupted([&] { return ::fsync(entry.descriptor); }) != 0)
        Failed(DiskWriteError, entry, where);
    if (!entry.created || entry.nameSynced)
        return;
    const Descriptor directory(::openat(entry.folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.Get() < 0)
        Failed(DiskWriteError, entry, where);
    // Some file systems cannot sync a directory (EINVAL); the file's own data is safe by now.
    if (::fsync(directory.Get()) != 0 && errno != EINVAL)
        Failed(DiskWriteError, entry, where);
    entry.nameSynced = true;
}

void Close(File file, Where where)
{
    OpenFile& entry = Entry(file, where);
    const int descriptor = entry.descriptor;
    if (entry.folder >= 0)
        ::close(entry.folder);
    if (entry.namedFolder >= 0)
        ::close(entry.namedFolder);
    OpenFile closed = FreeSlot();
    closed.name = std::move(entry.name);
    entry = FreeSlot();
    // After EINTR the descriptor is closed all the same on this host; only a real failure, a
    // delayed write error, is reported.
    if (::close(descriptor) != 0 && errno != EINTR)
        Failed(DiskWriteError, closed, where);
}

}  // namespace platform
