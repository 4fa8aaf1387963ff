#include "hosting/OffThreadPluginInstance.h"

#include "engine/LaterRoundCalls.h"

namespace brivota
{

namespace
{
/** Runs the function on the message thread and waits for it (at once when called there, or
    when there is no message manager); false when the message loop no longer takes calls. */
bool callOnMessageThread (std::function<void()> function)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
    {
        function();
        return true;
    }

    // The callback's non-null result says it ran: a failed post returns null.
    return messageManager->callFunctionOnMessageThread ([] (void* f) -> void*
    {
        (*static_cast<std::function<void()>*> (f))();
        return f;
    }, &function) != nullptr;
}

/** Deletes the instance on the message thread in a later round of its event loop than the
    message that asks for it, and waits for it; false when that could not be arranged (the
    instance is then still there). */
bool deleteInALaterRound (std::unique_ptr<juce::AudioPluginInstance>& instance)
{
    struct Deletion
    {
        std::unique_ptr<juce::AudioPluginInstance> instance;
        LaterRoundCalls later; // message thread
        juce::WaitableEvent done;
    };

    auto deletion = std::make_shared<Deletion>();
    deletion->instance = std::move (instance);
    const bool posted = juce::MessageManager::callAsync ([deletion]
    {
        // Added on the message thread: in a plug-in edition the descriptor reaches the host's
        // run loop, which is to be called there.
        const bool added = deletion->later.add ([weak = std::weak_ptr<Deletion> (deletion)]
        {
            if (auto d = weak.lock())
            {
                d->instance.reset();
                d->done.signal();
            }
        });
        // A program that is quitting keeps it to its end rather than free the run loop under
        // the event loop.
        if (! added)
        {
            [[maybe_unused]] auto* kept = deletion->instance.release();
            deletion->done.signal();
        }
    });

    if (! posted)
    {
        instance = std::move (deletion->instance);
        return false;
    }
    deletion->done.wait();
    return true;
}
} // namespace

// From another thread JUCE's formats post the creation to the message thread and wait for it.
OffThreadPluginInstance::OffThreadPluginInstance (juce::AudioPluginFormatManager& formats, const juce::PluginDescription& description,
                                                  double sampleRate, int blockSize)
    : instance (formats.createPluginInstance (description, sampleRate, blockSize, error))
{
}

OffThreadPluginInstance::OffThreadPluginInstance (juce::AudioPluginFormat& format, const juce::PluginDescription& description,
                                                  double sampleRate, int blockSize)
    : instance (format.createInstanceFromDescription (description, sampleRate, blockSize, error))
{
}

OffThreadPluginInstance::~OffThreadPluginInstance()
{
    if (instance == nullptr)
        return;

    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
    {
        instance.reset();
        return;
    }

    // A program that is quitting keeps it to its end rather than free the run loop under the
    // event loop.
    if (! deleteInALaterRound (instance))
        [[maybe_unused]] auto* kept = instance.release();
}

bool OffThreadPluginInstance::hasEditor() const
{
    bool result = false;
    if (instance != nullptr)
        callOnMessageThread ([this, &result] { result = instance->hasEditor(); });
    return result;
}

} // namespace brivota
