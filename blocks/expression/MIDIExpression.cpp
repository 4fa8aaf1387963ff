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

    // An output without a wire is read by no one: it is not written (the programs still run
    // once per trigger, for what they assign). An empty output is appended to directly, since
    // every message goes to position 0; one that still holds something gets the messages
    // before what it holds past position 0.
    juce::MidiBuffer* targets[numOutputs] = {};
    bool appendable[numOutputs] = {};
    const int numBuffers = numPortsIn (midi, numOutputs);
    for (int k = 0; k < numBuffers; ++k)
    {
        if (auto* buffer = midi.getUnchecked (k); buffer != nullptr && isMidiOutputWired (k))
        {
            targets[k] = buffer;
            appendable[k] = buffer->data.isEmpty();
        }
    }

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

    int numResults = 0;
    for (const auto meta : *midiPortBuffers.getUnchecked (0))
    {
        const MidiMessageView trigger (meta);
        x = trigger.getNumBytes() >= 2 ? trigger.getData1() : 0;
        y = trigger.getNumBytes() >= 3 ? trigger.getData2() : 0;

        double r1 = 0.0, r2 = 0.0;
        if (! evaluate (first.get(), r1) || ! evaluate (second.get(), r2))
            break; // ran away: the block is suspended from here on; the triggers before have theirs

        const int status = trigger.getStatus();
        auto& r = results[numResults++];
        r.channel = (juce::uint8) (status < 0xF0 ? (status & 0x0F) : 1);
        r.d1 = toDataByte (r1);
        r.d2 = toDataByte (r2);

        // A system trigger keeps its own status (a clock stays a clock).
        if (status >= 0xF0)
        {
            r.clonedStatus = (juce::uint8) status;
            r.clonedLength = (juce::uint8) systemMessageLength (status);
        }
        else
        {
            const int kind = status & 0xF0;
            r.clonedStatus = (juce::uint8) (kind | r.channel);
            r.clonedLength = (juce::uint8) (status < 0x80 ? 0 : kind == 0xC0 || kind == 0xD0 ? 2 : 3);
        }

        if (numResults == resultsPerPass)
        {
            writeResults (targets, appendable, numResults);
            numResults = 0;
        }
    }
    writeResults (targets, appendable, numResults);
}

void MIDIExpression::writeResults (juce::MidiBuffer* const* targets, const bool* appendable, int numResults) noexcept
{
    if (numResults <= 0)
        return;

    static constexpr juce::uint8 kinds[numOutputs - 1] = { 0x90, 0x80, 0xB0, 0xC0, 0xD0, 0xA0, 0xE0 };
    static constexpr int lengths[numOutputs - 1] = { 3, 3, 3, 2, 2, 3, 3 };
    constexpr int header = MidiBufferTools::recordHeaderBytes;

    for (int k = 0; k < numOutputs; ++k)
    {
        auto* target = targets[k];
        if (target == nullptr)
            continue;

        const bool cloned = k == numOutputs - 1;
        auto statusOf = [&] (const Result& r) { return cloned ? r.clonedStatus : (juce::uint8) (kinds[k] | r.channel); };
        auto lengthOf = [&] (const Result& r) { return cloned ? (int) r.clonedLength : lengths[k]; };

        if (! appendable[k])
        {
            MidiBufferTools::OrderedInserter inserter (*target);
            for (int i = 0; i < numResults; ++i)
            {
                const auto& r = results[i];
                const juce::uint8 bytes[3] = { statusOf (r), r.d1, r.d2 };
                inserter.add (bytes, lengthOf (r), 0);
            }
            continue;
        }

        int bytes = 0;
        for (int i = 0; i < numResults; ++i)
            if (const int length = lengthOf (results[i]); length > 0)
                bytes += header + length;

        // One resize per output and pass (it grows only past the reserve), then the records in place.
        auto& data = target->data;
        const int start = data.size();
        data.insertMultiple (start, 0, bytes);
        auto* w = data.begin() + start;
        for (int i = 0; i < numResults; ++i)
        {
            const auto& r = results[i];
            const int length = lengthOf (r);
            if (length == 0)
                continue;
            MidiBufferTools::writeRecordHeader (w, 0, length);
            w[header] = statusOf (r);
            if (length > 1)
                w[header + 1] = r.d1;
            if (length > 2)
                w[header + 2] = r.d2;
            w += header + length;
        }
    }
}

} // namespace brivota
