#include "hosting/OffThreadPluginInstance.h"

#include <fcntl.h>
#include <unistd.h>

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

/** One deletion on the message thread, woken by a pipe of its own. */
struct Deletion
{
    std::unique_ptr<juce::AudioPluginInstance> instance;
    int pipe[2] { -1, -1 };
    bool taken = false; // message thread
    juce::WaitableEvent done;

    ~Deletion()
    {
        for (int fd : pipe)
            if (fd >= 0)
                ::close (fd);
    }
};

/** Deletes the instance on the message thread, from a descriptor made ready now, and waits for
    it; false when that could not be arranged (the instance is then still there).

    JUCE's event loop calls, one after the other, the callbacks of every descriptor that one
    poll found ready, also those a callback before them has unregistered: the VST3 run loop's,
    when an editor closed earlier in that round, and then the run loop itself if its last
    instance was deleted there too. A descriptor made ready after the editor closed is only
    found by a later poll, which no longer sees the run loop's descriptors. */
bool deleteAfterTheNextPoll (std::unique_ptr<juce::AudioPluginInstance>& instance)
{
    auto deletion = std::make_shared<Deletion>();
    const char wake = 1;
    if (::pipe2 (deletion->pipe, O_CLOEXEC | O_NONBLOCK) != 0 || ::write (deletion->pipe[1], &wake, 1) != 1)
        return false;

    deletion->instance = std::move (instance);
    const bool posted = juce::MessageManager::callAsync ([deletion]
    {
        // Registered on the message thread: in a plug-in edition the registration reaches the
        // host's run loop, which is to be called there.
        juce::LinuxEventLoop::registerFdCallback (deletion->pipe[0], [deletion] (int fd)
        {
            if (std::exchange (deletion->taken, true))
                return;
            juce::LinuxEventLoop::unregisterFdCallback (fd);
            deletion->instance.reset();
            deletion->done.signal();
        });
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
    if (! deleteAfterTheNextPoll (instance))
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
