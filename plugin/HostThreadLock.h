#pragma once

#include <memory>
#include <juce_events/juce_events.h>

namespace brivota::plugin
{

/** The message thread's lock for a call from a host's own thread: hosts resize, and delete, the
    plug-in's objects on a thread of theirs while the plug-in's message thread goes on with its
    timers and posted work. Nothing when the caller is the message thread or holds its lock
    already, or when the message loop has stopped. */
inline std::unique_ptr<juce::MessageManagerLock> lockMessageThreadForHostsThread()
{
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    if (messages == nullptr || messages->currentThreadHasLockedMessageManager() || messages->hasStopMessageBeenSent())
        return {};
    return std::make_unique<juce::MessageManagerLock>();
}

} // namespace brivota::plugin
