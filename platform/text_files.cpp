// platform/text_files.cpp - the text-file rules: a line ends at CR or CR LF (a lone LF is part of
// it), a Ctrl-Z ends the text, every written line ends in CR LF, and appending first cuts the file
// at a Ctrl-Z in its last 128 bytes. Reads go through the entry's 64 KiB buffer.
#include "platform/files.h"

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

#include "platform/errors.h"
#include "platform/file_table.h"
#include "platform/process.h"
#include "platform/retry.h"
#include "platform/trust.h"

namespace platform {

namespace {

constexpr std::size_t AppendTailLength = 128;  // where appending looks for a Ctrl-Z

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
        Failed(DiskReadError, entry, where);
    entry.readTo += static_cast<std::uint64_t>(got);
    if (got == 0) {
        text.ended = true;
        return false;
    }
    text.end = TextLength(text.bytes.get(), static_cast<std::size_t>(got), text.ended);
    entry.endedAtMark = text.ended;
    return text.end > 0;
}

// The file is cut at the first Ctrl-Z among its last 128 bytes, if there is one. The file was
// opened for reading as well.
void CutAtEndMark(const OpenFile& entry, Where where)
{
    const int descriptor = entry.descriptor;
    struct stat status{};
    if (::fstat(descriptor, &status) != 0)
        Failed(DiskReadError, entry, where);
    if (status.st_size <= 0)
        return;
    const off_t size = status.st_size;
    const off_t tail = std::min<off_t>(size, static_cast<off_t>(AppendTailLength));
    std::array<char, AppendTailLength> bytes{};
    const ssize_t got = ReadOnceAt(descriptor, bytes.data(), static_cast<std::size_t>(tail), static_cast<std::uint64_t>(size - tail));
    if (got < 0)
        Failed(DiskReadError, entry, where);
    const void* mark = std::memchr(bytes.data(), CtrlZ, static_cast<std::size_t>(got));
    if (mark == nullptr)
        return;
    const off_t cut = size - tail + (static_cast<const char*>(mark) - bytes.data());
    if (::ftruncate(descriptor, cut) != 0)
        Failed(DiskWriteError, entry, where);
}

}  // namespace

File OpenText(std::string_view name, Where where)
{
    const File file = OpenOrStop(name, Access::Read, where);
    TextOf(files[file.handle]);
    return file;
}

bool TryOpenOwnAppend(std::string_view name, Creation creation, File& file, Where where)
{
    // Only a name that finds nothing at all is a file to create; anything else there is judged.
    if (!OpenOrCreate(name, Access::OwnAppend, Access::CreateOwnAppend, creation, file, where))
        return false;
    // Leaving an absent file alone is a look, as a dry run takes it: it changes nothing, not even
    // an end mark.
    if (creation == Creation::CreateWhenAbsent)
        CutAtEndMark(files[file.handle], where);
    return true;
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
                Failed(DiskReadError, entry, where);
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
        if (line.size() < MaxTextLength)
            line.append(start, std::min(length, MaxTextLength - line.size()));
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
        Failed(DiskReadError, entry, where);
    text.position = 0;
    text.end = 0;
    text.ended = false;
    entry.readTo = offset;
    entry.endedAtMark = false;
}

bool TextGoesOn(File file, Where where)
{
    OpenFile& entry = Entry(file, where);
    TextBuffer& text = TextOf(entry);
    if (entry.endedAtMark || text.position < text.end)
        return false;
    // Reserving blocks takes the lock that every write into the file holds to its end, on the file
    // systems that reserve at all; the byte asked for is the last one read, which the file has.
    // Anything that stops it (a descriptor opened for reading only, say) leaves the answer to the
    // size alone.
    const std::uint64_t last = entry.readTo > 0 ? entry.readTo - 1 : 0;
    RetryWhileInterrupted(
        [&] { return ::fallocate(entry.descriptor, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(last), 1); });
    struct stat status{};
    if (::fstat(entry.descriptor, &status) != 0)
        Failed(DiskReadError, entry, where);
    if (static_cast<std::uint64_t>(status.st_size) <= entry.readTo)
        return false;
    text.ended = false;
    return true;
}

std::uint64_t TextEnd(File file, Where where)
{
    OpenFile& entry = Entry(file, where);
    struct stat status{};
    if (::fstat(entry.descriptor, &status) != 0)
        Failed(DiskReadError, entry, where);
    // A text that ended at its Ctrl-Z has not been read to the file's end.
    return entry.endedAtMark ? std::max(entry.readTo, static_cast<std::uint64_t>(status.st_size)) : entry.readTo;
}

void WriteTextLine(File file, std::string_view line, Where where)
{
    std::string bytes(line);
    bytes += "\r\n";
    WriteAll(file, bytes, where);
}

}  // namespace platform
