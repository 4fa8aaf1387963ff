#pragma once

#include <vector>

#include "blocks/midi_generators/MidiGeneratorBlock.h"
#include "framework/RealtimeSnapshot.h"

namespace brivota
{

/** Sends one configured message for every message at its trigger input, when "Send" is pressed
    in its editor and, when asked, once after a project load: a channel message made of a
    type, a channel and two data bytes, or a custom message typed as hexadecimal bytes.

    The custom text is parsed when it changes, on the message thread, and its bytes are handed
    to the audio thread whole: processing never reads text. */
class MIDISendMessage : public MidiGeneratorBlock
{
public:
    class MIDISendMessageEditor;

    /** Values of "Status": the high nibble of the status byte, or the custom message. */
    enum MessageType
    {
        noteOff = 8,
        noteOn,
        polyPressure,
        controlChange,
        programChange,
        channelPressure,
        pitchBend,
        customMessage
    };

    MIDISendMessage();
    ~MIDISendMessage() override;

    static juce::String getIdentifier() { return "MIDI Send Message"; }
    static juce::PluginDescription getPluginDescription()
    {
        return makeBlockDescription (getIdentifier(), true, true, "MIDI Generator");
    }
    juce::PluginDescription getBlockDescription() const override { return getPluginDescription(); }

    int getNumMidiInputPorts() const override  { return 1; }
    int getNumMidiOutputPorts() const override { return 1; }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    /** The base state with the custom text in "customMessage". */
    void getStateInformation (juce::MemoryBlock& destData) override;

    /** A state without "customMessage" keeps the current text. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    /** Replaces the custom text, any text, and hands its bytes to processing. Message thread. */
    void setCustomMessage (const juce::String& text);

    /** The custom text; any thread. */
    juce::String getCustomMessage() const;

    /** The bytes of a custom text, empty when it is refused: at least one byte, and either
        more than three, or a system status first, or a channel status with its message's
        exact length. */
    static juce::Array<juce::uint8> parseCustomMessage (const juce::String& text);

    /** The bytes of a channel message of a type from noteOff to pitchBend: the status byte
        type * 16 + channel - 1, then data1, and data2 unless the type has one data byte.
        Returns the number of bytes; 0 for any other type. */
    static int makeChannelMessage (int type, int channel, int data1, int data2, juce::uint8 (&bytes)[3]) noexcept;

    juce::AudioParameterInt* status = nullptr;
    juce::AudioParameterInt* channel = nullptr;
    juce::AudioParameterInt* data1 = nullptr;
    juce::AudioParameterInt* data2 = nullptr;
    juce::AudioParameterBool* sendOnLoad = nullptr;

protected:
    void queueTriggeredMessages (int count) noexcept override;
    bool sendsOnLoad() const override { return sendOnLoad->get(); }

private:
    juce::String customText;
    juce::CriticalSection customTextLock;   // never taken by processing
    RealtimeSnapshot<std::vector<juce::uint8>> customBytes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDISendMessage)
};

} // namespace brivota
