// platform/retry.h - the host's calls tried again for as long as a signal interrupts them, so
// that a signal the run catches (a terminal resized, a child ended) never looks like a failure.
// Used only inside platform/.
#pragma once
#include <cerrno>

namespace platform {

// Makes the call until it does not fail with EINTR, and answers what the last call answered;
// errno then holds the reason of a failure.
template <typename Call>
auto RetryWhileInterrupted(Call call)
{
    for (;;) {
        const auto result = call();
        if (result >= 0 || errno != EINTR)
            return result;
    }
}

}  // namespace platform
