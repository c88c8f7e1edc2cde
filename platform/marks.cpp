// platform/marks.cpp - extended attributes on an open file, and the host's random source.
#include "platform/marks.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string>

#include <sys/random.h>
#include <sys/xattr.h>

#include "platform/file_table.h"
#include "platform/errors.h"
#include "platform/process.h"
#include "platform/retry.h"

namespace platform {
namespace {

// Stores, reads and removes small named values as extended attributes of an open file, and draws
// random bytes from the kernel. The mark functions go through the file's table entry to its
// descriptor, so a handle that is not open ends the run. A file system without attributes is an
// ordinary result for them, while unexpected errors end the run.
constexpr std::size_t MostMarkBytes = 4096;

bool Unsupported(int error)
{
    return error == ENOTSUP || error == EOPNOTSUPP;
}

}  // namespace

MarkKept SetMark(File file, std::string_view name, std::string_view value, Where where)
{
    const std::string key(name);
    if (::fsetxattr(Entry(file, where).descriptor, key.c_str(), value.data(), value.size(), 0) == 0)
        return MarkKept::Kept;
    if (Unsupported(errno))
        return MarkKept::NotSupported;
    Failed(DiskWriteError, Entry(file, where), where);
}

bool ReadMark(File file, std::string_view name, std::string& value, Where where)
{
    const std::string key(name);
    std::array<char, MostMarkBytes> bytes{};
    const ssize_t length = ::fgetxattr(Entry(file, where).descriptor, key.c_str(), bytes.data(), bytes.size());
    if (length >= 0) {
        value.assign(bytes.data(), static_cast<std::size_t>(length));
        return true;
    }
    // No such mark, no marks at all on this file system, or one too long for any this program sets.
    if (errno == ENODATA || Unsupported(errno))
        return false;
    if (errno == ERANGE) {
        value = "(a mark too long to show)";
        return true;
    }
    Failed(DiskReadError, Entry(file, where), where);
}

void RemoveMark(File file, std::string_view name, Where where)
{
    const std::string key(name);
    if (::fremovexattr(Entry(file, where).descriptor, key.c_str()) == 0 || errno == ENODATA || Unsupported(errno))
        return;
    Failed(DiskWriteError, Entry(file, where), where);
}

std::string OwnFileHostPath(std::string_view name, Where where)
{
    char* resolved = ::realpath(".", nullptr);
    if (resolved == nullptr)
        HostCallFailed(DiskReadError, "the current directory's path cannot be found", where);
    std::string path(resolved);
    std::free(resolved);
    if (path != "/")
        path += '/';
    return path + std::string(name);
}

std::string UniqueBytes(std::size_t count, Where where)
{
    std::string bytes(count, '\0');
    for (std::size_t got = 0; got < count;) {
        const ssize_t read = RetryWhileInterrupted([&] { return ::getrandom(bytes.data() + got, count - got, 0); });
        if (read <= 0)
            HostCallFailed(DiskReadError, "no random bytes can be read", where);
        got += static_cast<std::size_t>(read);
    }
    return bytes;
}

}  // namespace platform
