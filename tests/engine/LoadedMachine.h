#pragma once

// What a loaded machine does to the threads of a test process, brought about on purpose.

#include <juce_events/juce_events.h>

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace brivota::test
{

/** Keeps the message thread busy while it lives, as a user interface's timers and repaints do:
    a share of every few milliseconds goes to work of its own. */
struct MessageThreadLoad : juce::Timer
{
    MessageThreadLoad() { startTimer (3); }
    ~MessageThreadLoad() override { stopTimer(); }

    void timerCallback() override
    {
        juce::uint32 h = 5381;
        for (int k = 0; k < 200000; ++k)
            h = h * 33 ^ (juce::uint32) k;
        sink = h;
    }

    juce::uint32 sink = 0;
};

/** Puts every thread of the process on the core the making thread runs on while it lives;
    lowerOthers() leaves the threads but the caller only that core's idle time. Together they
    bring about, every time, what a loaded machine does now and then: a thread that wakes the
    message thread is held up, in whatever it was doing, while the message thread runs. Every
    thread gets its cores and its scheduling back at the end. */
class OneCore
{
public:
    OneCore()
    {
        ::sched_getaffinity (0, sizeof (allCores), &allCores);
        cpu_set_t one;
        CPU_ZERO (&one);
        CPU_SET (juce::jmax (0, ::sched_getcpu()), &one);
        for (auto tid : threads())
            ::sched_setaffinity (tid, sizeof (one), &one);
    }

    ~OneCore()
    {
        sched_param normal {};
        for (auto tid : threads())
        {
            if (lowered.contains (tid))
                ::sched_setscheduler (tid, SCHED_OTHER, &normal);
            ::sched_setaffinity (tid, sizeof (allCores), &allCores);
        }
    }

    void lowerOthers()
    {
        const auto self = (pid_t) ::syscall (SYS_gettid);
        sched_param none {};
        for (auto tid : threads())
            if (tid != self && ::sched_setscheduler (tid, SCHED_IDLE, &none) == 0)
                lowered.addIfNotAlreadyThere (tid);
    }

private:
    static juce::Array<pid_t> threads()
    {
        juce::Array<pid_t> tids;
        for (auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
            tids.add ((pid_t) task.getFileName().getIntValue());
        return tids;
    }

    cpu_set_t allCores;
    juce::Array<pid_t> lowered;
};

} // namespace brivota::test
