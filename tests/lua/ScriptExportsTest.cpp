// The drawing, MIDI and play-head functions exported for scripts, called by real scripts in a
// "LUA Script" block of a real graph through the generated prelude (include/tessel.lua): the
// layouts the prelude checks, a transposer through the buffer's bytes, malformed records a
// script leaves dropped before the graph reads them, gradients and an interpolator (paths have
// their own tests), and the calls refused for sizes, counts, indices and positions past what
// exists or past JUCE's int. And the table itself: every function of lua/ exported by name, every name
// in the prelude and reference.

#include <dlfcn.h>

#include "HostileScripts.h"
#include "ScriptExportsFixture.h"
#include "lua/MidiRecordCheck.h"
#include "support/AllocationCounter.h"
#include "lua/exports/ScriptExports.h"

namespace brivota::test
{
namespace
{

// Tests the exports at three levels: the function table against the generated files and the
// running program's symbols, native calls made straight from C++, and Lua scripts run inside a
// graph. Script tests share one path: compile() loads the script and prepares the graph, render()
// runs its plugin_processBlock, and the result is read from the recorder or from the block's log,
// where print writes. Scripts that print at their top level are checked right after compile(),
// with no render. Both files looked up through buildLuaFile come from the build tree, so they are
// the ones written for this build.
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
        // The opening bracket ends the name, so ColourGradient_getColourAtPosition cannot stand in
        // for a missing ColourGradient_getColour.
        EXPECT_TRUE (prelude.contains (juce::String (e.name) + "(")) << e.name;
        // Two spellings count as documented: the result type and name straight after a closing tag
        // bracket, or the name followed by an opening bracket.
        EXPECT_TRUE (reference.contains (juce::String (">") + e.result + " " + e.name)
                     || reference.contains (juce::String (e.name) + "(")) << e.name;
        if (juce::String (e.group) == "media")
        {
            ++media;
            // C linkage, default visibility, kept in the link by the keep script.
            EXPECT_NE (dlsym (RTLD_DEFAULT, e.name), nullptr) << e.name;
        }
    }
    // Without this, a renamed group would leave the lookup above unexecuted and the test would
    // still pass.
    EXPECT_GT (media, 0);
    // Only the table's names: JUCE stays inside (a hosted plug-in must not bind to it).
    EXPECT_EQ (dlsym (RTLD_DEFAULT, "_ZN4juce6StringC1Ev"), nullptr);
}

//==============================================================================
struct RecordCase
{
    const char* what;
    // The buffer's raw contents, header fields included, exactly as a script could leave them.
    std::vector<juce::uint8> bytes;
    // Counts drops, not bytes: three stray bytes at the end are one drop.
    int dropped;
    // Sample positions of the surviving records, in buffer order.
    std::vector<int> keptPositions;
};

// Builds one record in the layout of juce::MidiBuffer: a 4-byte position, a 2-byte length, then
// the message, all packed in native byte order. A three-byte note-on therefore takes 9 bytes.
// Nothing is validated, so the cases can ask for a negative position or an empty message.
std::vector<juce::uint8> record (juce::int32 position, std::vector<juce::uint8> message)
{
    std::vector<juce::uint8> r (6);
    std::memcpy (r.data(), &position, 4);
    const auto n = (juce::uint16) message.size();
    std::memcpy (r.data() + 4, &n, 2);
    r.insert (r.end(), message.begin(), message.end());
    return r;
}

// Puts the parts end to end with no padding, so each record starts where the previous one's
// message stops.
std::vector<juce::uint8> join (std::initializer_list<std::vector<juce::uint8>> parts)
{
    std::vector<juce::uint8> all;
    for (auto& p : parts)
        all.insert (all.end(), p.begin(), p.end());
    return all;
}

// Each case writes its bytes straight into the buffer's data, because addEvent would place events
// in order and could not produce these shapes.
TEST (MidiRecordCheck, DropsWhatBreaksTheRecordFormAndKeepsTheRest)
{
    const auto on = std::vector<juce::uint8> { 0x90, 60, 100 };
    auto countPastTheEnd = join ({ record (2, on), record (3, on) });
    // The first record fills bytes 0 to 8, so byte 13 is the first byte of the second record's
    // length. The record then claims far more than the three message bytes that follow it.
    countPastTheEnd[9 + 4] = 200; // the second record's byte count
    // Equal positions are kept (5, 5), so the order rule is "not earlier", not "strictly later".
    // In the last case 3 comes after 8 and is dropped, while 9 is still kept: one bad record does
    // not condemn those behind it. A length past the end is different, since nothing after it can
    // be located.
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
        // Has to run before the loop below, because the buffer's iterator trusts each stored
        // length to find the next record.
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
    // Empty until a test assigns it, so a new PositionHead reports that it has no position.
    juce::Optional<PositionInfo> info;
};

