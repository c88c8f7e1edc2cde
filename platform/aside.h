// platform/aside.h - work on a second thread beside the run's own, for a search that can go on
// in two places of a file at once.
#pragma once
#include <functional>
#include <thread>

namespace platform {

// The thread takes none of the signals the run catches (Ctrl-C, SIGTERM, SIGHUP): they stay
// with the run's own thread. Its work must not end the run nor touch the console; it only
// reads (ReadTextAside) and computes. The run may still end while it works.
class AsideThread {
public:
    AsideThread() = default;
    AsideThread(const AsideThread&) = delete;
    AsideThread& operator=(const AsideThread&) = delete;
    ~AsideThread() { Wait(); }

    // False when no thread could be started: the caller then does the work itself.
    bool Start(std::function<void()> work);
    // Until the work is done; at once when none was started.
    void Wait();

private:
    std::thread thread_;
};

}  // namespace platform
