#pragma once

#include <functional>
#include <memory>
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

namespace brivota
{

/** Any object with named properties. Values may be set on any thread; every reaction to a
    change runs on the message thread. */
class WithProperties
{
public:
    using Callback = std::function<void (const juce::var&)>;

    WithProperties();
    virtual ~WithProperties();

    virtual void setProperty (const juce::String& name, const juce::var& value, bool notify) = 0;
    virtual juce::var getProperty (const juce::String& name, const juce::var& defaultValue) = 0;

    /** Reacts to a change; always called on the message thread. */
    virtual void propertyChanged (const juce::String& name, const juce::var& value);

    virtual void setPropertyCallback (const juce::String& name, Callback callback);
    virtual void invokePropertyCallback (const juce::String& name);

    static bool isOnMessageThread();

    /** Runs f with this object on the message thread: at once when already there, else
        posted; a posted call is dropped when the object is gone by the time it runs. */
    void callOnMessageThread (std::function<void (WithProperties&)> f);

protected:
    // Shared, so that a set can take its own reference under the lock without allocating and
    // call it after releasing the lock.
    juce::HashMap<juce::String, std::shared_ptr<Callback>> callbacks { 101 };
    juce::CriticalSection callbacksLock;

    // Derived destructors may clear it first, so that no posted call reaches a half-destroyed object.
    JUCE_DECLARE_WEAK_REFERENCEABLE (WithProperties)

private:
    JUCE_DECLARE_NON_COPYABLE (WithProperties)
};

} // namespace brivota
