// platform/notes.h - plain lines for standard error, "tansivex: ...", written when the run ends,
// after the screen is restored: why a run stopped, in words, and remarks a run wants the user to
// see although it went on. The screen and standard output keep exactly what the run shows there.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Whether the screen's own text already says what a stop's line says. Where standard error is
// the terminal the screen is drawn on, such a line is left out: the user reads it there.
enum class Shown : std::uint8_t { NotOnScreen, OnScreen };

// The reason of the stop that follows, without the "tansivex: " in front. A later reason takes
// the place of an earlier one: the call nearer the stop knows more.
void NoteStop(std::string_view reason, Shown shown = Shown::NotOnScreen);
// True when a stop's reason has been given.
bool StopNoted();
// The reason given for a stop that the run does not make after all, as it goes on: handed back
// and forgotten, so that it is no longer written as the stop's.
std::string TakeStopReason();
// A remark on a run that goes on; the same remark is written once however often it is made.
void Note(std::string_view remark);
// A remark on how a run that went well could have done more, which a quiet run holds back as it
// holds back its screen: written only when the run is not quiet (HoldRemarks) or does not end
// well (ShowHeldRemarks).
void NoteUnlessQuiet(std::string_view remark);
void HoldRemarks();
void ShowHeldRemarks();

// How a terminal reads a text from the byte at on: one character, or one control, which text
// from outside must never carry to a terminal: a C0 byte but the tab, DEL, or a C1 control,
// as a single byte (128 to 159) or in UTF-8 (C2 80 to C2 9F). A whole UTF-8 character is one
// unit, its bytes from 128 to 159 no control; every other byte is a unit of its own.
struct TerminalUnit {
    std::size_t length;
    bool control;
};
TerminalUnit NextTerminalUnit(std::string_view text, std::size_t at);

// A name as it may be shown on a terminal: bytes other than printable ASCII as \xNN.
std::string Printable(std::string_view name);
// Text from outside in double quotes, as Printable shows it, with a quote or a backslash of its
// own after a backslash: no byte of it can end the quotes early.
std::string Quoted(std::string_view text);
// The user's name for a user id, or the number when it has none.
std::string UserName(std::uint32_t uid);

// Writes the remarks, then the stop's reason, to standard error. ExitProcess calls it once the
// console has been restored.
void WriteNotes();

}  // namespace platform
