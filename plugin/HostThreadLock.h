#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <juce_events/juce_events.h>

namespace brivota::plugin
{

/** True when a host's thread needs the message thread: it exists, its loop runs, and the caller
    is not it and does not hold its lock. */
inline bool messageThreadIsElsewhere()
{
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    return messages != nullptr && ! messages->currentThreadHasLockedMessageManager() && ! messages->hasStopMessageBeenSent();
}

/** The message thread's lock for a call from a host's own thread: hosts resize, and delete, the
    plug-in's objects on a thread of theirs while the plug-in's message thread goes on with its
    timers and posted work. Nothing when the caller is the message thread or holds its lock
    already, or when the message loop has stopped. */
inline std::unique_ptr<juce::MessageManagerLock> lockMessageThreadForHostsThread()
{
    if (! messageThreadIsElsewhere())
        return {};
    return std::make_unique<juce::MessageManagerLock>();
}

/** Runs the function on the message thread and waits for it, for a host's own thread that
    makes or deletes objects of the message thread's: their listeners, timers and posted work
    then never run beside their making or their end. At once, on the caller's thread, when that
    is the message thread or holds its lock; there too when the message loop has stopped, or
    stops before taking it. The caller holds no lock that the message thread may wait for. */
inline void runOnMessageThreadForHostsThread (std::function<void()> function)
{
    const auto loopHasStopped = []
    {
        auto* messages = juce::MessageManager::getInstanceWithoutCreating();
        return messages == nullptr || messages->hasStopMessageBeenSent();
    };
    if (! messageThreadIsElsewhere())
    {
        function();
        return;
    }

    // Whoever takes it first runs it: the message thread, or this one once the loop is gone.
    struct Task
    {
        std::function<void()> function;
        std::atomic<bool> taken { false };
        juce::WaitableEvent done;
    };
    auto task = std::make_shared<Task>();
    task->function = std::move (function);

    const bool posted = juce::MessageManager::callAsync ([task]
    {
        if (task->taken.exchange (true))
            return;
        task->function();
        task->done.signal();
    });

    while (! (posted && task->done.wait (50)))
    {
        if ((! posted || loopHasStopped()) && ! task->taken.exchange (true))
        {
            task->function();
            return;
        }
    }
}

} // namespace brivota::plugin
