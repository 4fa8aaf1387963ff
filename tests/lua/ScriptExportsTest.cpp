// The drawing, MIDI and play-head functions exported for scripts, called by real scripts in a
// "LUA Script" block of a real graph through the generated prelude (include/tessel.lua): the
// layouts the prelude checks, a transposer through the buffer's bytes, malformed records a
// script leaves dropped before the graph reads them, gradients and an interpolator (paths have
// their own tests). And the table itself: every function of lua/ exported by name, every name
// in the prelude and reference.

#include <dlfcn.h>

#include "ScriptExportsFixture.h"
#include "lua/MidiRecordCheck.h"
#include "support/AllocationCounter.h"
#include "lua/exports/ScriptExports.h"

namespace brivota::test
{
namespace
{

juce::File buildLuaFile (const char* path) { return buildLuaFolder().getFolder().getChildFile (path); }

//==============================================================================
TEST (ScriptExportTable, EveryFunctionOfLuaIsExportedByNameAndNamedInThePreludeAndTheReference)
{
    const auto prelude = buildLuaFile ("include/tessel.lua").loadFileAsString();
    const auto reference = buildLuaFile ("doc/index.html").loadFileAsString();
    ASSERT_TRUE (prelude.contains ("ffi.cdef"));
    ASSERT_TRUE (reference.contains ("Exported functions"));
    EXPECT_FALSE (reference.contains ("<!-- exported functions -->"));

    int media = 0;
    for (const auto& e : scriptexports::table)
    {
        EXPECT_TRUE (prelude.contains (juce::String (e.name) + "(")) << e.name;
        EXPECT_TRUE (reference.contains (juce::String (">") + e.result + " " + e.name)
                     || reference.contains (juce::String (e.name) + "(")) << e.name;
        if (juce::String (e.group) == "media")
        {
            ++media;
            // C linkage, default visibility, kept in the link by the keep script.
            EXPECT_NE (dlsym (RTLD_DEFAULT, e.name), nullptr) << e.name;
        }
    }
    EXPECT_GT (media, 0);
    // Only the table's names: JUCE stays inside (a hosted plug-in must not bind to it).
    EXPECT_EQ (dlsym (RTLD_DEFAULT, "_ZN4juce6StringC1Ev"), nullptr);
}

//==============================================================================
struct RecordCase
{
    const char* what;
    std::vector<juce::uint8> bytes;
    int dropped;
    std::vector<int> keptPositions;
};

std::vector<juce::uint8> record (juce::int32 position, std::vector<juce::uint8> message)
{
    std::vector<juce::uint8> r (6);
    std::memcpy (r.data(), &position, 4);
    const auto n = (juce::uint16) message.size();
    std::memcpy (r.data() + 4, &n, 2);
    r.insert (r.end(), message.begin(), message.end());
    return r;
}

std::vector<juce::uint8> join (std::initializer_list<std::vector<juce::uint8>> parts)
{
    std::vector<juce::uint8> all;
    for (auto& p : parts)
        all.insert (all.end(), p.begin(), p.end());
    return all;
}

TEST (MidiRecordCheck, DropsWhatBreaksTheRecordFormAndKeepsTheRest)
{
    const auto on = std::vector<juce::uint8> { 0x90, 60, 100 };
    auto countPastTheEnd = join ({ record (2, on), record (3, on) });
    countPastTheEnd[9 + 4] = 200; // the second record's byte count
    const RecordCase cases[] = {
        { "well formed", join ({ record (0, on), record (5, on), record (5, { 0xf8 }) }), 0, { 0, 5, 5 } },
        { "zero bytes appended", join ({ record (1, on), std::vector<juce::uint8> (3, 0) }), 1, { 1 } },
        { "count past the end", countPastTheEnd, 1, { 2 } },
        { "no message bytes", join ({ record (0, {}), record (4, on) }), 1, { 4 } },
        { "negative position", join ({ record (-1, on), record (4, on) }), 1, { 4 } },
        { "out of order", join ({ record (8, on), record (3, on), record (9, on) }), 1, { 8, 9 } },
    };
    for (const auto& c : cases)
    {
        juce::MidiBuffer buffer;
        buffer.data.addArray (c.bytes.data(), (int) c.bytes.size());
        EXPECT_EQ (dropMalformedMidiRecords (buffer), c.dropped) << c.what;
        std::vector<int> positions;
        for (const auto m : buffer)
        {
            positions.push_back (m.samplePosition);
            EXPECT_GT (m.numBytes, 0) << c.what;
        }
        EXPECT_EQ (positions, c.keptPositions) << c.what;
    }
}

//==============================================================================
class PositionHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return info; }
    juce::Optional<PositionInfo> info;
};

