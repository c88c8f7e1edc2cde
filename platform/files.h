// platform/files.h - the DOS file services the program calls, on the host file system. Behind it,
// one room per concern: names walked one folder at a time on held descriptors (dos_names), opens
// under the trust rules with the access table, removals and the run lock (trust), the text-file
// rules of CR or CR LF line ends, Ctrl-Z and appending (text_files), plain reads and writes, the
// log's locks and the flushes (files.cpp), and the table of open files they share, with the one
// report of a failed host call (file_table). The DOS error numbers of failures are in errors.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/where.h"

namespace platform {

struct File { std::uint8_t handle; };  // an open file; only platform/ knows what it maps to

// Every text of the program, and every line a text read gives, holds at most this many characters.
constexpr std::size_t MaxTextLength = 255;
// The end mark of a text: the first one ends it, and no byte after it is text.
constexpr char CtrlZ = 0x1A;

// Whether an open may make the file when nothing is there by that name.
enum class Creation : std::uint8_t { CreateWhenAbsent, LeaveAbsent };

// What identifies a file on the host, and what the replacement record keeps of it.
struct FileIdentity {
    std::uint64_t device;
    std::uint64_t inode;
    std::uint64_t size;
    std::uint64_t links;  // hard links
};

// Every open is judged on the descriptor it opened, never on a look at the name before: what
// decides cannot be swapped in between. Opens never block, not even on a FIFO.
//
// Every name is walked one component at a time, each folder opened from the one before it, and a
// symbolic link anywhere on the way is followed only when it belongs to root, to the user the
// program runs as, or to the owner of what it leads to (at most 40 in all), so a link someone
// else planted leads to nothing but that someone's own files. A component that matches entries
// differing only in case takes the one written exactly only when root, that user or the folder's
// owner made it, otherwise none.
//
// The program's own files (the work file, the replacement record, the run lock) are used only
// as regular files of the user the program runs as, with one name and no symbolic link, kept at
// mode 0600, and are found only by their names as written or in upper case, never in another
// case. Run as root, a log with more than one name is used only where its folder's owner owns it.
//
// Why the last open, lock or removal failed, in words ("A.LOG is read-only"); empty when it did
// not fail. A run-time error report of the numbers 2 to 5 writes it on standard error.
std::string_view FileProblem();
// Makes that problem the reason of the stop that follows.
void NoteFileProblem();
// True when that problem is a file of the program's own that belongs to another user.
bool FileProblemIsAnotherUsersFile();
// The name of the user whose file that is, as UserName gives it.
std::string FileProblemOwner();
// True when that problem is the trust rules' on the way to the file: a symbolic link of a user
// who may not lead there, twins that differ only in case, a file linked in under another name.
bool FileProblemIsUntrusted();

// For callers that handle a failure themselves: true on success, false for any failure.
// Existing file, read and write access, links followed.
bool TryOpenStream(std::string_view name, File& file);
// A log: an existing regular file (after the links the name passes through), read and write.
bool TryOpenLog(std::string_view name, File& file);
// The same by the host's own absolute path, as HostPath gave it, walked exactly as written.
bool TryOpenHostPath(std::string_view path, File& file);
// An existing file of the program's own: read and write.
bool TryOpenPrivate(std::string_view name, File& file);
// Removes the file the name finds; a directory is never removed. False, with the reason kept as
// the file problem, when nothing was removed.
bool TryDelete(std::string_view name);
// Removes what the name finds, never opening it, to make room for a new file of the program's
// own: nothing there is no failure; a directory, a read-only file or a file that cannot be
// removed ends the run with access denied (5).
void RemoveStale(std::string_view name, Where where = Where::current());
// Both look a name up as the program's own files are looked up (an absolute name as a host
// path, exactly). True when the name finds a directory entry, whatever it is (a dangling link
// included).
bool NameExists(std::string_view name);
// The identity of the file the name finds (links followed); false when there is none.
bool TryIdentify(std::string_view name, FileIdentity& identity);

// These succeed or end the run with the run-time error report, naming the caller's location.
File OpenText(std::string_view name, Where where = Where::current());    // read access only
File OpenDiscard(Where where = Where::current());  // takes every byte written and keeps none
// A new file of the program's own, read and write, mode 0600 whatever the umask: anything
// already there by that name ends the run with access denied (5).
File CreatePrivate(std::string_view name, Where where = Where::current());
// A text file of the user's own (the activity log) opened for appending: it is first cut at the
// first Ctrl-Z in its last 128 bytes, and every write goes to the file's current end. It is a
// regular file of the running user's with one name, or a symbolic link of the running user's
// leading one step to such a file. Created, exclusively, only when the name finds nothing at
// all; false when it does not and creation says to leave it so, and then, as a look that changes
// nothing, no end mark is cut either. Anything else there ends the run with access denied (5).
bool TryOpenOwnAppend(std::string_view name, Creation creation, File& file, Where where = Where::current());

// True when the program runs as root.
bool RunAsRoot();
// True when a user other than the one the program runs as can change the file: it belongs to
// another user, or its group or others may write it.
bool OthersCanChange(File file, Where where = Where::current());

std::uint64_t FileSize(File file, Where where = Where::current());
// One read call: the bytes read, 0 at the end of the file.
std::size_t ReadBlock(File file, std::span<char> buffer, Where where = Where::current());
// Every byte or the run ends (101, a full disk included).
void WriteAll(File file, std::span<const char> data, Where where = Where::current());
// A read and a write at a byte offset, leaving the file's position alone. A full disk or a
// file-size limit makes the write take fewer bytes (possibly 0) rather than fail; any other
// failure ends the run (101).
std::size_t ReadAt(File file, std::uint64_t offset, std::span<char> buffer, Where where = Where::current());
std::size_t WriteAt(File file, std::uint64_t offset, std::span<const char> data, Where where = Where::current());
void CutAt(File file, std::uint64_t length, Where where = Where::current());  // the file ends there

// How many bytes the writes through this handle have put into the file.
std::uint64_t BytesWritten(File file, Where where = Where::current());
FileIdentity Identify(File file, Where where = Where::current());
bool SameFile(const FileIdentity& a, const FileIdentity& b);  // device and inode
bool SameFile(File a, File b, Where where = Where::current());
// The absolute host path of the file: its folder's, as the folder held open has it now, and the
// file's name there.
std::string HostPath(File file);

// The advisory locks the program takes on a log for its job: an exclusive flock and an
// open-file-description write lock over the whole file, so writers that lock either way wait.
// Waits up to milliseconds for both; false when another program holds either that long.
bool TryLockExclusive(File file, unsigned milliseconds);
// The run lock: an exclusive flock on the named file of the program's own, made when absent
// unless creation says otherwise (false then), held to the end of the run. Waits up to
// milliseconds, then ends the run with the run-time error report, access denied (5).
bool LockRun(std::string_view name, unsigned milliseconds, Creation creation, Where where = Where::current());
// Makes the current directory's entries durable: names created or erased there.
void FlushWorkingDirectory(Where where = Where::current());

// Text reading. ReadText gives the bytes of the text up to its first Ctrl-Z, then 0.
std::size_t ReadText(File file, std::span<char> buffer, Where where = Where::current());
// The next line without its line end, at most 255 characters (the rest of a longer line is
// skipped); an empty text once the text has ended.
std::string ReadLine(File file, Where where = Where::current());
// True when the next byte is Ctrl-Z or there is none.
bool AtTextEnd(File file, Where where = Where::current());
// Reading goes on from this byte offset, as if the text had not ended yet.
void SeekText(File file, std::uint64_t offset, Where where = Where::current());
// Once the text has ended without a Ctrl-Z: true when the file has grown past the text read since,
// and reading then goes on. An append that another program has under way shows its first bytes
// before its last; where the file system lets the file's writes be waited for, the answer comes
// once such an append has ended, so the text read never ends in the middle of one.
bool TextGoesOn(File file, Where where = Where::current());
// Once the text has ended: the offset in the file where bytes that are not part of the text read
// begin. That is the file's end as the last read found it, or, for a text ended by a Ctrl-Z, the
// file's size now, since nothing after the mark is text.
std::uint64_t TextEnd(File file, Where where = Where::current());
// One read of the text at a byte offset, for work on the aside thread (platform/aside.h) while
// the file stays open; the file's position and text reading are left alone, and it never ends
// the run. got receives the bytes before a Ctrl-Z among those read, ended whether there was
// one. False for a failure or for no byte at all at offset; got and ended are then left alone.
bool ReadTextAside(File file, std::uint64_t offset, std::span<char> buffer, std::size_t& got, bool& ended);
// The line, then CR LF.
void WriteTextLine(File file, std::string_view line, Where where = Where::current());

// Starts writing the file's changed data to the disk without waiting for it, so that a later
// FlushToDisk has less to wait for. Only a hint: a file that cannot take it is left alone.
void StartWriteBack(File file, Where where = Where::current());
// Makes what was written durable: the file's data, and for a file this run created, its name too.
void FlushToDisk(File file, Where where = Where::current());
void Close(File file, Where where = Where::current());

// A file the run made that is worth nothing if the run stops with the run-time error report
// before the file is kept (a work file the disk could not take whole): the report removes it
// first, while its name still finds that very file. One such file at a time.
void EraseIfRunFails(File file, Where where = Where::current());
void KeepIfRunFails();
// The record that names that file, removed first, and the file only once the record's removal
// is on the disk; a record that cannot be removed keeps the file too. KeepIfRunFails keeps both.
void EraseFirstIfRunFails(File file, Where where = Where::current());

}  // namespace platform
