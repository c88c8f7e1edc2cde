// platform/archive_files.cpp - the archive folder on a descriptor, and the archive files found,
// made and removed through it. What decides is always looked at on what was opened.
#include "platform/archive_files.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/dos_names.h"
#include "platform/errors.h"
#include "platform/file_table.h"
#include "platform/notes.h"
#include "platform/process.h"
#include "platform/trust.h"

namespace platform {
namespace {

// Pins an archive folder to a descriptor, then opens, lists and removes archive files relative to
// it, so that renaming the path does not redirect later steps. A refusal comes back as an error
// code from Refuse. A file that passes its checks goes through Enter into the shared table, and
// its slot number becomes the handle. One append at a time can be registered in pendingAppend, to
// be cut back by UndoAppendOfAnEndingRun unless KeepAppend drops it first. This mask picks the
// write bits of group and others: mode 0755 leaves 0 and passes, 0775 leaves 020 and is refused.
constexpr mode_t OthersWrite = S_IWGRP | S_IWOTH;


// The folder, the entry of the walk's last folder (or that folder itself for an empty entry),
// opened without following a link there and checked on its descriptor.
std::uint8_t TakeFolder(const ResolvedName& at, std::string_view shown, const LogOwner* owner, ArchiveFolder& folder)
{
    // A resolution that ended in AccessDenied keeps that code; any other error is reported as a
    // folder that is not there.
    if (at.error != NoError)
        return at.error == AccessDenied ? AccessDenied
                                        : Refuse("the archive folder " + Printable(shown) + " is not there", PathNotFound);
    const std::string entry = at.entry.empty() ? std::string(".") : at.entry;
    // O_NOFOLLOW covers the last component only; links further up have been dealt with by the
    // resolution that produced at.folder.
    const int descriptor = ::openat(at.folder.Get(), entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        if (errno == ENOENT)
            return Refuse("the archive folder " + Printable(shown) + " is not there", PathNotFound);
        if (errno == ELOOP)
            return Refuse("the archive folder " + Printable(shown) + " is a symbolic link: not used");
        // With O_NOFOLLOW a link to a directory fails as no directory: only a refusal is left to
        // decide.
        struct stat link{};
        if (errno == ENOTDIR && ::fstatat(at.folder.Get(), entry.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(link.st_mode))
            return Refuse("the archive folder " + Printable(shown) + " is a symbolic link: not used");
        if (errno == ENOTDIR)
            return Refuse("the archive folder " + Printable(shown) + " is not a directory", PathNotFound);
        return Refuse("the archive folder " + Printable(shown) + " cannot be opened: " + std::strerror(errno));
    }
    Descriptor opened(descriptor);
    struct stat status{};
    if (::fstat(opened.Get(), &status) != 0)
        return Refuse("the archive folder " + Printable(shown) + " cannot be looked at: " + std::strerror(errno));
    // A null owner skips this check, as when ReopenArchiveFolder calls; the write-bit check below
    // still applies.
    if (owner != nullptr && status.st_uid != ::geteuid() && status.st_uid != owner->user)
        return Refuse("the archive folder " + Printable(shown) + " belongs to " + UserName(status.st_uid) +
                      ", neither to " + UserName(::geteuid()) + " nor to the log's owner");
    if ((status.st_mode & OthersWrite) != 0)
        return Refuse("the archive folder " + Printable(shown) + " may be written by others: not used");
    // The path is worked out while opened still holds the descriptor; only the next statement
    // hands it to the caller, who must then close it with CloseArchiveFolder.
    const std::string path = HeldFolderPath(opened.Get(), at.entry.empty() ? at.path : JoinPath(at.path, at.entry));
    folder = {opened.Release(), path};
    return NoError;
}

// Puts an archive file opened in the folder into a free table entry, with the folder held for it.
std::uint8_t Enter(Descriptor& opened, const ArchiveFolder& folder, const std::string& entryName, std::string_view name,
                   File& file)
{
    // Both steps that can be refused, finding a slot and duplicating the folder, come before the
    // entry is touched, so a refusal leaves the table as it was and the file still with opened.
    const int slot = FreeEntry();
    if (slot < 0)
        return Refuse("too many files are open", TooManyOpenFiles);
    // The entry gets a duplicate of its own, so the caller may close the ArchiveFolder while the
    // file stays open.
    Descriptor held(::fcntl(folder.descriptor, F_DUPFD_CLOEXEC, 0));
    if (held.Get() < 0)
        return Refuse("too many files are open", TooManyOpenFiles);
    OpenFile& entry = files[static_cast<std::size_t>(slot)];
    entry = FreeSlot();
    entry.descriptor = opened.Release();
    entry.folder = held.Release();
    entry.entry = entryName;
    entry.path = JoinPath(folder.path, entryName);
    entry.name = std::string(name);
    file.handle = static_cast<std::uint8_t>(slot);
    return NoError;
}

// An existing archive file is used only as the log's owner's, one link, kept from others.
std::uint8_t CheckExisting(const struct stat& status, const LogOwner& owner, std::string_view shown)
{
    if (!S_ISREG(status.st_mode))
        return Refuse(Printable(shown) + " is not a regular file: not used as an archive");
    // A second hard link would let the same bytes be reached and changed under a name outside this
    // folder.
    if (status.st_nlink != 1)
        return Refuse(Printable(shown) + " has more than one name: not used as an archive");
    if (status.st_uid != owner.user)
        return Refuse(Printable(shown) + " belongs to " + UserName(status.st_uid) +
                      ", not to the log's owner: not used as an archive");
    if ((status.st_mode & OthersWrite) != 0)
        return Refuse(Printable(shown) + " may be written by others: not used as an archive");
    return NoError;
}

// What is needed to take back an unfinished append. The archive and record descriptors are
// borrowed from the file table, so both files must stay open until KeepAppend or
// UndoAppendOfAnEndingRun; only recordFolder is held here in its own right.
struct PendingAppend {
    bool pending;
    int archive;
    // The archive's size in bytes to cut back to; everything from this offset on counts as this
    // run's.
    std::uint64_t length;
    std::string markName;
    int record;
    Descriptor recordFolder;  // the folder that holds the record's name, held from its own entry
    std::string recordEntry;
};
PendingAppend pendingAppend{false, -1, 0, {}, -1, Descriptor(-1), {}};

}  // namespace

LogOwner OwnerOf(File log)
{
    const OpenFile& entry = Entry(log, Where::current());
    struct stat status{};
    if (::fstat(entry.descriptor, &status) != 0)
        Failed(DiskReadError, entry, Where::current());
    // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100640
    // becomes 0640.
    return {status.st_uid, status.st_gid, status.st_mode & 07777};
}

// Where the log's name was found: the link's folder and name for a log named through a link.
LogPlace PlaceOf(File log)
{
    const OpenFile& entry = Entry(log, Where::current());
    // A namedFolder of 0 or more marks a log reached through a link; otherwise the folder and
    // entry of the file itself are the answer.
    if (entry.namedFolder >= 0)
        return {HeldFolderPath(entry.namedFolder, {}), entry.namedEntry};
    return {HeldFolderPath(entry.folder, {}), entry.entry};
}

// Resolves dosFolder starting from the folder where the log was named, the link's folder if there
// is one, and matches names in any case. Nothing is created. On a refusal folder stays at -1,
// which CloseArchiveFolder accepts.
std::uint8_t OpenArchiveFolder(std::string_view dosFolder, File log, const LogOwner& owner, ArchiveFolder& folder)
{
    ClearProblem();
    // This overwrites the descriptor without closing it, so a folder still held must be closed
    // before the call.
    folder = {-1, {}};
    const OpenFile& entry = Entry(log, Where::current());
    const int logFolder = entry.namedFolder >= 0 ? entry.namedFolder : entry.folder;
    if (logFolder < 0)
        return Refuse("the archive folder " + Printable(dosFolder) + " is not there", PathNotFound);
    LinkHops hops{0};
    const ResolvedName resolved =
        ResolveFrom(logFolder, HeldFolderPath(logFolder, "."), dosFolder, Lookup::AnyCase, Creation::LeaveAbsent, hops);
    return TakeFolder(resolved, dosFolder, &owner, folder);
}

// Takes a host path, looked up by Lookup::Host instead of in any case, and has no log at hand, so
// the folder's owner is not compared. Links at the end, non-directories and folders writable by
// others are still refused.
std::uint8_t ReopenArchiveFolder(const std::string& path, ArchiveFolder& folder)
{
    ClearProblem();
    folder = {-1, {}};
    LinkHops hops{0};
    const ResolvedName resolved = Resolve(path, Lookup::Host, Creation::LeaveAbsent, hops);
    return TakeFolder(resolved, path, nullptr, folder);
}

void CloseArchiveFolder(ArchiveFolder& folder)
{
    if (folder.descriptor >= 0)
        ::close(folder.descriptor);
    // The reset makes a second call harmless; without it the number might by then belong to
    // another open file.
    folder.descriptor = -1;
}

// Syncing the directory itself is what makes names added or removed in it last through a crash;
// syncing a file does not promise that for its name.
void FlushArchiveFolder(const ArchiveFolder& folder)
{
    if (::fsync(folder.descriptor) != 0)
        HostCallFailed(DiskWriteError, "the archive folder " + Printable(folder.path) + " cannot be flushed to the disk",
                       Where::current());
}

namespace {

// Opens the existing file first and creates only when it is absent and creation allows it. A new
// file is given the log's owner and mode, an existing one must already pass CheckExisting. The
// access argument governs the first open only; a created file is always opened for reading and
// writing.
std::uint8_t OpenArchive(const ArchiveFolder& folder, std::string_view name, const LogOwner& owner, Creation creation,
                         int access, File& file, bool& created)
{
    ClearProblem();
    created = false;
    // Checked before anything is created, so a full table does not leave a new empty archive
    // behind.
    if (FreeEntry() < 0)
        return Refuse("too many files are open", TooManyOpenFiles);
    const std::string nameText(name);
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no partner; such a file is then
    // turned away by its type.
    int descriptor = ::openat(folder.descriptor, nameText.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0 && errno == ENOENT && creation == Creation::CreateWhenAbsent) {
        // O_EXCL guarantees that created means this call made the file: if the name appears after
        // the first open, the result is EEXIST and a refusal. Mode 0600 keeps the file private
        // until its owner and final mode are set.
        descriptor = ::openat(folder.descriptor, nameText.c_str(),
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        created = descriptor >= 0;
    }
    if (descriptor < 0) {
        if (errno == ENOENT)
            return Refuse(Printable(name) + " is not there", FileNotFound);
        if (errno == ELOOP)
            return Refuse(Printable(name) + " is a symbolic link: not used as an archive");
        if (errno == EEXIST)
            return Refuse(Printable(name) + " was made by another program meanwhile: not used as an archive");
        return Refuse(Printable(name) + " cannot be opened as an archive: " + std::strerror(errno));
    }
    Descriptor opened(descriptor);
    struct stat status{};
    if (::fstat(opened.Get(), &status) != 0)
        return Refuse(Printable(name) + " cannot be looked at: " + std::strerror(errno));
    if (created) {
        // The new file is the log's owner's as the log is, readable as the log is, writable by
        // no one else. A file system that cannot keep that takes no archive at all.
        const bool owned = (status.st_uid == owner.user && status.st_gid == owner.group) ||
                           ::fchown(opened.Get(), owner.user, owner.group) == 0;
        // Execute bits and the write bits of group and others are dropped: a log of 0666 gives
        // 0644, 0640 stays 0640 and 0755 gives 0644.
        const mode_t mode = owner.mode & 0644;
        // The status is read again because a file system may report success for a change of owner
        // or mode that it did not keep.
        if (!owned || ::fchmod(opened.Get(), mode) != 0 || ::fstat(opened.Get(), &status) != 0 ||
            status.st_uid != owner.user || (status.st_mode & 07777) != mode) {
            // Copied before the removal, which may itself change errno.
            const std::string why = std::strerror(errno);
            ::unlinkat(folder.descriptor, nameText.c_str(), 0);
            return Refuse("the archive folder's file system cannot give " + Printable(name) +
                          " the log's owner and mode: " + why);
        }
    } else if (const std::uint8_t error = CheckExisting(status, owner, name); error != NoError) {
        return error;
    }
    // Non-blocking mode was wanted for the open alone; it is cleared before the file is handed out
    // for ordinary reads and writes.
    const int flags = ::fcntl(opened.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(opened.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return Refuse(Printable(name) + " cannot be used: " + std::strerror(errno));
    return Enter(opened, folder, nameText, name, file);
}

// Finds again a file known by device and inode, so a different file now under the same name gives
// FileNotFound. The owner is not compared, but the link count and write bits are, since they may
// have changed since the first open.
std::uint8_t OpenArchiveAgain(const ArchiveFolder& folder, std::string_view name, const FileIdentity& identity,
                              int access, File& file)
{
    ClearProblem();
    const std::string nameText(name);
    const int descriptor = ::openat(folder.descriptor, nameText.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return Refuse(Printable(name) + " is not there", FileNotFound);
    Descriptor opened(descriptor);
    struct stat status{};
    if (::fstat(opened.Get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::uint64_t>(status.st_dev) != identity.device ||
        static_cast<std::uint64_t>(status.st_ino) != identity.inode)
        return Refuse(Printable(name) + " is no longer the archive file that was appended to", FileNotFound);
    if (status.st_nlink != 1 || (status.st_mode & OthersWrite) != 0)
        return Refuse(Printable(name) + " may be changed by others now: not cut back");
    const int flags = ::fcntl(opened.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(opened.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return Refuse(Printable(name) + " cannot be used: " + std::strerror(errno));
    return Enter(opened, folder, nameText, name, file);
}

}  // namespace

std::uint8_t OpenArchiveFile(const ArchiveFolder& folder, std::string_view name, const LogOwner& owner, Creation creation,
                             File& file, bool& created)
{
    return OpenArchive(folder, name, owner, creation, O_RDWR, file, created);
}

// LeaveAbsent keeps this read-only look from ever creating the file.
std::uint8_t LookAtArchiveFile(const ArchiveFolder& folder, std::string_view name, const LogOwner& owner, File& file)
{
    bool created = false;
    return OpenArchive(folder, name, owner, Creation::LeaveAbsent, O_RDONLY, file, created);
}

std::uint8_t ReopenArchiveFile(const ArchiveFolder& folder, std::string_view name, const FileIdentity& identity,
                               File& file)
{
    return OpenArchiveAgain(folder, name, identity, O_RDWR, file);
}

std::uint8_t LookAgainAtArchiveFile(const ArchiveFolder& folder, std::string_view name, const FileIdentity& identity,
                                    File& file)
{
    return OpenArchiveAgain(folder, name, identity, O_RDONLY, file);
}

// Returns names in directory order, unsorted, without checking type or owner. An empty list means
// either no match or a folder that could not be read.
std::vector<std::string> ArchiveNames(const ArchiveFolder& folder, std::string_view prefix, std::string_view suffix)
{
    std::vector<std::string> names;
    // closedir closes the descriptor given to fdopendir, so a duplicate is used to keep the
    // folder's own open. The two share one read position, hence the rewind before reading;
    // otherwise a second listing would start where the last one ended.
    const int copy = ::fcntl(folder.descriptor, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return names;
    DIR* directory = ::fdopendir(copy);
    if (directory == nullptr) {
        ::close(copy);
        return names;
    }
    ::rewinddir(directory);
    while (const dirent* item = ::readdir(directory)) {
        const std::string_view name(item->d_name);
        // The length test keeps prefix and suffix from overlapping: with prefix "AB" and suffix
        // "BC", "ABC" has 3 characters, fewer than 4, and is not taken.
        if (name.size() >= prefix.size() + suffix.size() && name.substr(0, prefix.size()) == prefix &&
            name.substr(name.size() - suffix.size()) == suffix)
            names.emplace_back(name);
    }
    ::closedir(directory);
    return names;
}

// Removes the name only if it still leads to the regular file with this device and inode. False
// covers a missing name, a different file and a failed removal alike.
bool RemoveArchiveFile(const ArchiveFolder& folder, std::string_view name, const FileIdentity& identity)
{
    const std::string nameText(name);
    struct stat status{};
    if (::fstatat(folder.descriptor, nameText.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(status.st_mode) || static_cast<std::uint64_t>(status.st_dev) != identity.device ||
        static_cast<std::uint64_t>(status.st_ino) != identity.inode)
        return false;
    return ::unlinkat(folder.descriptor, nameText.c_str(), 0) == 0;
}

bool TextEndedAtMark(File file)
{
    return Entry(file, Where::current()).endedAtMark;
}

// Registers the append to be undone; length must be the archive's size before the first appended
// byte. A second call replaces the first registration.
void UndoAppendIfRunEnds(File archive, std::uint64_t length, std::string_view markName, File record,
                         std::string_view recordName)
{
    const OpenFile& recordEntry = Entry(record, Where::current());
    // Without a folder in the record's entry this holds -1, and the undo then cuts the archive
    // back but leaves the record in place.
    Descriptor recordFolder(recordEntry.folder < 0 ? -1 : ::fcntl(recordEntry.folder, F_DUPFD_CLOEXEC, 0));
    pendingAppend = {true,
                     Entry(archive, Where::current()).descriptor,
                     length,
                     std::string(markName),
                     recordEntry.descriptor,
                     std::move(recordFolder),
                     recordEntry.entry.empty() ? std::string(recordName) : recordEntry.entry};
}

// To be called once the append is to stay; after it the undo returns at once.
void KeepAppend()
{
    pendingAppend.pending = false;
    pendingAppend.recordFolder = Descriptor(-1);
}

// The order matters: the archive is cut, its mark removed and the result flushed before the
// record's name goes. A run stopped anywhere in between still leaves the record for the next one.
void UndoAppendOfAnEndingRun()
{
    if (!pendingAppend.pending)
        return;
    // Cleared first, so a repeated call does not try the undo again.
    pendingAppend.pending = false;
    // Only from the length recorded on: nothing before it is this run's.
    struct stat status{};
    // An archive shorter than the recorded length is left alone, because ftruncate would lengthen
    // it with zero bytes. With length 1000, a size of 1500 is cut to 1000 and a size of 900
    // returns here.
    if (::fstat(pendingAppend.archive, &status) != 0 || static_cast<std::uint64_t>(status.st_size) < pendingAppend.length)
        return;
    if (::ftruncate(pendingAppend.archive, static_cast<off_t>(pendingAppend.length)) != 0)
        return;  // the record stays: the next run cuts the archive back
    ::fremovexattr(pendingAppend.archive, pendingAppend.markName.c_str());
    if (::fsync(pendingAppend.archive) != 0)
        return;  // the record stays: the next run cuts the archive back
    const int folder = pendingAppend.recordFolder.Get();
    const char* entry = pendingAppend.recordEntry.c_str();
    struct stat named{};
    struct stat held{};
    // The name is removed only while it still leads to the record held open; a file put there
    // since has another device or inode and stays.
    if (folder < 0 || ::fstat(pendingAppend.record, &held) != 0 ||
        ::fstatat(folder, entry, &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != held.st_dev ||
        named.st_ino != held.st_ino)
        return;
    if (::unlinkat(folder, entry, 0) != 0)
        return;
    // fsync fails on a descriptor opened with O_PATH, so the folder is opened for reading here,
    // however the held one was obtained.
    const Descriptor directory(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.Get() >= 0)
        ::fsync(directory.Get());
}

}  // namespace platform
