// platform/speaker.cpp - the PC speaker: on a Linux virtual console the console's own tone
// generator; on any other terminal the screen is drawn on, its bell once per tone sequence;
// otherwise silence.
#include "platform/speaker.h"

#include <array>

#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/console.h"
#include "platform/terminal.h"

namespace platform {

namespace {

constexpr unsigned long TimerHertz = 1193180;  // the PC timer that drives the speaker

struct Speaker {
    bool probed;       // the tone generator has been looked for
    int toneTerminal;  // the descriptor where the tone call works, -1 when there is none
    bool sounding;     // a tone is on: the next Sound continues the sequence
};

Speaker speaker = {false, -1, false};

// The tone call works only on a virtual console the process may control; standard output,
// standard error and standard input are tried in that order.
int FindToneTerminal()
{
    constexpr std::array<int, 3> Candidates = {{STDOUT_FILENO, STDERR_FILENO, STDIN_FILENO}};
    for (const int descriptor : Candidates)
        if (::isatty(descriptor) == 1 && ::ioctl(descriptor, KIOCSOUND, 0) == 0)
            return descriptor;
    return -1;
}

int ToneTerminal()
{
    if (!speaker.probed) {
        speaker.toneTerminal = FindToneTerminal();
        speaker.probed = true;
    }
    return speaker.toneTerminal;
}

}  // namespace

// Only a stop sounds the speaker: a quiet run's screen is shown before the stop calls the user
// to it, so a notice the stop then shows for a while can be read.
void Sound(std::uint16_t hertz)
{
    ShowHeldConsole();
    const bool continuing = speaker.sounding;
    speaker.sounding = true;
    const int terminal = ToneTerminal();
    if (terminal >= 0) {
        // Below 19 Hz the timer's divisor no longer fits its 16 bits; 0 Hz is silence.
        const unsigned long divisor = hertz == 0 ? 0 : TimerHertz / (hertz < 19 ? 19u : hertz);
        ::ioctl(terminal, KIOCSOUND, divisor);
        return;
    }
    if (!continuing)
        RingTerminalBell();
}

void NoSound()
{
    speaker.sounding = false;
    if (ToneTerminal() >= 0)
        ::ioctl(speaker.toneTerminal, KIOCSOUND, 0);
}

}  // namespace platform
