// The "LUA Script" block: made by name, its ports and 127 parameters, the value ports that
// carry parameter changes in and out, the script's call with audio and MIDI in place, and the
// index-based parameter operations.

#include "LuaBlockFixture.h"

#include <cmath>
#include <limits>

#include "framework/InternalPluginFormat.h"
#include "framework/PropertyComponents.h"
#include "lua/LuaBlocks.h"
#include "support/AllocationCounter.h"

namespace brivota::test
{
namespace
{

using LuaScriptBlockTest = LuaBlockTest;

// Goes through the real registration path: the block is asked for by its name and then questioned
// as a LuaScriptProcessor. The checks after the cast share this one instance, so the property
// changes near the end act on the block whose start values were checked first.
TEST_F (LuaScriptBlockTest, TheFactoryMakesItByNameWithItsPortsParametersAndMenuProperty)
{
    InternalPluginFormat format (&settings);
    registerLuaBlocks (format);
    ASSERT_TRUE (format.isRegistered ("LUA Script"));
    auto instance = format.createBlock ("LUA Script", {}, 48000.0, 64);
    // createBlock() hands back a more general type. The cast gives null if another class was built
    // under this name, and the ASSERT then ends the test before the pointer is used.
    auto* block = dynamic_cast<LuaScriptProcessor*> (instance.get());
    ASSERT_NE (block, nullptr);
    // The format passes its own settings on to the block. Without them a restored script other
    // than the default one is held back, so this pointer decides what may run.
    EXPECT_EQ (block->appProperties, &settings);

    const auto d = LuaScriptProcessor::getPluginDescription();
    EXPECT_EQ (d.name, "LUA Script");
    EXPECT_EQ (d.category, "Core");
    EXPECT_EQ (d.pluginFormatName, "Internal");
    EXPECT_TRUE (block->acceptsMidi());
    EXPECT_TRUE (block->producesMidi());
    EXPECT_EQ (block->getName(), "LUA Script");

    EXPECT_EQ (block->getNumAudioInputPorts(), 2);
    EXPECT_EQ (block->getNumAudioOutputPorts(), 2);
    EXPECT_EQ (block->getTotalNumInputChannels(), 2);
    EXPECT_EQ (block->getTotalNumOutputChannels(), 2);
    EXPECT_EQ (block->getNumMidiInputPorts(), 1);
    EXPECT_EQ (block->getNumMidiOutputPorts(), 1);
    EXPECT_EQ (block->getNumValueInputPorts(), 2);
    EXPECT_EQ (block->getNumValueOutputPorts(), 2);
    // The ids run audio, MIDI, values, in line with the counts above: 2 + 1 + 2 gives five on
    // either side. Both value ports use the same ids for input and output.
    EXPECT_EQ (block->inputPortIds, juce::StringArray ({ "In1", "In2", "MIDI In", "ParamIdx", "ParamVal" }));
    EXPECT_EQ (block->outputPortIds, juce::StringArray ({ "Out1", "Out2", "MIDI Out", "ParamIdx", "ParamVal" }));
    EXPECT_EQ (block->inputPortNames, juce::StringArray ({ "L", "R", "MIDI Input", "Parameter Index", "Parameter Value" }));
    EXPECT_EQ (block->outputPortNames, juce::StringArray ({ "L", "R", "MIDI Output", "Parameter Index", "Parameter Value" }));
    // A channel's name is its index plus one, as text: channel 0 is "1" and channel 1 is "2".
    EXPECT_EQ (block->getInputChannelName (0), "1");
    EXPECT_EQ (block->getOutputChannelName (1), "2");
    EXPECT_TRUE (block->isInputChannelStereoPair (0));
    EXPECT_TRUE (block->isOutputChannelStereoPair (0));

    // A layout with fewer channels would hand the script pointers it must not write through.
    auto mono = block->getBusesLayout();
    // Changes the first input bus in a copy of the layout. The outputs stay stereo, so a layout
    // that is too narrow on one side is already refused.
    mono.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
    EXPECT_FALSE (block->checkBusesLayoutSupported (mono));

    EXPECT_EQ (block->getNumParameters(), 127);
    EXPECT_EQ (block->getParameters().size(), 127);
    // ASSERT rather than EXPECT, so that a wrong start value ends the test at the first index
    // instead of failing up to 127 times.
    for (int i = 0; i < 127; ++i)
        ASSERT_FLOAT_EQ (block->getParameter (i), 0.5f) << i;
    EXPECT_FLOAT_EQ (block->getParameterDefaultValue (3), 0.5f);

    // The default script runs.
    EXPECT_TRUE (block->getHost().isReady());
    EXPECT_TRUE (logLines (block->getHost()).contains ("compile successful"));

    // "ShowMenu" is on, shown as "Menu visible"; the row sets the property.
    EXPECT_TRUE ((bool) block->getProperty ("ShowMenu", false));
    juce::Array<juce::PropertyComponent*> rows;
    block->getPropertyComponents (rows, nullptr);
    ASSERT_EQ (rows.size(), 1);
    EXPECT_EQ (rows[0]->getName(), "Menu visible");
    // A juce::Value tells its listeners through the message queue, so the property follows only
    // once messages are pumped. The other direction, from property to value, gets the same wait
    // below.
    block->getShowMenuValue() = false;
    pumpMessages (10);
    EXPECT_FALSE ((bool) block->getProperty ("ShowMenu", true));
    EXPECT_FALSE (block->isMenuShown());
    block->setProperty ("ShowMenu", true, true);
    pumpMessages (10);
    EXPECT_TRUE ((bool) block->getShowMenuValue().getValue());
    // getPropertyComponents() fills the array with raw pointers. No panel takes them over here, so
    // the test has to delete them.
    for (auto* r : rows)
        delete r;
}

TEST_F (LuaScriptBlockTest, TheFirstBlockReportsAll127ParametersInOrderWithinTheBlockAndTheNextNone)
{
    // Nothing is set on the block before the first call, so the reports below are the start values
    // and not the result of changes.
    auto block = makeBlock();
    BlockPorts ports;
    ports.process (*block);

    const auto pairs = ports.reported();
    ASSERT_EQ (pairs.size(), 127u);
    // One a sample, the ones past the 64-sample block stacked on its last sample: all arrive.
    for (int i = 0; i < 127; ++i)
    {
        // Parameter 63 lands on sample 63 and so do 64 to 126, since the block has no later
        // sample. Index and value share a position, and the order in the buffers tells the stacked
        // pairs apart.
        EXPECT_EQ (pairs[(size_t) i].indexPosition, juce::jmin (i, 63));
        EXPECT_EQ (pairs[(size_t) i].valuePosition, juce::jmin (i, 63));
        EXPECT_EQ (pairs[(size_t) i].index, i);
        EXPECT_EQ (pairs[(size_t) i].value, 0.5);
    }

    // Emptied so that the second call gets no value input and the reports of the first are not
    // counted again.
    ports.clearValues();
    ports.process (*block);
    EXPECT_TRUE (ports.reported().empty());
}

TEST_F (LuaScriptBlockTest, ValueInputsArePairedByOrderAndReportedOneBlockLater)
{
    // One block goes through the cases in order, and the current index carries over from one case
    // to the next. The case without an index expects 8 because the case before it sent index 8,
    // and the last case expects the 11 of the one before it. Moving or inserting a case can change
    // what the later ones have to expect.
    struct Event { double position, value; };
    struct Case
    {
        const char* what;
        // The two lists need not have the same length. The n-th value goes with the n-th index,
        // and values beyond the last index keep using that one.
        std::vector<Event> indices, values;
        std::vector<juce::String> changes;   ///< what plugin_paramChanged hears, in order
        // The index the block still holds once the case is over. It is checked at the end of the
        // loop by sending a value on its own.
        int currentIndexAfter;
    };
    const Case cases[] = {
        { "two values with index 3", { { 0, 3 } }, { { 0, 0.25 }, { 5, 0.75 } }, { "changed 3 0.25", "changed 3 0.75" }, 3 },
        { "index 200 is 126", { { 0, 200 } }, { { 0, 0.25 } }, { "changed 126 0.25" }, 126 },
        { "index -5 is 0", { { 0, -5 } }, { { 0, 0.75 } }, { "changed 0 0.75" }, 0 },
        { "value 1.7 is 1", { { 0, 7.9 } }, { { 0, 1.7 } }, { "changed 7 1" }, 7 },
        { "value -2 is 0", { { 0, 8 } }, { { 0, -2 } }, { "changed 8 0" }, 8 },
        { "no index: the last one received", {}, { { 3, 0.25 } }, { "changed 8 0.25" }, 8 },
        { "fewer indices: the last one", { { 0, 1 }, { 1, 2 } }, { { 0, 0.25 }, { 1, 0.5 }, { 2, 0.75 } },
          { "changed 1 0.25", "changed 2 0.5", "changed 2 0.75" }, 2 },
        { "positions do not pair, order does", { { 40, 4 }, { 41, 5 } }, { { 0, 0.25 }, { 63, 0.75 } },
          { "changed 4 0.25", "changed 5 0.75" }, 5 },
        { "indices alone only move the index", { { 0, 11 } }, {}, {}, 11 },
        { "then values without index use it", {}, { { 0, 0.25 } }, { "changed 11 0.25" }, 11 },
    };

    auto block = makeBlockRunning (listeningScript);
    BlockPorts ports;
    // Uses up the report of all 127 parameters. Otherwise it would come out in the first case,
    // which expects no report in the block that brings the values.
    ports.process (*block);   // the first report
    block->getHost().clearLog();

    for (auto& c : cases)
    {
        ports.clearValues();
        // add() takes the value first and the position second, the reverse of the order in Event.
        for (auto& e : c.indices)
            ports.values[0].add (e.value, e.position);
        for (auto& e : c.values)
            ports.values[1].add (e.value, e.position);
        ports.process (*block);
        // Reports are written before the value inputs are applied, so a change that arrives in
        // this block has to wait for the next one.
        EXPECT_TRUE (ports.reported().empty()) << c.what << ": reported in the same block";

        EXPECT_EQ (logOf (*block), juce::StringArray (c.changes.data(), (int) c.changes.size())) << c.what;
        block->getHost().clearLog();

        // The next block reports the final values of what changed.
        ports.clearValues();
        ports.process (*block);
        // Later lines overwrite earlier ones for the same index, and the map sorts by index, which
        // is how the block reports. With indices 1, 2 and values 0.25, 0.5, 0.75 the script hears
        // parameter 2 twice, but the map holds 1 = 0.25 and 2 = 0.75: two reports, with the last
        // value for parameter 2.
        std::map<int, double> expected;
        for (auto& line : c.changes)
            expected[juce::StringArray::fromTokens (line, " ", {})[1].getIntValue()] = juce::StringArray::fromTokens (line, " ", {})[2].getDoubleValue();
        const auto pairs = ports.reported();
        ASSERT_EQ (pairs.size(), expected.size()) << c.what;
        size_t k = 0;
        for (auto& [index, value] : expected)
        {
            EXPECT_EQ (pairs[k].index, index) << c.what;
            EXPECT_EQ (pairs[k].value, value) << c.what;
            // The k-th report sits on sample k, whatever its index and wherever the input was. A
            // single change to parameter 126 is thus reported at sample 0.
            EXPECT_EQ (pairs[k].indexPosition, (double) k) << c.what;
            ++k;
        }
        block->getHost().clearLog();

        // The index taken for values that come without one.
        ports.clearValues();
        // A value without an index, to show which parameter is current. 0.125 is used in none of
        // the cases, so it is a real change and cannot be mistaken for one of theirs.
        ports.values[1].add (0.125, 0.0);
        ports.process (*block);
        EXPECT_EQ (logOf (*block), juce::StringArray ("changed " + juce::String (c.currentIndexAfter) + " 0.125")) << c.what;
        EXPECT_EQ (block->getParameterValue (c.currentIndexAfter), 0.125) << c.what;
        block->getHost().clearLog();
        // This extra block takes out the report of the 0.125. Left pending, it would show up in
        // the next case's first block and break the check that nothing is reported there.
        ports.clearValues();
        ports.process (*block);
    }
}

TEST_F (LuaScriptBlockTest, ParameterIndicesAreTruncatedAndHeldInRange)
{
    // Fractions are cut off, not rounded, so 126.9 gives 126. In C++ the conversion of a NaN or of
    // a double beyond the range of int is undefined, so NaN, the infinities and 1.0e300 have to be
    // dealt with before the value becomes an int.
    const struct { double in; int out; } cases[] = {
        { 0.0, 0 }, { 0.99, 0 }, { 1.0, 1 }, { 3.7, 3 }, { 126.0, 126 }, { 126.9, 126 }, { 127.0, 126 }, { 200.0, 126 },
        { -0.5, 0 }, { -5.0, 0 }, { std::numeric_limits<double>::quiet_NaN(), 0 },
        { std::numeric_limits<double>::infinity(), 126 }, { -std::numeric_limits<double>::infinity(), 0 }, { 1.0e300, 126 },
    };
    for (auto& c : cases)
        EXPECT_EQ (LuaScriptProcessor::parameterIndexOf (c.in), c.out) << c.in;
}

TEST_F (LuaScriptBlockTest, TheScriptGetsTheBlockInPlaceAndItsChangesAreReportedAtTheNextBlock)
{
    // The added function uses ffi and params without declaring them, so both have to come from
    // gainScript in front of it. In Lua the later definition of a global function replaces an
    // earlier one of the same name.
    auto block = makeBlockRunning (juce::String (gainScript) +
        "function plugin_processBlock (n, channels, midi, playHead, rate)\n"
        "  print ('block ' .. n .. ' ' .. rate .. ' ' .. tostring (midi ~= nil) .. ' ' .. tostring (playHead))\n"
        "  local gain = params[0] * 2\n"
        "  local c = ffi.cast ('float**', channels)\n"
        "  for ch = 0, 1 do local s = c[ch] for i = 0, n - 1 do s[i] = s[i] * gain end end\n"
        "  plugin_setParameter (5, params[0])\n"
        "end\n");
    BlockPorts ports (32);
    // Takes the first full report. The script also sets parameter 5 to 0.5 here, the value it
    // already holds, and that leaves nothing to report: the next block is expected to report
    // parameter 0 alone.
    ports.process (*block);
    ports.clearValues();
    block->getHost().clearLog();

    block->setParameter (0, 0.75f);   // gain 1.5
    // The channels get different levels, 0.25 and 0.5, so swapped or shared channel pointers would
    // show. With a gain of 0.75 * 2 = 1.5 they become 0.375 and 0.75.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 32; ++i)
            ports.audio.setSample (c, i, 0.25f * (float) (c + 1));
    const auto note = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100);
    ports.midi.addEvent (note, 7);
    ports.process (*block);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 32; ++i)
            ASSERT_FLOAT_EQ (ports.audio.getSample (c, i), 0.375f * (float) (c + 1)) << c << " " << i;
    ASSERT_EQ (ports.midi.getNumEvents(), 1);
    for (const auto meta : ports.midi)
    {
        EXPECT_EQ (meta.samplePosition, 7);
        EXPECT_TRUE (meta.getMessage().isNoteOn());
    }
    // One line means one call for the block. The 32 is the length of this buffer, the MIDI pointer
    // is there, and the play head is a null pointer, which is not the same as nil in Lua.
    EXPECT_EQ (logOf (*block), juce::StringArray ("block 32 48000 true userdata: NULL"));