TEST (ScriptPlayHead, FillsTheRecordFieldByFieldAndRefusesANullPlayHead)
{
    tessel_PositionInfo record;
    EXPECT_FALSE (AudioPlayHead_getCurrentPosition (nullptr, &record));
    EXPECT_EQ (record.bpm, 120.0);
    EXPECT_FALSE (AudioPlayHead_getCurrentPosition (nullptr, nullptr));

    PositionHead head;
    EXPECT_FALSE (AudioPlayHead_getCurrentPosition (&head, &record)); // no position at all

    juce::AudioPlayHead::PositionInfo info;
    info.setBpm (93.5);
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 7, 8 });
    info.setTimeInSamples (123456789012LL);
    info.setPpqPosition (17.25);
    info.setPpqPositionOfLastBarStart (14.0);
    info.setIsPlaying (true);
    info.setIsLooping (true);
    info.setLoopPoints (juce::AudioPlayHead::LoopPoints { 4.0, 12.0 });
    info.setFrameRate (juce::AudioPlayHead::fps25);
    head.info = info;
    ASSERT_TRUE (AudioPlayHead_getCurrentPosition (&head, &record));
    EXPECT_EQ (record.bpm, 93.5);
    EXPECT_EQ (record.timeSigNumerator, 7);
    EXPECT_EQ (record.timeSigDenominator, 8);
    EXPECT_EQ (record.timeInSamples, 123456789012LL);
    EXPECT_EQ (record.ppqPosition, 17.25);
    EXPECT_EQ (record.ppqPositionOfLastBarStart, 14.0);
    EXPECT_TRUE (record.isPlaying);
    EXPECT_FALSE (record.isRecording);
    EXPECT_TRUE (record.isLooping);
    EXPECT_EQ (record.ppqLoopStart, 4.0);
    EXPECT_EQ (record.ppqLoopEnd, 12.0);
    EXPECT_EQ (record.frameRate, (int) juce::AudioPlayHead::fps25);
}

TEST_F (ScriptExportsInAGraph, ThePreludeDeclaresTheFunctionsAndItsLayoutChecksAgreeWithTheProgram)
{
    compile ("local ffi = require ('ffi')\n"
             "local tessel = require ('include/tessel')\n"
             "print ('library ' .. tostring (tessel == ffi.C))\n"
             "print ('sizes ' .. ffi.sizeof ('tessel_PositionInfo') .. ' ' .. ffi.sizeof ('tessel_ReaderRecord') .. ' '\n"
             "       .. ffi.offsetof ('tessel_ReaderRecord', 'usesFloatingPointData') .. ' ' .. ffi.sizeof ('bool'))\n"
             "local info = ffi.new ('tessel_PositionInfo')\n"
             "print ('null play head ' .. tostring (tessel.AudioPlayHead_getCurrentPosition (nil, info)) .. ' ' .. info.bpm)\n");
    const auto lines = log();
    expectLogged (lines, "library true");
    EXPECT_TRUE (lines.contains ("sizes " + juce::String ((int) sizeof (tessel_PositionInfo)) + " "
                                 + juce::String ((int) sizeof (tessel_ReaderRecord)) + " "
                                 + juce::String ((int) offsetof (tessel_ReaderRecord, usesFloatingPointData)) + " 1"))
        << lines.joinIntoString ("\n");
    expectLogged (lines, "null play head false 120");
}

