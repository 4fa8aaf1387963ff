#pragma once

#include <chrono>
#include <pthread.h>
#include <juce_core/juce_core.h>

namespace brivota
{

/** The recursive lock a script's state lives under, as juce::CriticalSection (priority
    inheritance, so that a waiting audio thread lends the holder its priority), with a wait
    that gives up after a bound: the audio thread waits for a short call of the message
    thread rather than lose its block to it, but never for as long as a runaway call takes. */
class ScriptLock
{
public:
    ScriptLock() noexcept;
    ~ScriptLock();

    void enter() const noexcept;
    bool tryEnter() const noexcept;
    void exit() const noexcept;

    /** Enters when the lock is free within `bound`; the time waited goes into `waited`. */
    bool tryEnterFor (std::chrono::microseconds bound, std::chrono::microseconds& waited) const noexcept;

    using ScopedLockType = juce::GenericScopedLock<ScriptLock>;

private:
    mutable pthread_mutex_t mutex;

    JUCE_DECLARE_NON_COPYABLE (ScriptLock)
};

} // namespace brivota