    // The host's change was reported at the start of this block; the script's change at the next.
    auto pairs = ports.reported();
    ASSERT_EQ (pairs.size(), 1u);
    EXPECT_EQ (pairs[0].index, 0);
    EXPECT_EQ (pairs[0].value, 0.75);
    EXPECT_EQ (block->getParameterValue (5), 0.75);
    ports.clearValues();
    // The script sets parameter 5 to 0.75 again in this call. Only the change made during the
    // block before is reported.
    ports.process (*block);
    pairs = ports.reported();
    ASSERT_EQ (pairs.size(), 1u);
    EXPECT_EQ (pairs[0].index, 5);
    EXPECT_EQ (pairs[0].value, 0.75);
    EXPECT_EQ (pairs[0].indexPosition, 0.0);
}

TEST_F (LuaScriptBlockTest, AFailedScriptPassesAudioAndMidiAndStillReportsParameterChanges)
{
    // The error is raised before the script touches the channels, so the audio has to come out
    // exactly as it went in.
    auto block = makeBlockRunning ("function plugin_processBlock (n, c) error ('broken') end\n");
    block->getHost().clearLog();
    BlockPorts ports (16);
    // In the first round the call itself fails; in the second the script is already stopped when
    // the block starts. Both have to pass the signal and take the parameter change.
    for (int failing = 0; failing < 2; ++failing)
    {
        // 0.25, then 0.5: a new value in both rounds, so the second one has a change to report.
        const float value = 0.25f + 0.25f * (float) failing;
        ports.clearValues();
        ports.midi.clear();
        ports.midi.addEvent (juce::MidiMessage::controllerEvent (2, 7, 99), 3);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 16; ++i)
                ports.audio.setSample (c, i, 0.01f * (float) i - (float) c);
        block->setParameter (9, value);
        ports.process (*block);

        // Compared exactly, with the same expression that filled the buffer. A block that did
        // arithmetic on the samples while passing them could fail here.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 16; ++i)
                ASSERT_EQ (ports.audio.getSample (c, i), 0.01f * (float) i - (float) c);
        ASSERT_EQ (ports.midi.getNumEvents(), 1);
        for (const auto meta : ports.midi)
            EXPECT_TRUE (meta.getMessage().isController());
        EXPECT_FALSE (block->getHost().isReady());

        // The first block reports everything, the second what changed.
        const auto pairs = ports.reported();
        ASSERT_EQ (pairs.size(), failing == 0 ? 127u : 1u);
        // In the full report a parameter's place is its index, so 9 is found at 9. In the second
        // round it is the only entry.
        const auto& reported = pairs[failing == 0 ? 9u : 0u];
        EXPECT_EQ (reported.index, 9);
        EXPECT_EQ (reported.value, (double) value);
    }
    // Two blocks were processed but one error was logged, so a stopped script is not called again.
    const auto log = logOf (*block);
    ASSERT_EQ (log.size(), 1);
    EXPECT_TRUE (log[0].startsWith ("error calling plugin_processBlock() : ")) << log.joinIntoString ("\n");
    EXPECT_TRUE (log[0].contains ("broken"));
}

