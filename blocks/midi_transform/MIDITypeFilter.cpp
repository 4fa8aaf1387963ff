/*
 * Gives each message a bit mask of the outputs it goes to, and leaves the copying to a shared
 * router. Every block begins with one snapshot of the parameters. For each message the status byte
 * then yields a kind, the snapshot yields pass or fail, and the mode combines the two into the
 * mask. The kind is found without the settings and the range test without the kind, so only the
 * mask step ties them together.
 */
#include "blocks/midi_transform/MIDITypeFilter.h"

#include "blocks/midi_transform/MIDITypeFilterEditor.h"
#include "framework/MidiBufferTools.h"

namespace brivota
{

MIDITypeFilter::MIDITypeFilter()
    : MidiTransformBlock (getIdentifier(), 1, { "Input signal" },
                          { "Note On", "Note Off", "Channel Pressure", "Polyphonic Key Pressure", "Control Change",
                            "Program Change", "Pitch Bend", "SysEx", "System Real-Time", "System Common",
                            "MIDI Machine Control", "Other", "Thru" },
                          { "In" },
                          { "NoteOn", "NoteOff", "ChPress", "KeyPress", "CC", "PC", "PitchBend", "SysEx",
                            "RealTime", "SysComm", "MMC", "Other", "Thru" })
{
    // The defaults span each parameter's full range, so no message with in-range values is held
    // back until a range is narrowed.
    channelRangeMin = addBlockParameter<juce::AudioParameterInt> ("channelRangeMin", "Lower channel", 1, 16, 1);
    channelRangeMax = addBlockParameter<juce::AudioParameterInt> ("channelRangeMax", "Upper channel", 1, 16, 16);
    data1RangeMin = addBlockParameter<juce::AudioParameterInt> ("data1RangeMin", "Lower data1", 0, 127, 0);
    data1RangeMax = addBlockParameter<juce::AudioParameterInt> ("data1RangeMax", "Upper data1", 0, 127, 127);
    data2RangeMin = addBlockParameter<juce::AudioParameterInt> ("data2RangeMin", "Lower data2", 0, 127, 0);
    data2RangeMax = addBlockParameter<juce::AudioParameterInt> ("data2RangeMax", "Upper data2", 0, 127, 127);
    allButMode = addBlockParameter<juce::AudioParameterBool> ("AllButMode", "All but mode", false);
}

juce::AudioProcessorEditor* MIDITypeFilter::createEditor()
{
    return new MIDITypeFilterEditor (*this);
}

MIDITypeFilter::Output MIDITypeFilter::getKind (const MidiMessageView& m) noexcept
{
    if (m.isNoteOn())
        return noteOnOutput;
    if (m.isNoteOff())
        return noteOffOutput;

    // Masking off the low four bits drops the channel: 0xB3 becomes 0xB0, a control change. System
    // messages all mask to 0xF0, which has no case here, so they fall through to the tests on the
    // whole status byte.
    const int status = m.getStatus();
    switch (status & 0xF0)
    {
        case 0xD0: return channelPressureOutput;
        case 0xA0: return keyPressureOutput;
        case 0xB0: return controlChangeOutput;
        case 0xC0: return programChangeOutput;
        case 0xE0: return pitchBendOutput;
        default: break;
    }

    if (status == 0xF0)
        return m.isMidiMachineControl() ? machineControlOutput : sysExOutput;
    // The tests run downwards from 0xF8: swapped with the next one, 0xF8 would count as system
    // common, since it is also at least 0xF1.
    if (status >= 0xF8)
        return realTimeOutput;
    if (status >= 0xF1)
        return systemCommonOutput;
    return otherOutput;
}

MIDITypeFilter::Settings MIDITypeFilter::readSettings() const noexcept
{
    return { channelRangeMin->get(), channelRangeMax->get(), data1RangeMin->get(), data1RangeMax->get(),
             data2RangeMin->get(), data2RangeMax->get(), allButMode->get() };
}

bool MIDITypeFilter::Settings::passes (const MidiMessageView& m) const noexcept
{
    const auto inside = [] (int value, int low, int high) { return value >= low && value <= high; };

    // Both ends are inclusive, and a lower bound above the upper one lets no tested value through.
    if (! m.isSystemMessage() && ! inside (m.getChannel(), channelMin, channelMax))
        return false;
    // Data bytes are tested only if the message is long enough to have them, so a two-byte program
    // change ignores the data 2 range. System messages get no exemption here.
    if (m.getNumBytes() >= 2 && ! inside (m.getData1(), data1Min, data1Max))
        return false;
    if (m.getNumBytes() >= 3 && ! inside (m.getData2(), data2Min, data2Max))
        return false;
    return true;
}

void MIDITypeFilter::processMidiMessages (const juce::Array<juce::MidiBuffer*>& midi, int)
{
    // An output without a wire is read by no one: it is not written.
    juce::MidiBuffer* targets[numOutputs] = {};
    // Entries past the ports supplied stay null, like those of unwired outputs.
    for (int k = 0; k < numPortsIn (midi, numOutputs); ++k)
        targets[k] = isMidiOutputWired (k) ? midi.getUnchecked (k) : nullptr;

    // Read once for the whole block: an edit made while the block runs takes effect from the
    // next block, as it would had it come a moment later. Reading the seven settings per
    // message cost more than the filtering itself under dense MIDI.
    const auto settings = readSettings();
    // With thruOutput at 12, typed is 0xFFF (bits 0 to 11) and thru is 0x1000.
    constexpr juce::uint32 typed = (1u << thruOutput) - 1, thru = 1u << thruOutput;

    MidiBufferTools::routeEvents (*midiPortBuffers.getUnchecked (0), targets, numOutputs,
                                  [&settings] (const juce::MidiMessageMetadata& meta) noexcept
    {
        const MidiMessageView message (meta);
        const juce::uint32 kind = 1u << getKind (message);
        const bool passes = settings.passes (message);
        // A control change has kind 0x10. In all-but mode it gives 0x1FEF when it passes and
        // 0x1FFF when it fails; otherwise it gives 0x1010 or 0x1000.
        if (settings.allBut)
            return thru | (passes ? typed & ~kind : typed);
        return thru | (passes ? kind : 0u);
    });
}

} // namespace brivota
