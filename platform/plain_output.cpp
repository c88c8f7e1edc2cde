// platform/plain_output.cpp - the console's output to standard output as plain text lines, and
// what a quiet run holds back of it.
#include "platform/plain_output.h"

#include <cstddef>
#include <string>

#include "platform/code_pages.h"
#include "platform/notes.h"
#include "platform/process.h"

namespace platform {

namespace {

std::string pendingLine;  // plain: the text of the current line not yet written out
bool held = false;        // a quiet run: nothing reaches the host until ShowHeldConsole
std::string heldOutput;   // plain and held: the lines that would have been written out

// A plain line of text from outside, as no terminal takes any byte of it for a control: the
// bytes of a control show as the drawn screen shows them, their code page glyphs in UTF-8.
// Every other byte passes as it is.
std::string PlainOutsideText(std::string_view text)
{
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const TerminalUnit unit = NextTerminalUnit(text, at);
        for (std::size_t i = at; i < at + unit.length; ++i) {
            if (unit.control)
                AppendUtf8(out, Cp437[static_cast<unsigned char>(text[i])]);
            else
                out += text[i];
        }
        at += unit.length;
    }
    return out;
}

}  // namespace

void StartPlainOutput(ConsoleOutput output)
{
    pendingLine.clear();
    held = output == ConsoleOutput::HeldBack;
    heldOutput.clear();
}

bool OutputIsHeld()
{
    return held;
}

void StopHolding()
{
    held = false;
}

void WriteHeldOutput()
{
    WriteOut(heldOutput);
    heldOutput.clear();
}

// Writes every byte to standard output if it can. A closed pipe or a full disk on standard
// output must not stop a run that prunes files, so errors are dropped. A held console keeps the
// bytes instead; only plain output gets this far while held, a drawn screen is not drawn.
void WriteOut(std::string_view bytes)
{
    if (held) {
        heldOutput += bytes;
        return;
    }
    static_cast<void>(WriteStandardOutput(bytes));
}

void AddToPlainLine(char byte)
{
    pendingLine += byte;
}

void AddOutsideTextToPlainLine(std::string_view text)
{
    pendingLine += PlainOutsideText(text);
}

bool PlainLinePending()
{
    return !pendingLine.empty();
}

// Plain output: the text of the current line, ended by LF.
void EmitPendingLine()
{
    pendingLine += '\n';
    WriteOut(pendingLine);
    pendingLine.clear();
}

}  // namespace platform
