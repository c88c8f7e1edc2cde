// platform/dos_names.cpp - names walked one component at a time on held folder descriptors, so
// that no folder of a path can be swapped for a link between a look and an open: each step opens
// the next entry from the folder the step before opened, never through a path handed to the
// kernel whole.
#include "platform/dos_names.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "platform/ascii_case.h"
#include "platform/errors.h"
#include "platform/notes.h"
#include "platform/retry.h"
#include "platform/trust.h"

namespace platform {

namespace {

constexpr long ProcessFolderMagic = 0x9fa0;  // the kernel's proc file system

std::vector<std::string_view> SplitPath(std::string_view name, bool dosSeparators)
{
    std::vector<std::string_view> components;
    std::size_t start = 0;
    while (start < name.size()) {
        std::size_t stop = start;
        while (stop < name.size() && name[stop] != '/' && !(dosSeparators && name[stop] == '\\'))
            ++stop;
        if (stop > start)
            components.push_back(name.substr(start, stop - start));
        start = stop + 1;
    }
    return components;
}

int OpenAt(int folder, const char* name, int flags)
{
    return RetryWhileInterrupted([&] { return ::openat(folder, name, flags | O_CLOEXEC); });
}

// Every entry of the folder whose name is the component's ignoring case; empty when the folder
// cannot be listed.
std::vector<std::string> Matches(int folder, std::string_view component, bool& listed)
{
    std::vector<std::string> found;
    listed = false;
    const int readable = OpenAt(folder, ".", O_RDONLY | O_DIRECTORY);
    if (readable < 0)
        return found;
    DIR* listing = ::fdopendir(readable);
    if (listing == nullptr) {
        ::close(readable);
        return found;
    }
    listed = true;
    while (const dirent* entry = ::readdir(listing)) {
        if (SameIgnoringAsciiCase(entry->d_name, component))
            found.emplace_back(entry->d_name);
    }
    ::closedir(listing);
    // In byte order, so that a note listing them reads the same on every file system.
    std::sort(found.begin(), found.end());
    return found;
}

bool EntryExists(int folder, const std::string& entry)
{
    struct stat status{};
    return ::fstatat(folder, entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

// The exact match among twins counts only where someone who could have put it there with the
// folder's consent made it: root, the running user, or the folder's owner. Judged on the entry
// itself, opened without following it.
bool ExactTwinIsTrusted(int folder, const std::string& entry)
{
    const Descriptor held(OpenAt(folder, entry.c_str(), O_PATH | O_NOFOLLOW));
    struct stat status{};
    if (held.Get() < 0 || ::fstat(held.Get(), &status) != 0)
        return false;
    return status.st_uid == 0 || status.st_uid == ::geteuid() || status.st_uid == FolderOwner(folder);
}

std::string Listed(const std::vector<std::string>& entries)
{
    std::string text;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0)
            text += i + 1 == entries.size() ? " and " : ", ";
        text += Printable(entries[i]);
    }
    return text;
}

// The entry of the folder that the component names, or why there is none: empty with NoError
// when nothing matches. Where several entries match but for case, the one written exactly is
// taken only when it is trusted (ExactTwinIsTrusted), otherwise none: picking the wrong twin
// would let anyone who can add a name to the folder choose the file.
std::uint8_t FindEntry(int folder, const std::string& folderPath, std::string_view component, Lookup lookup,
                       std::string& entry)
{
    const std::string exact(component);
    entry.clear();
    if (lookup != Lookup::AnyCase || exact == "." || exact == "..") {
        if (EntryExists(folder, exact))
            entry = exact;
        else if (const std::string upper = AsciiUpperCase(exact); lookup == Lookup::Exact && EntryExists(folder, upper))
            entry = upper;
        return NoError;
    }
    bool listed = false;
    const std::vector<std::string> found = Matches(folder, component, listed);
    if (!listed) {
        // A folder that may be passed but not read: only the name as written can be found.
        if (EntryExists(folder, exact))
            entry = exact;
        return NoError;
    }
    if (found.size() == 1) {
        entry = found.front();
        return NoError;
    }
    if (found.empty())
        return NoError;
    const bool exactIsThere = std::find(found.begin(), found.end(), exact) != found.end();
    if (exactIsThere && ExactTwinIsTrusted(folder, exact)) {
        entry = exact;
        return NoError;
    }
    return RefuseUntrusted(Printable(JoinPath(folderPath, exact)) + " matches " + Listed(found) +
                           ", which differ only in case: none is used");
}

// A link met on the way to a folder leads only where its owner may lead: FollowsLink.
std::uint8_t CheckFolderLink(uid_t linkOwner, const std::string& path, int target)
{
    const uid_t owner = FolderOwner(target);
    if (FollowsLink(linkOwner, owner))
        return NoError;
    return RefuseUntrusted(Printable(path) + " is a symbolic link of " + OwnerText(linkOwner) + " to a folder of " +
                           OwnerText(owner) + ": not followed");
}

// Opens the component as the next folder of the walk, following a link there as FollowsLink
// allows; NoError and the folder, or why not.
std::uint8_t EnterFolder(Descriptor& folder, std::string& folderPath, std::string_view component, Lookup lookup,
                         LinkHops& hops)
{
    if (component == ".")
        return NoError;
    std::string entry;
    if (const std::uint8_t error = FindEntry(folder.Get(), folderPath, component, lookup, entry); error != NoError)
        return error;
    if (entry.empty())
        return PathNotFound;
    const std::string path = JoinPath(folderPath, entry);
    Descriptor held(OpenAt(folder.Get(), entry.c_str(), O_PATH | O_NOFOLLOW));
    struct stat status{};
    if (held.Get() < 0 || ::fstat(held.Get(), &status) != 0)
        return PathNotFound;
    if (S_ISDIR(status.st_mode)) {
        folder = std::move(held);
        folderPath = path;
        return NoError;
    }
    if (!S_ISLNK(status.st_mode))
        return PathNotFound;
    if (++hops.count > MaxLinkHops)
        return PathNotFound;
    Descriptor target(-1);
    std::string targetPath;
    if (IsProcessFolder(folder.Get())) {
        // The kernel's own links (a process's folder) lead where only the kernel knows.
        target = Descriptor(OpenAt(folder.Get(), entry.c_str(), O_PATH | O_DIRECTORY));
        targetPath = path;
    } else {
        std::array<char, 4096> text{};
        const ssize_t length = ::readlinkat(held.Get(), "", text.data(), text.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= text.size())
            return RefuseUntrusted(Printable(path) + " is a symbolic link that cannot be read: not followed");
        ResolvedName walked = ResolveLinkText(folder.Get(), folderPath,
                                              std::string(text.data(), static_cast<std::size_t>(length)), hops);
        if (walked.error != NoError)
            return walked.error;
        // The link's last component is entered as any folder is: a further link there is judged
        // in its turn, and this link then on the folder the whole chain leads to.
        if (!walked.entry.empty()) {
            if (const std::uint8_t error = EnterFolder(walked.folder, walked.path, walked.entry, Lookup::Host, hops);
                error != NoError)
                return error;
        }
        target = std::move(walked.folder);
        targetPath = walked.path;
    }
    if (target.Get() < 0)
        return PathNotFound;
    if (const std::uint8_t error = CheckFolderLink(status.st_uid, path, target.Get()); error != NoError)
        return error;
    folder = std::move(target);
    folderPath = targetPath;
    return NoError;
}

// Walks components from the folder held: every one but the last is entered as a folder.
ResolvedName Walk(Descriptor folder, std::string path, const std::vector<std::string_view>& components,
                  Lookup lookup, Creation creation, LinkHops& hops)
{
    if (folder.Get() < 0)
        return {Descriptor(-1), {}, {}, PathNotFound};
    if (components.empty())
        return {std::move(folder), {}, std::move(path), NoError};
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
        if (const std::uint8_t error = EnterFolder(folder, path, components[i], lookup, hops); error != NoError)
            return {Descriptor(-1), {}, {}, error};
    }
    std::string entry;
    if (const std::uint8_t error = FindEntry(folder.Get(), path, components.back(), lookup, entry); error != NoError)
        return {Descriptor(-1), {}, {}, error};
    if (entry.empty()) {
        if (creation == Creation::LeaveAbsent)
            return {Descriptor(-1), {}, {}, FileNotFound};
        entry = components.back();
    }
    return {std::move(folder), entry, std::move(path), NoError};
}

Descriptor OpenStart(bool fromRoot)
{
    return Descriptor(OpenAt(AT_FDCWD, fromRoot ? "/" : ".", O_PATH | O_DIRECTORY));
}

}  // namespace


