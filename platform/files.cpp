// platform/files.cpp - DOS file services on POSIX: a table of at most 16 open files, DOS names
// found regardless of case, read-only files refused to every write open (root included), the
// text-file reading rules over a buffer of 64 KiB, and the DOS error numbers of the failures.
#include "platform/files.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/descriptors.h"
#include "platform/errors.h"
#include "platform/notes.h"
#include "platform/process.h"

namespace platform {

namespace {

constexpr std::size_t MaxOpenFiles = 16;
constexpr std::size_t TextBufferSize = 65536;
constexpr std::size_t MaxLineLength = 255;
constexpr std::size_t AppendTailLength = 128;  // where OpenAppend looks for a Ctrl-Z
constexpr char CtrlZ = 0x1A;

constexpr std::uint8_t NoError = 0;
constexpr mode_t PrivateMode = 0600;
constexpr unsigned LockPollMilliseconds = 20;  // how often a held lock is tried again

// Which symbolic links and which files an open accepts, decided on what was opened.
enum class LinkRule : std::uint8_t {
    Follow,         // any link is followed, any file taken
    OwnedByEither,  // a link at the name's end only when it is the running user's or the file's owner's
    OwnLink,        // a link only of the running user's, one step, to a file of the program's own
    OwnFileOnly,    // no link: the program's own file (the running user's, one name), kept at 0600
};

// How a file is opened. Only Create, CreateWriteOnly, CreatePrivate and CreateOwnAppend make a
// file that is not there.
enum class Access : std::uint8_t {
    Read, ReadWrite, Create, CreateWriteOnly, Append, Log, CreatePrivate, Private, OwnAppend, CreateOwnAppend
};

struct AccessRule {
    Access access;
    int flags;         // for open(), O_CLOEXEC and O_NONBLOCK added (O_NOFOLLOW unless links are followed)
    bool mayCreate;    // a final component that matches nothing names the new file
    bool regularOnly;  // anything but a regular file is refused
    LinkRule links;
};
constexpr std::array<AccessRule, 10> AccessRules = {{
    {Access::Read, O_RDONLY, false, false, LinkRule::Follow},
    {Access::ReadWrite, O_RDWR, false, false, LinkRule::Follow},
    {Access::Create, O_RDWR | O_CREAT | O_TRUNC, true, false, LinkRule::Follow},
    {Access::CreateWriteOnly, O_WRONLY | O_CREAT | O_TRUNC, true, false, LinkRule::Follow},
    {Access::Append, O_RDWR | O_APPEND, false, false, LinkRule::Follow},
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

// Reading state of a file read as text. The buffer holds bytes [position, end) still to be read;
// once ended is set nothing more is read from the file: its end or a Ctrl-Z has been met.
struct TextBuffer {
    std::unique_ptr<char[]> bytes;
    std::size_t position;
    std::size_t end;
    bool ended;
};

struct OpenFile {
    int descriptor;         // -1: the table entry is free
    bool created;           // this handle made the file, so its name still has to be made durable
    bool nameSynced;        // the directory holding the new name has been synced
    std::string directory;  // the directory that holds the file's name
    std::string path;       // the host path it was opened by
    std::string name;       // the name it was opened by, as the run shows it
    TextBuffer text;
    std::uint64_t readTo;   // the file offset that the text reads have reached
    bool endedAtMark;       // the text ended at a Ctrl-Z, not at the file's end
    std::uint64_t written;  // bytes the writes through this handle put into the file
};

OpenFile FreeSlot()
{
    return {-1, false, false, {}, {}, {}, {nullptr, 0, 0, false}, 0, false, 0};
}

std::array<OpenFile, MaxOpenFiles> MakeTable()
{
    std::array<OpenFile, MaxOpenFiles> table;
    for (OpenFile& entry : table)
        entry = FreeSlot();
    return table;
}

std::array<OpenFile, MaxOpenFiles> files = MakeTable();

// The table entry of a file this run made and would leave worthless if it stopped now.
constexpr std::size_t NoEntry = MaxOpenFiles;
std::size_t eraseOnFailure = NoEntry;

// A descriptor that closes itself unless it is handed over to the table.
class Descriptor {
public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }
    int Get() const { return descriptor_; }
    int Release()
    {
        const int descriptor = descriptor_;
        descriptor_ = -1;
        return descriptor;
    }

private:
    int descriptor_;
};

bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

std::string JoinPath(const std::string& directory, std::string_view name)
{
    if (directory.empty())
        return std::string(name);
    std::string path = directory;
    if (path != "/")
        path += '/';
    path += name;
    return path;
}

// The entry of the directory that the component names: itself when it exists as written,
// otherwise the first entry whose name is the same ignoring the case of ASCII letters.
// Empty when there is none.
std::string FindEntry(const std::string& directory, std::string_view component)
{
    struct stat status{};
    if (::lstat(JoinPath(directory, component).c_str(), &status) == 0)
        return std::string(component);
    DIR* listing = ::opendir(directory.empty() ? "." : directory.c_str());
    if (listing == nullptr)
        return {};
    std::string found;
    while (const dirent* entry = ::readdir(listing)) {
        if (SameIgnoringCase(entry->d_name, component)) {
            found = entry->d_name;
            break;
        }
    }
    ::closedir(listing);
    return found;
}

std::vector<std::string_view> SplitPath(std::string_view name)
{
    std::vector<std::string_view> components;
    std::size_t start = 0;
    while (start < name.size()) {
        std::size_t stop = start;
        while (stop < name.size() && name[stop] != '/' && name[stop] != '\\')
            ++stop;
        if (stop > start)
            components.push_back(name.substr(start, stop - start));
        start = stop + 1;
    }
    return components;
}

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

struct ResolvedName {
    std::string path;       // the host path to open
    std::string directory;  // the directory that holds it
    std::uint8_t error;     // NoError, FileNotFound or PathNotFound
};

// A DOS name on the host: '\' and '/' both separate, a leading one starts at the root, and
// every component is looked up regardless of case. A final component that matches nothing is
// the name of a new file when mayCreate is set, otherwise the file is not found. An empty name
// is a file that is not found.
ResolvedName Resolve(std::string_view name, bool mayCreate)
{
    if (name.empty())
        return {{}, {}, FileNotFound};
    const std::vector<std::string_view> components = SplitPath(name);
    std::string directory = IsSeparator(name.front()) ? "/" : "";
    if (components.empty())
        return {"/", "/", NoError};
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
        const std::string entry = FindEntry(directory, components[i]);
        if (entry.empty())
            return {{}, {}, PathNotFound};
        const std::string path = JoinPath(directory, entry);
        struct stat status{};
        if (::stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
            return {{}, {}, PathNotFound};
        directory = path;
    }
    std::string entry = FindEntry(directory, components.back());
    if (entry.empty()) {
        if (!mayCreate)
            return {{}, {}, FileNotFound};
        entry = components.back();
    }
    return {JoinPath(directory, entry), directory.empty() ? "." : directory, NoError};
}

std::uint8_t OpenErrorNumber(int error, bool mayCreate)
{
    switch (error) {
    case ENOENT:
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

int FreeEntry()
{
    for (std::size_t i = 0; i < files.size(); ++i)
        if (files[i].descriptor < 0)
            return static_cast<int>(i);
    return -1;
}

// Why the last open, lock or removal was refused, in words, for the line on standard error;
// and whether that was only that the file is not there, which the program's own messages say.
std::string lastProblem;
bool lastProblemIsAbsence = false;

void ClearProblem()
{
    lastProblem.clear();
    lastProblemIsAbsence = false;
}

std::uint8_t Refuse(std::string problem, std::uint8_t error = AccessDenied)
{
    lastProblem = std::move(problem);
    lastProblemIsAbsence = false;
    return error;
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

// A regular file without any write permission bit is read-only, even for root, whose opens the
// host would let through.
bool IsReadOnly(const struct stat& status)
{
    return S_ISREG(status.st_mode) && (status.st_mode & 0222) == 0;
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
        return Refuse(Printable(name) + " belongs to " + OwnerText(status.st_uid) + ", not to " +
                      OwnerText(::geteuid()) + ": not used");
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

int OpenNoBlock(const std::string& path, int flags, mode_t mode)
{
    int descriptor = -1;
    do {
        descriptor = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, mode);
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

// Opens the named file into a free table entry: NoError, or the DOS error number of the failure.
// The host path it opened is left in path.
std::uint8_t OpenNamed(std::string_view name, Access access, File& file, std::string& path)
{
    ClearProblem();
    const AccessRule& rule = RuleFor(access);
    if (FreeEntry() < 0)
        return Refuse("too many files are open", TooManyOpenFiles);
    const ResolvedName resolved = Resolve(name, rule.mayCreate);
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

OpenFile& Entry(File file, Where where)
{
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

ssize_t ReadOnce(int descriptor, char* bytes, std::size_t count)
{
    ssize_t got = 0;
    do {
        got = ::read(descriptor, bytes, count);
    } while (got < 0 && errno == EINTR);
    return got;
}

ssize_t ReadOnceAt(int descriptor, char* bytes, std::size_t count, std::uint64_t offset)
{
    ssize_t got = 0;
    do {
        got = ::pread(descriptor, bytes, count, static_cast<off_t>(offset));
    } while (got < 0 && errno == EINTR);
    return got;
}

ssize_t WriteOnce(int descriptor, const char* bytes, std::size_t count)
{
    ssize_t written = 0;
    do {
        written = ::write(descriptor, bytes, count);
    } while (written < 0 && errno == EINTR);
    return written;
}

FileIdentity IdentityOf(const struct stat& status)
{
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
            static_cast<std::uint64_t>(status.st_size), static_cast<std::uint64_t>(status.st_nlink)};
}

// A lock another process holds is tried again after this pause.
void PauseBeforeTryingAgain()
{
    const timespec pause{0, LockPollMilliseconds * 1000000L};
    ::nanosleep(&pause, nullptr);
}

// The bytes up to a Ctrl-Z are text; the Ctrl-Z and all after it are not.
std::size_t TextLength(const char* bytes, std::size_t count, bool& ended)
{
    const void* mark = std::memchr(bytes, CtrlZ, count);
    if (mark == nullptr)
        return count;
    ended = true;
    return static_cast<std::size_t>(static_cast<const char*>(mark) - bytes);
}

// Refills an emptied buffer. False when the text has no more bytes.
bool FillText(OpenFile& entry, Where where)
{
    TextBuffer& text = TextOf(entry);
    text.position = 0;
    text.end = 0;
    if (text.ended)
        return false;
    const ssize_t got = ReadOnce(entry.descriptor, text.bytes.get(), TextBufferSize);
    if (got < 0)
        RunTimeError(DiskReadError, where);
    entry.readTo += static_cast<std::uint64_t>(got);
    if (got == 0) {
        text.ended = true;
        return false;
    }
    text.end = TextLength(text.bytes.get(), static_cast<std::size_t>(got), text.ended);
    entry.endedAtMark = text.ended;
    return text.end > 0;
}

// The file is cut at the first Ctrl-Z among its last 128 bytes, if there is one. The descriptor
// was opened for reading as well.
void CutAtEndMark(int descriptor, Where where)
{
    struct stat status{};
    if (::fstat(descriptor, &status) != 0)
        RunTimeError(DiskReadError, where);
    if (status.st_size <= 0)
        return;
    const off_t size = status.st_size;
    const off_t tail = std::min<off_t>(size, static_cast<off_t>(AppendTailLength));
    std::array<char, AppendTailLength> bytes{};
    const ssize_t got = ReadOnceAt(descriptor, bytes.data(), static_cast<std::size_t>(tail), static_cast<std::uint64_t>(size - tail));
    if (got < 0)
        RunTimeError(DiskReadError, where);
    const void* mark = std::memchr(bytes.data(), CtrlZ, static_cast<std::size_t>(got));
    if (mark == nullptr)
        return;
    const off_t cut = size - tail + (static_cast<const char*>(mark) - bytes.data());
    if (::ftruncate(descriptor, cut) != 0)
        RunTimeError(DiskWriteError, where);
}

}  // namespace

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

bool NameExists(std::string_view name)
{
    const ResolvedName resolved = Resolve(name, false);
    struct stat status{};
    return resolved.error == NoError && ::lstat(resolved.path.c_str(), &status) == 0;
}

bool TryIdentify(std::string_view name, FileIdentity& identity)
{
    const ResolvedName resolved = Resolve(name, false);
    struct stat status{};
    if (resolved.error != NoError || ::stat(resolved.path.c_str(), &status) != 0)
        return false;
    identity = IdentityOf(status);
    return true;
}

bool TryCreateStream(std::string_view name, File& file)
{
    return TryOpen(name, Access::Create, file);
}

bool TryDelete(std::string_view name)
{
    const ResolvedName resolved = Resolve(name, false);
    if (resolved.error != NoError)
        return false;
    struct stat status{};
    if (::lstat(resolved.path.c_str(), &status) != 0 || S_ISDIR(status.st_mode))
        return false;
    return ::unlink(resolved.path.c_str()) == 0;
}

void RemoveStale(std::string_view name, Where where)
{
    ClearProblem();
    const ResolvedName resolved = Resolve(name, false);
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

File OpenText(std::string_view name, Where where)
{
    const File file = OpenOrStop(name, Access::Read, where);
    TextOf(files[file.handle]);
    return file;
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

std::uint64_t BytesWritten(File file, Where where)
{
    return Entry(file, where).written;
}

File CreatePrivate(std::string_view name, Where where)
{
    return OpenOrStop(name, Access::CreatePrivate, where);
}

File OpenPrivate(std::string_view name, Where where)
{
    return OpenOrStop(name, Access::Private, where);
}

File OpenAppend(std::string_view name, Where where)
{
    const File file = OpenOrStop(name, Access::Append, where);
    CutAtEndMark(files[file.handle].descriptor, where);
    return file;
}

bool TryOpenOwnAppend(std::string_view name, Creation creation, File& file, Where where)
{
    std::string path;
    std::uint8_t error = OpenNamed(name, Access::OwnAppend, file, path);
    // Only a name that finds nothing at all is a file to create; anything else there is judged.
    if (error != NoError && lastProblemIsAbsence) {
        if (creation == Creation::LeaveAbsent)
            return false;
        error = OpenNamed(name, Access::CreateOwnAppend, file, path);
    }
    if (error != NoError)
        RunTimeError(error, where);
    CutAtEndMark(files[file.handle].descriptor, where);
    return true;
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
        RunTimeError(DiskReadError, where);
    return status.st_uid != ::geteuid() || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

std::uint64_t FileSize(File file, Where where)
{
    const OpenFile& entry = Entry(file, where);
    struct stat status{};
    if (::fstat(entry.descriptor, &status) != 0)
        RunTimeError(DiskReadError, where);
    return static_cast<std::uint64_t>(status.st_size);
}

std::size_t ReadBlock(File file, std::span<char> buffer, Where where)
{
    const OpenFile& entry = Entry(file, where);
    const ssize_t got = ReadOnce(entry.descriptor, buffer.data(), buffer.size());
    if (got < 0)
        RunTimeError(DiskReadError, where);
    return static_cast<std::size_t>(got);
}

std::size_t WriteBlock(File file, std::span<const char> data, Where where)
{
    OpenFile& entry = Entry(file, where);
    const ssize_t written = WriteOnce(entry.descriptor, data.data(), data.size());
    if (written >= 0) {
        entry.written += static_cast<std::uint64_t>(written);
        return static_cast<std::size_t>(written);
    }
    // A full disk, a full quota or the file-size limit: the file took nothing.
    if (errno == ENOSPC || errno == EFBIG || errno == EDQUOT)
        return 0;
    RunTimeError(DiskWriteError, where);
}

std::size_t ReadAt(File file, std::uint64_t offset, std::span<char> buffer, Where where)
{
    const OpenFile& entry = Entry(file, where);
    const ssize_t got = ReadOnceAt(entry.descriptor, buffer.data(), buffer.size(), offset);
    if (got < 0)
        RunTimeError(DiskReadError, where);
    return static_cast<std::size_t>(got);
}

bool ReadTextAside(File file, std::uint64_t offset, std::span<char> buffer, std::size_t& got, bool& ended)
{
    // Only the descriptor is looked at: the run's own thread may be using the entry's text
    // buffer and read position meanwhile.
    if (file.handle >= files.size() || offset > static_cast<std::uint64_t>(INT64_MAX))
        return false;
    const int descriptor = files[file.handle].descriptor;
    if (descriptor < 0)
        return false;
    const ssize_t read = ReadOnceAt(descriptor, buffer.data(), buffer.size(), offset);
    if (read <= 0)
        return false;
    ended = false;
    got = TextLength(buffer.data(), static_cast<std::size_t>(read), ended);
    return true;
}

std::size_t WriteAt(File file, std::uint64_t offset, std::span<const char> data, Where where)
{
    const OpenFile& entry = Entry(file, where);
    ssize_t written = 0;
    do {
        written = ::pwrite(entry.descriptor, data.data(), data.size(), static_cast<off_t>(offset));
    } while (written < 0 && errno == EINTR);
    if (written >= 0)
        return static_cast<std::size_t>(written);
    if (errno == ENOSPC || errno == EFBIG || errno == EDQUOT)
        return 0;
    RunTimeError(DiskWriteError, where);
}

void CutAt(File file, std::uint64_t length, Where where)
{
    const OpenFile& entry = Entry(file, where);
    int result = 0;
    do {
        result = ::ftruncate(entry.descriptor, static_cast<off_t>(length));
    } while (result < 0 && errno == EINTR);
    if (result != 0)
        RunTimeError(DiskWriteError, where);
}

FileIdentity Identify(File file, Where where)
{
    const OpenFile& entry = Entry(file, where);
    struct stat status{};
    if (::fstat(entry.descriptor, &status) != 0)
        RunTimeError(DiskReadError, where);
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

std::string HostPath(File file)
{
    const OpenFile& entry = Entry(file, Where::current());
    char* resolved = ::realpath(entry.path.c_str(), nullptr);
    if (resolved == nullptr)
        return entry.path;
    std::string path(resolved);
    std::free(resolved);
    return path;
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

bool LockRun(std::string_view name, unsigned milliseconds, Creation creation, Where where)
{
    // The lock file is the program's own, at 0600: a user who can only read the directory cannot
    // open it, so cannot hold its lock. It stays open to the end of the process, which gives the
    // lock back, and it stays in the directory for the next run.
    File file{};
    std::string path;
    std::uint8_t error = OpenNamed(name, Access::Private, file, path);
    if (error != NoError && lastProblemIsAbsence) {
        if (creation == Creation::LeaveAbsent)
            return false;
        error = OpenNamed(name, Access::CreatePrivate, file, path);
        // Another run made it a moment ago: it is taken as it stands, as any other time.
        if (error != NoError && !NameExists(name))
            RunTimeError(error, where);
        if (error != NoError)
            error = OpenNamed(name, Access::Private, file, path);
    }
    if (error != NoError)
        RunTimeError(error, where);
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

void FlushWorkingDirectory(Where where)
{
    const Descriptor directory(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.Get() < 0)
        RunTimeError(DiskWriteError, where);
    int result = 0;
    do {
        result = ::fsync(directory.Get());
    } while (result < 0 && errno == EINTR);
    // Some file systems cannot sync a directory (EINVAL); there is nothing more to do there.
    if (result != 0 && errno != EINVAL)
        RunTimeError(DiskWriteError, where);
}

void WriteAll(File file, std::span<const char> data, Where where)
{
    OpenFile& entry = Entry(file, where);
    while (!data.empty()) {
        const ssize_t written = WriteOnce(entry.descriptor, data.data(), data.size());
        if (written <= 0)
            RunTimeError(DiskWriteError, where);
        entry.written += static_cast<std::uint64_t>(written);
        data = data.subspan(static_cast<std::size_t>(written));
    }
}

std::size_t ReadText(File file, std::span<char> buffer, Where where)
{
    OpenFile& entry = Entry(file, where);
    TextBuffer& text = TextOf(entry);
    if (buffer.empty())
        return 0;
    if (text.position == text.end) {
        if (text.ended)
            return 0;
        // A large request goes straight into the caller's buffer, in one read.
        if (buffer.size() >= TextBufferSize) {
            const ssize_t got = ReadOnce(entry.descriptor, buffer.data(), buffer.size());
            if (got < 0)
                RunTimeError(DiskReadError, where);
            entry.readTo += static_cast<std::uint64_t>(got);
            if (got == 0)
                text.ended = true;
            const std::size_t length = TextLength(buffer.data(), static_cast<std::size_t>(got), text.ended);
            entry.endedAtMark = got > 0 && text.ended;
            return length;
        }
        if (!FillText(entry, where))
            return 0;
    }
    const std::size_t count = std::min(buffer.size(), text.end - text.position);
    std::memcpy(buffer.data(), text.bytes.get() + text.position, count);
    text.position += count;
    return count;
}

// Only CR ends a line; an LF right after it belongs to the line end, even when the CR was the
// last byte of a buffer fill. A lone LF is an ordinary character of the line.
std::string ReadLine(File file, Where where)
{
    OpenFile& entry = Entry(file, where);
    TextBuffer& text = TextOf(entry);
    std::string line;
    for (;;) {
        if (text.position == text.end && !FillText(entry, where))
            return line;
        const char* start = text.bytes.get() + text.position;
        const std::size_t available = text.end - text.position;
        const void* carriageReturn = std::memchr(start, '\r', available);
        const std::size_t length =
            carriageReturn == nullptr ? available : static_cast<std::size_t>(static_cast<const char*>(carriageReturn) - start);
        if (line.size() < MaxLineLength)
            line.append(start, std::min(length, MaxLineLength - line.size()));
        text.position += length;
        if (carriageReturn == nullptr)
            continue;
        ++text.position;
        if (text.position == text.end && !FillText(entry, where))
            return line;
        if (text.bytes[text.position] == '\n')
            ++text.position;
        return line;
    }
}

bool AtTextEnd(File file, Where where)
{
    OpenFile& entry = Entry(file, where);
    const TextBuffer& text = TextOf(entry);
    if (text.position < text.end)
        return false;
    return !FillText(entry, where);
}

void SeekText(File file, std::uint64_t offset, Where where)
{
    OpenFile& entry = Entry(file, where);
    TextBuffer& text = TextOf(entry);
    if (offset > static_cast<std::uint64_t>(INT64_MAX) || ::lseek(entry.descriptor, static_cast<off_t>(offset), SEEK_SET) < 0)
        RunTimeError(DiskReadError, where);
    text.position = 0;
    text.end = 0;
    text.ended = false;
    entry.readTo = offset;
    entry.endedAtMark = false;
}

std::uint64_t TextEnd(File file, Where where)
{
    OpenFile& entry = Entry(file, where);
    struct stat status{};
    if (::fstat(entry.descriptor, &status) != 0)
        RunTimeError(DiskReadError, where);
    // A text that ended at its Ctrl-Z has not been read to the file's end.
    return entry.endedAtMark ? std::max(entry.readTo, static_cast<std::uint64_t>(status.st_size)) : entry.readTo;
}

void WriteTextLine(File file, std::string_view line, Where where)
{
    std::string bytes(line);
    bytes += "\r\n";
    WriteAll(file, bytes, where);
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
    int result = 0;
    do {
        result = ::fsync(entry.descriptor);
    } while (result < 0 && errno == EINTR);
    if (result != 0)
        RunTimeError(DiskWriteError, where);
    if (!entry.created || entry.nameSynced)
        return;
    const Descriptor directory(::open(entry.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.Get() < 0)
        RunTimeError(DiskWriteError, where);
    // Some file systems cannot sync a directory (EINVAL); the file's own data is safe by now.
    if (::fsync(directory.Get()) != 0 && errno != EINVAL)
        RunTimeError(DiskWriteError, where);
    entry.nameSynced = true;
}

void Close(File file, Where where)
{
    OpenFile& entry = Entry(file, where);
    const int descriptor = entry.descriptor;
    entry = FreeSlot();
    if (eraseOnFailure == file.handle)
        eraseOnFailure = NoEntry;
    // After EINTR the descriptor is closed all the same on this host; only a real failure, a
    // delayed write error, is reported.
    if (::close(descriptor) != 0 && errno != EINTR)
        RunTimeError(DiskWriteError, where);
}

void EraseIfRunFails(File file, Where where)
{
    Entry(file, where);
    eraseOnFailure = file.handle;
}

void KeepIfRunFails(File file)
{
    if (eraseOnFailure == file.handle)
        eraseOnFailure = NoEntry;
}

void EraseFilesOfAFailedRun()
{
    if (eraseOnFailure == NoEntry)
        return;
    const OpenFile& entry = files[eraseOnFailure];
    eraseOnFailure = NoEntry;
    // Removed by its name only while that name still finds the very file this run made.
    struct stat held{};
    struct stat named{};
    if (entry.descriptor < 0 || ::fstat(entry.descriptor, &held) != 0 || ::lstat(entry.path.c_str(), &named) != 0 ||
        held.st_dev != named.st_dev || held.st_ino != named.st_ino)
        return;
    if (::unlink(entry.path.c_str()) != 0)
        return;
    const Descriptor directory(::open(entry.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.Get() >= 0)
        ::fsync(directory.Get());
}

int HostDescriptor(File file, Where where)
{
    return Entry(file, where).descriptor;
}

}  // namespace platform
