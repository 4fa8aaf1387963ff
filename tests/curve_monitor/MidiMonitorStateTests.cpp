// The MIDI Monitor's state ("MIDIMONITORBLOCK") and its standard MIDI file.

#include "curve_monitor/MonitorGraph.h"

namespace brivota::test
{
namespace
{
using M = MidiMonitorPlugin;

// Checks what the monitor saves and loads: its settings as XML in JUCE's binary form, a starting
// state read from a file beside the module, and the recording as a standard MIDI file. stateOf()
// turns a saved state back into XML so that attributes can be read, and setState() goes the other
// way, so a test can load a tree it wrote by hand. Most tests need just a block of their own, made
// with an empty module path; the MIDI file test uses the graph, since a recording needs rendered
// blocks.
std::unique_ptr<juce::XmlElement> stateOf (M& monitor)
{
    juce::MemoryBlock state;
    monitor.getStateInformation (state);
    return juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
}

// Wraps the tree as JUCE wraps a saved state, so that hand-written attributes go through the same
// setStateInformation() as a real one.
void setState (M& monitor, const juce::XmlElement& xml)
{
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (xml, state);
    monitor.setStateInformation (state.getData(), (int) state.getSize());
}

class MidiMonitorState : public MonitorGraph
{
};

TEST_F (MidiMonitorState, WritesItsAttributesInOrder)
{
    M monitor { juce::File() };
    auto xml = stateOf (monitor);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "MIDIMONITORBLOCK");
    EXPECT_NE (xml->getChildByName ("PROPERTIES"), nullptr);

