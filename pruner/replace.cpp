// pruner/replace.cpp - the kept part copied over the log, and the file-trouble stop. The log is
// truncated and refilled in place, so it keeps its inode, owner and permissions, and it is never
// emptied before the kept part is safely in the work file.
#include "pruner/replace.h"

#include <new>
#include <span>
#include <string>

#include "calendar/text.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"
#include "pruner/chirp.h"

namespace pruner {
namespace {

constexpr std::size_t CopyBufferSize = 65521;
constexpr std::uint8_t FileTroubleExitCode = 252;
constexpr std::uint8_t HeapOverflow = 203;
constexpr std::uint8_t NoticeAttribute = 4;  // red on black

}  // namespace

void ReplaceLog(std::string_view workName, std::string_view logName)
{
    CopyWholeFile(workName, logName);
    if (!platform::TryDelete(workName))
        FileTroubleStop(workName);
}

void CopyWholeFile(std::string_view sourceName, std::string_view destinationName)
{
    char* buffer = new (std::nothrow) char[CopyBufferSize];
    if (buffer == nullptr)
        platform::RunTimeError(HeapOverflow);

    // The source is opened first: a work file that cannot be opened leaves the log untouched.
    platform::File source{};
    if (!platform::TryOpenStream(sourceName, source))
        FileTroubleStop(sourceName);
    platform::File destination{};
    if (!platform::TryCreateStream(destinationName, destination))
        FileTroubleStop(destinationName);

    // Only a read of 0 bytes ends the copy; a short read is just a smaller block.
    for (;;) {
        const std::size_t read = platform::ReadBlock(source, std::span<char>(buffer, CopyBufferSize));
        if (read == 0)
            break;
        const std::size_t written = platform::WriteBlock(destination, std::span<const char>(buffer, read));
        if (written != read)
            FileTroubleStop(destinationName);
    }
    // The log must be whole on the disk before the work file, the only other copy, is erased.
    platform::FlushToDisk(destination);
    platform::Close(source);
    platform::Close(destination);
    delete[] buffer;
}

// The notice goes on rows 10 and 11 of the whole screen: the output window, which is current
// when a copy fails, has only six rows, and the console would ignore moves to rows 10 and 11.
void FileTroubleStop(std::string_view fileName)
{
    platform::ClearWindow();
    platform::SetWindow(1, 1, platform::ScreenColumns, platform::ScreenRows);
    platform::SetTextAttribute(NoticeAttribute);
    CentreLine(10, calendar::CutText("Trouble with " + std::string(fileName)));
    CentreLine(11, "Terminating Program");
    AlarmChirp();
    platform::Delay(5000);
    SetCursorVisible();
    platform::ExitProcess(FileTroubleExitCode);
}

// The column is worked out in 8 bits: for a text of 80 characters or more it comes out as 0 or
// wraps past the screen's edge, the console ignores the move, and the text starts at column 1.
void CentreLine(std::uint8_t row, std::string_view text)
{
    const auto column = static_cast<std::uint8_t>(40 - text.size() / 2);
    platform::MoveCursor(1, row);
    platform::ClearToEndOfRow();
    platform::MoveCursor(column, row);
    platform::WriteText(text);
}

void SetCursorVisible()
{
    platform::SetCursorShape(6, 7);
}

}  // namespace pruner
