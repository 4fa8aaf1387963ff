/*
 * Polls flag bytes on the message thread and runs the entry behind each one that is set. The
 * entries belong to the timer, so removing one deletes it.
 */
#include "framework/GlobalTimer.h"

namespace brivota
{

using GlobalTimer = InternalPlugin::CustomActions::GlobalTimer;

GlobalTimer* GlobalTimer::instance = nullptr;

GlobalTimer::Flag_S::Flag_S (InternalPlugin* b, std::atomic<std::uint8_t>* f, Callback c, const juce::String& m)
    : AbstractFlag (b, f), callback (c), message (m)
{
}

void GlobalTimer::Flag_S::invoke()
{
    // The block may have lost its CustomActions since the flag was set; the message is then
    // dropped.
    if (callback != nullptr && block != nullptr && block->customActions != nullptr)
        callback (*block->customActions, message);
}

GlobalTimer* GlobalTimer::getInstance()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (instance == nullptr)
        instance = new GlobalTimer();
    return instance;
}

GlobalTimer* GlobalTimer::getInstanceWithoutCreating() noexcept
{
    return instance;
}

void GlobalTimer::deleteInstance()
{
    // A host may end the plug-in on its own thread while holding the message thread's lock.
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    delete instance;
}

GlobalTimer::~GlobalTimer()
{
    stopTimer();
    // Clearing the pointer lets a later getInstance create a new timer instead of returning a
    // deleted one.
    if (instance == this)
        instance = nullptr;
}

void GlobalTimer::addFlag (AbstractFlag* flag)
{
    flags.add (flag);
}

void GlobalTimer::removeFlag (AbstractFlag* flag)
{
    flags.removeObject (flag);
}

int GlobalTimer::removeFlagsOf (const InternalPlugin* block)
{
    // Going backwards keeps a removal from shifting entries not yet visited.
    for (int i = flags.size(); --i >= 0;)
        if (flags.getUnchecked (i)->block == block)
            flags.remove (i);
    return flags.size();
}

void GlobalTimer::timerCallback()
{
    // Index loop: an invoked entry may lead to blocks being created or deleted.
    for (int i = 0; i < flags.size(); ++i)
    {
        auto* entry = flags.getUnchecked (i);
        if (entry->flag != nullptr && entry->flag->load() != 0)
        {
            // Cleared before the call, so a flag set again during invoke is kept for the next
            // tick. The entry is not used after invoke, which may have deleted it.
            entry->flag->exchange (0);
            entry->invoke();
        }
    }
}

} // namespace brivota
