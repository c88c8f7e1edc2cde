// platform/file_table.h - the table of open files that the file services of platform/ share (at
// most 16, each a host descriptor with its name and text-reading state), the retrying system
// calls and the DOS error numbers of failures. Used only inside platform/.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/where.h"

namespace platform {

constexpr std::size_t MaxOpenFiles = 16;

constexpr std::size_t TextBufferSize = 65536;

constexpr std::uint8_t NoError = 0;
constexpr unsigned LockPollMilliseconds = 20;  // how often a held lock is tried again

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
    int folder;             // O_PATH of the folder that holds the file's name, or -1
    std::string entry;      // the file's name in that folder
    // O_PATH of the folder the name was found in, when a link there led elsewhere, or -1; and
    // the link's name in that folder, empty when the name led to the file itself.
    int namedFolder;
    std::string namedEntry;
    std::string path;       // the host path it was walked by, as text
    std::string name;       // the name it was opened by, as the run shows it
    TextBuffer text;
    std::uint64_t readTo;   // the file offset that the text reads have reached
    bool endedAtMark;       // the text ended at a Ctrl-Z, not at the file's end
    std::uint64_t written;  // bytes the writes through this handle put into the file
};

extern std::array<OpenFile, MaxOpenFiles> files;
OpenFile FreeSlot();
int FreeEntry();  // a free table entry, or -1
OpenFile& Entry(File file, Where where);  // the file's entry; a closed one ends the run (103)
// The absolute path of a folder held open, asked of the folder itself; walked, the path it was
// walked by, when it cannot tell (a folder removed meanwhile has no path any more).
std::string HeldFolderPath(int folder, const std::string& walked);
TextBuffer& TextOf(OpenFile& entry);      // its text buffer, taken on first use
// A call of the host failed: the run-time error report, with what failed and the host's reason
// (errno as the call left it) on standard error, "problem: reason". Every failure of a host call
// that ends the run is reported this way.
[[noreturn]] void HostCallFailed(std::uint8_t number, std::string_view problem, Where where);
// The same for a read, write or flush of an open file: its name and what failed.
[[noreturn]] void Failed(std::uint8_t number, const OpenFile& entry, Where where);
// The DOS error number of a failed open; mayCreate tells a missing folder from a missing file.
std::uint8_t OpenErrorNumber(int error, bool mayCreate);

// The system calls, tried again when a signal interrupts them.
ssize_t ReadOnce(int descriptor, char* bytes, std::size_t count);
ssize_t ReadOnceAt(int descriptor, char* bytes, std::size_t count, std::uint64_t offset);
ssize_t WriteOnce(int descriptor, const char* bytes, std::size_t count);
FileIdentity IdentityOf(const struct stat& status);
void PauseBeforeTryingAgain();  // a lock another process holds is tried again after this pause

// A descriptor that closes itself unless it is handed over to the table.
class Descriptor {
public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : descriptor_(other.Release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        if (this != &other) {
            if (descriptor_ >= 0)
                ::close(descriptor_);
            descriptor_ = other.Release();
        }
        return *this;
    }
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

}  // namespace platform
