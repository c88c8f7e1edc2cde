// platform/plain_output.h - what the console writes to standard output: its bytes as they come,
// or held back in a quiet run until the console is shown; and the plain text lines that stand
// for the screen where it is not drawn. Used only by the console's own units.
#pragma once
#include <string_view>

#include "platform/console.h"

namespace platform {

// Nothing pending and nothing kept; a held output keeps everything until StopHolding.
void StartPlainOutput(ConsoleOutput output);
bool OutputIsHeld();
void StopHolding();      // from now on the bytes go out as they come
void WriteHeldOutput();  // what was kept while held, in the order it came

// Writes the bytes to standard output, or keeps them while held; errors are dropped.
void WriteOut(std::string_view bytes);

// The plain line: the text of the current line, written out when it ends.
void AddToPlainLine(char byte);
void AddOutsideTextToPlainLine(std::string_view text);  // controls shown as their glyphs
bool PlainLinePending();  // the current line holds text not yet written out
void EmitPendingLine();   // the current line and LF

}  // namespace platform