const juce::String transposer = juce::String ("local lib = require ('include/tessel')\n") + midiTransposerBody;

TEST_F (ScriptExportsInAGraph, AScriptTransposesNotesThroughTheBuffersBytesWithoutAllocating)
{
    compile (transposer);
    source->nextMidi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3);
    source->nextMidi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 99), 4);
    source->nextMidi.addEvent (juce::MidiMessage::noteOff (2, 61), 40);
    render (64);

    ASSERT_EQ (recorder->midiEvents.size(), 3u);
    EXPECT_EQ (recorder->midiEvents[0].bytes, (std::array<juce::uint8, 3> { 0x90, 72, 100 }));
    EXPECT_EQ (recorder->midiEvents[1].bytes, (std::array<juce::uint8, 3> { 0xb0, 7, 99 }));
    EXPECT_EQ (recorder->midiEvents[2].position, 40);
    EXPECT_EQ (recorder->midiEvents[2].bytes[1], 73);
    EXPECT_EQ (lua->getNumDroppedMidiRecords(), 0);
    EXPECT_TRUE (lua->getHost().isReady());

    // The exported functions and the record check allocate nothing on the audio thread.
    render (64);
    for (int round = 0; round < 3; ++round)
    {
        recorder->clearRecords();
        for (int i = 0; i < 64; ++i)
            source->nextMidi.addEvent (juce::MidiMessage::noteOn (1, 30 + i, (juce::uint8) 100), i);
        ScopedAllocationCounter allocations;
        render (64);
        EXPECT_EQ (allocations.getCount(), 0) << round;
    }
    ASSERT_EQ (recorder->midiEvents.size(), 64u);
    EXPECT_EQ (recorder->midiEvents[63].bytes[1], 30 + 63 + 12);
}

TEST_F (ScriptExportsInAGraph, RecordsAScriptLeavesMalformedAreDroppedBeforeTheGraphReadsThem)
{
    compile ("local tessel = require ('include/tessel')\n"
             "function plugin_processBlock (n, channels, midi)\n"
             "  local size = tessel.MidiBuffer_getDataSize (midi)\n"
             "  tessel.MidiBuffer_resizeData (midi, size + 9)\n"
             "  local p = tessel.MidiBuffer_getDataPointer (midi)\n"
             "  p[size] = 50; p[size + 4] = 255; p[size + 5] = 255\n" // position 50, 65535 bytes: past the end
             "end\n");
    source->nextMidi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3);
    render (64);
    ASSERT_EQ (recorder->midiEvents.size(), 1u);
    EXPECT_EQ (recorder->midiEvents[0].position, 3);
    EXPECT_EQ (lua->getNumDroppedMidiRecords(), 1);

    render (64);
    EXPECT_EQ (lua->getNumDroppedMidiRecords(), 2);
    EXPECT_TRUE (lua->getHost().isReady());
}