TEST_F (LuaScriptBlockTest, ARunawayScriptIsStoppedAtTheBlocksBudgetAndTheBlockPasses)
{
    // The audio budget is 5 ms, or the block's own length at the block's rate when longer.
    struct Case { int numSamples; int budgetMs; };
    // 64 samples at 48000 Hz last about 1.3 ms, so the 5 ms minimum applies. 4800 samples last 100
    // ms, and that becomes the budget.
    for (auto c : { Case { 64, 5 }, Case { 4800, 100 } })
    {
        auto block = makeBlockRunning ("function plugin_processBlock (n) while true do end end\n");
        block->prepareToPlay (48000.0, c.numSamples);
        block->getHost().clearLog();
        BlockPorts ports (c.numSamples);
        // Marks the last sample of the second channel and, with the note below, shows that the
        // full block and its MIDI get through after the stop.
        ports.audio.setSample (1, c.numSamples - 1, 0.5f);
        ports.midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        ports.process (*block);

        EXPECT_EQ (ports.audio.getSample (1, c.numSamples - 1), 0.5f) << c.numSamples;
        EXPECT_EQ (ports.midi.getNumEvents(), 1) << c.numSamples;
        EXPECT_FALSE (block->getHost().isReady()) << c.numSamples;
        EXPECT_TRUE (logOf (*block).joinIntoString ("\n").contains ("script stopped: it ran longer than "
                                                                    + juce::String (c.budgetMs) + " ms"))
            << logOf (*block).joinIntoString ("\n");
    }

    // A parameter change has 5 ms whatever the block.
    auto block = makeBlockRunning ("function plugin_paramChanged (i) while true do end end\n");
    block->getHost().clearLog();
    block->setParameter (4, 0.25f);
    // The call returns with the new value stored although the script was stopped while being told
    // about it. The change does not depend on the script's answer.
    EXPECT_EQ (block->getParameterValue (4), 0.25);
    EXPECT_FALSE (block->getHost().isReady());
    EXPECT_TRUE (logOf (*block).joinIntoString ("\n").contains ("plugin_paramChanged() : "));
    EXPECT_TRUE (logOf (*block).joinIntoString ("\n").contains ("ran longer than 5 ms"));
}

