#pragma once

#include "engine/AudioGraphIOProcessor.h"
#include "framework/InternalPluginFormat.h"

namespace brivota
{

/** The "I/O" format: lists and creates the graph's input and output nodes, one MIDI node per
    device name plus the aggregated and audio nodes.

    Given the host's parameter list it is the plug-in edition's variant, which also knows the
    four host nodes (MIDI from and to the host, parameters from and to the host). */
class IOPluginFormat : public InternalPluginFormat
{
public:
    using HostParameters = juce::Array<juce::AudioProcessorParameter*>;

    explicit IOPluginFormat (juce::ApplicationProperties* appProperties = nullptr,
                             const HostParameters* hostParameters = nullptr);

    bool isPluginEdition() const noexcept { return hostParameters != nullptr; }

    juce::String getName() const override { return "I/O"; }

    /** Creates the node by the description's category and name; null for another category. */
    std::unique_ptr<juce::AudioPluginInstance> createBlock (const juce::String& name, const juce::String& category,
                                                            double initialSampleRate, int initialBufferSize) override;

    /** Rebuilds the stored descriptions for the given MIDI device names. */
    void addIODescriptions (const juce::StringArray& midiInputNames, const juce::StringArray& midiOutputNames);

    /** Appends copies of the stored descriptions: each MIDI input device, each MIDI output
        device, aggregated MIDI input, aggregated MIDI output, audio input, audio output. */
    void getAllTypes (juce::OwnedArray<juce::PluginDescription>& results) const;

    /** The plug-in edition's list: audio output, audio input, each MIDI input device, each
        MIDI output device, aggregated MIDI input and output, MIDI from and to the host,
        parameters from and to the host (the standalone's variant has no host nodes). */
    void appendIODescriptions (juce::Array<juce::PluginDescription>& results) const;

private:
    static juce::PluginDescription describe (AudioGraphIOProcessor::IODeviceType type, const juce::String& deviceName = {});

    juce::OwnedArray<juce::PluginDescription> midiInputDescriptions, midiOutputDescriptions;
    juce::PluginDescription audioInputDescription, audioOutputDescription;
    juce::PluginDescription midiInputAggregatedDescription, midiOutputAggregatedDescription;
    const HostParameters* const hostParameters;
};

} // namespace brivota
