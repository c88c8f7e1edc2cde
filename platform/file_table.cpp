// platform/file_table.cpp - the table of open files and the calls every file service makes.
#include "platform/file_table.h"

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
#include "platform/notes.h"
#include "platform/process.h"
#include "platform/retry.h"

namespace platform {

// Keeps the shared table in which a File handle is an index and a negative descriptor marks a free
// slot. Entry turns a handle into its slot or ends the run. Failures pass from Failed, which names
// the file, through HostCallFailed, which adds the host's reason, to RunTimeError; errno must
// still be the failed call's when either of the first two is entered.
OpenFile FreeSlot()
{
    return {-1, false, false, -1, {}, -1, {}, {}, {}, {nullptr, 0, 0, false}, 0, false, 0};
}

std::array<OpenFile, MaxOpenFiles> MakeTable()
{
    // Zeroed slots would not do: descriptor 0 is a valid one, so each would count as open.
    std::array<OpenFile, MaxOpenFiles> table;
    for (OpenFile& entry : table)
        entry = FreeSlot();
    return table;
}

std::array<OpenFile, MaxOpenFiles> files = MakeTable();

std::uint8_t OpenErrorNumber(int error, bool mayCreate)
{
    switch (error) {
    case ENOENT:
        // ENOENT on an open that may create means the folder is missing (3); otherwise the file
        // itself may be (2).
        return mayCreate ? PathNotFound : FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
        return PathNotFound;
    case EMFILE:
    case ENFILE:
        return TooManyOpenFiles;
    default:  // EACCES, EPERM, EROFS, EISDIR (a directory opened for writing), ETXTBSY and the rest
        return AccessDenied;
    }
}

// Gives the lowest free index but reserves nothing: the slot stays free until a descriptor is
// stored in it.
int FreeEntry()
{
    for (std::size_t i = 0; i < files.size(); ++i)
        if (files[i].descriptor < 0)
            return static_cast<int>(i);
    return -1;
}

void HostCallFailed(std::uint8_t number, std::string_view problem, Where where)
{
    // Read before any string is built, since an allocation may change errno.
    const char* reason = std::strerror(errno);
    NoteStop(std::string(problem) + ": " + reason);
    RunTimeError(number, where);
}

void Failed(std::uint8_t number, const OpenFile& entry, Where where)
{
    const int error = errno;
    const std::string problem = Printable(entry.name) + (number == DiskReadError ? ": a read failed" : ": a write failed");
    errno = error;
    HostCallFailed(number, problem, where);
}

OpenFile& Entry(File file, Where where)
{
    // The range test comes first, so a handle of 16 or more never indexes the table.
    if (file.handle >= files.size() || files[file.handle].descriptor < 0)
        RunTimeError(FileNotOpen, where);
    return files[file.handle];
}

TextBuffer& TextOf(OpenFile& entry)
{
    if (!entry.text.bytes)
        entry.text.bytes = std::make_unique<char[]>(TextBufferSize);
    return entry.text;
}

// May return fewer bytes than asked; 0 is the end of the file.
ssize_t ReadOnce(int descriptor, char* bytes, std::size_t count)
{
    return RetryWhileInterrupted([&] { return ::read(descriptor, bytes, count); });
}

ssize_t ReadOnceAt(int descriptor, char* bytes, std::size_t count, std::uint64_t offset)
{
    return RetryWhileInterrupted([&] { return ::pread(descriptor, bytes, count, static_cast<off_t>(offset)); });
}

ssize_t WriteOnce(int descriptor, const char* bytes, std::size_t count)
{
    return RetryWhileInterrupted([&] { return ::write(descriptor, bytes, count); });
}

FileIdentity IdentityOf(const struct stat& status)
{
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
            static_cast<std::uint64_t>(status.st_size), static_cast<std::uint64_t>(status.st_nlink)};
}

void PauseBeforeTryingAgain()
{
    // 20 ms gives 20,000,000 ns; nanosleep rejects 1,000,000,000 or more.
    const timespec pause{0, LockPollMilliseconds * 1000000L};
    ::nanosleep(&pause, nullptr);
}

std::string HeldFolderPath(int folder, const std::string& walked)
{
    std::array<char, 4096> text{};
    const std::string held = "/proc/self/fd/" + std::to_string(folder);
    const ssize_t length = ::readlink(held.c_str(), text.data(), text.size());
    // readlink adds no terminator, and a length that fills the buffer may be a cut-off path, so
    // walked is returned.
    if (length <= 0 || static_cast<std::size_t>(length) >= text.size() || text[0] != '/')
        return walked;
    std::string path(text.data(), static_cast<std::size_t>(length));
    if (path.ends_with(" (deleted)"))
        return walked;
    return path;
}

}  // namespace platform