// Calls the export directly, first through its refusals and then with a position whose values
// differ from one another, so that swapped fields would show.
TEST (ScriptPlayHead, FillsTheRecordFieldByFieldAndRefusesANullPlayHead)
{
    tessel_PositionInfo record;
    EXPECT_FALSE (AudioPlayHead_getCurrentPosition (nullptr, &record));
    // A false return still fills the record with defaults. The script test below begins with a
    // zeroed record and also reads 120, so the value comes from the call.
    EXPECT_EQ (record.bpm, 120.0);
    EXPECT_FALSE (AudioPlayHead_getCurrentPosition (nullptr, nullptr));

    PositionHead head;
    EXPECT_FALSE (AudioPlayHead_getCurrentPosition (&head, &record)); // no position at all

    juce::AudioPlayHead::PositionInfo info;
    info.setBpm (93.5);
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 7, 8 });
    // Needs 37 bits, so a field or conversion of only 32 bits would change it.
    info.setTimeInSamples (123456789012LL);
    info.setPpqPosition (17.25);
    // A 7/8 bar lasts 3.5 quarter notes, so 14.0 starts the fifth bar and the position 17.25 lies
    // inside it. These values are exact in binary, which lets the checks below compare doubles
    // with EXPECT_EQ.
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
    // The one flag left unset, between two that are set, so a flag copied from its neighbour is
    // caught.
    EXPECT_FALSE (record.isRecording);
    EXPECT_TRUE (record.isLooping);
    EXPECT_EQ (record.ppqLoopStart, 4.0);
    EXPECT_EQ (record.ppqLoopEnd, 12.0);
    // The record carries the frame rate as the number of JUCE's enumerator, not as frames per
    // second in a type of its own.
    EXPECT_EQ (record.frameRate, (int) juce::AudioPlayHead::fps25);
}

// Loading the prelude runs its own layout checks, so a mismatch already fails in compile(). The
// script then prints what LuaJIT computed, for comparison with the C++ compiler's figures.
TEST_F (ScriptExportsInAGraph, ThePreludeDeclaresTheFunctionsAndItsLayoutChecksAgreeWithTheProgram)
{
    // The first line printed shows that the prelude returns ffi.C itself, so each call a script
    // makes is resolved as a symbol of this process.
    compile ("local ffi = require ('ffi')\n"
             "local tessel = require ('include/tessel')\n"
             "print ('library ' .. tostring (tessel == ffi.C))\n"
             "print ('sizes ' .. ffi.sizeof ('tessel_PositionInfo') .. ' ' .. ffi.sizeof ('tessel_ReaderRecord') .. ' '\n"
             "       .. ffi.offsetof ('tessel_ReaderRecord', 'usesFloatingPointData') .. ' ' .. ffi.sizeof ('bool'))\n"
             "local info = ffi.new ('tessel_PositionInfo')\n"
             "print ('null play head ' .. tostring (tessel.AudioPlayHead_getCurrentPosition (nil, info)) .. ' ' .. info.bpm)\n");
    const auto lines = log();
    expectLogged (lines, "library true");
    // The offset of a late field depends on the size and padding of the fields before it, so it
    // can reveal a difference that the total size hides. The final 1 is the size of bool.
    EXPECT_TRUE (lines.contains ("sizes " + juce::String ((int) sizeof (tessel_PositionInfo)) + " "
                                 + juce::String ((int) sizeof (tessel_ReaderRecord)) + " "
                                 + juce::String ((int) offsetof (tessel_ReaderRecord, usesFloatingPointData)) + " 1"))
        << lines.joinIntoString ("\n");
    expectLogged (lines, "null play head false 120");
}

const juce::String transposer = juce::String ("local lib = require ('include/tessel')\n") + midiTransposerBody;

