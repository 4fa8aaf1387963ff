#pragma once

#include <array>
#include <atomic>
#include <juce_events/juce_events.h>

namespace brivota
{

/** Graph changes scripts ask for, carried to the message thread: scripts call from the audio
    thread too, and a script may delete its own block, which must wait until its call is over.
    A fixed ring of fixed-size jobs: posting never allocates or blocks for long (any thread;
    posters take turns on a spin lock, and nothing is posted to JUCE's message queue, which
    allocates); the message thread looks at the ring every few milliseconds while a window is
    registered for scripts and runs the jobs in order, each finding its window and block again
    by address and id, never while a script's call runs on it. Made on the message thread (the
    first window that registers for scripts) and kept for the process. */
class ScriptGraphJobs : private juce::Timer
{
public:
    enum class Kind { setProperty, addBlock, invokeCommand, showEditor, addRouting, removeRouting, deleteBlock, deleteSelected };

    static constexpr int maxNameBytes = 256, maxValueBytes = 2048, capacity = 64;

    /** numbers: block ids, pins, commands, a point; flag: a tab (showEditor), a random point
        (addBlock). */
    struct Job
    {
        Kind kind = Kind::setProperty;
        const void* window = nullptr;
        int numbers[4] {};
        bool flag = false;
        char name[maxNameBytes] {};
        char value[maxValueBytes] {};
    };

    static ScriptGraphJobs& getInstance();

    /** Queues the job; false when its texts do not fit or the ring is full. Any thread. */
    bool post (Kind kind, const void* window, std::initializer_list<int> numbers, bool flag = false,
               const char* name = nullptr, const char* value = nullptr) noexcept;

    /** Runs what is queued now (the message thread does it by itself soon after a post). */
    void runPending();

    /** Message thread: holds the jobs back until the messages posted so far (a block being
        created) have been delivered, then runs what is queued. */
    void holdUntilPostedMessagesDelivered();

    /** Message thread: whether the jobs are held back; a graph call made now must queue behind
        them. */
    bool isHolding() const noexcept { return holds > 0; }

    /** Message thread: looks at the ring while some window serves scripts. */
    void setWatching (bool shouldWatch);

    static constexpr int watchIntervalMilliseconds = 10;

    /** Jobs refused because the ring was full. */
    int getNumRefused() const noexcept { return refused.load(); }

private:
    ScriptGraphJobs() = default;
    void timerCallback() override { runPending(); }

    juce::AbstractFifo fifo { capacity };
    std::array<Job, capacity> jobs;
    juce::SpinLock posting;
    std::atomic<int> refused { 0 };
    int holds = 0;
};

/** Runs one job on the message thread (ScriptGraphExports.cpp). */
void runScriptGraphJob (const ScriptGraphJobs::Job&);

} // namespace brivota
