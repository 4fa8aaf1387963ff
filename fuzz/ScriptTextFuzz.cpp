// Script texts, as a user types them into the script blocks' editors or a project brings them:
// the input is the text, compiled in the MIDI Script and the Script block, each then run on a
// few messages (a SysEx among them) and triggers under the loop budget. A text compiles or
// fails as ExprTk decides, never crashes or hangs; what the scripts send is whole MIDI, at the
// positions the blocks promise, and a Script gives one value per trigger unless it stopped.
//
// The blocks live from one input to the next, as in a session. Their files go to a folder of
// the fuzzer's own, never the user's.

#include <cstdlib>

#include "fuzz/FuzzSupport.h"
#include "fuzz/FuzzTarget.h"

#include "blocks/expression/MIDIScript.h"
#include "blocks/expression/Script.h"

namespace
{
using namespace brivota;
using namespace brivota::fuzz;

juce::File dataFolder()
{
    static const auto folder = [] {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("brivota-script-fuzz");
        f.createDirectory();
        return f;
    }();
    return folder;
}

struct Blocks
{
    Blocks()
    {
        setenv ("XDG_DATA_HOME", dataFolder().getFullPathName().toRawUTF8(), 1);
        midiScript = createPreparedBlock<MIDIScript> ("MIDI Script");
        script = createPreparedBlock<Script> ("Script");
    }

    std::unique_ptr<MIDIScript> midiScript;
    std::unique_ptr<Script> script;
};

Blocks& blocks() { return kept<Blocks>(); }

void writeSeeds (Seeds& seeds)
{
    const char* examples[] = {
        "send(raw, rawSize)", "send(status, data1, 127)", "send(0x90, 60, 100)", "send('F0', '7E', '7F', '09', '01', 'F7')",
        "send(0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7)", "vec1[0] := 0x90; vec1[1] := data1; vec1[2] := 1; send(vec1, 3)",
        "if (type(status) == 0x90) { send(0x80 + ch(status), data1, 0) }", "str := toStr(data1); fromStr(str) + hex('ff') + bin('101')",
        "a := bitwise_and(status, 0xF0); b := bitwise_shiftl(1, data1); popcount(b) + lzcount32(a) + tzcount(b)",
        "println('bar ', bar, ' beat ', beat, ' bpm ', bpm)", "var h := open('log.txt', 'w'); write(h, toStr(time)); close(h)",
        "var h := open('log.txt'); str := getline(h); close(h); eof(h)", "in1+in2+in3+in4+in5+in6+in7+in8",
        "x := rnd01(); y := rnd(); gvec1[0] := x; gvec1[0] + y", "while (a >= 0) { a += 1 }", "send(raw, 1048576)", "send(vec1, -1)",
        "for (var n := 0; n < rawSize; n += 1) { raw[n] := raw[n] } ; send(raw, rawSize)", " \n\t",
    };
    int n = 0;
    for (auto* example : examples)
    {
        auto block = createPreparedBlock<MIDIScript> ("MIDI Script");
        block->setScriptText (example);
        juce::MemoryBlock state;
        block->getStateInformation (state);
        auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        if (xml == nullptr)
            fail ("the MIDI Script block writes no state");
        seeds.add ("example-" + juce::String (++n) + ".txt", xml->getStringAttribute ("expressionText"));
    }
}

/** Every message whole: a status byte first, the length its status needs (a SysEx closed). */
void checkMessages (const juce::MidiBuffer& buffer, const char* block, int onlyPosition)
{
    for (const auto meta : buffer)
    {
        const int length = ScriptMidiOutput::messageLength (meta.data, meta.numBytes);
        if (length == 0 || length != meta.numBytes)
            fail (juce::String (block) + " sent a malformed message of " + juce::String (meta.numBytes) + " bytes");
        if (onlyPosition >= 0 && meta.samplePosition != onlyPosition)
            fail (juce::String (block) + " sent at " + juce::String (meta.samplePosition));
    }
}

void runMidiScript (const juce::String& text)
{
    auto& block = blocks().midiScript;
    block->setScriptText (text);

    juce::MidiBuffer in;
    MidiBufferTools::reserve (in);
    const juce::uint8 note[] = { 0x93, 60, 100 }, clock[] = { 0xF8 }, program[] = { 0xC1, 7 };
    juce::uint8 sysex[300] = { 0xF0 };
    for (int i = 1; i < 299; ++i)
        sysex[i] = (juce::uint8) (i & 0x7F);
    sysex[299] = 0xF7;
    in.addEvent (note, 3, 0);
    in.addEvent (clock, 1, 7);
    in.addEvent (sysex, 300, 100);
    in.addEvent (program, 2, 255);

    juce::Array<juce::MidiBuffer*> midi { &in };
    juce::AudioBuffer<float> audio (0, 256);
    block->processMidiPorts (audio, midi);
    checkMessages (in, "MIDI Script", -1);

    // Sent only at the messages' positions.
    for (const auto meta : in)
        if (meta.samplePosition != 0 && meta.samplePosition != 7 && meta.samplePosition != 100 && meta.samplePosition != 255)
            fail ("MIDI Script sent between messages, at " + juce::String (meta.samplePosition));
}

void runScript (const juce::String& text)
{
    auto& block = blocks().script;
    block->setScriptText (text);

    juce::OwnedArray<ValueEventBuffer> buffers;
    juce::Array<ValueEventBuffer*> values;
    for (int k = 0; k < Script::numValueInputs; ++k)
        values.add (buffers.add (new ValueEventBuffer()));
    values[0]->add (1.0, 10.0);
    values[0]->add (1.0, 20.0);
    values[1]->add (3.0, 15.0);
    juce::MidiBuffer out;
    MidiBufferTools::reserve (out);
    juce::Array<juce::MidiBuffer*> midi { &out };
    juce::AudioBuffer<float> audio (0, 256);

    const bool couldRun = block->getScript().hasProgram() && ! block->getScript().hasError();
    block->processPorts (audio, midi, values);
    checkMessages (out, "Script", 0);

    const bool stopped = block->getScript().hasError();
    const int events = values[0]->getNumEvents();
    if (! couldRun && events != 0)
        fail ("Script: results with no program to run");
    if (couldRun && ! stopped && events < 2)
        fail ("Script: " + juce::String (events) + " results for two triggers");
}

void run (const std::uint8_t* data, std::size_t size)
{
    const auto text = textOfBytes (data, size);
    runMidiScript (text);
    runScript (text);
    runPostedMessages();
}
} // namespace

BRIVOTA_FUZZ_TARGET (writeSeeds, run)