// Checks the result first, then repeats with a full block while counting allocations.
TEST_F (ScriptExportsInAGraph, AScriptTransposesNotesThroughTheBuffersBytesWithoutAllocating)
{
    compile (transposer);
    source->nextMidi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3);
    source->nextMidi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 99), 4);
    source->nextMidi.addEvent (juce::MidiMessage::noteOff (2, 61), 40);
    render (64);

    // Stops the test here if events are missing, since the lines below index the vector.
    ASSERT_EQ (recorder->midiEvents.size(), 3u);
    EXPECT_EQ (recorder->midiEvents[0].bytes, (std::array<juce::uint8, 3> { 0x90, 72, 100 }));
    // Only notes move: the controller's value of 99 must not become 111.
    EXPECT_EQ (recorder->midiEvents[1].bytes, (std::array<juce::uint8, 3> { 0xb0, 7, 99 }));
    EXPECT_EQ (recorder->midiEvents[2].position, 40);
    // The note-off is shifted like the note-on (61 to 73). Otherwise the transposed note would
    // never be released.
    EXPECT_EQ (recorder->midiEvents[2].bytes[1], 73);
    EXPECT_EQ (lua->getNumDroppedMidiRecords(), 0);
    EXPECT_TRUE (lua->getHost().isReady());

    // The exported functions and the record check allocate nothing on the audio thread.
    render (64);
    // Round 0 is counted too, although it is the first block to carry 64 events, so the room for
    // them must already exist when it renders.
    for (int round = 0; round < 3; ++round)
    {
        // Clears the previous round's events, so the final count is the 64 of the last round
        // alone.
        recorder->clearRecords();
        for (int i = 0; i < 64; ++i)
            source->nextMidi.addEvent (juce::MidiMessage::noteOn (1, 30 + i, (juce::uint8) 100), i);
        // Starts after the source is filled, because adding events may itself allocate. Only the
        // render is measured.
        ScopedAllocationCounter allocations;
        render (64);
        EXPECT_EQ (allocations.getCount(), 0) << round;
    }
    ASSERT_EQ (recorder->midiEvents.size(), 64u);
    // The last note sent is 93 and comes out as 105. The whole run, 42 to 105, stays within MIDI's
    // 0 to 127.
    EXPECT_EQ (recorder->midiEvents[63].bytes[1], 30 + 63 + 12);
}

// The script leaves the incoming event alone and appends one broken record behind it, so the test
// shows both the drop and the survival of what came before.
TEST_F (ScriptExportsInAGraph, RecordsAScriptLeavesMalformedAreDroppedBeforeTheGraphReadsThem)
{
    // The size is read before the resize because it marks where the new record begins. The pointer
    // is fetched afterwards because resizing can move the storage.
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
    // The script appends its record in this block too, and the counter adds up over blocks instead
    // of starting again.
    EXPECT_EQ (lua->getNumDroppedMidiRecords(), 2);
    // A malformed record costs only that record. The script keeps running.
    EXPECT_TRUE (lua->getHost().isReady());
}

// With the added stop the gradient has indices 0 to 2, so -1 and 3 are the nearest ones outside on
// either side.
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
    // The three real stops are unchanged after the set and remove attempts, and the two reads
    // outside the range give 0.
    expectLogged (lines, "after 3 ffff0000 ff00ff00 ff0000ff 00000000 00000000");
    // Position 0.5 falls exactly on the stop at index 1, so its colour comes back without
    // blending.
    expectLogged (lines, "middle ff123456");
    // Half of 255, rounded either way.
    EXPECT_TRUE (lines.contains ("half 80ff0000") || lines.contains ("half 7fff0000")) << lines.joinIntoString ("\n");
    // Removing an inner stop works; the earlier attempts failed because of their indices.
    expectLogged (lines, "removed 2");
    // A null gradient counts as having no stops and yields colour 0.
    expectLogged (lines, "null 0 0");
}

// The script owns the interpolator's memory: it asks for the size, allocates it, and create builds
// the object in place. There is no matching delete.
TEST_F (ScriptExportsInAGraph, AnInterpolatorLivesInTheScriptsStorageOfTheSizeItAsksFor)
{
    // What JUCE 7's interpolator, fresh, uses for 32 samples at twice the speed.
    juce::LagrangeInterpolator reference;
    float in[64], out[32];
    std::fill (std::begin (in), std::end (in), 0.25f);
    // The expected count comes from JUCE itself, because a new interpolator's starting state
    // affects how much input it consumes.
    const int used = reference.process (2.0, in, out, 32);

    // An array of doubles provides the alignment, and the division rounds up, so a size of 36
    // would give 5 doubles and not 4. The pointer returned does not keep the array alive in
    // LuaJIT, so the script must hold on to storage while it uses li. Adding 1 to the address
    // breaks the alignment, and create answers with null.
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
    // The last of 32 outputs is read because the first ones still mix in the interpolator's
    // initial silence.
    expectLogged (lines, "settled 0.250");
    expectLogged (lines, "misaligned true");
    expectLogged (lines, "nothing 0");
}

