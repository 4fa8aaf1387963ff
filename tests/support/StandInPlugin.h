#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace brivota::test
{

/** A hosted plug-in stand-in for the tests and the fuzz targets: stereo in and out, MIDI both
    ways, no editor; it describes itself from the description it was made from and keeps its
    state as raw bytes. */
class StandInPlugin : public juce::AudioPluginInstance
{
public:
    explicit StandInPlugin (const juce::PluginDescription& d)
        : juce::AudioPluginInstance (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo())
                                                      .withOutput ("Out", juce::AudioChannelSet::stereo())),
          description (d)
    {
    }

    void fillInPluginDescription (juce::PluginDescription& d) const override { d = description; }
    const juce::String getName() const override { return description.name; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }
    bool canAddBus (bool) const override { return true; }
    bool canRemoveBus (bool) const override { return true; }
    void getStateInformation (juce::MemoryBlock& data) override { data = state; }
    void setStateInformation (const void* data, int size) override { state.replaceAll (data, (size_t) size); }

    juce::PluginDescription description;
    juce::MemoryBlock state;
};

} // namespace brivota::test
