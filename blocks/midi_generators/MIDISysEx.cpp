#include "blocks/midi_generators/MIDISysEx.h"

#include "blocks/midi_generators/MIDISysExEditor.h"
#include "blocks/midi_transform/HexMessageText.h"
#include "framework/CustomActions.h"

namespace brivota
{

MIDISysEx::MIDISysEx()
    : MidiGeneratorBlock (getIdentifier(), 2, { "SysEx In", "Trigger In" }, { "Generated SyxEx", "Thru" },
                          { "SysExIn", "TriggIn" }, { "SysExOut", "Thru" })
{
    currentMessage.publish (std::make_unique<std::vector<juce::uint8>> (messageBytes));

    customActions = std::make_unique<CustomActions> (this);
    customActions->labelText = [this]
    {
        const auto dropped = getNumCapturesDropped();
        return dropped > 0 ? juce::String (dropped) + " SysEx not captured (store full)" : juce::String();
    };
}

MIDISysEx::~MIDISysEx() = default;

juce::AudioProcessorEditor* MIDISysEx::createEditor()
{
    return new MIDISysExEditor (*this);
}

//==============================================================================
void MIDISysEx::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement xml (makeStateTag (name));
    addStateToXml (xml);
    xml.setAttribute ("sysExText", getSysExText());
    copyXmlToBinary (xml, destData);
}

void MIDISysEx::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = restoreState (data, sizeInBytes, false);
    if (xml != nullptr)
        setSysExFromText (xml->getStringAttribute ("sysExText", getSysExText()));
}

//==============================================================================
std::vector<juce::uint8> MIDISysEx::parseSysExText (const juce::String& text)
{
    return HexMessageText::readUnsignedBytes (text);
}

void MIDISysEx::setSysExFromText (const juce::String& text)
{
    auto bytes = parseSysExText (text);
    const juce::ScopedLock lock (textLock);
    sysExText = text;

    if (! bytes.empty())
    {
        messageBytes = bytes;
        currentMessage.publish (std::make_unique<std::vector<juce::uint8>> (std::move (bytes)));
    }
}

juce::String MIDISysEx::getSysExText() const
{
    const juce::ScopedLock lock (textLock);
    return sysExText;
}

std::vector<juce::uint8> MIDISysEx::getCurrentMessage() const
{
    const juce::ScopedLock lock (textLock);
    return messageBytes;
}

void MIDISysEx::sendCurrentMessage()
{
    pendingSends.fetch_add (1);
}

std::vector<std::vector<juce::uint8>> MIDISysEx::takeCaptured()
{
    std::vector<std::vector<juce::uint8>> taken;
    while (const int size = captured.nextSize())
    {
        captured.pop (takenCapture.get());
        taken.emplace_back (takenCapture.get(), takenCapture.get() + size);
    }
    return taken;
}

//==============================================================================
void MIDISysEx::capture (const juce::MidiBuffer& events, int numSamples) noexcept
{
    bool dropped = false;
    for (const auto m : events)
    {
        if (m.samplePosition < 0 || m.samplePosition >= numSamples || m.numBytes <= 0 || m.data[0] != 0xF0)
            continue;

        if (! captured.push (m.data, m.numBytes))
        {
            capturesDropped.fetch_add (1);
            dropped = true;
        }
    }

    if (dropped)
        customActions->markLabelDirty();
}

void MIDISysEx::generateAndDrain (const juce::Array<juce::MidiBuffer*>& midi, int numSamples)
{
    const int ports = numPortsIn (midi, 2);
    auto* sysExIn = ports > 0 ? midi.getUnchecked (0) : nullptr;
    auto* triggerIn = ports > 1 ? midi.getUnchecked (1) : nullptr;

    // Every message at the trigger input sends one copy; the trigger goes nowhere.
    int triggers = 0;
    if (triggerIn != nullptr)
    {
        for (const auto m : *triggerIn)
            if (m.samplePosition >= 0 && m.samplePosition < numSamples)
                ++triggers;
        triggerIn->data.clearQuick();
    }

    // "Thru" is output 1: input 0's events move there whole by swapping the storages, which
    // leaves output 0 the emptied trigger buffer to drain into.
    if (sysExIn != nullptr)
    {
        if (triggerIn != nullptr)
        {
            sysExIn->data.swapWith (triggerIn->data);
            capture (*triggerIn, numSamples);
        }
        else
        {
            capture (*sysExIn, numSamples);
            sysExIn->data.clearQuick();
        }
    }

    drainInto (midi, 0, numSamples);

    // The copies, triggered here or sent from the editor since the last block, go on the
    // block's first sample: placed, not stamped, so no clock arithmetic can move or drop them.
    const int copies = triggers + pendingSends.exchange (0);
    if (copies > 0 && ports > 0 && midi.getUnchecked (0) != nullptr)
        emitCopies (*midi.getUnchecked (0), copies);
}

void MIDISysEx::emitCopies (juce::MidiBuffer& output, int copies) noexcept
{
    const RealtimeSnapshot<std::vector<juce::uint8>>::Reader bytes (currentMessage);
    if (bytes.get() == nullptr || bytes->empty())
        return;

    // What a MIDI buffer keeps of the bytes: a SysEx up to its first F7, nothing of bytes that
    // begin with a data byte. The output is not filled beyond the render path's reserve.
    const int length = MidiBufferTools::addEventLength (bytes->data(), (int) bytes->size());
    if (length == 0)
        return;

    const int room = juce::jmax (MidiBufferTools::reservedBytes, output.data.size());
    MidiBufferTools::OrderedInserter out (output);
    for (int i = 0; i < copies; ++i)
    {
        if (output.data.size() + MidiBufferTools::recordHeaderBytes + length > room
            || out.add (bytes->data(), length, 0) == nullptr)
        {
            MidiBufferTools::countDroppedEvents (copies - i);
            return;
        }
    }
}

} // namespace brivota
