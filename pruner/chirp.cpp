// pruner/chirp.cpp - the alarm chirp: the speaker sweeps from 500 to 900 Hz, a millisecond a step.
#include "pruner/chirp.h"

#include <cstdint>

#include "platform/clock.h"
#include "platform/speaker.h"

namespace pruner {

// The wait comes before each tone, so 900 Hz is switched off the moment it is set.
void AlarmChirp()
{
    for (std::uint16_t hertz = 500; hertz <= 900; ++hertz) {
        platform::Delay(1);
        platform::Sound(hertz);
    }
    platform::NoSound();
}

}  // namespace pruner
