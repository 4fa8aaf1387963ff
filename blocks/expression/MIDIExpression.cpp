#include "blocks/expression/MIDIExpression.h"

#include <cmath>
#include <limits>

#include "blocks/expression/MIDIExpressionEditor.h"
#include "framework/MidiBufferTools.h"

namespace brivota
{

namespace
{
const char* const data1Attribute = "data1Expression";
const char* const data2Attribute = "data2Expression";

/** The bytes a system message of that status has, counting the status; 0 for a SysEx, whose
    two data bytes make no message. */
int systemMessageLength (int status) noexcept
{
    switch (status)
    {
        case 0xF0: return 0;
        case 0xF1: case 0xF3: return 2;
        case 0xF2: return 3;
        default: return 1;
    }
}
} // namespace

MIDIExpression::MIDIExpression (GlobalVariableStore* s)
    : MidiTransformBlock ("MIDI Expression", 1, { "Trigger signal" },
                          { "Note On", "Note Off", "Control Change", "Program Change", "Channel Pressure",
                            "Polyphonic Key Pressure", "Pitch Bend", "Same as input trigger" },
                          { "TriggIn" },
                          { "NoteOn", "NoteOff", "CC", "PC", "ChPress", "KeyPress", "PitchBend", "Cloned" }),
      ownStore (s == nullptr ? std::make_unique<GlobalVariableStore>() : nullptr),
      store (s != nullptr ? *s : *ownStore)
{
    numMidiInputPorts = 1;
    numMidiOutputPorts = numOutputs;
    buildSymbolTable();
}

MIDIExpression::~MIDIExpression() = default;

juce::AudioProcessorEditor* MIDIExpression::createEditor()
{
    return new MIDIExpressionEditor (*this);
}

void MIDIExpression::buildSymbolTable()
{
    const std::pair<const char*, double*> cells[] = { { "x", &x }, { "y", &y }, { "a", &a }, { "b", &b }, { "c", &c }, { "t", &t } };
    for (auto [cellName, cell] : cells)
        environment.addVariable (cellName, *cell);
    environment.addGlobalScalars (store);
    environment.addRandomFunction ("rnd", random);
    environment.addConstants();
    environment.addVectorOperations();
}

bool MIDIExpression::setDataText (int byteNumber, const juce::String& text)
{
    jassert (byteNumber == 1 || byteNumber == 2);
    auto& ok = byteNumber == 1 ? data1OK : data2OK;
    (byteNumber == 1 ? data1Text : data2Text) = text;
    ok = (byteNumber == 1 ? data1Slot : data2Slot).compile (environment, text);
    updateSuspension();
    return ok;
}

bool MIDIExpression::isDataTextWorking (int byteNumber) const noexcept
{
    return byteNumber == 1 ? data1OK && ! data1Slot.hasRunAway()
                           : data2OK && ! data2Slot.hasRunAway();
}

juce::uint8 MIDIExpression::toDataByte (double result) noexcept
{
    // Only the low 7 bits: a data byte above 127 would be read as a status byte.
    const bool fits = result > -2147483649.0 && result < 2147483648.0;
    const auto value = fits ? (std::int32_t) result : std::numeric_limits<std::int32_t>::min();
    return (juce::uint8) (value & 0x7F);
}

//==============================================================================
void MIDIExpression::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement xml (makeStateTag (name));
    addStateToXml (xml);
    xml.setAttribute (data1Attribute, data1Text);
    xml.setAttribute (data2Attribute, data2Text);
    copyXmlToBinary (xml, destData);
}

void MIDIExpression::setStateInformation (const void* data, int sizeInBytes)
{
    // Another block's state, or none at all, changes neither the texts nor the suspension.
    if (auto xml = restoreState (data, sizeInBytes, false))
    {
        setDataText (1, xml->getStringAttribute (data1Attribute, data1Text));
        setDataText (2, xml->getStringAttribute (data2Attribute, data2Text));
    }
}

//==============================================================================
void MIDIExpression::processMidiMessages (const juce::Array<juce::MidiBuffer*>& midi, int)
{
    if (midi.isEmpty() || suspended.load())
        return;

    const ExpressionSlot::Reader first (data1Slot), second (data2Slot);
    if ((first.get() != nullptr && first->hasRunAway()) || (second.get() != nullptr && second->hasRunAway()))
        return;

    MidiBufferTools::OrderedInserter outputs[numOutputs];
    const int numBuffers = numPortsIn (midi, numOutputs);
    // An output without a wire is read by no one: it is not written (the programs still run
    // once per trigger, for what they assign).
    for (int k = 0; k < numBuffers; ++k)
        if (auto* buffer = midi.getUnchecked (k); buffer != nullptr && isMidiOutputWired (k))
            outputs[k] = MidiBufferTools::OrderedInserter (*buffer);

    // A program not compiled yet yields NaN, which makes the byte 0.
    auto evaluate = [this] (const CompiledExpression* program, double& result)
    {
        if (program == nullptr)
        {
            result = std::numeric_limits<double>::quiet_NaN();
            return true;
        }
        if (program->namesVariable ("t"))
            t = juce::Time::getMillisecondCounterHiRes() / 1000.0;
        return program->evaluate (result);
    };

    for (const auto meta : *midiPortBuffers.getUnchecked (0))
    {
        const MidiMessageView trigger (meta);
        x = trigger.getNumBytes() >= 2 ? trigger.getData1() : 0;
        y = trigger.getNumBytes() >= 3 ? trigger.getData2() : 0;

        double r1 = 0.0, r2 = 0.0;
        if (! evaluate (first.get(), r1) || ! evaluate (second.get(), r2))
            return; // ran away: the block is suspended from here on

        const auto d1 = toDataByte (r1), d2 = toDataByte (r2);
        const int status = trigger.getStatus();
        const int channel = status < 0xF0 ? (status & 0x0F) : 1;

        const auto send = [&] (int output, int firstByte, int length)
        {
            const juce::uint8 bytes[3] = { (juce::uint8) firstByte, d1, d2 };
            outputs[output].add (bytes, length, 0);
        };
        send (0, 0x90 | channel, 3);
        send (1, 0x80 | channel, 3);
        send (2, 0xB0 | channel, 3);
        send (3, 0xC0 | channel, 2);
        send (4, 0xD0 | channel, 2);
        send (5, 0xA0 | channel, 3);
        send (6, 0xE0 | channel, 3);

        // A system trigger keeps its own status (a clock stays a clock).
        if (status >= 0xF0)
        {
            if (const int length = systemMessageLength (status); length > 0)
                send (7, status, length);
        }
        else if (status >= 0x80)
        {
            const int kind = status & 0xF0;
            send (7, kind | channel, kind == 0xC0 || kind == 0xD0 ? 2 : 3);
        }
    }
}

} // namespace brivota
