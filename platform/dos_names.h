// platform/dos_names.h - names walked on the host one component at a time from a held folder:
// DOS names ('\' and '/' both separate, every component found whatever its case) and host paths
// (exact names, as a link's text or the replacement record gives them), with the rules for the
// symbolic links and the twins met on the way. Used only inside platform/.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include <sys/stat.h>

#include "platform/file_table.h"
#include "platform/files.h"

namespace platform {

// How a component is matched against the entries of its folder.
enum class Lookup : std::uint8_t {
    // A DOS name: whatever the case of its letters, twins decided by their owners.
    AnyCase,
    // A DOS name of the program's own: only as written or in upper case, as the program writes it.
    Exact,
    // A host path (a link's text, a path the replacement record kept): its bytes exactly, '/' only.
    Host,
};

// The symbolic links a name passes through, counted over the whole walk of one name.
constexpr int MaxLinkHops = 40;
struct LinkHops { int count; };

// The folder a name's last component is in, held open, and that component as it is there.
struct ResolvedName {
    Descriptor folder;   // O_PATH of the folder; -1 when the walk failed
    std::string entry;   // the entry as on disk, or as written for a file to be made
    std::string path;    // the host path walked, as text: what the run shows and keeps
    // NoError, FileNotFound, PathNotFound, or AccessDenied with the problem set.
    std::uint8_t error;
};

// Walks a DOS name to its last component. A last component that matches nothing is the name
// of a new file when creation allows it, otherwise the file is not found; an empty name is a
// file that is not found. Each folder on the way is opened from the one before it; a link
// among them is followed only as FollowsLink allows.
ResolvedName Resolve(std::string_view name, Lookup lookup, Creation creation, LinkHops& hops);
// Walks a DOS name (or, with Lookup::Host, a host path) from the folder held, whose path as text
// is folderPath, or from the root for one that starts with a separator. An empty name, or one of
// "." alone, is that folder itself: an empty entry.
ResolvedName ResolveFrom(int folder, const std::string& folderPath, std::string_view name, Lookup lookup,
                         Creation creation, LinkHops& hops);
// Walks a link's text from the folder that holds the link, or from the root for an absolute one.
ResolvedName ResolveLinkText(int linkFolder, const std::string& linkFolderPath, const std::string& text,
                             LinkHops& hops);

// True when a symbolic link of owner may lead to what its target belongs to: a link of root's,
// of the running user's, or of the target's own owner.
bool FollowsLink(uid_t linkOwner, uid_t targetOwner);
// True when the folder is the kernel's view of processes, whose links are no paths.
bool IsProcessFolder(int folder);
// The owner of the folder, held open.
uid_t FolderOwner(int folder);

// Other entries of the folder whose names differ from entry only in case, as on disk.
std::string OtherCases(int folder, std::string_view entry);

std::string JoinPath(const std::string& directory, std::string_view name);

}  // namespace platform
