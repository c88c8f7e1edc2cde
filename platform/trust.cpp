// platform/trust.cpp - opening files under the trust rules: the access table, links followed only
// as their owners mean them, the program's own files only as the running user's and only by
// their exact names, the run lock and why an open was refused. Every name is walked from a held
// folder (dos_names) and every rule judged on the descriptor the open returned, never on a look
// at the name before it.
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
#include "platform/retry.h"

namespace platform {

namespace {

constexpr mode_t PrivateMode = 0600;
// The activity log is read by others as any log is, but written by its owner alone.
constexpr mode_t SharedMode = 0644;

// Which symbolic links and which files an open accepts, decided on what was opened. A link met on
// the way to the last component, in every rule, is followed only as FollowsLink allows.
enum class LinkRule : std::uint8_t {
    // A link as FollowsLink allows (root's, the user's, the target's owner's), any file.
    Follow,
    // The same, for a log: a regular file, and one of several names only as its folder's owner's.
    OwnedByEither,
    OwnLink,        // a link only of the running user's, one step, to a file of the program's own
    OwnFileOnly,    // no link: the program's own file (the running user's, one name), kept at 0600
};

struct AccessRule {
    Access access;
    int flags;         // for openat(), O_NOFOLLOW, O_CLOEXEC and O_NONBLOCK added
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

bool lastProblemIsUntrusted = false;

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

// A file with more than one name may have been linked into the folder by someone who could not
// write it: root takes it only where the folder's owner is the file's owner too.
std::uint8_t CheckHardLinks(std::string_view name, const struct stat& status, int folder)
{
    if (::geteuid() != 0 || !S_ISREG(status.st_mode) || status.st_nlink <= 1)
        return NoError;
    const uid_t owner = FolderOwner(folder);
    if (owner == status.st_uid)
        return NoError;
    return RefuseUntrusted(Printable(name) + " has " + std::to_string(status.st_nlink) +
                           " names (hard links) and belongs to " + OwnerText(status.st_uid) +
                           ", while its folder belongs to " + OwnerText(owner) + ": not used");
}

// A file opened from a folder held open: the descriptor, and where its name is, for the table.
struct Opened {
    Descriptor descriptor;
    Descriptor folder;
    std::string entry;
    std::string path;
    bool throughLink;
};

int OpenEntryOnce(int folder, const std::string& entry, int flags, mode_t mode)
{
    return RetryWhileInterrupted([&] { return ::openat(folder, entry.c_str(), flags | O_CLOEXEC | O_NONBLOCK, mode); });
}

std::uint8_t OpenEntry(ResolvedName& at, const AccessRule& rule, int flags, std::string_view name, LinkHops& hops,
                       Opened& opened);

// The entry is a symbolic link: it is followed only as its owner may mean it, and what it leads
// to is opened from the link's own folder, never through a path handed over whole.
std::uint8_t FollowLinkAtEnd(ResolvedName& at, const AccessRule& rule, int flags, std::string_view name,
                             LinkHops& hops, Opened& opened)
{
    if (rule.links == LinkRule::OwnFileOnly)
        return Refuse(Printable(name) + " is a symbolic link: not used");
    const Descriptor held(OpenEntryOnce(at.folder.Get(), at.entry, O_PATH | O_NOFOLLOW, 0));
    struct stat link{};
    if (held.Get() < 0)
        return RefuseOpen(name, errno, false);
    if (::fstat(held.Get(), &link) != 0)
        return Refuse(Printable(name) + " cannot be looked at: " + std::strerror(errno));
    if (!S_ISLNK(link.st_mode))
        return Refuse(Printable(name) + " changed while it was opened: not used");
    if (rule.links == LinkRule::OwnLink && link.st_uid != ::geteuid())
        return Refuse(Printable(name) + " is a symbolic link of " + OwnerText(link.st_uid) + ", not of " +
                      OwnerText(::geteuid()) + ": not followed");
    if (++hops.count > MaxLinkHops)
        return Absent(name, FileNotFound);
    // What a link leads to already exists: nothing is ever created through one.
    flags &= ~(O_CREAT | O_EXCL);
    if (IsProcessFolder(at.folder.Get())) {
        // A process's descriptor link (standard input's, say) names no path: the kernel opens what
        // it holds, and that is judged as it is. A terminal or device could hold the run.
        const int descriptor = OpenEntryOnce(at.folder.Get(), at.entry, flags & ~O_NOFOLLOW, 0);
        if (descriptor < 0)
            return RefuseOpen(name, errno, false);
        opened = {Descriptor(descriptor), std::move(at.folder), at.entry, JoinPath(at.path, at.entry), true};
        struct stat status{};
        if (::fstat(opened.descriptor.Get(), &status) != 0)
            return Refuse(Printable(name) + " cannot be looked at: " + std::strerror(errno));
        if (!S_ISREG(status.st_mode) && !S_ISFIFO(status.st_mode) && (flags & O_PATH) == 0)
            return RefuseUntrusted(Printable(name) + " leads to a terminal or a device: not used");
        return NoError;
    }
    std::array<char, 4096> text{};
    const ssize_t length = ::readlinkat(held.Get(), "", text.data(), text.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= text.size())
        return RefuseUntrusted(Printable(name) + " is a symbolic link that cannot be read: not followed");
    ResolvedName target =
        ResolveLinkText(at.folder.Get(), at.path, std::string(text.data(), static_cast<std::size_t>(length)), hops);
    if (target.error == FileNotFound || target.error == PathNotFound)
        return Refuse(Printable(name) + " is a symbolic link to nothing: not followed");
    if (target.error != NoError)
        return target.error;
    if (target.entry.empty())
        return Refuse(Printable(name) + " is a directory");
    if (rule.links == LinkRule::OwnLink) {
        // The activity log's link leads one step, to the user's own file itself.
        const int descriptor = OpenEntryOnce(target.folder.Get(), target.entry, flags | O_NOFOLLOW, 0);
        if (descriptor < 0 && errno == ELOOP)
            return Refuse(Printable(name) + " is a symbolic link to a symbolic link: not followed");
        if (descriptor < 0)
            return RefuseOpen(name, errno, false);
        const std::string path = JoinPath(target.path, target.entry);
        opened = {Descriptor(descriptor), std::move(target.folder), target.entry, path, true};
    } else if (const std::uint8_t error = OpenEntry(target, rule, flags, name, hops, opened); error != NoError) {
        return error;
    }
    opened.throughLink = true;
    struct stat status{};
    if (::fstat(opened.descriptor.Get(), &status) != 0)
        return Refuse(Printable(name) + " cannot be looked at: " + std::strerror(errno));
    // A link another user planted reaches nothing but that user's own files.
    if (!FollowsLink(link.st_uid, status.st_uid))
        return RefuseUntrusted(Printable(name) + " is a symbolic link of " + OwnerText(link.st_uid) +
                               " to a file of " + OwnerText(status.st_uid) + ": not followed");
    return NoError;
}

// Opens the entry of the folder held with the flags given (O_NOFOLLOW always: a link at the end
// is followed by FollowLinkAtEnd, or not at all).
std::uint8_t OpenEntry(ResolvedName& at, const AccessRule& rule, int flags, std::string_view name, LinkHops& hops,
                       Opened& opened)
{
    const mode_t mode = rule.links == LinkRule::OwnFileOnly ? PrivateMode
                        : rule.links == LinkRule::OwnLink   ? SharedMode
                                                            : 0666;
    const int descriptor = OpenEntryOnce(at.folder.Get(), at.entry, flags | O_NOFOLLOW, mode);
    if (descriptor < 0) {
        if (errno == ELOOP)
            return FollowLinkAtEnd(at, rule, flags, name, hops, opened);
        if (errno == EEXIST)
            return Refuse(Printable(name) + " already exists: not used");
        if (errno == EISDIR)
            return Refuse(Printable(name) + " is a directory");
        return RefuseOpen(name, errno, rule.mayCreate);
    }
    Descriptor held(descriptor);
    if ((flags & O_PATH) != 0) {
        struct stat status{};
        if (::fstat(held.Get(), &status) == 0 && S_ISLNK(status.st_mode))
            return FollowLinkAtEnd(at, rule, flags, name, hops, opened);
    }
    const std::string path = JoinPath(at.path, at.entry);
    opened = {std::move(held), std::move(at.folder), at.entry, path, false};
    return NoError;
}

// Puts an opened descriptor into a free table entry, blocking again now that it is known not to
// be a FIFO or a device that could hold the run.
std::uint8_t Enter(Opened& opened, std::string_view name, bool created, File& file)
{
    const int slot = FreeEntry();
    if (slot < 0)
        return Refuse("too many files are open", TooManyOpenFiles);
    const int flags = ::fcntl(opened.descriptor.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(opened.descriptor.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return Refuse(Printable(name) + " cannot be used: " + std::strerror(errno));
    OpenFile& entry = files[static_cast<std::size_t>(slot)];
    entry = FreeSlot();
    entry.descriptor = opened.descriptor.Release();
    entry.folder = opened.folder.Release();
    entry.created = created;
    entry.entry = opened.entry;
    entry.path = opened.path;
    entry.name = std::string(name);
    file.handle = static_cast<std::uint8_t>(slot);
    return NoError;
}

// Opens what the walk reached into a free table entry: NoError, or the DOS error number of the
// failure, whose reason is left in lastProblem. Every open is non-blocking, so that a FIFO or a
// device cannot hold the run, and what decides is looked at on the opened descriptor.
std::uint8_t OpenResolved(ResolvedName& at, const AccessRule& rule, std::string_view name, LinkHops& hops,
                          File& file)
{
    if (FreeEntry() < 0)
        return Refuse("too many files are open", TooManyOpenFiles);
    if (at.entry.empty())
        return Refuse(Printable(name) + " is a directory");
    // A creation that would empty a read-only file is refused before anything is cut: the file
    // is opened whole and cut only once it has been judged.
    Opened opened{Descriptor(-1), Descriptor(-1), {}, {}, false};
    // Where the name was found stays known when a link there leads elsewhere: what the run keeps
    // beside a log goes beside its name.
    Descriptor namedFolder(::fcntl(at.folder.Get(), F_DUPFD_CLOEXEC, 0));
    const std::string namedEntry = at.entry;
    if (const std::uint8_t error = OpenEntry(at, rule, rule.flags & ~O_TRUNC, name, hops, opened); error != NoError)
        return error;
    struct stat status{};
    if (::fstat(opened.descriptor.Get(), &status) != 0)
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
        if ((status.st_mode & 07777) != PrivateMode && ::fchmod(opened.descriptor.Get(), PrivateMode) != 0)
            return Refuse(Printable(name) + " cannot be made private: " + std::strerror(errno));
    }
    if (rule.access == Access::Log) {
        if (const std::uint8_t error = CheckHardLinks(name, status, opened.folder.Get()); error != NoError)
            return error;
    }
    if ((rule.flags & O_TRUNC) != 0 && S_ISREG(status.st_mode) && ::ftruncate(opened.descriptor.Get(), 0) != 0)
        return Refuse(Printable(name) + " cannot be emptied: " + std::strerror(errno));
    // A file this open may have made has its name made durable with its data.
    const bool throughLink = opened.throughLink;
    if (const std::uint8_t error = Enter(opened, name, rule.mayCreate && !throughLink, file); error != NoError)
        return error;
    if (throughLink) {
        files[file.handle].namedFolder = namedFolder.Release();
        files[file.handle].namedEntry = namedEntry;
    }
    return NoError;
}

// Another case of a name of the program's own is some other file: it is left alone, and said.
void NoteOtherCases(const ResolvedName& at)
{
    if (at.folder.Get() < 0)
        return;
    const std::string others = OtherCases(at.folder.Get(), at.entry);
    if (!others.empty())
        Note(others + (others.find(" and ") == std::string::npos ? " is" : " are") + " not " + Printable(at.entry) +
             ": the program's own files go by their exact names only, so it is left alone");
}

bool IsOwnFileRule(const AccessRule& rule)
{
    return rule.links == LinkRule::OwnFileOnly || rule.links == LinkRule::OwnLink;
}

// The rule TryIdentify opens by: the file itself is never opened, only found.
constexpr AccessRule FindOnly{Access::Read, O_PATH, false, false, LinkRule::Follow};

}  // namespace

void ClearProblem()
{
    lastProblem.clear();
    lastProblemIsAbsence = false;
    lastProblemIsAnotherUsersFile = false;
    lastProblemIsUntrusted = false;
}

std::uint8_t Refuse(std::string problem, std::uint8_t error)
{
    lastProblem = std::move(problem);
    lastProblemIsAbsence = false;
    lastProblemIsAnotherUsersFile = false;
    lastProblemIsUntrusted = false;
    return error;
}

std::uint8_t RefuseUntrusted(std::string problem)
{
    Refuse(std::move(problem));
    lastProblemIsUntrusted = true;
    return AccessDenied;
}

std::string OwnerText(uid_t uid)
{
    return "user " + UserName(static_cast<std::uint32_t>(uid));
}

bool FileProblemIsAnotherUsersFile()
{
    return lastProblemIsAnotherUsersFile;
}

std::string FileProblemOwner()
{
    return UserName(static_cast<std::uint32_t>(lastProblemOwner));
}

bool FileProblemIsUntrusted()
{
    return lastProblemIsUntrusted;
}

bool IsReadOnly(const struct stat& status)
{
    return S_ISREG(status.st_mode) && (status.st_mode & 0222) == 0;
}

// Opens the named file into a free table entry: NoError, or the DOS error number of the failure.
// The host path it opened is left in path.
std::uint8_t OpenNamed(std::string_view name, Access access, File& file, std::string& path)
{
    ClearProblem();
    const AccessRule& rule = RuleFor(access);
    if (FreeEntry() < 0)
        return Refuse("too many files are open", TooManyOpenFiles);
    // The program's own files go by the names it writes them under, never by another case.
    const Lookup lookup = IsOwnFileRule(rule) ? Lookup::Exact : Lookup::AnyCase;
    LinkHops hops{0};
    const Creation creation = rule.mayCreate ? Creation::CreateWhenAbsent : Creation::LeaveAbsent;
    ResolvedName resolved = Resolve(name, lookup, creation, hops);
    if (resolved.error == AccessDenied)
        return resolved.error;
    if (resolved.error != NoError)
        return Absent(name, resolved.error);
    if (lookup == Lookup::Exact)
        NoteOtherCases(resolved);
    const std::uint8_t error = OpenResolved(resolved, rule, name, hops, file);
    if (error == NoError)
        path = files[file.handle].path;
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
    // The path is walked as it was kept, exactly, by the rules of every other name.
    LinkHops hops{0};
    ResolvedName resolved = Resolve(path, Lookup::Host, Creation::LeaveAbsent, hops);
    if (resolved.error != NoError) {
        if (resolved.error != AccessDenied)
            Absent(path, resolved.error);
        return false;
    }
    return OpenResolved(resolved, RuleFor(Access::Log), path, hops, file) == NoError;
}

bool TryOpenPrivate(std::string_view name, File& file)
{
    return TryOpen(name, Access::Private, file);
}

void RemoveStale(std::string_view name, Where where)
{
    ClearProblem();
    LinkHops hops{0};
    const ResolvedName resolved = Resolve(name, Lookup::Exact, Creation::LeaveAbsent, hops);
    if (resolved.error != NoError)
        return;  // nothing there
    struct stat status{};
    if (::fstatat(resolved.folder.Get(), resolved.entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (S_ISDIR(status.st_mode))
        RunTimeError(Refuse(Printable(name) + " is a directory"), where);
    if (IsReadOnly(status))
        RunTimeError(Refuse(Printable(name) + " is read-only"), where);
    if (::unlinkat(resolved.folder.Get(), resolved.entry.c_str(), 0) != 0 && errno != ENOENT)
        RunTimeError(Refuse(Printable(name) + " of " + OwnerText(status.st_uid) + " cannot be removed: " +
                            std::strerror(errno)),
                     where);
}

// A name of the program's own goes by its exact name; an absolute one is a host path, as a
// record keeps it, and taken as written.
Lookup ExactLookup(std::string_view name)
{
    return !name.empty() && name.front() == '/' ? Lookup::Host : Lookup::Exact;
}

bool NameExists(std::string_view name)
{
    LinkHops hops{0};
    const ResolvedName resolved = Resolve(name, ExactLookup(name), Creation::LeaveAbsent, hops);
    struct stat status{};
    return resolved.error == NoError && !resolved.entry.empty() &&
           ::fstatat(resolved.folder.Get(), resolved.entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

bool TryIdentify(std::string_view name, FileIdentity& identity)
{
    LinkHops hops{0};
    ResolvedName resolved = Resolve(name, ExactLookup(name), Creation::LeaveAbsent, hops);
    if (resolved.error != NoError || resolved.entry.empty())
        return false;
    // Only a link is opened, to be followed as any is; anything else is looked at where it is.
    struct stat status{};
    if (::fstatat(resolved.folder.Get(), resolved.entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (S_ISLNK(status.st_mode)) {
        Opened opened{Descriptor(-1), Descriptor(-1), {}, {}, false};
        if (FollowLinkAtEnd(resolved, FindOnly, FindOnly.flags, name, hops, opened) != NoError ||
            ::fstat(opened.descriptor.Get(), &status) != 0)
            return false;
    }
    identity = IdentityOf(status);
    return true;
}

bool TryDelete(std::string_view name)
{
    ClearProblem();
    LinkHops hops{0};
    const ResolvedName resolved = Resolve(name, Lookup::AnyCase, Creation::LeaveAbsent, hops);
    if (resolved.error == AccessDenied)
        return false;
    if (resolved.error != NoError || resolved.entry.empty()) {
        // Said on standard error even where the screen is drawn: the screen does not say it.
        Refuse(Printable(name) + " is not found", FileNotFound);
        return false;
    }
    struct stat status{};
    if (::fstatat(resolved.folder.Get(), resolved.entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        Refuse(Printable(name) + " cannot be looked at: " + std::strerror(errno));
        return false;
    }
    if (S_ISDIR(status.st_mode)) {
        Refuse(Printable(name) + " is a directory");
        return false;
    }
    if (::unlinkat(resolved.folder.Get(), resolved.entry.c_str(), 0) != 0) {
        Refuse(Printable(name) + ": the removal failed: " + std::strerror(errno));
        return false;
    }
    return true;
}

File OpenDiscard(Where where)
{
    ClearProblem();
    File file{};
    LinkHops hops{0};
    ResolvedName resolved = Resolve("/dev/null", Lookup::Host, Creation::LeaveAbsent, hops);
    const std::uint8_t error = resolved.error != NoError
                                   ? resolved.error
                                   : OpenResolved(resolved, RuleFor(Access::CreateWriteOnly), "/dev/null", hops, file);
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
