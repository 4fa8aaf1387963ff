/*
 * Turns triggers into queued MIDI bytes, either a channel message built from the parameters at
 * that moment or a custom message parsed beforehand. setCustomMessage parses the text once, stores
 * it under a lock and publishes the bytes as a snapshot, which queueTriggeredMessages reads
 * without taking that lock. Saved state carries the custom text rather than its bytes, so loading
 * goes through setCustomMessage and parses again.
 */
#include "blocks/midi_generators/MIDISendMessage.h"

#include "blocks/midi_generators/MIDISendMessageEditor.h"
#include "blocks/midi_transform/HexMessageText.h"
#include "blocks/midi_transform/MidiMessageView.h"

namespace brivota
{

MIDISendMessage::MIDISendMessage()
    : MidiGeneratorBlock (getIdentifier(), 1, { "Trigger In" }, { "Generated signal" }, { "TriggIn" }, { "Out" })
{
    status = addBlockParameter<juce::AudioParameterInt> ("Status", "Status", noteOff, customMessage, controlChange);
    channel = addBlockParameter<juce::AudioParameterInt> ("Channel", "Channel", 1, 16, 1);
    data1 = addBlockParameter<juce::AudioParameterInt> ("Data1", "Data1", 0, 127, 0);
    data2 = addBlockParameter<juce::AudioParameterInt> ("Data2", "Data2", 0, 127, 0);
    sendOnLoad = addBlockParameter<juce::AudioParameterBool> ("SendOnLoad", "SendOnLoad", false);

    customBytes.publish (std::make_unique<std::vector<juce::uint8>>());
}

MIDISendMessage::~MIDISendMessage() = default;

juce::AudioProcessorEditor* MIDISendMessage::createEditor()
{
    return new MIDISendMessageEditor (*this);
}

//==============================================================================
void MIDISendMessage::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement xml (makeStateTag (name));
    addStateToXml (xml);
    xml.setAttribute ("customMessage", getCustomMessage());
    copyXmlToBinary (xml, destData);
}

void MIDISendMessage::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = restoreState (data, sizeInBytes, false);
    if (xml != nullptr && xml->hasAttribute ("customMessage"))
        setCustomMessage (xml->getStringAttribute ("customMessage"));
}

//==============================================================================
void MIDISendMessage::setCustomMessage (const juce::String& text)
{
    // The text is kept even when parsing refuses it; the published bytes are then empty, so the
    // previous message is no longer sent. Parsing comes before the lock, which covers the string
    // alone.
    auto bytes = parseCustomMessage (text);
    {
        const juce::ScopedLock lock (customTextLock);
        customText = text;
    }
    customBytes.publish (std::make_unique<std::vector<juce::uint8>> (bytes.begin(), bytes.end()));
}

juce::String MIDISendMessage::getCustomMessage() const
{
    const juce::ScopedLock lock (customTextLock);
    return customText;
}

juce::Array<juce::uint8> MIDISendMessage::parseCustomMessage (const juce::String& text)
{
    auto bytes = HexMessageText::readBytes (text);
    if (bytes.isEmpty() || ! isValidMidiMessage (bytes.size(), bytes.getFirst()))
        return {};
    return bytes;
}

int MIDISendMessage::makeChannelMessage (int type, int ch, int d1, int d2, juce::uint8 (&bytes)[3]) noexcept
{
    if (type < noteOff || type > pitchBend)
        return 0;

    // Type 9 on channel 2 gives (9 << 4) + 1 = 0x91. The masks keep the channel out of the type's
    // bits and the top bit of data bytes clear. All three bytes are written, so only the returned
    // count tells whether the third belongs to the message.
    bytes[0] = (juce::uint8) ((type << 4) + ((ch - 1) & 0x0F));
    bytes[1] = (juce::uint8) (d1 & 0x7F);
    bytes[2] = (juce::uint8) (d2 & 0x7F);
    return type == programChange || type == channelPressure ? 2 : 3;
}

void MIDISendMessage::queueTriggeredMessages (int count) noexcept
{
    const int type = status->get();

    if (type == customMessage)
    {
        // The reader stays in scope until the bytes are queued, since data() points into the
        // vector it reads.
        const RealtimeSnapshot<std::vector<juce::uint8>>::Reader bytes (customBytes);
        if (bytes.get() == nullptr || bytes->empty())
            return;   // a refused text sends nothing

        queueInThisBlock (bytes->data(), (int) bytes->size(), count);
        return;
    }

    juce::uint8 message[3];
    const int numBytes = makeChannelMessage (type, channel->get(), data1->get(), data2->get(), message);
    // The count is not 0 here: the parameter ends at customMessage, which was handled above.
    queueInThisBlock (message, numBytes, count);
}

} // namespace brivota
