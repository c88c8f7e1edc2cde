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

// The folder is held open from the file's own entry, so the removal goes to that folder's entry
// whatever has been renamed since.
struct ToErase {
    bool named;
    Descriptor folder;
    std::string entry;
    dev_t device;
    ino_t inode;
};
ToErase toErase{false, Descriptor(-1), {}, 0, 0};

}  // namespace

void EraseIfRunFails(File file, Where where)
{
    const OpenFile& entry = Entry(file, where);
    struct stat status{};
    if (::fstat(entry.descriptor, &status) != 0)
        return;
    Descriptor folder(entry.folder < 0 ? -1 : ::fcntl(entry.folder, F_DUPFD_CLOEXEC, 0));
    if (folder.Get() < 0)
        return;
    toErase = {true, std::move(folder), entry.entry, status.st_dev, status.st_ino};
}

void KeepIfRunFails()
{
    toErase.named = false;
    toErase.folder = Descriptor(-1);
}

void EraseFilesOfAFailedRun()
{
    if (!toErase.named)
        return;
    toErase.named = false;
    const int folder = toErase.folder.Get();
    struct stat named{};
    if (::fstatat(folder, toErase.entry.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != toErase.device ||
        named.st_ino != toErase.inode)
        return;
    if (::unlinkat(folder, toErase.entry.c_str(), 0) != 0)
        return;
    // The space is free again only once the removal is on the disk.
    const Descriptor directory(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.Get() >= 0)
        ::fsync(directory.Get());
}

}  // namespace platform
