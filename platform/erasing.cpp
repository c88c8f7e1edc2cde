// platform/erasing.cpp - a file to remove if the run fails: its path and identity are taken when
// it is named, so that what is removed later is that file and nothing planted in its place.
#include "platform/erasing.h"

#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_table.h"
#include "platform/files.h"

namespace platform {
namespace {

struct ToErase {
    bool named;
    std::string path;
    std::string directory;
    dev_t device;
    ino_t inode;
};
ToErase toErase{false, {}, {}, 0, 0};

}  // namespace

void EraseIfRunFails(File file, Where where)
{
    const OpenFile& entry = Entry(file, where);
    struct stat status{};
    if (::fstat(entry.descriptor, &status) != 0)
        return;
    toErase = {true, entry.path, entry.directory, status.st_dev, status.st_ino};
}

void KeepIfRunFails()
{
    toErase.named = false;
}

void EraseFilesOfAFailedRun()
{
    if (!toErase.named)
        return;
    toErase.named = false;
    struct stat named{};
    if (::lstat(toErase.path.c_str(), &named) != 0 || named.st_dev != toErase.device || named.st_ino != toErase.inode)
        return;
    if (::unlink(toErase.path.c_str()) != 0)
        return;
    // The space is free again only once the removal is on the disk.
    const Descriptor directory(::open(toErase.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.Get() >= 0)
        ::fsync(directory.Get());
}

}  // namespace platform
