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

#include "platform/errors.h"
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

// How a file is opened. Only Create, CreateWriteOnly and CreatePrivate make a file that is not
// there.
enum class Access : std::uint8_t { Read, ReadWrite, Create, CreateWriteOnly, Append, Log, CreatePrivate, Private };

struct AccessRule {
    Access access;
    int flags;         // for open(), O_CLOEXEC and O_NONBLOCK added
    bool mayCreate;    // a final component that matches nothing names the new file
    bool regularOnly;  // anything but a regular file is refused, before and after the open
    bool isPrivate;    // no link of any kind; a created file is the program's alone (0600)
};
constexpr std::array<AccessRule, 8> AccessRules = {{
    {Access::Read, O_RDONLY, false, false, false},
    {Access::ReadWrite, O_RDWR, false, false, false},
    {Access::Create, O_RDWR | O_CREAT | O_TRUNC, true, false, false},
    {Access::CreateWriteOnly, O_WRONLY | O_CREAT | O_TRUNC, true, false, false},
    {Access::Append, O_WRONLY | O_APPEND, false, false, false},
    {Access::Log, O_RDWR, false, true, false},
    {Access::CreatePrivate, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, true, true, true},
    {Access::Private, O_RDWR | O_NOFOLLOW, false, true, true},
}};
static_assert(AccessRules.back().access == Access::Private, "an access row is missing");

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
    TextBuffer text;
    std::uint64_t readTo;   // the file offset that the text reads have reached
    bool endedAtMark;       // the text ended at a Ctrl-Z, not at the file's end
    std::uint64_t written;  // bytes the writes through this handle put into the file
};

OpenFile FreeSlot()
{
    return {-1, false, false, {}, {}, {nullptr, 0, 0, false}, 0, false, 0};
}

std::array<OpenFile, MaxOpenFiles> MakeTable()
{
    std::array<OpenFile, MaxOpenFiles> table;
    for (OpenFile& entry : table)
        entry = FreeSlot();
    return table;
}

std::array<OpenFile, MaxOpenFiles> files = MakeTable();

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

// A regular file without any write permission bit is read-only, even for root, whose opens the
// host would let through.
bool RefusesAccess(const struct stat& status, const AccessRule& rule)
{
    const bool writes = (rule.flags & (O_WRONLY | O_RDWR)) != 0;
    return writes && S_ISREG(status.st_mode) && (status.st_mode & 0222) == 0;
}

// The link rules of the name's last component, looked at before anything is opened: a link
// refused here is never followed, so a link planted in its place cannot make the program write
// through it or create the file it points to.
bool LinkAllowed(const std::string& path, Links links)
{
    struct stat entry{};
    if (::lstat(path.c_str(), &entry) != 0)
        return true;  // nothing there yet
    if (S_ISLNK(entry.st_mode))
        return links == Links::Follow || (links == Links::OwnOnly && entry.st_uid == ::geteuid());
    return links == Links::Follow || entry.st_nlink <= 1;
}

