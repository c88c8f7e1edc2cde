// platform/erasing.cpp - the files to remove if the run fails: a work file, and the record that
// names it while the log is not touched yet. Each one's folder and identity are taken when it is
// named, so that what is removed later is that file and nothing planted in its place.
#include "platform/erasing.h"

#include <cerrno>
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
    int descriptor;  // the run's own descriptor of it, closed before the removal
};
ToErase work{false, Descriptor(-1), {}, 0, 0, -1};
ToErase record{false, Descriptor(-1), {}, 0, 0, -1};

void Name(ToErase& toErase, File file, Where where)
{
    const OpenFile& entry = Entry(file, where);
    struct stat status{};
    if (::fstat(entry.descriptor, &status) != 0)
        return;
    Descriptor folder(entry.folder < 0 ? -1 : ::fcntl(entry.folder, F_DUPFD_CLOEXEC, 0));
    if (folder.Get() < 0)
        return;
    toErase = {true, std::move(folder), entry.entry, status.st_dev, status.st_ino, entry.descriptor};
}

void Forget(ToErase& toErase)
{
    toErase.named = false;
    toErase.folder = Descriptor(-1);
}

// True when the folder's entry is that very file and it is gone from the folder, on the disk.
// The run's descriptor of it is closed first: a run that stopped for want of descriptors gets
// one back for the folder's flush.
bool Erase(ToErase& toErase)
{
    toErase.named = false;
    if (toErase.descriptor >= 0)
        for (OpenFile& entry : files)
            if (entry.descriptor == toErase.descriptor) {
                ::close(entry.descriptor);
                entry.descriptor = -1;
            }
    const int folder = toErase.folder.Get();
    struct stat named{};
    if (::fstatat(folder, toErase.entry.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != toErase.device ||
        named.st_ino != toErase.inode)
        return false;
    if (::unlinkat(folder, toErase.entry.c_str(), 0) != 0)
        return false;
    const Descriptor directory(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.Get() < 0)
        return false;
    // Some file systems cannot sync a directory (EINVAL); the name is gone as far as they tell.
    return ::fsync(directory.Get()) == 0 || errno == EINVAL;
}

}  // namespace

void EraseIfRunFails(File file, Where where)
{
    Name(work, file, where);
}

void EraseFirstIfRunFails(File file, Where where)
{
    Name(record, file, where);
}

void KeepIfRunFails()
{
    Forget(work);
    Forget(record);
}

// The record goes first, and only once its removal is on the disk does the work file it names:
// a record that stays, or that a power cut brings back, always finds its work file, and the next
// run finishes the replacement; a record that is gone leaves at most a stale work file, which
// the next run removes before it prunes afresh.
void EraseFilesOfAFailedRun()
{
    if (record.named && !Erase(record)) {
        Forget(work);
        return;
    }
    if (work.named)
        Erase(work);
}

}  // namespace platform
