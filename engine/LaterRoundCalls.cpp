#include "engine/LaterRoundCalls.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>
#include <juce_events/juce_events.h>

namespace brivota
{

struct LaterRoundCalls::Call
{
    std::function<void()> function;
    int pipe[2] { -1, -1 };
    bool registered = false;

    ~Call()
    {
        for (int fd : pipe)
            if (fd >= 0)
                ::close (fd);
    }

    /** Calls the function once, its descriptor out of the loop first. */
    void run()
    {
        if (std::exchange (registered, false))
            juce::LinuxEventLoop::unregisterFdCallback (pipe[0]);
        // Whatever the function holds goes with it, here.
        if (auto f = std::exchange (function, nullptr))
            f();
    }
};

LaterRoundCalls::~LaterRoundCalls()
{
    callAllNow();
}

bool LaterRoundCalls::add (std::function<void()> function)
{
    calls.erase (std::remove_if (calls.begin(), calls.end(), [] (const auto& c) { return c->function == nullptr; }), calls.end());

    auto call = std::make_shared<Call>();
    call->function = std::move (function);
    calls.push_back (call);

    const char wake = 1;
    if (::pipe2 (call->pipe, O_CLOEXEC | O_NONBLOCK) != 0 || ::write (call->pipe[1], &wake, 1) != 1)
        return false;

    // The loop's copy of the callback keeps the call (and its descriptors) while it may run.
    juce::LinuxEventLoop::registerFdCallback (call->pipe[0], [call] (int) { call->run(); });
    call->registered = true;
    return true;
}

void LaterRoundCalls::callAllNow()
{
    // A function may add more: they wait for the next round.
    auto waiting = std::exchange (calls, {});
    for (auto& c : waiting)
        c->run();
}

int LaterRoundCalls::getNumWaiting() const
{
    return (int) std::count_if (calls.begin(), calls.end(), [] (const auto& c) { return c->function != nullptr; });
}

} // namespace brivota