// Every case makes the same bad call twice in one block and expects one log line, two unchanged
// results and a script that still runs.
TEST_F (ScriptExportsInAGraph, SizesCountsIndicesAndPositionsPastWhatExistsAreRefusedAndLoggedOnce)
{
    const ShortSoundFile wav;
    ASSERT_TRUE (wav.wasWritten());

    struct Case
    {
        // Pasted into the script below as Lua text, so it can use only the names that script
        // defines.
        const char* call;       // run twice in plugin_processBlock; prints what it left
        // Compared as a whole line, so a change to a limit or to the wording of a message must be
        // made here as well.
        const char* refused;    // the log line
        const char* left;       // what it printed
    };
    // Many values sit just past a limit: sample 201 of 200, a start 9 before the file for 8
    // samples, coordinate 1073741824. That coordinate limit is 2^30 - 1, so two accepted values
    // add up to at most 2147483646 and still fit an int, whereas 2147483600 + 100 would not. The
    // image limits work separately: 16384 x 2048 is exactly 33554432 pixels, so a square of the
    // longest allowed side is already too large.
    const Case cases[] = {
        { "tessel.MidiBuffer_resizeData (midi, 2147483647) print ('size ' .. tessel.MidiBuffer_getDataSize (midi))",
          "MidiBuffer_resizeData: call refused, 2147483647 bytes is more than a MIDI buffer holds (16777216)", "size 0" },
        { "tessel.MidiBuffer_resizeData (midi, -6) print ('size ' .. tessel.MidiBuffer_getDataSize (midi))",
          "MidiBuffer_resizeData: call refused, a size of -6 bytes", "size 0" },
        { "print ('read ' .. tostring (tessel.AudioFormatReader_read (reader, channels, 2, 201, 8, false)))",
          "AudioFormatReader_read: call refused, sample 201 is past the end of the file (200 samples)", "read false" },
        { "print ('read ' .. tostring (tessel.AudioFormatReader_read (reader, channels, 2, -9, 8, false)))",
          "AudioFormatReader_read: call refused, sample -9 is before the start of the file by more than the 8 samples asked for", "read false" },
        { "print ('used ' .. tessel.LagrangeInterpolator_process (interpolator, 1e10, input, output, 64))",
          "LagrangeInterpolator_process: call refused, a speed ratio of 1e+10 for 64 samples", "used 0" },
        { "print ('used ' .. tessel.LagrangeInterpolator_process (interpolator, -math.huge, input, output, 64))",
          "LagrangeInterpolator_process: call refused, a speed ratio of -inf for 64 samples", "used 0" },
        { "tessel.ColourGradient_removeColour (gradient, 2) print ('stops ' .. tessel.ColourGradient_getNumColours (gradient))",
          "ColourGradient_removeColour: call refused, stop 2 is an end of the gradient", "stops 3" },
        { "tessel.ColourGradient_removeColour (gradient, 7) print ('stops ' .. tessel.ColourGradient_getNumColours (gradient))",
          "ColourGradient_removeColour: call refused, the gradient has no stop 7 (it has 3)", "stops 3" },
        { "print ('colour ' .. tessel.ColourGradient_getColour (gradient, -1))",
          "ColourGradient_getColour: call refused, the gradient has no stop -1 (it has 3)", "colour 0" },
        { "tessel.Graphics_fillRect3 (g, 2147483600, 0, 100, 100) print ('clip ' .. tostring (tessel.Graphics_isClipEmpty (g)))",
          "Graphics_fillRect3: call refused, 2147483600 is outside the coordinates JUCE draws with (-1073741823 to 1073741823)", "clip false" },
        { "print ('reduced ' .. tostring (tessel.Graphics_reduceClipRegion (g, -2147483648, 0, 10, 10)))",
          "Graphics_reduceClipRegion: call refused, -2147483648 is outside the coordinates JUCE draws with (-1073741823 to 1073741823)", "reduced false" },
        { "tessel.Graphics_drawImage (g, image, 0, 0, 16, 16, 0, 0, 2147483647, 16, false) print ('drawn')",
          "Graphics_drawImage: call refused, 2147483647 is outside the coordinates JUCE draws with (-1073741823 to 1073741823)", "drawn" },
        { "local big = tessel.Image_new2 (2, 100000, 100000, true) print ('valid ' .. tostring (tessel.Image_isValid (big))) tessel.Image_delete (big)",
          "Image_new2: call refused, an image of 100000 x 100000 (sides 1 to 16384, at most 33554432 pixels)", "valid false" },
        { "tessel.Path_addPolygon (path, ffi.new ('tessel_PointF', 5, 5), 0, 3, 0) print ('empty ' .. tostring (tessel.Path_getBounds (ffi.new ('tessel_RectF'), path).width == 0))",
          "Path_addPolygon: call refused, 0 sides or points (2 to 1048576)", "empty true" },
        { "tessel.Graphics_drawDashedLine (g, ffi.new ('tessel_LineF', 0, 0, 10, 10), ffi.new ('float[1]', 1), 0, 1, 0) print ('drawn')",
          "Graphics_drawDashedLine: call refused, dash 0 of 0", "drawn" },
        { "tessel.Component_repaint2 (nil, 0, 0, 1073741824, 1) print ('asked')",
          "Component_repaint2: call refused, 1073741824 is outside the coordinates JUCE draws with (-1073741823 to 1073741823)", "asked" },
    };

    // Each case compiles its own script, so none sees objects that an earlier one changed.
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.call);
        // The objects are globals because the pasted call, plugin_processBlock and script_preClose
        // all need them. The last of these deletes what the _new functions made; the interpolator
        // is absent there because it lives in ffi memory. The done flag is set before the calls,
        // so they run in one block however often the test renders.
        compile ("local ffi = require ('ffi')\n"
                 "local tessel = require ('include/tessel')\n"
                 "reader = ffi.new ('tessel_ReaderRecord')\n"
                 "tessel.AudioFormatReader_new (reader, '" + wav.get().getFullPathName() + "')\n"
                 "local left, right = ffi.new ('int[8]'), ffi.new ('int[8]')\n"
                 "channels = ffi.new ('int*[2]', left, right)\n"
                 "interpolator = tessel.LagrangeInterpolator_create (ffi.new ('double[8]'))\n"
                 "input, output = ffi.new ('float[64]'), ffi.new ('float[64]')\n"
                 "gradient = tessel.ColourGradient_new (0xff000000, 0, 0, 0xffffffff, 10, 0, false)\n"
                 "tessel.ColourGradient_addColour (gradient, 0.5, 0xff808080)\n"
                 "image = tessel.Image_new2 (2, 16, 16, true)\n"
                 "g = tessel.Graphics_new (image)\n"
                 "path = tessel.Path_new ()\n"
                 "function script_preClose ()\n"
                 "  tessel.Path_delete (path) tessel.Graphics_delete (g) tessel.Image_delete (image)\n"
                 "  tessel.ColourGradient_delete (gradient) tessel.AudioFormatReader_delete (reader)\n"
                 "end\n"
                 "local done = false\n"
                 "function plugin_processBlock (n, ch, midi)\n"
                 "  if done then return end\n"
                 "  done = true\n"
                 "  " + juce::String (c.call) + "\n"
                 "  " + juce::String (c.call) + "\n"
                 "end\n");
        // A failed ASSERT inside compile() returns only from compile(), so the test has to check
        // for itself before going on.
        ASSERT_TRUE (lua->getHost().isReady()) << log().joinIntoString ("\n");
        // Leaves only the lines written while rendering, which the exact comparison below depends
        // on.
        lua->getHost().clearLog();
        // Renders until the printed line appears in the log and does not assume that one block is
        // enough.
        ASSERT_TRUE (pumpUntil ([&] { render (64); return log().contains (c.left); })) << log().joinIntoString ("\n");
        // Refused and said once; the script goes on.
        EXPECT_EQ (log(), juce::StringArray ({ c.refused, c.left, c.left }));
        EXPECT_TRUE (lua->getHost().isReady());
    }
}

} // namespace
} // namespace brivota::test
