#include "hosting/AbandonedScans.h"
#include "hosting/PluginScan.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace brivota
{

JUCE_IMPLEMENT_SINGLETON (AbandonedScans)

namespace
{
constexpr int checkIntervalMs = 100;
}

void AbandonedScans::keep (std::unique_ptr<juce::ThreadPool> pool, std::shared_ptr<PluginScan> scan)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (scan != nullptr)
        scan->abandon();
    if (pool == nullptr)
        return;

    // Tells the job to stop without waiting for it.
    pool->removeAllJobs (true, 0);
    if (pool->getNumJobs() == 0)
        return;

    auto* self = getInstance();
    {
        const juce::ScopedLock sl (self->lock);
        self->entries.push_back ({ std::move (pool), std::move (scan) });
    }
    self->startTimer (checkIntervalMs);
}

bool AbandonedScans::isAnyScanRunning()
{
    auto* self = getInstanceWithoutCreating();
    return self != nullptr && self->anyRunning();
}

bool AbandonedScans::anyRunning() const
{
    const juce::ScopedLock sl (lock);
    for (auto& e : entries)
        if (e.pool->getNumJobs() > 0)
            return true;
    return false;
}

void AbandonedScans::timerCallback()
{
    std::vector<Entry> ended;
    {
        const juce::ScopedLock sl (lock);
        for (auto it = entries.begin(); it != entries.end();)
        {
            if (it->pool->getNumJobs() == 0)
            {
                ended.push_back (std::move (*it));
                it = entries.erase (it);
            }
            else
            {
                ++it;
            }
        }
        if (entries.empty())
            stopTimer();
    }
    // Their threads are idle: deleting the pools returns at once.
}

void AbandonedScans::endProcessIfAScanIsStuck (int exitCode)
{
    if (! isAnyScanRunning())
        return;

    std::cerr << "A plug-in scan is still stuck in a plug-in: ending without unloading it." << std::endl;
    std::fflush (nullptr);
    std::_Exit (exitCode);
}

AbandonedScans::~AbandonedScans()
{
    stopTimer();
    // A pool whose job never ended cannot be deleted (that waits for the job): its thread is
    // left to the end of the process.
    const juce::ScopedLock sl (lock);
    for (auto& e : entries)
        if (e.pool->getNumJobs() > 0)
        {
            [[maybe_unused]] auto* leaked = e.pool.release();
            [[maybe_unused]] auto* kept = new std::shared_ptr<PluginScan> (std::move (e.scan));
        }
    clearSingletonInstance();
}

} // namespace brivota
