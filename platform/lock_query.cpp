// platform/lock_query.cpp - asking the host about the locks on a file. Record locks are asked
// with F_OFD_GETLK; a flock has no such question, so the host's table of locks (/proc/locks) is
// read for one on the file's device and inode.
#include "platform/lock_query.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/file_table.h"

namespace platform {
namespace {

// A line of /proc/locks: "1: FLOCK  ADVISORY  WRITE 1234 08:01:131 0 EOF", the device's
// numbers in hexadecimal, the inode in decimal. Lines of waiters ("1: -> FLOCK ...") hold the
// same lock a second time and change nothing.
bool FlockHeldOn(const struct stat& status)
{
    std::ifstream table("/proc/locks");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream words(line);
        std::string number, kind, mode, access, process, place;
        if (!(words >> number >> kind) || kind != "FLOCK" || !(words >> mode >> access >> process >> place))
            continue;
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(place.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3)
            continue;
        if (inode == status.st_ino && makedev(major, minor) == status.st_dev)
            return true;
    }
    return false;
}

}  // namespace

// The file is the caller's own open, which holds no lock: whatever lock there is, is another's.
bool LockedByAnother(File file)
{
    const OpenFile& entry = Entry(file, Where::current());
    struct flock range{};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;  // the whole file
    if (::fcntl(entry.descriptor, F_OFD_GETLK, &range) == 0 && range.l_type != F_UNLCK)
        return true;
    struct stat status{};
    return ::fstat(entry.descriptor, &status) == 0 && FlockHeldOn(status);
}

}  // namespace platform
