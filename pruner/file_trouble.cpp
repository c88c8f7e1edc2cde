// pruner/file_trouble.cpp - the file-trouble stop: a red two-line notice naming the file, the
// alarm chirp, a five-second pause, the cursor set to its normal shape, and exit code 252.
#include "pruner/file_trouble.h"

#include <string>

#include "calendar/text.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/notes.h"
#include "platform/process.h"
#include "pruner/chirp.h"

namespace pruner {
namespace {

constexpr std::uint8_t NoticeAttribute = 4;  // red on black

}  // namespace

// The notice goes on rows 10 and 11 of the whole screen: the output window, which is current
// when a copy fails, has only six rows, and the console would ignore moves to rows 10 and 11.
void FileTroubleStop(std::string_view fileName)
{
    if (!platform::StopNoted())
        platform::NoteStop(platform::Printable(fileName) + ": file trouble, the replacement stopped");
    // The log will not be whole again in this run: a Ctrl-C that waited for it, or one that comes
    // during the notice, ends the run now.
    platform::ReleaseSignals();
    platform::ClearWindow();
    platform::SetWholeScreenWindow();
    platform::SetTextAttribute(NoticeAttribute);
    CentreLine(10, TroubleLine(fileName));
    CentreLine(11, "Terminating Program");
    AlarmChirp();
    platform::Delay(5000);
    SetNormalCursor();
    platform::ExitProcess(FileTroubleExitCode);
}

std::string TroubleLine(std::string_view fileName)
{
    return calendar::CutText("Trouble with " + std::string(fileName));
}

// The column is worked out in 8 bits: for a text of 80 characters or more it comes out as 0 or
// wraps past the screen's edge, the console ignores the move, and the text starts at column 1.
void CentreLine(std::uint8_t row, std::string_view text)
{
    const auto column = static_cast<std::uint8_t>(40 - text.size() / 2);
    platform::MoveCursor(1, row);
    platform::ClearToEndOfRow();
    platform::MoveCursor(column, row);
    platform::WriteOutsideText(text);
}

void SetNormalCursor()
{
    platform::SetCursorShape(6, 7);
}

}  // namespace pruner