TEST_F (ScriptExportsInAGraph, GradientStopsOutsideTheRangeAreLeftAloneAndReadAsZero)
{
    compile ("local tessel = require ('include/tessel')\n"
             "local g = tessel.ColourGradient_new (0xffff0000, 0, 0, 0xff0000ff, 100, 0, false)\n"
             "print ('stops ' .. tessel.ColourGradient_getNumColours (g))\n"
             "print ('added at ' .. tessel.ColourGradient_addColour (g, 0.5, 0xff00ff00))\n"
             "tessel.ColourGradient_setColour (g, -1, 0xffffffff)\n"
             "tessel.ColourGradient_setColour (g, 3, 0xffffffff)\n"
             "tessel.ColourGradient_removeColour (g, -1)\n"
             "tessel.ColourGradient_removeColour (g, 3)\n"
             "print (string.format ('after %d %08x %08x %08x %08x %08x', tessel.ColourGradient_getNumColours (g),\n"
             "  tessel.ColourGradient_getColour (g, 0), tessel.ColourGradient_getColour (g, 1), tessel.ColourGradient_getColour (g, 2),\n"
             "  tessel.ColourGradient_getColour (g, -1), tessel.ColourGradient_getColour (g, 3)))\n"
             "tessel.ColourGradient_setColour (g, 1, 0xff123456)\n"
             "print (string.format ('middle %08x', tessel.ColourGradient_getColourAtPosition (g, 0.5)))\n"
             "tessel.ColourGradient_multiplyOpacity (g, 0.5)\n"
             "print (string.format ('half %08x', tessel.ColourGradient_getColour (g, 0)))\n"
             "tessel.ColourGradient_removeColour (g, 1)\n"
             "print ('removed ' .. tessel.ColourGradient_getNumColours (g))\n"
             "print ('null ' .. tessel.ColourGradient_getNumColours (nil) .. ' ' .. tessel.ColourGradient_getColour (nil, 0))\n"
             "tessel.ColourGradient_delete (g); tessel.ColourGradient_delete (nil)\n");
    const auto lines = log();
    expectLogged (lines, "stops 2");
    expectLogged (lines, "added at 1");
    expectLogged (lines, "after 3 ffff0000 ff00ff00 ff0000ff 00000000 00000000");
    expectLogged (lines, "middle ff123456");
    // Half of 255, rounded either way.
    EXPECT_TRUE (lines.contains ("half 80ff0000") || lines.contains ("half 7fff0000")) << lines.joinIntoString ("\n");
    expectLogged (lines, "removed 2");
    expectLogged (lines, "null 0 0");
}

TEST_F (ScriptExportsInAGraph, AnInterpolatorLivesInTheScriptsStorageOfTheSizeItAsksFor)
{
    // What JUCE 7's interpolator, fresh, uses for 32 samples at twice the speed.
    juce::LagrangeInterpolator reference;
    float in[64], out[32];
    std::fill (std::begin (in), std::end (in), 0.25f);
    const int used = reference.process (2.0, in, out, 32);

    compile ("local ffi = require ('ffi')\n"
             "local tessel = require ('include/tessel')\n"
             "local size = tessel.LagrangeInterpolator_getSize ()\n"
             "print ('size ' .. size)\n"
             "local storage = ffi.new ('double[?]', math.ceil (size / 8))\n"
             "local li = tessel.LagrangeInterpolator_create (storage)\n"
             "print ('same ' .. tostring (ffi.cast ('void*', li) == ffi.cast ('void*', storage)))\n"
             "local input = ffi.new ('float[64]')\n"
             "local output = ffi.new ('float[32]')\n"
             "for i = 0, 63 do input[i] = 0.25 end\n"
             "print ('used ' .. tessel.LagrangeInterpolator_process (li, 2.0, input, output, 32))\n"
             "print (string.format ('settled %.3f', output[31]))\n"
             "print ('misaligned ' .. tostring (tessel.LagrangeInterpolator_create (ffi.cast ('char*', storage) + 1) == nil))\n"
             "print ('nothing ' .. tessel.LagrangeInterpolator_process (nil, 1.0, input, output, 8))\n");
    const auto lines = log();
    expectLogged (lines, "size " + juce::String ((int) sizeof (juce::LagrangeInterpolator)));
    expectLogged (lines, "same true");
    expectLogged (lines, "used " + juce::String (used));
    expectLogged (lines, "settled 0.250");
    expectLogged (lines, "misaligned true");
    expectLogged (lines, "nothing 0");
}

} // namespace
} // namespace brivota::test