TEST_F (LuaScriptBlockTest, TheIndexBasedParameterOperations)
{
    // For indices other than 2 these functions return nothing, which makes the block fall back to
    // its own answer: the value with four decimals as text, and an empty name.
    auto block = makeBlockRunning (
        "function plugin_getParameterName (i) if i == 2 then return 'Cutoff' end end\n"
        "function plugin_getParameterText (i) if i == 2 then return 'two' end end\n"
        "function plugin_paramChanged (i) print ('changed ' .. i) end\n"
        "function plugin_getTailLengthSeconds () return 1.5 end\n");

    EXPECT_EQ (block->getParameterText (0), "0.5000");
    EXPECT_EQ (block->getParameterText (2), "two");
    EXPECT_EQ (block->getParameterName (2), "Cutoff");
    EXPECT_EQ (block->getParameterName (0), "");
    EXPECT_DOUBLE_EQ (block->getTailLengthSeconds(), 1.5);
    block->setParameter (1, 0.123456f);
    EXPECT_EQ (block->getParameterText (1), "0.1235");

    // JUCE 7's parameter objects say the same and set through the same path.
    auto* p = block->getParameters()[2];
    EXPECT_EQ (p->getName (64), "Cutoff");
    EXPECT_EQ (p->getText (p->getValue(), 64), "two");
    // The text is made from the value passed in, 0.25, and not from the 0.5 the parameter holds.
    EXPECT_EQ (block->getParameters()[0]->getText (0.25f, 64), "0.2500");
    // The earlier setParameter() made the script print "changed 1". It is cleared so that the one
    // line expected below comes from the parameter object.
    block->getHost().clearLog();
    block->getParameters()[4]->setValueNotifyingHost (0.75f);
    EXPECT_EQ (block->getParameterValue (4), 0.75);
    EXPECT_EQ (logOf (*block), juce::StringArray ("changed 4"));

    // Index 127 and beyond: nothing there, nothing done.
    block->getHost().clearLog();
    // Parameters start at 0.5, so a 0 here cannot be the value of a neighbour reached by clamping
    // the index.
    EXPECT_EQ (block->getParameter (127), 0.0f);
    EXPECT_EQ (block->getParameter (-1), 0.0f);
    EXPECT_EQ (block->getParameterName (127), "");
    EXPECT_EQ (block->getParameterText (127), "");
    BlockPorts ports;
    // Takes out the first full report, so that anything reported after the two calls below would
    // have to come from them.
    ports.process (*block);
    ports.clearValues();
    block->setParameter (127, 0.25f);
    block->setParameter (-1, 0.25f);
    ports.process (*block);
    EXPECT_TRUE (ports.reported().empty());
    EXPECT_TRUE (logOf (*block).isEmpty()) << logOf (*block).joinIntoString ("\n");

    // Without the script's text the value has four decimals, whatever it is.
    auto plain = makeBlock();
    EXPECT_EQ (plain->getParameterText (0), "0.5000");
    EXPECT_DOUBLE_EQ (plain->getTailLengthSeconds(), 0.0);
}

