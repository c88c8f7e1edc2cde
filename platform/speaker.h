// platform/speaker.h - the PC speaker: a tone where the machine can sound one, otherwise the
// terminal bell once per tone sequence, and silence when there is no terminal.
#pragma once
#include <cstdint>

namespace platform {

void Sound(std::uint16_t hertz);
void NoSound();

}  // namespace platform
