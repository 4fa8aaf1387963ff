#include "app/ScriptGraphJobs.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "lua/ScriptDeadline.h"

namespace brivota
{
namespace
{
bool copyText (char* destination, int capacity, const char* text) noexcept
{
    if (text == nullptr)
    {
        destination[0] = 0;
        return true;
    }
    const auto length = std::strlen (text);
    if (length >= (size_t) capacity)
        return false;
    std::memcpy (destination, text, length + 1);
    return true;
}
} // namespace

ScriptGraphJobs& ScriptGraphJobs::getInstance()
{
    static ScriptGraphJobs instance;
    return instance;
}

bool ScriptGraphJobs::post (Kind kind, const void* window, std::initializer_list<int> numbers, bool flag,
                            const char* name, const char* value) noexcept
{
    {
        const juce::SpinLock::ScopedLockType lock (posting);
        int start1, size1, start2, size2;
        fifo.prepareToWrite (1, start1, size1, start2, size2);
        if (size1 != 1)
        {
            refused.fetch_add (1);
            return false;
        }
        auto& job = jobs[(size_t) start1];
        if (! copyText (job.name, maxNameBytes, name) || ! copyText (job.value, maxValueBytes, value))
            return false;
        job.kind = kind;
        job.window = window;
        int i = 0;
        std::fill (std::begin (job.numbers), std::end (job.numbers), 0);
        for (auto n : numbers)
            if (i < 4)
                job.numbers[i++] = n;
        job.flag = flag;
        fifo.finishedWrite (1);
    }
    return true;
}

void ScriptGraphJobs::setWatching (bool shouldWatch)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (shouldWatch && ! isTimerRunning())
        startTimer (watchIntervalMilliseconds);
    else if (! shouldWatch)
        stopTimer();
}

void ScriptGraphJobs::holdUntilPostedMessagesDelivered()
{
    JUCE_ASSERT_MESSAGE_THREAD
    ++holds;
    // The queue delivers in order: this comes after what was posted before it.
    if (! juce::MessageManager::callAsync ([this]
        {
            if (--holds == 0)
                runPending();
        }))
        --holds;
}

void ScriptGraphJobs::runPending()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Never inside a script's call (messages delivered by a loop it runs): a job may remove the
    // block whose script it is. The next look runs them.
    if (ScriptDeadline::Scope::current() != nullptr)
        return;

    // One job at a time, taken off before it runs: a job may post more, or hold the rest back.
    while (holds == 0)
    {
        Job job;
        {
            const auto scope = fifo.read (1);
            if (scope.blockSize1 != 1)
                return;
            job = jobs[(size_t) scope.startIndex1];
        }
        runScriptGraphJob (job);
    }
}

} // namespace brivota
