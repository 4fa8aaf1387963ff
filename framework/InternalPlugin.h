#pragma once

#include <atomic>
#include <memory>
#include <utility>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include "framework/GlobalVariableStore.h"
#include "framework/PortSlots.h"
#include "framework/ProcessorExtensions.h"
#include "framework/ProcessorWithProperties.h"
#include "framework/PropertyComponentsExposer.h"
#include "framework/ValueEventBuffer.h"

namespace brivota
{

class MainHostWindow;

/** Base of every built-in block: a plug-in instance with audio, MIDI and value ports, working
    buffers, port activity and connection state, a description and properties.

    The graph hands processPorts one MIDI buffer per MIDI port index and one value buffer per
    value port index, holding the inputs on entry and the outputs on return. */
class InternalPlugin : public juce::AudioPluginInstance,
                       public ProcessorWithProperties,
                       public PropertyComponentsExposer
{
public:
    class CustomActions;

    /** Kind codes; a graph channel number is the port index plus its kind code. */
    enum PortKind
    {
        audioPort = 0,
        midiPort = 4096,
        valuePort = 8192
    };

    /** What the working buffers hold from construction; prepareToPlay makes room for dense
        MIDI (MidiBufferTools::reservedBytes) and for the value events of the render path
        (ValueEventBuffer::reserveForBlockSize). */
    static constexpr int midiBufferReserveBytes = 776;
    static constexpr int valueBufferReserveDoubles = 1544;

    InternalPlugin (const juce::String& name,
                    const juce::StringArray& inputPortNames, const juce::StringArray& outputPortNames,
                    const juce::StringArray& inputPortIds, const juce::StringArray& outputPortIds,
                    const BusesProperties& buses = BusesProperties());

    InternalPlugin (const juce::String& name, int numMidiBuffers,
                    const juce::StringArray& inputPortNames, const juce::StringArray& outputPortNames,
                    const juce::StringArray& inputPortIds, const juce::StringArray& outputPortIds,
                    const BusesProperties& buses = BusesProperties());

    InternalPlugin (const juce::String& name, int numMidiBuffers, int numValueBuffers,
                    const juce::StringArray& inputPortNames, const juce::StringArray& outputPortNames,
                    const juce::StringArray& inputPortIds, const juce::StringArray& outputPortIds,
                    const BusesProperties& buses = BusesProperties());

    ~InternalPlugin() override;

    //==============================================================================
    const juce::String getName() const override { return name; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void memoryWarningReceived() override {}

    void processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override;
    void processBlock (juce::AudioBuffer<double>& audio, juce::MidiBuffer& midi) override;

    bool canAddBus (bool) const override { return true; }
    bool canRemoveBus (bool) const override { return true; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return getNumMidiInputPorts() > 0; }
    bool producesMidi() const override { return getNumMidiOutputPorts() > 0; }
    bool supportsMPE() const override { return false; }
    bool isMidiEffect() const override { return false; }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    juce::AudioProcessorParameter* getBypassParameter() const override { return nullptr; }

    int getNumPrograms() override { return 0; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    void fillInPluginDescription (juce::PluginDescription& description) const override;

    //==============================================================================
    virtual void setMainHostWindow (MainHostWindow*) {}
    virtual bool isPortMutable (int portIndex, bool isInput) const;

    /** Whether the block changes its port counts or buses while it is in a graph (on the message
        thread, holding its callback lock): the graph then holds that lock while processing it. */
    virtual bool changesPortsWhileWired() const { return false; }

    virtual int getNumAudioInputPorts() const  { return numAudioInputPorts; }
    virtual int getNumAudioOutputPorts() const { return numAudioOutputPorts; }
    virtual int getNumMidiInputPorts() const   { return numMidiInputPorts; }
    virtual int getNumMidiOutputPorts() const  { return numMidiOutputPorts; }
    virtual int getNumValueInputPorts() const  { return numValueInputPorts; }
    virtual int getNumValueOutputPorts() const { return numValueOutputPorts; }

    virtual void processMidiPorts (juce::AudioBuffer<double>& audio, const juce::Array<juce::MidiBuffer*>& midi);
    virtual void processMidiPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi);

    virtual void processPorts (juce::AudioBuffer<double>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                               const juce::Array<ValueEventBuffer*>& values);
    virtual void processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                               const juce::Array<ValueEventBuffer*>& values);

    virtual void processPortsBypassed (juce::AudioBuffer<double>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                                       const juce::Array<ValueEventBuffer*>& values);
    virtual void processPortsBypassed (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                                       const juce::Array<ValueEventBuffer*>& values);

    virtual void processMidiPortsBypassed (juce::AudioBuffer<double>& audio, const juce::Array<juce::MidiBuffer*>& midi);
    virtual void processMidiPortsBypassed (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>& midi);

    virtual juce::PluginDescription getBlockDescription() const;
    virtual void projectLoaded() {}
    virtual void portConnected (int portIndex, bool isInput, int portKind);
    virtual void portDisconnected (int portIndex, bool isInput, int portKind);
    virtual bool prefersCompactView() const { return false; }

    /** Whether MIDI output `index` has a wire in the graph's live render sequence: the graph
        sets the mask when it swaps a sequence in, under its callback lock, so the audio thread
        sees it agree with the buffers it renders. Every output counts as wired until a graph
        says otherwise (a block driven directly, or by another host). Blocks may skip the work
        of outputs without a wire. */
    bool isMidiOutputWired (int index) const noexcept
    {
        return index < 0 || index >= 64 || ((wiredMidiOutputs.load (std::memory_order_relaxed) >> index) & 1u) != 0;
    }

    void setWiredMidiOutputs (juce::uint64 mask) noexcept { wiredMidiOutputs.store (mask, std::memory_order_relaxed); }

    //==============================================================================
    /** Position of a port among the ports of its direction: the index of its code in the
        order list when that list is not empty (-1 when absent), else audio first, then MIDI,
        then value. */
    int getPortPosition (int index, int portKind, bool isInput) const;

    /** Port code: kind letter ("a", "m", "v", else "u"), "." and the index. */
    static juce::String makePortCode (int index, int portKind);

    /** Kind code of a graph channel number. */
    static int getPortKindOfChannel (int channel) noexcept;

    /** Activity stamps: inputs before the buffers are consumed, outputs after they are written. */
    void updateMidiPortActivity (const juce::Array<juce::MidiBuffer*>& buffers, int numPorts, int numSamples, bool isInput) noexcept
    {
        stampPorts (buffers, numPorts, numSamples, isInput, midiPort);
    }

    void updateValuePortActivity (const juce::Array<ValueEventBuffer*>& buffers, int numPorts, int numSamples, bool isInput) noexcept
    {
        stampPorts (buffers, numPorts, numSamples, isInput, valuePort);
    }

    /** Makes room in the activity and connection maps for every port position of the current
        ports. Called by prepareToPlay; blocks whose ports grow call it after the change
        (message thread), so that the audio thread never has to allocate an entry. */
    void reservePortSlots();

    /** Sets every output activity to 0 (the node's bypass switch does it either way). */
    void clearOutputActivity() noexcept { outputActivity.clear(); }

    juce::String getPortName (int index, bool isInput) const;
    juce::String getPortId (int index, bool isInput) const;

    static juce::PluginDescription makeBlockDescription (const juce::String& name, bool producesMidi,
                                                         bool acceptsMidi, const juce::String& category);

    //==============================================================================
    /** "PLUGINSETTINGS" and the name without space, "-", ">", "<", "(", ")", "\" and "/". */
    static juce::String makeStateTag (const juce::String& blockName);

    /** Whether a tag is the one of the blocks that also take "CUSTOMPLUGINSETTINGS": either
        prefix followed by the name without space, "-", ">", "<", "(", ")" and "\". */
    static bool isCustomStateTag (const juce::String& tag, const juce::String& blockName);

    /** Writes the parameters as attributes and appends a "PROPERTIES" child. */
    void addStateToXml (juce::XmlElement& xml);

    /** What the states restored since the last call could not use as they were (values
        replaced, parts left out), a line each, and forgets them: the document adds them to
        its load report. Message thread. */
    juce::StringArray takeStateProblems() { return std::exchange (stateProblems, {}); }

    ProcessorExtensions& getProcessorExtensions() noexcept { return processorExtensions; }

    //==============================================================================
    // What every processing block reads comes first, together: a graph of thousands of
    // blocks renders as fast as the memory it touches per block allows.
    int numMidiInputPorts = 0, numMidiOutputPorts = 0;
    int numAudioInputPorts = 0, numAudioOutputPorts = 0;
    int numValueInputPorts = 0, numValueOutputPorts = 0;

    PortActivityMap inputActivity, outputActivity;
    juce::StringArray inputPortOrder, outputPortOrder;
    juce::OwnedArray<juce::MidiBuffer> midiPortBuffers;

private:
    ProcessorExtensions processorExtensions { *this };

    // processBlock's one-element list, reserved so that wrapping the buffer never allocates.
    juce::Array<juce::MidiBuffer*> singleMidiList;

    std::atomic<juce::uint64> wiredMidiOutputs { ~(juce::uint64) 0 };

public:
    std::unique_ptr<CustomActions> customActions;
    bool connectionFlag = true;

    /** For blocks that render audio: whether that work is wanted (they set it from their
        connections, on the message thread, and skip the work while it is false). The base
        never reads it. */
    std::atomic<bool> audioInUse { true };

    juce::String name;
    juce::StringArray inputPortNames, outputPortNames;
    juce::StringArray inputPortIds, outputPortIds;

    juce::OwnedArray<ValueEventBuffer> valuePortBuffers;
    juce::Array<double> lastValues;

    GlobalVariableStore* variables = nullptr;
    juce::ApplicationProperties* appProperties = nullptr;

    PortConnectionMap inputConnected, outputConnected;

protected:
    /** Where a port buffer is rebuilt (bypass, staging, merging) without allocating; reserved
        with the working buffers. */
    juce::MidiBuffer midiScratch;

    bool canApplyBusCountChange (bool isInput, bool isAdding, BusProperties& outProperties) override;

    /** Restores parameters and properties when the element's tag is this block's (or, with
        acceptCustomTag, the "CUSTOMPLUGINSETTINGS" variant), then runs the ports handler with
        an empty text whatever happened. Returns the accepted element, or null. */
    std::unique_ptr<juce::XmlElement> restoreState (const void* data, int sizeInBytes, bool acceptCustomTag);

    /** Lines for the load report of the state being restored (takeStateProblems). */
    void noteStateProblems (const juce::StringArray& lines) { stateProblems.addArray (lines); }

private:
    juce::StringArray stateProblems;

    template <typename Sample>
    void bypassPorts (juce::AudioBuffer<Sample>& audio, const juce::Array<juce::MidiBuffer*>& midi,
                      const juce::Array<ValueEventBuffer*>& values);
    template <typename Sample>
    void bypassMidiPorts (juce::AudioBuffer<Sample>& audio, const juce::Array<juce::MidiBuffer*>& midi);
    template <typename Sample>
    void processSingleMidiBuffer (juce::AudioBuffer<Sample>& audio, juce::MidiBuffer& midi);

    // Inline: stamps run twice for every block in every processing block.
    template <typename Buffer>
    void stampPorts (const juce::Array<Buffer*>& buffers, int numPorts, int numSamples, bool isInput, int portKind) noexcept
    {
        jassert (numPorts <= buffers.size());
        const int n = juce::jmin (numPorts, buffers.size());
        if (n <= 0 || ! processorExtensions.portActivityEnabled.load (std::memory_order_relaxed))
            return;

        auto& map = isInput ? inputActivity : outputActivity;
        auto* const* b = buffers.begin();

        if ((isInput ? inputPortOrder : outputPortOrder).isEmpty())
        {
            // Without an order list the positions of one kind follow each other.
            const int first = getFirstNaturalPosition (portKind, isInput);
            if (map.visitRun (first, n, [&] (std::atomic<double>& slot, int i)
                              { processorExtensions.stampSlot (slot, carriesEvents (b[i]), numSamples); }))
                return;
        }

        stampPortsOneByOne (map, buffers, n, numSamples, isInput, portKind);
    }

    template <typename Buffer>
    void stampPortsOneByOne (PortActivityMap& map, const juce::Array<Buffer*>& buffers, int numPorts, int numSamples,
                             bool isInput, int portKind) noexcept;

    static bool carriesEvents (const juce::MidiBuffer* b) noexcept { return b != nullptr && ! b->data.isEmpty(); }
    static bool carriesEvents (const ValueEventBuffer* b) noexcept { return b != nullptr && ! b->isEmpty(); }

    void restoreFromXml (const juce::XmlElement& xml);
    void setConnected (int portIndex, bool isInput, int portKind, bool connected);

    /** Position of port 0 of a kind when there is no order list: audio first, then MIDI,
        then value. */
    int getFirstNaturalPosition (int portKind, bool isInput) const
    {
        if (portKind != midiPort && portKind != valuePort)
            return 0;

        const int numAudio = isInput ? getNumAudioInputPorts() : getNumAudioOutputPorts();
        if (portKind == midiPort)
            return numAudio;
        return numAudio + (isInput ? getNumMidiInputPorts() : getNumMidiOutputPorts());
    }
    int getNumPortPositions (bool isInput) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InternalPlugin)
};

} // namespace brivota
