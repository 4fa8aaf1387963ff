#pragma once

#include <atomic>

#include "blocks/midi_generators/LayoutsModel.h"
#include "blocks/midi_generators/MidiGeneratorBlock.h"

namespace brivota
{

/** The block behind a user-built controller surface: it holds the current layout and the
    editor's size, sends what the surface's controls queue from "GenOut", passes its input to
    "Thru" unchanged and, while an editor is open, hands the input to it so that controls
    follow incoming values. */
class MIDIController : public MidiGeneratorBlock
{
public:
    class MIDIControllerEditor;

    MIDIController();
    ~MIDIController() override;

    static juce::String getIdentifier() { return "MIDI Controller"; }
    static juce::PluginDescription getPluginDescription()
    {
        return makeBlockDescription (getIdentifier(), true, true, "MIDI Generator");
    }
    juce::PluginDescription getBlockDescription() const override { return getPluginDescription(); }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    int getNumMidiInputPorts() const override  { return 1; }
    int getNumMidiOutputPorts() const override { return 2; }

    /** The base state with a last child "CurrentLayout" (the editor's size) holding one
        "LayoutItem" per control. */
    void getStateInformation (juce::MemoryBlock& destData) override;

    /** A state of either of the block's tags with a "CurrentLayout" replaces the layout and
        the size; any other state leaves them. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    static constexpr int defaultEditorWidth = 480;
    static constexpr int defaultEditorHeight = 200;

    /** The editor's size: it opens at this size and stores its size here. Message thread. */
    int editorWidth = defaultEditorWidth;
    int editorHeight = defaultEditorHeight;

    /** The current layout and the block's view of the saved layouts. Message thread. */
    LayoutsModel layouts;

    //==============================================================================
    // The input handed to an open editor. Messages arrive only while an intake is open, into
    // room reserved with the block; what finds no room is dropped and counted, processing
    // never waits. Message thread, apart from the count.

    /** Room for received messages between two takes, the 4-byte header of each included. */
    static constexpr int receivedBytes = 16384;

    /** From now on the input is kept for the editor (what an earlier intake left is dropped). */
    void openIntake();
    void closeIntake();
    bool isIntakeOpen() const noexcept { return intakesOpen.load() > 0; }

    /** Calls take (const juce::uint8* data, int numBytes) for every message received since
        the last take, in order. */
    template <typename Take>
    void takeReceivedMessages (Take&& take)
    {
        while (const int size = receivedMessages.nextSize())
        {
            receivedMessages.pop (receivedScratch);
            take (static_cast<const juce::uint8*> (receivedScratch), size);
        }
    }

    /** Messages dropped for want of room since the block was made. Any thread. */
    int getNumDroppedReceived() const noexcept { return droppedReceived.load(); }

protected:
    void generateAndDrain (const juce::Array<juce::MidiBuffer*>& midi, int numSamples) override;

private:
    MidiMessageQueue receivedMessages { receivedBytes };
    juce::HeapBlock<juce::uint8> receivedScratch { (size_t) receivedBytes };
    juce::MidiBuffer thruScratch;
    std::atomic<int> intakesOpen { 0 };
    std::atomic<int> droppedReceived { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIController)
};

} // namespace brivota
