// platform/aside.cpp - the second thread. It is started with every signal blocked, which it
// keeps, so a signal always finds the run's own thread and its handlers act there.
#include "platform/aside.h"

#include <csignal>
#include <utility>

#include <pthread.h>

namespace platform {

bool AsideThread::Start(std::function<void()> work)
{
    if (thread_.joinable())
        return false;
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    if (::pthread_sigmask(SIG_BLOCK, &all, &before) != 0)
        return false;
    bool started = true;
    try {
        thread_ = std::thread(std::move(work));
    } catch (...) {  // no thread or no memory for one
        started = false;
    }
    // A signal that came meanwhile is taken here, by the run's own thread.
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return started;
}

void AsideThread::Wait()
{
    if (thread_.joinable())
        thread_.join();
}

}  // namespace platform
