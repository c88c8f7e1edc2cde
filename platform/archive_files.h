// platform/archive_files.h - the folder and the files that keep what a job cuts from a log: the
// folder held open on a descriptor, every archive file found, made, checked and removed through
// it, never by a path looked at before; and the append a run must take back if it ends before
// the log is cut.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace platform {

// Where the log's name is: the host folder that holds the name the log was opened by (for a log
// named through a link, the link's folder) and that name as it is on disk.
struct LogPlace {
    std::string folder;
    std::string name;
};
LogPlace PlaceOf(File log);
// Whose the log is, and its mode: what its archive files must match.
struct LogOwner {
    std::uint32_t user;
    std::uint32_t group;
    std::uint32_t mode;
};
LogOwner OwnerOf(File log);

// What the opens below answer when they succeed: no DOS error.
constexpr std::uint8_t ArchiveOpened = 0;

// An archive folder, open. descriptor is -1 when none is open.
struct ArchiveFolder {
    int descriptor;
    std::string path;  // the host path it was opened by
};

// Opens the folder that dosFolder names, taken from the log's folder when it is relative (the
// name as a log's: '\' or '/', found regardless of case), "." being the log's folder itself. It
// is used only when it is a directory, not a symbolic link itself, that belongs to the running
// user or to the log's owner and that neither group nor others may write. NoError, PathNotFound
// for a folder that is not there, AccessDenied for one refused; FileProblem says why.
std::uint8_t OpenArchiveFolder(std::string_view dosFolder, File log, const LogOwner& owner, ArchiveFolder& folder);
// The same folder again by its host path, as a record keeps it: a directory, no symbolic link,
// that neither group nor others may write.
std::uint8_t ReopenArchiveFolder(const std::string& path, ArchiveFolder& folder);
void CloseArchiveFolder(ArchiveFolder& folder);
// Makes the folder's entries durable: names made or removed there.
void FlushArchiveFolder(const ArchiveFolder& folder);

// Opens the archive file of that name in the folder for reading and writing: an existing one only
// when it is a regular file of one link, the log's owner's, that neither group nor others may
// write; when nothing is there by that name and creation allows it, a new one, made exclusively
// without following a link, with the log's owner and group and the log's mode masked with 0644.
// NoError, FileNotFound when it is absent and left so, AccessDenied when refused (FileProblem
// says why; a file system that cannot take the owner or the mode refuses too). created tells
// which. The file is in the table of open files, for the plain reads, writes, locks and flushes.
std::uint8_t OpenArchiveFile(const ArchiveFolder& folder, std::string_view name, const LogOwner& owner, Creation creation,
                             File& file, bool& created);
// The same checks on an existing archive file that is only looked at, opened for reading: the
// check before a run writes nothing and makes nothing.
std::uint8_t LookAtArchiveFile(const ArchiveFolder& folder, std::string_view name, const LogOwner& owner, File& file);
// The same for a file that must be the one identified, for the record of an append: FileNotFound
// when no such file is there any more.
std::uint8_t ReopenArchiveFile(const ArchiveFolder& folder, std::string_view name, const FileIdentity& identity,
                               File& file);
// The same, opened for reading only.
std::uint8_t LookAgainAtArchiveFile(const ArchiveFolder& folder, std::string_view name, const FileIdentity& identity,
                                    File& file);

// The names in the folder that start with prefix and end with suffix.
std::vector<std::string> ArchiveNames(const ArchiveFolder& folder, std::string_view prefix, std::string_view suffix);
// Removes the name from the folder when it still finds the file identified; false otherwise.
bool RemoveArchiveFile(const ArchiveFolder& folder, std::string_view name, const FileIdentity& identity);

// The text read from the file ended at a Ctrl-Z, not at the file's end.
bool TextEndedAtMark(File file);

// An append under way: if the run ends before it is kept, the archive is cut back to the length
// it had before the append, its mark removed, and flushed, and then the record of the append is
// removed, while its name still finds that very file. One at a time.
void UndoAppendIfRunEnds(File archive, std::uint64_t length, std::string_view markName, File record,
                         std::string_view recordName);
void KeepAppend();
// Called on the way out of the run.
void UndoAppendOfAnEndingRun();

}  // namespace platform
