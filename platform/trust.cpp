// platform/trust.cpp - opening files under the trust rules: the access table, links followed only
// as their owners mean them, the program's own files only as the running user's, the run lock
// and why an open was refused. Every rule is judged on the descriptor the open returned, never on
// a look at the name before it.
#include "platform/trust.h"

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

#include "platform/dos_names.h"
#include "platform/errors.h"
#include "platform/file_table.h"
#include "platform/notes.h"
#include "platform/process.h"

namespace platform {

namespace {

constexpr mode_t PrivateMode = 0600;

// Which symbolic links and which files an open accepts, decided on what was opened.
enum class LinkRule : std::uint8_t {
    Follow,         // any link is followed, any file taken
    OwnedByEither,  // a link at the name's end only when it is the running user's or the file's owner's
    OwnLink,        // a link only of the running user's, one step, to a file of the program's own
    OwnFileOnly,    // no link: the program's own file (the running user's, one name), kept at 0600
};

struct AccessRule {
    Access access;
    int flags;         // for open(), O_CLOEXEC and O_NONBLOCK added (O_NOFOLLOW unless links are followed)
    bool mayCreate;    // a final component that matches nothing names the new file
    bool regularOnly;  // anything but a regular file is refused
    LinkRule links;
};

constexpr std::array<AccessRule, 8> AccessRules = {{
    {Access::Read, O_RDONLY, false, false, LinkRule::Follow},
    {Access::ReadWrite, O_RDWR, false, false, LinkRule::Follow},
    {Access::CreateWriteOnly, O_WRONLY | O_CREAT | O_TRUNC, true, false, LinkRule::Follow},
    {Access::Log, O_RDWR, false, true, LinkRule::OwnedByEither},
    {Access::CreatePrivate, O_RDWR | O_CREAT | O_EXCL, true, true, LinkRule::OwnFileOnly},
    {Access::Private, O_RDWR, false, true, LinkRule::OwnFileOnly},
    {Access::OwnAppend, O_RDWR | O_APPEND, false, true, LinkRule::OwnLink},
    {Access::CreateOwnAppend, O_RDWR | O_APPEND | O_CREAT | O_EXCL, true, true, LinkRule::OwnLink},
}};

static_assert(AccessRules.back().access == Access::CreateOwnAppend, "an access row is missing");

const AccessRule& RuleFor(Access access)
{
    return AccessRules[static_cast<std::size_t>(access)];
}

// Why the last open, lock or removal was refused, in words, for the line on standard error;
// and whether that was only that the file is not there, which the program's own messages say.
std::string lastProblem;

bool lastProblemIsAbsence = false;

bool lastProblemIsAnotherUsersFile = false;
uid_t lastProblemOwner = 0;  // whose file it is, when it is another user's

// The file is another user's, which only that user should go on with.
std::uint8_t RefuseAnotherUsers(std::string problem, uid_t owner)
{
    Refuse(std::move(problem));
    lastProblemIsAnotherUsersFile = true;
    lastProblemOwner = owner;
    return AccessDenied;
}

std::uint8_t Absent(std::string_view name, std::uint8_t error)
{
    lastProblem = Printable(name) + (error == PathNotFound ? ": its folder is not found" : " is not found");
    lastProblemIsAbsence = true;
    return error;
}

// The problem of an open that the host refused, in words, and its DOS error number.
std::uint8_t RefuseOpen(std::string_view name, int error, bool mayCreate)
{
    const std::uint8_t number = OpenErrorNumber(error, mayCreate);
    if (number == FileNotFound || number == PathNotFound)
        return Absent(name, number);
    return Refuse(Printable(name) + " cannot be opened: " + std::strerror(error), number);
}

std::string OwnerText(uid_t uid)
{
    return "user " + UserName(static_cast<std::uint32_t>(uid));
}

bool Writes(const AccessRule& rule)
{
    return (rule.flags & (O_WRONLY | O_RDWR)) != 0;
}

// The program's own files are trusted only as the running user's regular files with one name:
// nobody else can have made them, linked them elsewhere or kept them open from before.
std::uint8_t CheckOwnFile(std::string_view name, const struct stat& status)
{
    if (!S_ISREG(status.st_mode))
        return Refuse(Printable(name) + " is not a regular file: not used");
    if (status.st_nlink != 1)
        return Refuse(Printable(name) + " has another name (a hard link): not used");
    if (status.st_uid != ::geteuid())
        return RefuseAnotherUsers(Printable(name) + " belongs to " + OwnerText(status.st_uid) + ", not to " +
                      OwnerText(::geteuid()) + ": not used", status.st_uid);
    return NoError;
}

// The last component of path as the symbolic link it is, opened as the link itself: its owner
// and its target come from this descriptor, so a link swapped in meanwhile is not the one judged.
struct HeldLink {
    struct stat status;
    std::string target;
};

std::uint8_t HoldLink(std::string_view name, const std::string& path, HeldLink& link)
{
    const Descriptor held(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (held.Get() < 0)
        return RefuseOpen(name, errno, false);
    if (::fstatat(held.Get(), "", &link.status, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) != 0)
        return Refuse(Printable(name) + " cannot be looked at: " + std::strerror(errno));
    if (!S_ISLNK(link.status.st_mode))
        return Refuse(Printable(name) + " changed while it was opened: not used");
    std::array<char, 4096> target{};
    const ssize_t length = ::readlinkat(held.Get(), "", target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size())
        return Refuse(Printable(name) + " is a symbolic link that cannot be read: not followed");
    link.target.assign(target.data(), static_cast<std::size_t>(length));
    return NoError;
}

// Opens the target of a link held above, one step only: from the link's own directory for a
// relative target, and never through a further link at its end.
int OpenLinkTarget(const HeldLink& link, const std::string& directory, int flags)
{
    const Descriptor folder(::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() < 0)
        return -1;
    int descriptor = -1;
    do {
        descriptor = ::openat(folder.Get(), link.target.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

// Puts an opened descriptor into a free table entry, blocking again now that it is known not to
// be a FIFO or a device that could hold the run.
std::uint8_t Enter(Descriptor& opened, const std::string& path, const std::string& directory, std::string_view name,
                   bool created, File& file)
{
    const int slot = FreeEntry();
    if (slot < 0)
        return Refuse("too many files are open", TooManyOpenFiles);
    const int flags = ::fcntl(opened.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(opened.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return Refuse(Printable(name) + " cannot be used: " + std::strerror(errno));
    OpenFile& entry = files[static_cast<std::size_t>(slot)];
    entry = FreeSlot();
    entry.descriptor = opened.Release();
    entry.created = created;
    entry.directory = directory;
    entry.path = path;
    entry.name = std::string(name);
    file.handle = static_cast<std::uint8_t>(slot);
    return NoError;
}

// Opens the host path into a free table entry: NoError, or the DOS error number of the failure,
// whose reason is left in lastProblem. Every open is non-blocking, so that a FIFO or a device
// cannot hold the run, and what decides is looked at on the opened descriptor.
std::uint8_t OpenPath(const std::string& path, const std::string& directory, const AccessRule& rule,
                      std::string_view name, File& file)
{
    if (FreeEntry() < 0)
        return Refuse("too many files are open", TooManyOpenFiles);
    // A creation that would empty a read-only file, or write through a directory, is refused
    // before the open truncates anything.
    if ((rule.flags & O_TRUNC) != 0) {
        struct stat before{};
        if (::stat(path.c_str(), &before) == 0 && (IsReadOnly(before) || S_ISDIR(before.st_mode)))
            return Refuse(Printable(name) + (S_ISDIR(before.st_mode) ? " is a directory" : " is read-only"));
    }
    const mode_t mode = rule.links == LinkRule::OwnFileOnly ? PrivateMode : 0666;
    const int flags = rule.flags | (rule.links == LinkRule::Follow ? 0 : O_NOFOLLOW);
    int descriptor = OpenNoBlock(path, flags, mode);
    HeldLink link{};
    bool throughLink = false;
    const bool linkMayLead = rule.links == LinkRule::OwnedByEither || rule.links == LinkRule::OwnLink;
    if (descriptor < 0 && errno == ELOOP && linkMayLead) {
        // The name is a symbolic link: followed only as the link's owner means it.
        if (const std::uint8_t error = HoldLink(name, path, link); error != NoError)
            return error;
        if (rule.links == LinkRule::OwnLink && link.status.st_uid != ::geteuid())
            return Refuse(Printable(name) + " is a symbolic link of " + OwnerText(link.status.st_uid) + ", not of " +
                          OwnerText(::geteuid()) + ": not followed");
        // What the link leads to already exists: it is never created through the link.
        descriptor = OpenLinkTarget(link, directory, rule.flags & ~(O_CREAT | O_EXCL));
        if (descriptor < 0 && errno == ELOOP)
            return Refuse(Printable(name) + " is a symbolic link to a symbolic link: not followed");
        throughLink = true;
    }
    if (descriptor < 0) {
        if (errno == ELOOP)
            return Refuse(Printable(name) + " is a symbolic link: not used");
        if (errno == EEXIST)
            return Refuse(Printable(name) + " already exists: not used");
        if (errno == EISDIR)
            return Refuse(Printable(name) + " is a directory");
        if (throughLink && errno == ENOENT)
            return Refuse(Printable(name) + " is a symbolic link to nothing: not followed");
        return RefuseOpen(name, errno, rule.mayCreate);
    }
    Descriptor opened(descriptor);
    struct stat status{};
    if (::fstat(opened.Get(), &status) != 0)
        return Refuse(Printable(name) + " cannot be looked at: " + std::strerror(errno));
    // A read-only open succeeds on a directory; a directory is never a file here.
    if (S_ISDIR(status.st_mode))
        return Refuse(Printable(name) + " is a directory");
    if (rule.regularOnly && !S_ISREG(status.st_mode))
        return Refuse(Printable(name) + " is not a regular file");
    if (Writes(rule) && IsReadOnly(status))
        return Refuse(Printable(name) + " is read-only");
    if (rule.links == LinkRule::OwnFileOnly || rule.links == LinkRule::OwnLink) {
        if (const std::uint8_t error = CheckOwnFile(name, status); error != NoError)
            return error;
    }
    if (rule.links == LinkRule::OwnFileOnly) {
        if ((status.st_mode & 07777) != PrivateMode && ::fchmod(opened.Get(), PrivateMode) != 0)
            return Refuse(Printable(name) + " cannot be made private: " + std::strerror(errno));
    }
    // A link leads only to a file of the user the program runs as, or of the link's own owner:
    // a link another user planted reaches nothing but that user's own files.
    if (throughLink && link.status.st_uid != ::geteuid() && link.status.st_uid != status.st_uid)
        return Refuse(Printable(name) + " is a symbolic link of " + OwnerText(link.status.st_uid) + " to a file of " +
                      OwnerText(status.st_uid) + ": not followed");
    // A file this open may have made has its name made durable with its data.
    return Enter(opened, path, directory, name, rule.mayCreate && !throughLink, file);
}

}  // namespace

void ClearProblem()
{
    lastProblem.clear();
    lastProblemIsAbsence = false;
    lastProblemIsAnotherUsersFile = false;
}

std::uint8_t Refuse(std::string problem, std::uint8_t error)
{
    lastProblem = std::move(problem);
    lastProblemIsAbsence = false;
    lastProblemIsAnotherUsersFile = false;
    return error;
}

bool ProblemIsAbsence()
{
    return lastProblemIsAbsence;
}

bool FileProblemIsAnotherUsersFile()
{
    return lastProblemIsAnotherUsersFile;
}

std::string FileProblemOwner()
{
    return UserName(static_cast<std::uint32_t>(lastProblemOwner));
}

bool IsReadOnly(const struct stat& status)
{
    return S_ISREG(status.st_mode) && (status.st_mode & 0222) == 0;
}

int OpenNoBlock(const std::string& path, int flags, mode_t mode)
{
    int descriptor = -1;
    do {
        descriptor = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, mode);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

// Opens the named file into a free table entry: NoError, or the DOS error number of the failure.
// The host path it opened is left in path.
std::uint8_t OpenNamed(std::string_view name, Access access, File& file, std::string& path)
{
    ClearProblem();
    const AccessRule& rule = RuleFor(access);
    if (FreeEntry() < 0)
        return Refuse("too many files are open", TooManyOpenFiles);
    const ResolvedName resolved = Resolve(name, rule.mayCreate ? Creation::CreateWhenAbsent : Creation::LeaveAbsent);
    if (resolved.error != NoError)
        return Absent(name, resolved.error);
    const std::uint8_t error = OpenPath(resolved.path, resolved.directory, rule, name, file);
    if (error == NoError)
        path = resolved.path;
    return error;
}

bool TryOpen(std::string_view name, Access access, File& file)
{
    std::string path;
    return OpenNamed(name, access, file, path) == NoError;
}

File OpenOrStop(std::string_view name, Access access, Where where, std::string& path)
{
    File file{};
    const std::uint8_t error = OpenNamed(name, access, file, path);
    if (error != NoError)
        RunTimeError(error, where);
    return file;
}

File OpenOrStop(std::string_view name, Access access, Where where)
{
    std::string path;
    return OpenOrStop(name, access, where, path);
}

std::string_view FileProblem()
{
    return lastProblem;
}

void NoteFileProblem()
{
    if (!lastProblem.empty())
        NoteStop(lastProblem, lastProblemIsAbsence ? Shown::OnScreen : Shown::NotOnScreen);
}

bool TryOpenStream(std::string_view name, File& file)
{
    return TryOpen(name, Access::ReadWrite, file);
}

bool TryOpenLog(std::string_view name, File& file)
{
    return TryOpen(name, Access::Log, file);
}

bool TryOpenHostPath(std::string_view path, File& file)
{
    ClearProblem();
    const std::string hostPath(path);
    const std::size_t slash = hostPath.find_last_of('/');
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : hostPath.substr(0, slash);
    return OpenPath(hostPath, directory, RuleFor(Access::Log), hostPath, file) == NoError;
}

bool TryOpenPrivate(std::string_view name, File& file)
{
    return TryOpen(name, Access::Private, file);
}

void RemoveStale(std::string_view name, Where where)
{
    ClearProblem();
    const ResolvedName resolved = Resolve(name, Creation::LeaveAbsent);
    if (resolved.error != NoError)
        return;  // nothing there
    struct stat status{};
    if (::lstat(resolved.path.c_str(), &status) != 0)
        return;
    if (S_ISDIR(status.st_mode))
        RunTimeError(Refuse(Printable(name) + " is a directory"), where);
    if (IsReadOnly(status))
        RunTimeError(Refuse(Printable(name) + " is read-only"), where);
    if (::unlink(resolved.path.c_str()) != 0 && errno != ENOENT)
        RunTimeError(Refuse(Printable(name) + " of " + OwnerText(status.st_uid) + " cannot be removed: " +
                            std::strerror(errno)),
                     where);
}

File OpenStream(std::string_view name, Where where)
{
    return OpenOrStop(name, Access::ReadWrite, where);
}

File CreateText(std::string_view name, Where where)
{
    return OpenOrStop(name, Access::CreateWriteOnly, where);
}

File OpenLog(std::string_view name, Where where)
{
    return OpenOrStop(name, Access::Log, where);
}

File OpenDiscard(Where where)
{
    ClearProblem();
    File file{};
    const std::uint8_t error = OpenPath("/dev/null", "/dev", RuleFor(Access::CreateWriteOnly), "/dev/null", file);
    if (error != NoError)
        RunTimeError(error, where);
    files[file.handle].created = false;
    return file;
}

File CreatePrivate(std::string_view name, Where where)
{
    return OpenOrStop(name, Access::CreatePrivate, where);
}

bool RunAsRoot()
{
    return ::geteuid() == 0;
}

bool OthersCanChange(File file, Where where)
{
    const OpenFile& entry = Entry(file, where);
    struct stat status{};
    if (::fstat(entry.descriptor, &status) != 0)
        Failed(DiskReadError, entry, where);
    return status.st_uid != ::geteuid() || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

bool OpenOrCreate(std::string_view name, Access existing, Access fresh, Creation creation, File& file, Where where)
{
    std::string path;
    std::uint8_t error = OpenNamed(name, existing, file, path);
    if (error != NoError && lastProblemIsAbsence) {
        if (creation == Creation::LeaveAbsent)
            return false;
        error = OpenNamed(name, fresh, file, path);
        // Made by another a moment ago: judged as it stands, as any file already there is.
        if (error != NoError && NameExists(name))
            error = OpenNamed(name, existing, file, path);
    }
    if (error != NoError)
        RunTimeError(error, where);
    return true;
}

bool LockRun(std::string_view name, unsigned milliseconds, Creation creation, Where where)
{
    // The lock file is the program's own, at 0600: a user who can only read the directory cannot
    // open it, so cannot hold its lock. It stays open to the end of the process, which gives the
    // lock back, and it stays in the directory for the next run.
    File file{};
    if (!OpenOrCreate(name, Access::Private, Access::CreatePrivate, creation, file, where))
        return false;
    const int descriptor = files[file.handle].descriptor;
    for (unsigned waited = 0;; waited += LockPollMilliseconds) {
        if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (waited >= milliseconds)
            RunTimeError(Refuse("another run has held " + Printable(name) + " for " +
                                std::to_string(milliseconds / 1000) + " seconds"),
                         where);
        PauseBeforeTryingAgain();
    }
}

}  // namespace platform
