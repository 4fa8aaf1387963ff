#pragma once

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <type_traits>
#include <utility>

namespace brivota
{

/** Runs our part of a callback that libjack calls on one of its threads (process, notification,
    shutdown), with the thread's cancellation held off.

    libjack cancels its threads asynchronously, at any instruction, when a client is deactivated
    or closed, also after its server went away. A thread cancelled inside our code unwinds through
    noexcept functions (std::terminate: the program ends) or leaves a lock it holds taken for good
    (the program freezes). Held off, the cancellation waits until the callback is back in libjack,
    and whoever closes the client waits for that: so a callback never waits for anything that a
    thread closing a client may hold.

    Deliberately not noexcept: a cancellation that came meanwhile is let through on the way out,
    when nothing of ours holds a lock or waits in a noexcept frame, and unwinds into libjack. */
template <typename Function>
auto runJackCallback (Function&& function)
{
    int previous = PTHREAD_CANCEL_ENABLE;
    ::pthread_setcancelstate (PTHREAD_CANCEL_DISABLE, &previous);

    if constexpr (std::is_void_v<decltype (std::forward<Function> (function)())>)
    {
        std::forward<Function> (function)();
        ::pthread_setcancelstate (previous, nullptr);
    }
    else
    {
        const auto result = std::forward<Function> (function)();
        ::pthread_setcancelstate (previous, nullptr);
        return result;
    }
}

/** The thread libjack tells one client's notifications on (port registrations, graph order).

    Closing a client cancels that thread at any instruction. While the server runs, it waits in
    a read between notifications. When the server has gone, it may still be inside the handling
    of the last ones (other clients leaving as the server shuts down), holding a lock of libjack
    that the close then takes: cancelled there, it leaves the lock taken and the close waits for
    it for good. It ends by itself once it finds the server gone, so the client of a server that
    went away is closed only after it has ended. */
class JackNotificationThread
{
public:
    /** In a callback that runs on the notification thread. */
    void noteCurrent() noexcept { id.store ((pid_t) ::syscall (SYS_gettid)); }

    /** For a new client: its thread is not known yet. */
    void forget() noexcept { id.store (0); }

    /** Waits until the noted thread has ended (at once when none was noted), for at most
        timeoutMs; true when it has. */
    bool waitUntilEnded (int timeoutMs) const
    {
        const auto tid = id.load();
        for (int waited = 0; tid != 0 && ::syscall (SYS_tgkill, ::getpid(), tid, 0) == 0; ++waited)
        {
            if (waited >= timeoutMs)
                return false;
            ::usleep (1000);
        }
        return true;
    }

    /** How long a close waits for the thread: it needs a moment of a core, which a loaded
        machine may give it late. */
    static constexpr int closeTimeoutMs = 10000;

private:
    std::atomic<pid_t> id { 0 };
};

} // namespace brivota
