#pragma once

#include <pthread.h>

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

} // namespace brivota
