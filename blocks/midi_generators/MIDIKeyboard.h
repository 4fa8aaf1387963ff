#pragma once

#include <atomic>

#include "blocks/midi_generators/MidiGeneratorBlock.h"

namespace brivota
{

/** An on-screen piano keyboard: keys played on the screen leave at "GenOut"; messages at "In"
    pass on to "Thru", at the end of their block, and the notes they hold light their keys.

    The keys played on the screen go through the keyboard state, whose listener is the block's
    queue. Incoming notes never touch that state: processing records them in a table of its
    own, which the editor reads, so no listener list is read on the audio thread and no
    incoming note comes back out of the queue. */
class MIDIKeyboard : public MidiGeneratorBlock
{
public:
    class MIDIKeyboardEditor;

    MIDIKeyboard();
    ~MIDIKeyboard() override;

    static juce::String getIdentifier() { return "MIDI Keyboard"; }
    static juce::PluginDescription getPluginDescription()
    {
        return makeBlockDescription (getIdentifier(), true, true, "MIDI Generator");
    }
    juce::PluginDescription getBlockDescription() const override { return getPluginDescription(); }

    int getNumMidiInputPorts() const override  { return 1; }
    int getNumMidiOutputPorts() const override { return 2; }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    /** The keys played on the screen. Message thread. */
    juce::MidiKeyboardState& getKeyboardState() noexcept { return keyboardState; }

    /** Whether an incoming note holds this key on one of the channels of the mask (bit 0 is
        channel 1). Any thread. */
    bool isIncomingNoteOn (int channelMask, int noteNumber) const noexcept;

    /** Counts the changes of the incoming notes, for a display to know when to look again. */
    juce::uint32 getIncomingNotesVersion() const noexcept { return incomingVersion.load (std::memory_order_acquire); }

protected:
    void generateAndDrain (const juce::Array<juce::MidiBuffer*>& midi, int numSamples) override;

private:
    /** Marks a note down or up, or a channel's notes up, as an incoming message asks; whether
        that changed anything. */
    bool noteIncoming (const juce::uint8* data, int numBytes) noexcept;

    juce::MidiKeyboardState keyboardState;

    // 128 bits per channel: bit n of word n / 64.
    std::atomic<juce::uint64> incomingNotes[16][2] {};
    std::atomic<juce::uint32> incomingVersion { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIKeyboard)
};

} // namespace brivota
