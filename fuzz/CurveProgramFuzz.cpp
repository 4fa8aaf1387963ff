// A MIDI Curve program restored from bytes (a host's program chunk, a default ".fxp"): the bank
// keeps its 128 programs, refused bytes change nothing, every mapped value stays a data byte,
// and the program read back restores to the same program.

#include "fuzz/FuzzSupport.h"
#include "fuzz/FuzzTarget.h"

#include "blocks/curve_monitor/MidiCurve.h"

namespace
{
using namespace brivota;
using namespace brivota::fuzz;

juce::MemoryBlock programOf (MidiCurve& curve)
{
    juce::MemoryBlock data;
    curve.getCurrentProgramStateInformation (data);
    return data;
}

void writeSeeds (Seeds& seeds)
{
    prepareJuce();
    MidiCurve curve { juce::File() };
    seeds.add ("default.program", programOf (curve));

    // A cubic piece, every switch on, channel 3, a name with non-ASCII text.
    curve.setParameter (65, 0.75f);
    curve.setParameter (66, 0.75f);
    curve.setParameter (64 + 5, 1.0f);
    for (int i : { MidiCurve::ccIndex, MidiCurve::channelPressureIndex, MidiCurve::afterTouchIndex, MidiCurve::pitchBendIndex })
        curve.setParameter (i, 1.0f);
    curve.setParameter (MidiCurve::channelIndex, 3.0f / 16.0f);
    // The literal is split before the e because a hex escape takes in every hex digit that follows
    // it: "\x9fe" would be a single escape, too large for a char.
    curve.changeProgramName (0, juce::String::fromUTF8 ("Gr\xc3\xb6\xc3\x9f" "e"));
    curve.lastUIWidth = 640;
    seeds.add ("shaped.program", programOf (curve));

    juce::XmlElement legacy ("MIDICURVEBLOCK");
    legacy.setAttribute ("progname", "Old");
    legacy.setAttribute ("1", 0.5);
    legacy.setAttribute ("uiWidth", 500);
    juce::MemoryBlock legacyData;
    juce::AudioProcessor::copyXmlToBinary (legacy, legacyData);
    seeds.add ("legacy.program", legacyData);
}

void checkMapping (MidiCurve& curve)
{
    juce::AudioBuffer<float> audio (0, 64);
    juce::MidiBuffer midi;
    // v runs 0, 9, ... 126, so the last events sit at sample 63, still inside the 64-sample block,
    // and the last wheel value is 126 * 128 = 16128, within the 14-bit range.
    for (int v = 0; v < 128; v += 9)
    {
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) v), v / 2);
        midi.addEvent (juce::MidiMessage::pitchWheel (1, v * 128), v / 2);
    }
    juce::Array<juce::MidiBuffer*> ports { &midi };
    curve.processMidiPorts (audio, ports);
    // ports holds a pointer to this buffer, so what the block leaves in it is read here. Counting
    // from 1 skips the status byte, which is above 127 by definition.
    for (const auto meta : midi)
        for (int i = 1; i < meta.numBytes; ++i)
            if (meta.data[i] > 127)
                fail ("a data byte above 127");
}

void run (const std::uint8_t* data, std::size_t size)
{
    if (size > 1024 * 1024)
        return;
    prepareJuce();

    MidiCurve curve { juce::File() };
    curve.setCurrentProgram (5);
    // A deep copy: a plain ValueTree copy shares its data with the original, and the comparison
    // below would then hold whatever had changed.
    const auto before = curve.programs.createCopy();
    curve.setCurrentProgramStateInformation (data, (int) size);

    if (curve.programs.getNumChildren() != MidiCurve::numPrograms)
        fail ("the bank lost programs");
    if (curve.getCurrentProgram() != 5)
        fail ("the current program moved");
    for (int p = 0; p < MidiCurve::numPrograms; ++p)
        if (p != 5 && ! curve.programs.getChild (p).isEquivalentTo (before.getChild (p)))
            fail ("another program changed");
    checkMapping (curve);

    // Two written states are compared, not the input with its rewrite: the input may have been
    // refused, or be in another form than the writer's.
    const auto saved = programOf (curve);
    MidiCurve again { juce::File() };
    again.setCurrentProgram (5);
    again.setCurrentProgramStateInformation (saved.getData(), (int) saved.getSize());
    if (programOf (again) != saved)
        fail ("the program read back differs");
    // Both blocks are still alive here, so a message posted for them finds its target.
    runPostedMessages();
}
} // namespace

BRIVOTA_FUZZ_TARGET (writeSeeds, run)
