#pragma once

#include <memory>
#include <juce_audio_processors/juce_audio_processors.h>

namespace brivota
{

/** A plug-in instance that a thread other than the message thread uses (a scan, a thumbnail
    capture), made, asked and deleted on the message thread, the calling thread waiting for each.

    JUCE's VST3 host on Linux gives all its instances and editors one run loop, whose callbacks
    the message thread's event loop calls; the last instance to go frees it. Deleted on another
    thread, it would be freed while the event loop is calling it. Any thread. */
class OffThreadPluginInstance
{
public:
    OffThreadPluginInstance (juce::AudioPluginFormatManager&, const juce::PluginDescription&, double sampleRate, int blockSize);
    OffThreadPluginInstance (juce::AudioPluginFormat&, const juce::PluginDescription&, double sampleRate, int blockSize);
    ~OffThreadPluginInstance();

    /** Null when the plug-in could not be made (getError says why). */
    juce::AudioPluginInstance* get() const noexcept { return instance.get(); }
    const juce::String& getError() const noexcept { return error; }

    /** Whether there is an instance and it has an editor; asked on the message thread. */
    bool hasEditor() const;

private:
    juce::String error; // before the instance: its creation writes it
    std::unique_ptr<juce::AudioPluginInstance> instance;

    JUCE_DECLARE_NON_COPYABLE (OffThreadPluginInstance)
};

} // namespace brivota
