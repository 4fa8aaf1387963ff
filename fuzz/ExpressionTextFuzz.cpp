// Expression texts, as a user types them into the expression blocks' editors or a project
// brings them: the input is the text, compiled in the Expression block and as both texts of
// the MIDI Expression block, each then evaluated on triggers. A text compiles or fails as
// ExprTk decides, never crashes or hangs, and whatever it computes leaves as one value per
// trigger and as MIDI messages of the right kinds with data bytes below 128.
//
// The two blocks live from one input to the next, as in a session (their cells keep their
// values): a block of each costs more to make than a text costs to compile.

#include "fuzz/FuzzSupport.h"
#include "fuzz/FuzzTarget.h"

#include "blocks/expression/Expression.h"
#include "blocks/expression/MIDIExpression.h"

namespace
{
using namespace brivota;
using namespace brivota::fuzz;

/** The two blocks, made once by the factory as a project makes them. */
struct Blocks
{
    Blocks() : expression (createPreparedBlock<Expression> ("Expression")), midiExpression (createPreparedBlock<MIDIExpression> ("MIDI Expression")) {}

    std::unique_ptr<Expression> expression;
    std::unique_ptr<MIDIExpression> midiExpression;
};

Blocks& blocks() { return kept<Blocks>(); }

void writeSeeds (Seeds& seeds)
{
    // Examples of the blocks' own, written by their state writers as a project holds them.
    const char* examples[] = {
        "in1+in2+in3+in4+in5+in6+in7+in8", "x := in1 * 2; a + i + x", "rnd() % 128", "ga := ga + 1; ga",
        "var v[4] := {4, 3, 2, 1}; sort(v); v[0] + sum(v)", "0/0", "t > 0 ? 1 : 0", "x + 200", "-1", "0x90 + 0x0F",
        "a := x; 0", "a", "(x + y) / 2 # average", "while (a < 10) { a += 1 }; a",
        "for (var n := 0; n < 10; n += 1) { var v[3] := {n}; b += v[0] }; b", "repeat c += 1 until (c > 5); c",
        "switch { case in1 > 1 : 1; default : 2; }", "var s := 'ab\\'c'; s[] + 1",
    };
    int n = 0;
    for (auto* example : examples)
    {
        auto block = createPreparedBlock<Expression> ("Expression");
        block->setExpressionText (example);
        juce::MemoryBlock state;
        block->getStateInformation (state);
        auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        if (xml == nullptr)
            fail ("the Expression block writes no state");
        seeds.add ("example-" + juce::String (++n) + ".txt", xml->getStringAttribute ("expression"));
    }
}

void runExpression (const juce::String& text)
{
    auto& block = blocks().expression;
    block->setExpressionText (text);

    juce::OwnedArray<ValueEventBuffer> buffers;
    juce::Array<ValueEventBuffer*> values;
    for (int k = 0; k < Expression::numValueInputs; ++k)
        values.add (buffers.add (new ValueEventBuffer()));
    values[0]->add (1.0, 10.0);
    juce::AudioBuffer<float> audio (0, 256);
    block->processPorts (audio, {}, values);

    const int expected = block->isSuspended() ? 0 : 1;
    if (values[0]->getNumEvents() != expected)
        fail ("Expression: " + juce::String (values[0]->getNumEvents()) + " results for one trigger, "
              + juce::String (expected) + " expected");
}

void runMidiExpression (const juce::String& text)
{
    auto& block = blocks().midiExpression;
    block->setDataText (1, text);
    block->setDataText (2, text);

    juce::OwnedArray<juce::MidiBuffer> buffers;
    juce::Array<juce::MidiBuffer*> midi;
    for (int k = 0; k < MIDIExpression::numOutputs; ++k)
        midi.add (buffers.add (new juce::MidiBuffer()));
    const juce::uint8 note[] = { 0x93, 60, 100 }, clock[] = { 0xF8 }, sysex[] = { 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7 };
    midi[0]->addEvent (note, 3, 0);
    midi[0]->addEvent (clock, 1, 1);
    midi[0]->addEvent (sysex, 6, 2);
    juce::AudioBuffer<float> audio (0, 256);
    block->processMidiPorts (audio, midi);

    // Every trigger gives each output one message (the SysEx none of its own kind), until a
    // program runs away: then the triggers before it have theirs.
    const bool ranAway = ! block->isDataTextWorking (1) || ! block->isDataTextWorking (2);
    const int triggersSent = block->isSuspended() ? 0 : ranAway ? midi[0]->getNumEvents() : 3;
    for (int k = 0; k < MIDIExpression::numOutputs; ++k)
    {
        const int expected = k == 7 ? juce::jmin (triggersSent, 2) : triggersSent;
        if (midi[k]->getNumEvents() != expected || triggersSent > 3)
            fail ("MIDI Expression: output " + juce::String (k) + " has " + juce::String (midi[k]->getNumEvents())
                  + " messages, " + juce::String (expected) + " expected");
        for (const auto meta : *midi[k])
        {
            if (meta.numBytes < 1 || meta.numBytes > 3 || meta.data[0] < 0x80 || meta.samplePosition != 0)
                fail ("MIDI Expression: output " + juce::String (k) + " sent a malformed message");
            for (int i = 1; i < meta.numBytes; ++i)
                if (meta.data[i] >= 0x80)
                    fail ("MIDI Expression: output " + juce::String (k) + " sent a data byte of " + juce::String (meta.data[i]));
        }
    }
}

void run (const std::uint8_t* data, std::size_t size)
{
    const auto text = textOfBytes (data, size);
    runExpression (text);
    runMidiExpression (text);
    runPostedMessages();
}
} // namespace

BRIVOTA_FUZZ_TARGET (writeSeeds, run)
