// platform/files.h - DOS-style file services on the host file system: DOS names ('\' separates,
// every component found regardless of case, an exact match first), read-only files even for
// root, the text-file rules (CR or CR LF end a line, Ctrl-Z ends the text) and the DOS error
// numbers of the run-time error report.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/where.h"

namespace platform {

struct File { std::uint8_t handle; };  // an open file; only platform/ knows what it maps to

// For callers that handle a failure themselves: true on success, false for any failure.
bool TryOpenStream(std::string_view name, File& file);    // existing file, read and write access
bool TryCreateStream(std::string_view name, File& file);  // create or truncate, read and write
bool TryDelete(std::string_view name);

// These succeed or end the run with the run-time error report, naming the caller's location.
File OpenText(std::string_view name, Where where = Where::current());    // read access only
File OpenStream(std::string_view name, Where where = Where::current());  // existing, read and write
File CreateText(std::string_view name, Where where = Where::current());  // empties an existing file
// An existing text file opened for appending: it is first cut at the first Ctrl-Z in its last
// 128 bytes, and every write goes to the file's current end.
File OpenAppend(std::string_view name, Where where = Where::current());

std::uint64_t FileSize(File file, Where where = Where::current());
// One read call: the bytes read, 0 at the end of the file.
std::size_t ReadBlock(File file, std::span<char> buffer, Where where = Where::current());
// One write call: the bytes the file took. A full disk or a file-size limit gives fewer bytes
// (possibly 0) rather than an error; any other failure ends the run (101).
std::size_t WriteBlock(File file, std::span<const char> data, Where where = Where::current());
// Every byte or the run ends (101, a full disk included).
void WriteAll(File file, std::span<const char> data, Where where = Where::current());

// Text reading. ReadText gives the bytes of the text up to its first Ctrl-Z, then 0.
std::size_t ReadText(File file, std::span<char> buffer, Where where = Where::current());
// The next line without its line end, at most 255 characters (the rest of a longer line is
// skipped); an empty text once the text has ended.
std::string ReadLine(File file, Where where = Where::current());
bool AtTextEnd(File file, Where where = Where::current());  // the next byte is Ctrl-Z or there is none
// Reading goes on from this byte offset, as if the text had not ended yet.
void SeekText(File file, std::uint64_t offset, Where where = Where::current());
void WriteTextLine(File file, std::string_view line, Where where = Where::current());  // line, CR LF

// Makes what was written durable: the file's data, and for a file this run created, its name too.
void FlushToDisk(File file, Where where = Where::current());
void Close(File file, Where where = Where::current());

}  // namespace platform