TEST_F (LuaScriptBlockTest, TheScriptsSetParameterNotifiesTheBlocksListeners)
{
    // Writes each notification as "index=value", so that one comparison covers the number of
    // calls, their order and their contents.
    struct Listener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float v) override { heard.add (juce::String (i) + "=" + juce::String (v)); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        juce::StringArray heard;
    } listener;

    // Of three calls one is heard. The script's 127 is dropped and not held to 126 as at the value
    // port, and 0/0, which is NaN, is dropped although parameterIndexOf() turns NaN into 0.
    auto block = makeBlockRunning ("function plugin_processBlock () plugin_setParameter (6, 0.25) plugin_setParameter (127, 1) plugin_setParameter (0/0, 1) end\n");
    block->addListener (&listener);
    BlockPorts ports;
    ports.process (*block);
    // Taken off straight after the block, with no messages pumped in between. The notification
    // must therefore have come during the processing call itself.
    block->removeListener (&listener);
    EXPECT_EQ (listener.heard, juce::StringArray ("6=0.25"));
}

TEST_F (LuaScriptBlockTest, SetMainHostWindowRecompilesWithTheWindowKnown)
{
    // main_host_window points at a variable that holds the window, so the script reads element 0
    // to see whether it is set. The function prints at every compile, which makes a recompile
    // visible in the log.
    auto block = makeBlockRunning ("local ffi = require ('ffi')\n"
                                   "function script_init () print ('window ' .. tostring (ffi.cast ('void**', main_host_window)[0] ~= nil)) end\n");
    EXPECT_TRUE (logOf (*block).contains ("window false"));
    block->getHost().clearLog();
    // Just an address to compare with. There is no window behind it, so code that used it as a
    // MainHostWindow would read foreign memory.
    int fakeWindow = 0;
    block->setMainHostWindow (reinterpret_cast<MainHostWindow*> (&fakeWindow));
    EXPECT_EQ (logOf (*block), juce::StringArray ({ "compile successful", "window true" }));
    EXPECT_EQ (block->getHost().getMainHostWindow(), reinterpret_cast<MainHostWindow*> (&fakeWindow));

    // Null (shut-down) only forgets the window.
    block->getHost().clearLog();
    block->setMainHostWindow (nullptr);
    EXPECT_TRUE (logOf (*block).isEmpty());
    EXPECT_EQ (block->getHost().getMainHostWindow(), nullptr);
}

