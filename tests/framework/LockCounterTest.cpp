#include <gtest/gtest.h>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include <juce_events/juce_events.h>

#include "support/LockCounter.h"

// The no-lock checks of the audio path mean something only if the counter sees the locks the
// program takes: JUCE's, the standard library's, and the one behind posting a message.
TEST (LockCounter, CountsTheLocksOfItsThreadOnly)
{
    if (! brivota::test::ScopedLockCounter::isAvailable())
        GTEST_SKIP() << "the sanitizer's runtime owns the lock functions here";

    brivota::test::ScopedLockCounter counter;
    EXPECT_EQ (counter.getCount(), 0);

    juce::CriticalSection section;
    {
        const juce::ScopedLock held (section);
    }
    EXPECT_EQ (counter.getCount(), 1);

    std::mutex mutex;
    {
        const std::lock_guard<std::mutex> held (mutex);
    }
    EXPECT_EQ (counter.getCount(), 2);

    std::shared_mutex shared;
    shared.lock_shared();
    shared.unlock_shared();
    shared.lock();
    shared.unlock();
    EXPECT_EQ (counter.getCount(), 4);

    // A try-lock never waits: not counted.
    {
        const juce::ScopedTryLock tried (section);
        EXPECT_TRUE (tried.isLocked());
    }
    EXPECT_EQ (counter.getCount(), 4);

    // Posting to the message queue locks it.
    const int beforePost = counter.getCount();
    juce::MessageManager::callAsync ([] {});
    EXPECT_GT (counter.getCount(), beforePost);

    // Another thread's locks are not ours.
    const int beforeThread = counter.getCount();
    std::thread other ([&section] { const juce::ScopedLock held (section); });
    other.join();
    std::thread idle ([] {});
    idle.join();
    const int withLock = counter.getCount() - beforeThread;
    const int beforeIdle = counter.getCount();
    std::thread idleAgain ([] {});
    idleAgain.join();
    EXPECT_EQ (withLock, 2 * (counter.getCount() - beforeIdle)) << "two thread starts, one of them locking on its own thread";
}
