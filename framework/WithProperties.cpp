#include "framework/WithProperties.h"

namespace brivota
{

WithProperties::WithProperties()
{
    // Create the shared weak-reference record now, on the constructing thread, so that
    // threads that later take weak references never race to create it.
    juce::WeakReference<WithProperties> init (this);
}

WithProperties::~WithProperties()
{
    masterReference.clear();
}

void WithProperties::propertyChanged (const juce::String&, const juce::var&) {}

void WithProperties::setPropertyCallback (const juce::String& name, Callback callback)
{
    auto shared = std::make_shared<Callback> (std::move (callback));
    const juce::ScopedLock sl (callbacksLock);
    callbacks.set (name, std::move (shared));
}

void WithProperties::invokePropertyCallback (const juce::String& name)
{
    std::shared_ptr<Callback> callback;
    {
        // Only a reference is taken here: nobody waits for the callback to run.
        const juce::ScopedLock sl (callbacksLock);
        callback = callbacks[name]; // null for a name without a callback
    }

    if (callback != nullptr && *callback)
        (*callback) (getProperty (name, juce::var()));
}

bool WithProperties::isOnMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

void WithProperties::callOnMessageThread (std::function<void (WithProperties&)> f)
{
    if (isOnMessageThread())
    {
        f (*this);
        return;
    }

    juce::WeakReference<WithProperties> weak (this);
    juce::MessageManager::callAsync ([weak, f = std::move (f)]
    {
        if (auto* object = weak.get())
            f (*object);
    });
}

} // namespace brivota
