// platform/dos_names.cpp - DOS names found on the host, and what is done by name alone: whether
// a name finds anything, what it finds, and erasing it.
#include "platform/dos_names.h"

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
#include <dirent.h>

#include "platform/errors.h"
#include "platform/file_table.h"

namespace platform {

namespace {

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

}  // namespace

// A DOS name on the host: '\' and '/' both separate, a leading one starts at the root, and
// every component is looked up regardless of case. A final component that matches nothing is
// the name of a new file when creation allows it, otherwise the file is not found. An empty name
// is a file that is not found.
ResolvedName Resolve(std::string_view name, Creation creation)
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
        if (creation == Creation::LeaveAbsent)
            return {{}, {}, FileNotFound};
        entry = components.back();
    }
    return {JoinPath(directory, entry), directory.empty() ? "." : directory, NoError};
}

bool NameExists(std::string_view name)
{
    const ResolvedName resolved = Resolve(name, Creation::LeaveAbsent);
    struct stat status{};
    return resolved.error == NoError && ::lstat(resolved.path.c_str(), &status) == 0;
}

bool TryIdentify(std::string_view name, FileIdentity& identity)
{
    const ResolvedName resolved = Resolve(name, Creation::LeaveAbsent);
    struct stat status{};
    if (resolved.error != NoError || ::stat(resolved.path.c_str(), &status) != 0)
        return false;
    identity = IdentityOf(status);
    return true;
}

bool TryDelete(std::string_view name)
{
    const ResolvedName resolved = Resolve(name, Creation::LeaveAbsent);
    if (resolved.error != NoError)
        return false;
    struct stat status{};
    if (::lstat(resolved.path.c_str(), &status) != 0 || S_ISDIR(status.st_mode))
        return false;
    return ::unlink(resolved.path.c_str()) == 0;
}

}  // namespace platform