// Opens the host path into a free table entry: NoError, or the DOS error number of the failure.
// Every open is non-blocking, so that a FIFO or a device cannot hold the run; the descriptor is
// made blocking again once it is known what it is.
std::uint8_t OpenPath(const std::string& path, const std::string& directory, const AccessRule& rule, Links links,
                      File& file)
{
    const int slot = FreeEntry();
    if (slot < 0)
        return TooManyOpenFiles;
    if (rule.isPrivate)
        links = Links::None;
    if (!LinkAllowed(path, links))
        return AccessDenied;
    struct stat before{};
    const bool existed = ::stat(path.c_str(), &before) == 0;
    if (existed && (RefusesAccess(before, rule) || S_ISDIR(before.st_mode)))
        return AccessDenied;
    if (existed && rule.regularOnly && !S_ISREG(before.st_mode))
        return AccessDenied;

    int descriptor = -1;
    const mode_t mode = rule.isPrivate ? PrivateMode : 0666;
    do {
        descriptor = ::open(path.c_str(), rule.flags | O_CLOEXEC | O_NONBLOCK, mode);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        return errno == ELOOP ? AccessDenied : OpenErrorNumber(errno, rule.mayCreate);
    Descriptor opened(descriptor);
    // A read-only open succeeds on a directory; a directory is never a file here. What was
    // opened is looked at again: the name may have been swapped since the look before.
    struct stat status{};
    if (::fstat(opened.Get(), &status) != 0 || S_ISDIR(status.st_mode))
        return AccessDenied;
    if (rule.regularOnly && !S_ISREG(status.st_mode))
        return AccessDenied;
    if (links != Links::Follow && status.st_nlink > 1)
        return AccessDenied;
    if (rule.isPrivate && (status.st_mode & 07777) != PrivateMode && ::fchmod(opened.Get(), PrivateMode) != 0)
        return AccessDenied;
    const int flags = ::fcntl(opened.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(opened.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return AccessDenied;

    OpenFile& entry = files[static_cast<std::size_t>(slot)];
    entry = FreeSlot();
    entry.descriptor = opened.Release();
    entry.created = rule.mayCreate && !existed;
    entry.directory = directory;
    entry.path = path;
    file.handle = static_cast<std::uint8_t>(slot);
    return NoError;
}

// Opens the named file into a free table entry: NoError, or the DOS error number of the failure.
// The host path it opened is left in path.
std::uint8_t OpenNamed(std::string_view name, Access access, File& file, std::string& path,
                       Links links = Links::Follow)
{
    const AccessRule& rule = RuleFor(access);
    if (FreeEntry() < 0)
        return TooManyOpenFiles;
    const ResolvedName resolved = Resolve(name, rule.mayCreate);
    if (resolved.error != NoError)
        return resolved.error;
    const std::uint8_t error = OpenPath(resolved.path, resolved.directory, rule, links, file);
    if (error == NoError)
        path = resolved.path;
    return error;
}

bool TryOpen(std::string_view name, Access access, File& file, Links links = Links::Follow)
{
    std::string path;
    return OpenNamed(name, access, file, path, links) == NoError;
}

File OpenOrStop(std::string_view name, Access access, Where where, std::string& path, Links links = Links::Follow)
{
    File file{};
    const std::uint8_t error = OpenNamed(name, access, file, path, links);
    if (error != NoError)
        RunTimeError(error, where);
    return file;
}

File OpenOrStop(std::string_view name, Access access, Where where, Links links = Links::Follow)
{
    std::string path;
    return OpenOrStop(name, access, where, path, links);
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

// The file is cut at the first Ctrl-Z among its last 128 bytes, if there is one.
void CutAtEndMark(const std::string& path, int descriptor, Where where)
{
    struct stat status{};
    if (::fstat(descriptor, &status) != 0)
        RunTimeError(DiskReadError, where);
    if (status.st_size <= 0)
        return;
    const off_t size = status.st_size;
    const off_t tail = std::min<off_t>(size, static_cast<off_t>(AppendTailLength));
    int reading = -1;
    do {
        reading = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (reading < 0 && errno == EINTR);
    if (reading < 0)
        RunTimeError(OpenErrorNumber(errno, false), where);
    const Descriptor reader(reading);
    std::array<char, AppendTailLength> bytes{};
    ssize_t got = 0;
    do {
        got = ::pread(reader.Get(), bytes.data(), static_cast<std::size_t>(tail), size - tail);
    } while (got < 0 && errno == EINTR);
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

bool TryOpenStream(std::string_view name, File& file, Links links)
{
    return TryOpen(name, Access::ReadWrite, file, links);
}

bool TryOpenLog(std::string_view name, File& file)
{
    return TryOpen(name, Access::Log, file);
}

bool TryOpenHostPath(std::string_view path, File& file)
{
    const std::string hostPath(path);
    const std::size_t slash = hostPath.find_last_of('/');
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : hostPath.substr(0, slash);
    return OpenPath(hostPath, directory, RuleFor(Access::Log), Links::Follow, file) == NoError;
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

File CreateText(std::string_view name, Links links, Where where)
{
    return OpenOrStop(name, Access::CreateWriteOnly, where, links);
}

File OpenLog(std::string_view name, Where where)
{
    return OpenOrStop(name, Access::Log, where);
}

File OpenDiscard(Where where)
{
    File file{};
    const std::uint8_t error = OpenPath("/dev/null", "/dev", RuleFor(Access::CreateWriteOnly), Links::Follow, file);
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
    return OpenAppend(name, Links::Follow, where);
}

File OpenAppend(std::string_view name, Links links, Where where)
{
    std::string path;
    const File file = OpenOrStop(name, Access::Append, where, path, links);
    CutAtEndMark(path, files[file.handle].descriptor, where);
    return file;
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
    const OpenFile& entry = Entry(file, Where::current());
    struct flock range{};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;  // l_start 0, l_len 0: the whole file, however it grows
    bool flocked = false;
    for (unsigned waited = 0;; waited += LockPollMilliseconds) {
        flocked = flocked || ::flock(entry.descriptor, LOCK_EX | LOCK_NB) == 0;
        if (flocked && ::fcntl(entry.descriptor, F_OFD_SETLK, &range) == 0)
            return true;
        if (waited >= milliseconds)
            return false;
        PauseBeforeTryingAgain();
    }
}

void LockWorkingDirectory(unsigned milliseconds, Where where)
{
    // The descriptor stays open to the end of the process, which gives the lock back.
    const int directory = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0)
        RunTimeError(OpenErrorNumber(errno, false), where);
    for (unsigned waited = 0;; waited += LockPollMilliseconds) {
        if (::flock(directory, LOCK_EX | LOCK_NB) == 0)
            return;
        if (waited >= milliseconds)
            RunTimeError(AccessDenied, where);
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
    // After EINTR the descriptor is closed all the same on this host; only a real failure, a
    // delayed write error, is reported.
    if (::close(descriptor) != 0 && errno != EINTR)
        RunTimeError(DiskWriteError, where);
}

}  // namespace platform
