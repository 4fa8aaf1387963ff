/*
 * Describes the graph's input and output nodes as plug-ins and creates them by category and name.
 * Each description is filled in by a short-lived node of its type rather than written out here.
 * addIODescriptions stores the device, aggregated and audio descriptions, and the two listing
 * methods copy them out; the host nodes are described on demand, and only when the format was
 * given a host parameter list. createBlock does not consult the stored descriptions: it works from
 * the two strings and that list.
 */
#include "engine/IOPluginFormat.h"

namespace brivota
{

// Only the pointer to the parameter list is kept, so the list has to outlive the format.
IOPluginFormat::IOPluginFormat (juce::ApplicationProperties* appProperties, const HostParameters* parameters)
    : InternalPluginFormat (appProperties), hostParameters (parameters)
{
    // Even without device names this fills in the audio and aggregated descriptions, so both
    // listings work before any MIDI device is known.
    addIODescriptions ({}, {});
}

juce::PluginDescription IOPluginFormat::describe (AudioGraphIOProcessor::IODeviceType type, const juce::String& deviceName)
{
    AudioGraphIOProcessor node (type, deviceName, 48000.0);
    juce::PluginDescription d;
    node.fillInPluginDescription (d);
    return d;
}

void IOPluginFormat::addIODescriptions (const juce::StringArray& inputs, const juce::StringArray& outputs)
{
    audioOutputDescription = describe (AudioGraphIOProcessor::audioOutputNode);
    audioInputDescription = describe (AudioGraphIOProcessor::audioInputNode);

    // The arrays own their descriptions, so clearing deletes them. Without it a second call would
    // list the devices twice.
    midiInputDescriptions.clear();
    for (auto& name : inputs)
        midiInputDescriptions.add (new juce::PluginDescription (describe (AudioGraphIOProcessor::midiInputNode, name)));

    midiOutputDescriptions.clear();
    for (auto& name : outputs)
        midiOutputDescriptions.add (new juce::PluginDescription (describe (AudioGraphIOProcessor::midiOutputNode, name)));

    midiInputAggregatedDescription = describe (AudioGraphIOProcessor::midiInputAggregatedNode);
    midiOutputAggregatedDescription = describe (AudioGraphIOProcessor::midiOutputAggregatedNode);
}

void IOPluginFormat::getAllTypes (juce::OwnedArray<juce::PluginDescription>& results) const
{
    // The receiving array owns what it is given, as the member arrays do: handing over a stored
    // pointer would delete it twice.
    for (auto* d : midiInputDescriptions)
        results.add (new juce::PluginDescription (*d));
    for (auto* d : midiOutputDescriptions)
        results.add (new juce::PluginDescription (*d));
    for (auto* d : { &midiInputAggregatedDescription, &midiOutputAggregatedDescription,
                     &audioInputDescription, &audioOutputDescription })
        results.add (new juce::PluginDescription (*d));
}

void IOPluginFormat::appendIODescriptions (juce::Array<juce::PluginDescription>& results) const
{
    results.add (audioOutputDescription, audioInputDescription);
    for (auto* d : midiInputDescriptions)
        results.add (*d);
    for (auto* d : midiOutputDescriptions)
        results.add (*d);
    results.add (midiInputAggregatedDescription, midiOutputAggregatedDescription);

    if (isPluginEdition())
        for (auto type : { AudioGraphIOProcessor::midiInputFromHostNode, AudioGraphIOProcessor::midiOutputToHostNode,
                           AudioGraphIOProcessor::parametersInputNode, AudioGraphIOProcessor::parametersOutputNode })
            results.add (describe (type));
}

std::unique_ptr<juce::AudioPluginInstance> IOPluginFormat::createBlock (const juce::String& name, const juce::String& category,
                                                                        double initialSampleRate, int initialBufferSize)
{
    using IO = AudioGraphIOProcessor;
    std::unique_ptr<IO> node;

    // The host nodes are tested before the general MIDI branches, which take a name they don't
    // know for a device: "Keys" in "MIDI Input" gives a midiInputNode for the device Keys. In the
    // other order a host node's name would become a device name too.
    if (isPluginEdition() && category == "MIDI Input" && name == IO::getTypeName (IO::midiInputFromHostNode))
        node = std::make_unique<IO> (IO::midiInputFromHostNode, juce::String(), initialSampleRate);
    else if (isPluginEdition() && category == "MIDI Output" && name == IO::getTypeName (IO::midiOutputToHostNode))
        node = std::make_unique<IO> (IO::midiOutputToHostNode, juce::String(), initialSampleRate);
    else if (category == "MIDI Input")
        node = std::make_unique<IO> (name == "MIDI Input (aggregated)" ? IO::midiInputAggregatedNode : IO::midiInputNode,
                                     name == "MIDI Input (aggregated)" ? juce::String() : name, initialSampleRate);
    else if (category == "MIDI Output")
        node = std::make_unique<IO> (name == "MIDI Output (aggregated)" ? IO::midiOutputAggregatedNode : IO::midiOutputNode,
                                     name == "MIDI Output (aggregated)" ? juce::String() : name, initialSampleRate);
    else if (category == "Audio Input")
        node = std::make_unique<IO> (IO::audioInputNode, juce::String(), initialSampleRate);
    else if (category == "Audio Output")
        node = std::make_unique<IO> (IO::audioOutputNode, juce::String(), initialSampleRate);
    else if (isPluginEdition() && category == "Parameters")
    {
        // Another name in this category leaves the node null, and the caller gets null.
        if (name == IO::getTypeName (IO::parametersInputNode))
            node = std::make_unique<IO> (IO::parametersInputNode, juce::String(), initialSampleRate);
        else if (name == IO::getTypeName (IO::parametersOutputNode))
            node = std::make_unique<IO> (IO::parametersOutputNode, juce::String(), initialSampleRate);
        if (node != nullptr)
            node->hostParameters = hostParameters;
    }

    // The constructor takes no block size, so each kind of node gets it here, before the caller
    // sees the node.
    if (node != nullptr)
        node->setRateAndBufferSizeDetails (initialSampleRate, initialBufferSize);

    return node;
}

} // namespace brivota