TEST_F (LuaScriptBlockTest, TheAudioThreadAllocatesNothingOutsideTheScript)
{
    // The script works on numbers in locals and makes no strings or tables, so the count is not
    // blurred by what a script itself might allocate.
    auto block = makeBlockRunning (
        "local ffi = require ('ffi')\n"
        "local params = ffi.cast ('double*', plugin_params)\n"
        "function plugin_processBlock (n) local x = n * 2 + params[1] end\n"
        "function plugin_paramChanged (i) local y = i + 1 end\n");
    BlockPorts ports;
    ports.process (*block);   // the first report

    int allocations = 0;
    for (int round = 0; round < 20; ++round)
    {
        ports.clearValues();
        ports.values[0].add (3.0, 0.0);
        // With one index and two values both go to parameter 3: first a value that varies with the
        // round, then 0.25. The callback runs and the next round has something to report.
        ports.values[1].add (0.125 * (round % 8), 0.0);
        ports.values[1].add (0.25, 1.0);
        // Set before the counter exists, so what this call allocates is not counted. Reporting the
        // change falls within the measured call.
        block->setParameter (round % 127, 0.75f);
        ports.midi.clear();
        ports.midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        // Created after the ports are filled, because filling them may allocate. It is read
        // directly after the call, before any test macro can add to the count.
        ScopedAllocationCounter counter;
        ports.process (*block);
        allocations += counter.getCount();
    }
    EXPECT_EQ (allocations, 0);
    // A script stopped by an error would also allocate nothing later on. This shows that the zero
    // was measured with the script still running.
    EXPECT_TRUE (block->getHost().isReady());
}

} // namespace
} // namespace brivota::test
