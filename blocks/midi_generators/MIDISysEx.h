#pragma once

#include <atomic>
#include <vector>

#include "blocks/midi_generators/MidiGeneratorBlock.h"
#include "engine/MidiMessageQueue.h"
#include "framework/RealtimeSnapshot.h"

namespace brivota
{

/** Holds one system-exclusive message, typed as hexadecimal text, and sends it for every
    message at "Trigger In" and when "Send" is pressed in its editor. SysEx arriving at
    "SysEx In" is captured for the editor, which makes it the block's message; everything at
    "SysEx In" passes to "Thru" unchanged.

    The text is parsed on the message thread and its bytes handed to processing whole.
    Captures wait in a store reserved up front until an editor takes them; what finds the store
    full is counted and shown on the block's label. */
class MIDISysEx : public MidiGeneratorBlock
{
public:
    class MIDISysExEditor;

    /** Room for captures no editor has taken yet. */
    static constexpr int captureStoreBytes = 1 << 20;

    MIDISysEx();
    ~MIDISysEx() override;

    static juce::String getIdentifier() { return "MIDI SysEx Operator"; }
    static juce::PluginDescription getPluginDescription()
    {
        return makeBlockDescription (getIdentifier(), true, true, "MIDI Generator");
    }
    juce::PluginDescription getBlockDescription() const override { return getPluginDescription(); }

    int getNumMidiInputPorts() const override  { return 2; }
    int getNumMidiOutputPorts() const override { return 2; }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    /** The base state with the text in "sysExText". */
    void getStateInformation (juce::MemoryBlock& destData) override;

    /** A state without "sysExText" keeps the current text. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    /** Makes the text the block's and parses it: every non-empty piece one byte
        (HexMessageText::readUnsignedByte), taken as it is, no framing added. A text without
        any byte keeps the previous message. Message thread. */
    void setSysExFromText (const juce::String& text);

    /** The text last set; any thread. */
    juce::String getSysExText() const;

    /** The bytes Send and the trigger emit (F0 F7 until a text gives others). Not for the
        processing thread. */
    std::vector<juce::uint8> getCurrentMessage() const;

    /** The bytes of a text, empty when it has none. */
    static std::vector<juce::uint8> parseSysExText (const juce::String& text);

    /** Sends one copy of the message, as "Send" does: it leaves on the first sample of the
        next processing block. Any thread. */
    void sendCurrentMessage();

    /** Captured messages in arrival order, each as its bytes; the store is emptied. Message
        thread (one taker). */
    std::vector<std::vector<juce::uint8>> takeCaptured();

    /** Captures that found the store full since the block was made. */
    juce::int64 getNumCapturesDropped() const noexcept { return capturesDropped.load(); }

    /** The block's copy of the user's SysEx library, name to text, names compared ignoring
        case; refilled when an editor opens. */
    juce::StringPairArray savedSysEx { true };

protected:
    void generateAndDrain (const juce::Array<juce::MidiBuffer*>& midi, int numSamples) override;

    /** The ports are worked in place: a SysEx larger than a working buffer's reserve still
        passes and is captured. */
    bool stagesMidiInputs() const override { return false; }

private:
    /** Adds that many copies of the message at the output's first sample. */
    void emitCopies (juce::MidiBuffer& output, int copies) noexcept;

    void capture (const juce::MidiBuffer& events, int numSamples) noexcept;

    juce::String sysExText;
    std::vector<juce::uint8> messageBytes { 0xF0, 0xF7 };   // what processing reads, for the other threads
    juce::CriticalSection textLock;   // never taken by processing
    RealtimeSnapshot<std::vector<juce::uint8>> currentMessage;

    MidiMessageQueue captured { captureStoreBytes };
    juce::HeapBlock<juce::uint8> takenCapture { (size_t) captureStoreBytes };
    std::atomic<juce::int64> capturesDropped { 0 };
    std::atomic<int> pendingSends { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDISysEx)
};

} // namespace brivota