    // The names are collected by index because a look-up by name would not show their order.
    // Comparing whole lists also catches an attribute too many or too few.
    juce::StringArray names;
    for (int i = 0; i < xml->getNumAttributes(); ++i)
        names.add (xml->getAttributeName (i));
    const juce::StringArray expected { "pluginVersion", "Hue", "Sat", "Bri", "Contrast", "Power", "Thru", "ShowBytes", "WordWrap",
                                       "ShowTime", "TimeMode", "TicksPerBeat", "FramesPerSec", "MaxLines", "useNotes", "useCC",
                                       "usePB", "usePC", "useCP", "usePA", "useClock", "useSysEx", "useOther", "uiWidth", "uiHeight" };
    EXPECT_EQ (names, expected);
    EXPECT_EQ (xml->getStringAttribute ("pluginVersion"), "1");
    // The expected value is the float 0.61f widened to double, which is not quite 0.61. The stored
    // text must have enough digits to give that same value back.
    EXPECT_DOUBLE_EQ (xml->getDoubleAttribute ("Hue"), (double) 0.61f);
    EXPECT_EQ (xml->getIntAttribute ("MaxLines"), 256);
    EXPECT_EQ (xml->getStringAttribute ("useClock"), "1");
    EXPECT_EQ (xml->getIntAttribute ("uiWidth"), 392);
    EXPECT_EQ (xml->getIntAttribute ("uiHeight"), 250);
}

TEST_F (MidiMonitorState, RoundTripsAndFillsMissingAttributes)
{
    M source { juce::File() };
    source.setParameter (M::thruIndex, 0.0f);
    source.setParameter (M::timeModeIndex, 0.5f);
    source.setParameter (M::framesPerSecIndex, 0.4f);
    source.maxLines = 77;
    source.setSwitch (M::useClock, false);
    source.setSwitch (M::usePA, false);
    source.uiWidth = 700;

    juce::MemoryBlock state;
    source.getStateInformation (state);
    M copy { juce::File() };
    copy.setStateInformation (state.getData(), (int) state.getSize());
    // The comparison is exact on purpose: a parameter must come back as the same float, not a near
    // one.
    for (int i = 0; i < M::numParameters; ++i)
        EXPECT_EQ (copy.getParameter (i), source.getParameter (i)) << i;
    EXPECT_EQ (copy.maxLines.load(), 77);
    EXPECT_FALSE (copy.getSwitch (M::useClock));
    EXPECT_FALSE (copy.getSwitch (M::usePA));
    EXPECT_TRUE (copy.getSwitch (M::useNotes));
    EXPECT_EQ (copy.uiWidth.load(), 700);

    // Missing: switches turn on, the rest keeps what the block has.
    juce::XmlElement sparse ("midimonitorblock");
    sparse.setAttribute ("Thru", 1.0);
    // 12 is neither the 77 loaded before nor the 256 of a new block, so the check below can tell a
    // kept value from a reloaded or reset one.
    copy.maxLines = 12;
    setState (copy, sparse);
    EXPECT_TRUE (copy.getSwitch (M::useClock)) << "no useClock attribute: on";
    EXPECT_EQ (copy.maxLines.load(), 12) << "no MaxLines: kept";
    EXPECT_EQ (copy.getParameter (M::thruIndex), 1.0f) << "the tag's letter case does not matter";
    EXPECT_EQ (copy.getParameter (M::timeModeIndex), 0.5f);

    // Foreign or broken data changes nothing.
    juce::XmlElement other ("MIDICURVEBLOCK");
    // Thru is 1 at this point, so a 0 taken from the wrong tag would show.
    other.setAttribute ("Thru", 0.0);
    setState (copy, other);
    EXPECT_EQ (copy.getParameter (M::thruIndex), 1.0f);
    // The text begins like JUCE's binary XML, but the length it states, 64, is more than the 24
    // bytes that follow, and the tag breaks off before its value.
    const char junk[] = "VC2!\x40\x00\x00\x00<MIDIMONITORBLOCK Thru=";
    copy.setStateInformation (junk, (int) sizeof (junk));
    copy.setStateInformation (nullptr, 0);
    EXPECT_EQ (copy.getParameter (M::thruIndex), 1.0f);

    // A stored limit below 1 would empty the log at every tick.
    juce::XmlElement zero ("MIDIMONITORBLOCK");
    zero.setAttribute ("MaxLines", 0);
    setState (copy, zero);
    EXPECT_EQ (copy.maxLines.load(), 1);

    // Parameters stay in 0..1.
    juce::XmlElement odd ("MIDIMONITORBLOCK");
    // "nan" must not reach the parameter, so hue stays at 0.61. The two numbers out of range go to
    // the nearest end: 7 becomes 1 and -1.0e300 becomes 0. The last one does not fit in a float,
    // so it has to be limited while it is still a double.
    odd.setAttribute ("Hue", "nan");
    odd.setAttribute ("Sat", 7.0);
    odd.setAttribute ("TimeMode", -1.0e300);
    setState (copy, odd);
    EXPECT_FLOAT_EQ (copy.getParameter (M::hueIndex), 0.61f);
    EXPECT_EQ (copy.getParameter (M::saturationIndex), 1.0f);
    EXPECT_EQ (copy.getParameter (M::timeModeIndex), 0.0f);
}

TEST_F (MidiMonitorState, ADefaultBankFileBesideTheModuleSetsTheStartingState)
{
    const auto folder = juce::File::createTempFile ("monitor-defaults");
    ASSERT_TRUE (folder.createDirectory());
    // The module file itself is never created. Its path is enough, since the defaults are looked
    // for in the same folder under the same base name.
    const auto module = folder.getChildFile ("tessel.bin");

    M tuned { juce::File() };
    tuned.setParameter (M::showBytesIndex, 0.0f);
    tuned.maxLines = 999;
    juce::MemoryBlock chunk;
    tuned.getStateInformation (chunk);
    // The saved state starts at byte 60 of a program file; zeros fill the space in front of it. In
    // the bank file below it starts at byte 160.
    juce::MemoryBlock program (60, true);
    program.append (chunk.getData(), chunk.getSize());
    ASSERT_TRUE (folder.getChildFile ("tessel.fxp").replaceWithData (program.getData(), program.getSize()));

    // The defaults are loaded by the constructor: nothing else is called on the block before its
    // values are read.
    M fromProgram { module };
    EXPECT_EQ (fromProgram.getParameter (M::showBytesIndex), 0.0f) << "no bank: the program file";
    EXPECT_EQ (fromProgram.maxLines.load(), 999);

    // A bank file wins over the program file.
    juce::MemoryBlock bank (160, true);
    M plain { juce::File() };
    // The bank differs from the program file in both values checked, 5 against 999 lines and bytes
    // shown against hidden. The program file is still in the folder, so the result shows which of
    // the two was used.
    plain.maxLines = 5;
    juce::MemoryBlock plainChunk;
    plain.getStateInformation (plainChunk);
    bank.append (plainChunk.getData(), plainChunk.getSize());
    ASSERT_TRUE (folder.getChildFile ("tessel.fxb").replaceWithData (bank.getData(), bank.getSize()));
    M fromBank { module };
    EXPECT_EQ (fromBank.maxLines.load(), 5);
    EXPECT_EQ (fromBank.getParameter (M::showBytesIndex), 1.0f);
    folder.deleteRecursively();
}

TEST_F (MidiMonitorState, TheSavedFileHoldsTheRecordingAndOneTrackName)
{
    auto& monitor = wireMonitor (480);
    sendAndRender ({ { 0, { 0x90, 60, 100 } } }, 480);
    for (int i = 1; i < 50; ++i)
        sendAndRender ({}, 480);
    sendAndRender ({ { 0, { 0x80, 60, 0 } } }, 480);

    const auto folder = juce::File::createTempFile ("monitor-save");
    const auto file = folder.getChildFile ("take.mid");
    ASSERT_TRUE (monitor.saveMidiFile (file).written) << "the missing folder is made";

    // The track length of 28 is 4 bytes for the note-on, 15 for the track name, 5 for the note-off
    // and 4 for the end of the track. The delta 0x87 0x40 holds seven bits a byte: 7 * 128 + 64 =
    // 960. A change to the track name changes both its own length byte and the track length.
    const juce::uint8 expected[] = {
        'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0x03, 0xC0,                // format 1, one track, 960 per quarter
        'M', 'T', 'r', 'k', 0, 0, 0, 28,
        0x00, 0x90, 60, 100,                                                     // the note at tick 0 comes first
        0x00, 0xFF, 0x03, 0x0B, 'm', 'i', 'd', 'i', 'M', 'o', 'n', 'i', 't', 'o', 'r',
        0x87, 0x40, 0x80, 60, 0,                                                 // 960 ticks later
        0x00, 0xFF, 0x2F, 0x00
    };
    juce::MemoryBlock written;
    ASSERT_TRUE (file.loadFileAsData (written));
    EXPECT_EQ (written, juce::MemoryBlock (expected, sizeof (expected))) << juce::String::toHexString (written.getData(), (int) written.getSize()).toStdString();

    // Saved again over it: still one track name, the recording is unchanged.
    ASSERT_TRUE (monitor.saveMidiFile (file).written);
    juce::MemoryBlock again;
    ASSERT_TRUE (file.loadFileAsData (again));
    EXPECT_EQ (again, written);
    EXPECT_EQ (recording (monitor).size(), 2u);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary file is left";

    // A file that cannot be written is reported, and what was there stays.
    const auto blocked = folder.getChildFile ("blocker");
    ASSERT_TRUE (blocked.replaceWithText ("x"));
    const auto failed = monitor.saveMidiFile (blocked.getChildFile ("inside.mid"));
    EXPECT_FALSE (failed.written);
    EXPECT_TRUE (failed.error.isNotEmpty());
    folder.deleteRecursively();
}

} // namespace
} // namespace brivota::test
