#pragma once

#include <memory>
#include <juce_audio_processors/juce_audio_processors.h>

namespace brivota
{

class PluginScan;

/** Scans that were cancelled or whose window closed while their thread was still in a plug-in.
    Nothing waits for them: each keeps its thread pool here until its job has ended, and the
    pool is then deleted on the message thread.

    A job stuck in a plug-in for good keeps its thread to the end of the process. Unloading the
    plug-in under it at the end would crash the process, so a program whose scan is still stuck
    when it quits ends at once instead, once everything is saved (endProcessIfAScanIsStuck). */
class AbandonedScans : private juce::Timer,
                       private juce::DeletedAtShutdown
{
public:
    /** Message thread: keeps the pool (and the scan its job uses) until the job has ended; the
        job is told to stop. A pool whose job has already ended is deleted at once. */
    static void keep (std::unique_ptr<juce::ThreadPool>, std::shared_ptr<PluginScan>);

    /** Whether any abandoned scan still has a running job. */
    static bool isAnyScanRunning();

    /** The last call of a program that quits: when an abandoned scan is still stuck in a
        plug-in, ends the process with that exit code without unloading anything; otherwise
        returns. */
    static void endProcessIfAScanIsStuck (int exitCode);

    ~AbandonedScans() override;

    JUCE_DECLARE_SINGLETON (AbandonedScans, false)

private:
    AbandonedScans() = default;
    void timerCallback() override;
    bool anyRunning() const;

    struct Entry
    {
        std::unique_ptr<juce::ThreadPool> pool;
        std::shared_ptr<PluginScan> scan;
    };

    mutable juce::CriticalSection lock;
    std::vector<Entry> entries;
};

} // namespace brivota