std::string JoinPath(const std::string& directory, std::string_view name)
{
    if (directory.empty())
        return std::string(name);
    std::string path = directory;
    if (path.back() != '/')
        path += '/';
    path += name;
    return path;
}

bool FollowsLink(uid_t linkOwner, uid_t targetOwner)
{
    return linkOwner == 0 || linkOwner == ::geteuid() || linkOwner == targetOwner;
}

bool IsProcessFolder(int folder)
{
    struct statfs system{};
    return ::fstatfs(folder, &system) == 0 && static_cast<long>(system.f_type) == ProcessFolderMagic;
}

uid_t FolderOwner(int folder)
{
    struct stat status{};
    if (::fstat(folder, &status) != 0)
        return static_cast<uid_t>(-1);
    return status.st_uid;
}

std::string OtherCases(int folder, std::string_view entry)
{
    bool listed = false;
    std::vector<std::string> others;
    for (std::string& found : Matches(folder, entry, listed))
        if (found != entry)
            others.push_back(std::move(found));
    return others.empty() ? std::string() : Listed(others);
}

ResolvedName Resolve(std::string_view name, Lookup lookup, Creation creation, LinkHops& hops)
{
    if (name.empty())
        return {Descriptor(-1), {}, {}, FileNotFound};
    const bool dosName = lookup != Lookup::Host;
    const bool fromRoot = name.front() == '/' || (dosName && name.front() == '\\');
    const std::vector<std::string_view> components = SplitPath(name, dosName);
    if (components.empty())
        return {Descriptor(-1), {}, {}, FileNotFound};
    return Walk(OpenStart(fromRoot), fromRoot ? "/" : "", components, lookup, creation, hops);
}

ResolvedName ResolveFrom(int folder, const std::string& folderPath, std::string_view name, Lookup lookup,
                         Creation creation, LinkHops& hops)
{
    const bool dosName = lookup != Lookup::Host;
    const bool fromRoot = !name.empty() && (name.front() == '/' || (dosName && name.front() == '\\'));
    const std::vector<std::string_view> components = SplitPath(name, dosName);
    if (fromRoot)
        return Walk(OpenStart(true), "/", components, lookup, creation, hops);
    return Walk(Descriptor(OpenAt(folder, ".", O_PATH | O_DIRECTORY)), folderPath, components, lookup, creation, hops);
}

ResolvedName ResolveLinkText(int linkFolder, const std::string& linkFolderPath, const std::string& text,
                             LinkHops& hops)
{
    const std::vector<std::string_view> components = SplitPath(text, false);
    if (!text.empty() && text.front() == '/')
        return Walk(OpenStart(true), "/", components, Lookup::Host, Creation::LeaveAbsent, hops);
    Descriptor start(OpenAt(linkFolder, ".", O_PATH | O_DIRECTORY));
    return Walk(std::move(start), linkFolderPath, components, Lookup::Host, Creation::LeaveAbsent, hops);
}

}  // namespace platform
