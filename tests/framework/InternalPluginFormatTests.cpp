/*
 * Tests the plug-in format that builds the program's own blocks from a catalogue of names. A class
 * or a hand-written creator is registered under a catalogue name; createBlock finds it, runs it
 * with the format's variable store and prepares the result, and createPluginInstance passes that
 * block or an error to its callback. Listing is separate: addBlockDescriptions appends its rows
 * whether or not their classes are registered. Small block classes defined here borrow catalogue
 * names, and a table of expected rows serves the listing test, while other tests address rows by
 * number.
 */
#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <juce_audio_processors/juce_audio_processors.h>

#include "framework/InternalPlugin.h"
#include "framework/InternalPluginFormat.h"

using brivota::GlobalVariableStore;
using brivota::InternalPlugin;
using brivota::InternalPluginFormat;

namespace
{
//==============================================================================
// Stand-ins for block classes of later layers, registered under catalogue names.

/** A plain block with a static identifier and description, like most block classes. */
class StandInGain : public InternalPlugin
{
public:
    // One value input name and one value output name, in step with the counts of 1 returned by the
    // overrides below.
    StandInGain() : InternalPlugin (getIdentifier(), 0, 1, { "Value In" }, { "Value Out" }, {}, {}) {}

    // registerBlock is called without a name, so the type itself has to supply one. It must be a
    // name from the catalogue, or registration fails.
    static juce::String getIdentifier() { return "Gain"; }
    // Being static, this can describe the block without constructing it. Once the class is
    // registered, the format uses the result for the "Gain" row of its list.
    static juce::PluginDescription getPluginDescription()
    {
        // The two flags say whether the block produces and accepts MIDI, in that order.
        auto d = makeBlockDescription (getIdentifier(), false, false, "Audio");
        d.version = "own";  // tells the class's description from the catalogue's stand-in
        return d;
    }

    int getNumValueInputPorts() const override { return 1; }
    int getNumValueOutputPorts() const override { return 1; }
};

/** An expression block: its constructor takes the catalogue's variable store. */
class StandInExpression : public InternalPlugin
{
public:
    // Takes the store as a parameter because the variables member of the base is not what the
    // constructor relies on: the store has to be there while the block is still being built.
    explicit StandInExpression (GlobalVariableStore* store)
        : InternalPlugin (getIdentifier(), {}, {}, {}, {}), storeAtConstruction (store)
    {
        // The store is usable while the block builds itself (an expression compiler binds to it).
        if (store != nullptr)
            valueSeenAtConstruction = store->getValue ("gx");
    }

    static juce::String getIdentifier() { return "Expression"; }

    // Kept apart from the inherited variables pointer, so that a test can check both against the
    // format's store.
    GlobalVariableStore* storeAtConstruction = nullptr;
    // Stays empty when no store was passed, which a plain double could not tell from a variable
    // that holds 0.
    std::optional<double> valueSeenAtConstruction;
};

/** A block without a static description (its row is built by the catalogue). */
class StandInClock : public InternalPlugin
{
public:
    StandInClock() : InternalPlugin (getIdentifier(), {}, {}, {}, {}) {}
    static juce::String getIdentifier() { return "MIDI Clock"; }
    // Deliberately differs from the catalogue in its version: the text must not turn up in the
    // list, because the catalogue builds the "MIDI Clock" row itself.
    static juce::PluginDescription getPluginDescription()
    {
        auto d = makeBlockDescription (getIdentifier(), true, false, {});
        d.version = "should not be listed";
        return d;
    }
};

// A block that can be created by name but has no row in the list. CategoryFormat further down also
// uses it as the block it makes.
class StandInMidiToGate : public InternalPlugin
{
public:
    StandInMidiToGate() : InternalPlugin (getIdentifier(), {}, {}, {}, {}) {}
    static juce::String getIdentifier() { return "MIDI->Gate"; }
};

/** Creates through the format's createPluginInstance and records what the callback got. */
struct Creation
{
    // Owns the created block, and is null when creation failed.
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::String error;
    // Counted rather than flagged, so that a second callback for one request would be noticed.
    int calls = 0;
    // True only if the callback ran while createPluginInstance was still on the stack.
    bool completedBeforeReturn = false;
    std::thread::id callbackThread;
};

// The lambda writes to local variables by reference, which is valid because the format calls back
// before createPluginInstance returns. The defaults serve tests that do not look at the rate or
// the block size.
Creation createThroughFormat (InternalPluginFormat& format, const juce::PluginDescription& description,
                              double rate = 48000.0, int size = 512)
{
    Creation c;
    // Set right after the call, so the callback sees false when it runs inside the call and true
    // when it runs later.
    bool returned = false;
    format.createPluginInstance (description, rate, size,
                                 [&] (std::unique_ptr<juce::AudioPluginInstance> p, const juce::String& e)
                                 {
                                     ++c.calls;
                                     c.completedBeforeReturn = ! returned;
                                     c.callbackThread = std::this_thread::get_id();
                                     c.instance = std::move (p);
                                     c.error = e;
                                 });
    returned = true;
    return c;
}

// Fills in only the text fields and leaves uniqueId at its default, so the tests that create from
// such a description also show that creation goes by name and not by identifier.
juce::PluginDescription describe (const juce::String& name, const juce::String& category = {})
{
    juce::PluginDescription d;
    d.name = name;
    d.category = category;
    d.pluginFormatName = "Internal";
    d.fileOrIdentifier = name;
    return d;
}

// 32-bit h = 31 h + c over the characters, the identifier of a description.
int nameHash (const juce::String& text)
{
    // Unsigned arithmetic wraps on overflow, which is defined, and only the final value is turned
    // into the signed type of uniqueId. For "ab": 97, then 31 * 97 + 98 = 3105.
    std::uint32_t h = 0;
    // getAndAdvance steps over whole characters, not UTF-8 bytes, and an empty text gives 0.
    for (auto t = text.getCharPointer(); ! t.isEmpty();)
        h = 31u * h + (std::uint32_t) t.getAndAdvance();
    return (int) h;
}
} // namespace

//==============================================================================
TEST (InternalPluginFormat, PluginFormatAnswers)
{
    // The application properties are optional: a format built with null still answers queries,
    // lists and creates blocks.
    InternalPluginFormat format (nullptr);
    // Going through the base class tests the virtual interface that JUCE's own plug-in code calls.
    juce::AudioPluginFormat& base = format;

    EXPECT_EQ (base.getName(), "Internal");
    juce::OwnedArray<juce::PluginDescription> found;
    // A file scan finds nothing even for a catalogue name. Descriptions come from
    // addBlockDescriptions instead.
    base.findAllTypesForFile (found, "Gain");
    EXPECT_EQ (found.size(), 0);
    // JUCE's format manager asks this, along with the format's name, when it looks for the format
    // of a description. A refusal would keep it from creating blocks.
    EXPECT_TRUE (base.fileMightContainThisPluginType ("anything"));
    EXPECT_EQ (base.getNameOfPluginFromIdentifier ("MIDI Map"), "MIDI Map");
    EXPECT_FALSE (base.pluginNeedsRescanning (describe ("Gain")));
    EXPECT_TRUE (base.doesPluginStillExist (describe ("Gain")));
    EXPECT_FALSE (base.canScanForPlugins());
    EXPECT_TRUE (base.isTrivialToScan());
    // Even an explicit path yields no candidates, as blocks are not files.
    EXPECT_TRUE (base.searchPathsForPlugins (juce::FileSearchPath ("/tmp"), true, true).isEmpty());
    EXPECT_EQ (base.getDefaultLocationsToSearch().getNumPaths(), 0);
    // JUCE's blocking creation call refuses on the message thread when this is true, so false is
    // needed for blocks to be made there.
    EXPECT_FALSE (base.requiresUnblockedMessageThreadDuringCreation (describe ("Gain")));
}

TEST (InternalPluginFormat, OwnsAFreshVariableStore)
{
    InternalPluginFormat format (nullptr);
    EXPECT_EQ (format.variables.getValue ("ga"), 0.0);
    EXPECT_EQ (format.variables.getValue ("gz"), 0.0);
    ASSERT_EQ (format.variables.gvectors.size(), 128u);
    for (const auto& v : format.variables.gvectors)
    {
        ASSERT_EQ (v.size(), 1024u);
        // Counting the zeros and expecting the full length checks the whole vector with one
        // assertion.
        EXPECT_EQ (std::count (v.begin(), v.end(), 0.0), 1024);
    }
}

//==============================================================================
TEST (InternalPluginFormat, FactoryKnowsTheNamesInItsOrder)
{
    // This is the factory's order, not the order of the list: the factory starts with "MIDI Merger
    // 2x1", the list with "MIDI Ch Filter". It also holds "MIDI->Gate", which the list leaves out,
    // hence 96 names against 95 rows.
    const juce::StringArray expected {
        "MIDI Merger 2x1", "MIDI Merger 4x1", "MIDI Merger 8x1", "MIDI Splitter 1x2", "MIDI Splitter 1x4",
        "MIDI Splitter 1x8", "MIDI Transposer Up", "MIDI Transposer Down", "MIDI Ch Splitter", "MIDI Ch Filter",
        "MIDI Ch Remap", "MIDI Filter", "MIDI Random Generator", "MIDI Expression", "MIDI Script",
        "MIDI Notes Filter", "MIDI Velocity Amplifier", "MIDI Keyboard", "MIDI SysEx Operator", "MIDI Delay",
        "MIDI Player", "MIDI Curve", "MIDI Controller", "MIDI Zones", "MIDI Map", "MIDI Patchbay 4x4",
        "MIDI Patchbay 8x8", "MIDI Send Message", "MIDI Program", "MIDI Clock", "MIDI Transport",
        "MIDI Store\\Recall", "MIDI Buffer", "MIDI Monitor", "Time Display", "Macro Input (MIDI)",
        "Macro Output (MIDI)", "Macro Input (Audio)", "Macro Output (Audio)", "Macro Input (Value)",
        "Macro Output (Value)", "Macro", "Send", "Receive", "MIDI (N)RPN", "Switch 1->2", "Switch 2->1", "Gate",
        "Auto Mixer 4m->1m", "Auto Mixer 4s->1s", "Auto Mixer 8m->1m", "Auto Mixer 8s->1s",
        "Auto Mixer 16m->1m", "Auto Mixer 16s->1s", "Click", "Gain", "Noise", "Wave Gen", "ADSR", "Abs",
        "Unpack MIDI", "Pack MIDI", "Add", "Constant", "MIDI Trigger", "Audio->Value", "Iterator", "Readout",
        "Subtract", "Divide", "Multiply", "Expression", "Read Variable", "Write Variable", "Accumulator",
        "Fun1", "Fun2", "Selector", "Distributor", "MIDI->Gate", "Trigger", "Smoother", "Random", "Clock",
        "Script", "Conditional Gate", "Buffer", "Geiger", "Monitor\\Debugger", "Slider", "Knob", "Button",
        "Grid", "Display", "Meter", "LUA Script"
    };

    const auto names = InternalPluginFormat::getFactoryNames();
    // Asserted before the loop, so that a different length ends the test instead of comparing
    // shifted entries.
    ASSERT_EQ (names.size(), 96);
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ (names[i], expected[i]) << "factory entry " << i;
}

//==============================================================================
// The listed blocks: name, category argument (empty = default rule), category shown, flags.
struct ListedBlock
{
    const char* name;
    // What is passed to makeBlockDescription. When empty, the category follows from the flags:
    // producing and accepting MIDI gives "MIDI Transformer", only producing it gives "MIDI
    // Generator".
    const char* categoryArgument;
    // What the description ends up showing. It differs from the argument only in the rows that
    // leave the argument empty.
    const char* category;
    bool producesMidi;
    bool acceptsMidi;
};

// Order matters: row i is expected at position i of a list that started empty. Tests below rely on
// fixed positions, 7 for "MIDI Map", 22 for "MIDI Clock", 54 for "Click" and 55 for "Gain", so
// inserting a row before them means changing those numbers too.
static const ListedBlock listedBlocks[] = {
    { "MIDI Ch Filter", "", "MIDI Transformer", true, true },
    { "MIDI Ch Splitter", "", "MIDI Transformer", true, true },
    { "MIDI Ch Remap", "", "MIDI Transformer", true, true },
    { "MIDI Curve", "", "MIDI Transformer", true, true },
    { "MIDI Delay", "", "MIDI Transformer", true, true },
    { "MIDI Expression", "", "MIDI Transformer", true, true },
    { "MIDI Filter", "", "MIDI Transformer", true, true },
    { "MIDI Map", "", "MIDI Transformer", true, true },
    { "MIDI Merger 2x1", "", "MIDI Transformer", true, true },
    { "MIDI Merger 4x1", "", "MIDI Transformer", true, true },
    { "MIDI Merger 8x1", "", "MIDI Transformer", true, true },
    { "MIDI Notes Filter", "", "MIDI Transformer", true, true },
    { "MIDI Script", "", "MIDI Transformer", true, true },
    { "MIDI Splitter 1x2", "", "MIDI Transformer", true, true },
    { "MIDI Splitter 1x4", "", "MIDI Transformer", true, true },
    { "MIDI Splitter 1x8", "", "MIDI Transformer", true, true },
    { "MIDI Transposer Down", "", "MIDI Transformer", true, true },
    { "MIDI Transposer Up", "", "MIDI Transformer", true, true },
    { "MIDI Velocity Amplifier", "", "MIDI Transformer", true, true },
    { "MIDI Zones", "", "MIDI Transformer", true, true },
    { "MIDI Patchbay 4x4", "", "MIDI Transformer", true, true },
    { "MIDI Patchbay 8x8", "", "MIDI Transformer", true, true },
    { "MIDI Clock", "", "MIDI Generator", true, false },
    { "MIDI Controller", "MIDI Generator", "MIDI Generator", true, true },
    { "MIDI Keyboard", "MIDI Generator", "MIDI Generator", true, true },
    { "MIDI Player", "MIDI Generator", "MIDI Generator", true, true },
    { "MIDI Program", "MIDI Generator", "MIDI Generator", true, true },
    { "MIDI Random Generator", "MIDI Generator", "MIDI Generator", true, true },
    { "MIDI Send Message", "MIDI Generator", "MIDI Generator", true, true },
    { "MIDI SysEx Operator", "MIDI Generator", "MIDI Generator", true, true },
    { "MIDI Transport", "", "MIDI Generator", true, false },
    { "MIDI Store\\Recall", "MIDI Generator", "MIDI Generator", true, true },
    { "MIDI (N)RPN", "MIDI Generator", "MIDI Generator", true, true },
    { "MIDI Buffer", "", "MIDI Transformer", true, true },
    { "MIDI Monitor", "MIDI Monitor", "MIDI Monitor", true, true },
    { "Time Display", "Panel", "Panel", false, false },
    { "Macro Input (MIDI)", "Macro", "Macro", true, true },
    { "Macro Output (MIDI)", "Macro", "Macro", true, true },
    { "Macro Input (Audio)", "Macro", "Macro", false, false },
    { "Macro Output (Audio)", "Macro", "Macro", false, false },
    { "Macro Input (Value)", "Macro", "Macro", false, false },
    { "Macro Output (Value)", "Macro", "Macro", false, false },
    { "Macro", "Macro", "Macro", false, false },
    { "Send", "Teleport", "Teleport", false, false },
    { "Receive", "Teleport", "Teleport", false, false },
    { "Switch 1->2", "MIDI Logic", "MIDI Logic", true, true },
    { "Switch 2->1", "MIDI Logic", "MIDI Logic", true, true },
    { "Gate", "MIDI Logic", "MIDI Logic", true, true },
    { "Auto Mixer 4m->1m", "Audio", "Audio", false, false },
    { "Auto Mixer 4s->1s", "Audio", "Audio", false, false },
    { "Auto Mixer 8m->1m", "Audio", "Audio", false, false },
    { "Auto Mixer 8s->1s", "Audio", "Audio", false, false },
    { "Auto Mixer 16m->1m", "Audio", "Audio", false, false },
    { "Auto Mixer 16s->1s", "Audio", "Audio", false, false },
    { "Click", "Audio", "Audio", false, false },
    { "Gain", "Audio", "Audio", false, false },
    { "Noise", "DSP", "DSP", false, false },
    { "Wave Gen", "DSP", "DSP", false, false },
    { "ADSR", "DSP", "DSP", false, false },
    { "Abs", "Events", "Events", false, false },
    { "Add", "Events", "Events", false, false },
    { "Pack MIDI", "Events", "Events", true, false },
    { "Unpack MIDI", "Events", "Events", false, true },
    { "Constant", "Events", "Events", false, false },
    { "MIDI Trigger", "Events", "Events", true, true },
    { "Audio->Value", "Universal", "Universal", false, false },
    { "Iterator", "Events", "Events", false, false },
    { "Readout", "Events", "Events", false, false },
    { "Subtract", "Events", "Events", false, false },
    { "Divide", "Events", "Events", false, false },
    { "Multiply", "Events", "Events", false, false },
    { "Expression", "Events", "Events", false, false },
    { "Read Variable", "Events", "Events", false, false },
    { "Write Variable", "Events", "Events", false, false },
    { "Accumulator", "Events", "Events", false, false },
    { "Fun1", "Universal", "Universal", false, false },
    { "Fun2", "Universal", "Universal", false, false },
    { "Selector", "Universal", "Universal", false, false },
    { "Distributor", "Universal", "Universal", false, false },
    { "Trigger", "Events", "Events", false, false },
    { "Smoother", "Universal", "Universal", false, false },
    { "Random", "Events", "Events", false, false },
    { "Clock", "Events", "Events", false, false },
    { "Script", "Events", "Events", true, false },
    { "Conditional Gate", "Universal", "Universal", false, false },
    { "Buffer", "Events", "Events", false, false },
    { "Geiger", "Events", "Events", false, false },
    { "Monitor\\Debugger", "Events", "Events", false, false },
    { "Slider", "Panel", "Panel", false, false },
    { "Knob", "Panel", "Panel", false, false },
    { "Button", "Panel", "Panel", false, false },
    { "Grid", "Panel", "Panel", false, false },
    { "Display", "Panel", "Panel", false, false },
    { "Meter", "Panel", "Panel", false, false },
    { "LUA Script", "Core", "Core", true, true },
};

TEST (InternalPluginFormat, ListsTheNinetyFiveBlocksInOrder)
{
    InternalPluginFormat format (nullptr);
    juce::OwnedArray<juce::PluginDescription> list;
    // The array takes ownership of the new object. Starting with one entry shows that the format
    // appends and neither clears nor reorders what is there.
    list.add (new juce::PluginDescription (describe ("already there")));
    format.addBlockDescriptions (list);

    ASSERT_EQ (std::size (listedBlocks), 95u);
    ASSERT_EQ (list.size(), 96) << "appends 95 descriptions after what the list holds";
    EXPECT_EQ (list[0]->name, "already there");

    for (int i = 0; i < 95; ++i)
    {
        const auto& want = listedBlocks[i];
        // Shifted by one because of the entry that was there first.
        const auto& d = *list[i + 1];
        SCOPED_TRACE (juce::String ("row ") + juce::String (i + 1) + " " + want.name);

        EXPECT_EQ (d.name, want.name);
        EXPECT_EQ (d.descriptiveName, want.name);
        EXPECT_EQ (d.fileOrIdentifier, want.name);
        EXPECT_EQ (d.pluginFormatName, "Internal");
        EXPECT_EQ (d.category, want.category);
        EXPECT_EQ (d.manufacturerName, "Brivota");
        EXPECT_EQ (d.version, "1.5.2");
        // A block counts as an instrument only if it both produces and accepts MIDI. "MIDI Clock"
        // and "Pack MIDI" only produce it, so theirs is false.
        EXPECT_EQ (d.isInstrument, want.producesMidi && want.acceptsMidi);
        EXPECT_EQ (d.numInputChannels, 0);
        EXPECT_EQ (d.numOutputChannels, 0);
        EXPECT_FALSE (d.hasSharedContainer);

        // The identifier hashes the category argument as passed: default rows hash the name only.
        EXPECT_EQ (d.uniqueId, nameHash (juce::String (want.name) + want.categoryArgument));

        // Builds the same row through the public helper, so the catalogue and the helper cannot
        // drift apart.
        const auto made = InternalPlugin::makeBlockDescription (want.name, want.producesMidi, want.acceptsMidi,
                                                                want.categoryArgument);
        EXPECT_EQ (d.uniqueId, made.uniqueId);
        // Comparing the XML covers the fields that JUCE saves in one step, beyond those checked
        // singly above.
        EXPECT_EQ (d.createXml()->toString(), made.createXml()->toString());
    }
}

TEST (InternalPluginFormat, MidiToGateIsCreatableButNotListed)
{
    InternalPluginFormat format (nullptr);
    // Registration checks the factory's names and not the list, which is why a block without a row
    // is accepted.
    ASSERT_TRUE (format.registerBlock<StandInMidiToGate>());

    juce::OwnedArray<juce::PluginDescription> list;
    format.addBlockDescriptions (list);
    for (auto* d : list)
        EXPECT_NE (d->name, "MIDI->Gate");

    // Creation by name needs neither a row nor a category.
    auto block = format.createBlock ("MIDI->Gate", {}, 44100.0, 256);
    ASSERT_NE (block, nullptr);
    EXPECT_NE (dynamic_cast<StandInMidiToGate*> (block.get()), nullptr);
}

TEST (InternalPluginFormat, RegisteredClassDescribesItsOwnRow)
{
    InternalPluginFormat format (nullptr);
    ASSERT_TRUE (format.registerBlock<StandInGain>());

    juce::OwnedArray<juce::PluginDescription> list;
    format.addBlockDescriptions (list);
    ASSERT_EQ (list.size(), 95);

    // Position 55 is the "Gain" row of listedBlocks. Registering a class changes what the row
    // says, but not where it stands or how many rows there are.
    const auto* gain = list[55];
    ASSERT_EQ (gain->name, "Gain");
    EXPECT_EQ (gain->version, "own");
    EXPECT_EQ (gain->category, "Audio");

    // The neighbouring block has no class registered, so its row keeps the catalogue's version.
    EXPECT_EQ (list[54]->name, "Click");
    EXPECT_EQ (list[54]->version, "1.5.2");
}

TEST (InternalPluginFormat, CatalogueBuiltRowsIgnoreAClassDescription)
{
    InternalPluginFormat format (nullptr);
    // Registration succeeds and the class does have a description; the list simply does not ask
    // for it in this row.
    ASSERT_TRUE (format.registerBlock<StandInClock>());

    juce::OwnedArray<juce::PluginDescription> list;
    format.addBlockDescriptions (list);
    const auto* clock = list[22];
    ASSERT_EQ (clock->name, "MIDI Clock");
    EXPECT_EQ (clock->version, "1.5.2");
    EXPECT_EQ (clock->category, "MIDI Generator");
    // The category is shown although only the name is hashed, so the row was built with an empty
    // category argument.
    EXPECT_EQ (clock->uniqueId, nameHash ("MIDI Clock"));
}

//==============================================================================
TEST (InternalPluginFormat, CreatesARegisteredBlockReadyForTheGraph)
{
    // Declared before the format, so it is destroyed after it; the format and its blocks hold a
    // plain pointer to it.
    juce::ApplicationProperties properties;
    InternalPluginFormat format (&properties);
    ASSERT_TRUE (format.registerBlock<StandInGain>());
    EXPECT_TRUE (format.isRegistered ("Gain"));

    // The category given here is not the one of the "Gain" row, yet the block is created, as the
    // lookup goes by name alone. The odd block size cannot be mistaken for a default.
    auto c = createThroughFormat (format, describe ("Gain", "ignored category"), 44100.0, 333);

    EXPECT_EQ (c.calls, 1);
    EXPECT_TRUE (c.completedBeforeReturn);
    // The callback runs on the caller's thread and is not posted to another one.
    EXPECT_EQ (c.callbackThread, std::this_thread::get_id());
    EXPECT_TRUE (c.error.isEmpty());

    auto* gain = dynamic_cast<StandInGain*> (c.instance.get());
    ASSERT_NE (gain, nullptr);
    EXPECT_EQ (gain->getName(), "Gain");
    // The class sets none of this itself. The format attaches the properties, the store, the rate
    // and the block size before it hands the block over, so a block reaches the callback ready for
    // use.
    EXPECT_EQ (gain->appProperties, &properties);
    EXPECT_EQ (gain->variables, &format.variables);
    EXPECT_EQ (gain->getSampleRate(), 44100.0);
    EXPECT_EQ (gain->getBlockSize(), 333);
}

TEST (InternalPluginFormat, EachCreationIsANewBlock)
{
    InternalPluginFormat format (nullptr);
    format.registerBlock<StandInGain>();

    // Different rates and sizes would reveal a block that is reused or prepared with the values of
    // another request.
    auto a = format.createBlock ("Gain", {}, 48000.0, 64);
    auto b = format.createBlock ("Gain", {}, 96000.0, 128);
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    EXPECT_NE (a.get(), b.get());
    EXPECT_EQ (a->getSampleRate(), 48000.0);
    EXPECT_EQ (b->getSampleRate(), 96000.0);
    EXPECT_EQ (b->getBlockSize(), 128);
}

TEST (InternalPluginFormat, NamesThatCreateNothing)
{
    InternalPluginFormat format (nullptr);
    format.registerBlock<StandInGain>();

    // The second member only labels the case in failure messages.
    struct Case { const char* name; const char* why; };
    const Case cases[] = {
        { "No Such Block", "unknown name" },
        { "gain", "names compare case-sensitively" },
        { "Gain ", "names compare exactly" },
        { "", "empty name" },
        { "MIDI Map", "catalogue name whose class is not registered" },
        { "MIDI->Gate", "unlisted name whose class is not registered" },
    };

    // Both ways in are tried for each name. The callback is still called exactly once and gets a
    // null block with an error text, whereas createBlock reports failure through its null result
    // alone.
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.why);
        auto c = createThroughFormat (format, describe (k.name));
        EXPECT_EQ (c.calls, 1);
        EXPECT_TRUE (c.completedBeforeReturn);
        EXPECT_EQ (c.instance, nullptr);
        EXPECT_EQ (c.error, "Invalid internal filter name");
        EXPECT_EQ (format.createBlock (k.name, {}, 48000.0, 512), nullptr);
    }
}

TEST (InternalPluginFormat, RegisteringANameOutsideTheCatalogueFails)
{
    InternalPluginFormat format (nullptr);
    // The lambda spells out the base class pointer as its return type, since a creator has to
    // return that type and not the concrete block's. The creator itself would work; only the name
    // makes registration fail.
    const bool registered = format.registerCreator ("Not A Block", [] (GlobalVariableStore*)
                                                    { return std::unique_ptr<juce::AudioPluginInstance> (new StandInGain()); });
    EXPECT_FALSE (registered);
    EXPECT_FALSE (format.isRegistered ("Not A Block"));
    // A refused registration leaves nothing behind that could be created later.
    EXPECT_EQ (format.createBlock ("Not A Block", {}, 48000.0, 512), nullptr);
}

TEST (InternalPluginFormat, ExpressionBlocksReceiveTheFormatsStore)
{
    InternalPluginFormat format (nullptr);
    // Written before the block exists, so the constructor can read 7.5 only if it was given this
    // very store.
    format.variables.setValue ("gx", 7.5);
    ASSERT_TRUE (format.registerBlock<StandInExpression>());

    auto block = format.createBlock ("Expression", {}, 48000.0, 512);
    auto* expression = dynamic_cast<StandInExpression*> (block.get());
    ASSERT_NE (expression, nullptr);
    EXPECT_EQ (expression->storeAtConstruction, &format.variables);
    // Asserted first because the next line dereferences the optional.
    ASSERT_TRUE (expression->valueSeenAtConstruction.has_value());
    EXPECT_EQ (*expression->valueSeenAtConstruction, 7.5);
    // The pointer set after construction must agree with the one the constructor received.
    EXPECT_EQ (expression->variables, &format.variables);

    // Each format hands out its own store.
    InternalPluginFormat other (nullptr);
    other.registerBlock<StandInExpression>();
    auto fromOther = other.createBlock ("Expression", {}, 48000.0, 512);
    // The reference form of dynamic_cast throws on a wrong type, so no separate null check of the
    // cast is needed.
    EXPECT_EQ (dynamic_cast<StandInExpression&> (*fromOther).storeAtConstruction, &other.variables);
}

TEST (InternalPluginFormat, HandWrittenCreatorGetsTheStore)
{
    InternalPluginFormat format (nullptr);
    // Outlives the creator that captures it by reference, because the block is made within this
    // test.
    GlobalVariableStore* received = nullptr;
    ASSERT_TRUE (format.registerCreator ("MIDI Script", [&received] (GlobalVariableStore* store)
                                         {
                                             received = store;
                                             // The block calls itself "Expression" but is
                                             // registered as "MIDI Script". The registered name
                                             // picks the creator, and the creator is free to
                                             // choose the class.
                                             return std::unique_ptr<juce::AudioPluginInstance> (new StandInExpression (store));
                                         }));

    auto block = format.createBlock ("MIDI Script", {}, 48000.0, 512);
    ASSERT_NE (block, nullptr);
    EXPECT_EQ (received, &format.variables);
}

TEST (InternalPluginFormat, LaterRegistrationReplacesEarlier)
{
    InternalPluginFormat format (nullptr);
    // Separate counters tell which creator ran, which the resulting blocks could not, as both
    // creators build the same class.
    int firstCalls = 0, secondCalls = 0;
    format.registerCreator ("Gain", [&] (GlobalVariableStore*) { ++firstCalls; return std::unique_ptr<juce::AudioPluginInstance> (new StandInGain()); });
    format.registerCreator ("Gain", [&] (GlobalVariableStore*) { ++secondCalls; return std::unique_ptr<juce::AudioPluginInstance> (new StandInGain()); });

    EXPECT_NE (format.createBlock ("Gain", {}, 48000.0, 512), nullptr);
    // The replaced creator must not run at all, not even to have its result dropped.
    EXPECT_EQ (firstCalls, 0);
    EXPECT_EQ (secondCalls, 1);
}

TEST (InternalPluginFormat, CreatorReturningNothingReportsTheError)
{
    InternalPluginFormat format (nullptr);
    // The name is known and registered, so this reaches the creator. Its null result is reported
    // with the same error as an unknown name.
    format.registerCreator ("Gain", [] (GlobalVariableStore*) { return std::unique_ptr<juce::AudioPluginInstance>(); });

    auto c = createThroughFormat (format, describe ("Gain"));
    EXPECT_EQ (c.instance, nullptr);
    EXPECT_EQ (c.error, "Invalid internal filter name");
}

TEST (InternalPluginFormat, FormatManagerCreatesFromAListedDescription)
{
    // Held by a unique_ptr at first because the manager takes ownership of the formats it is
    // given.
    auto format = std::make_unique<InternalPluginFormat> (nullptr);
    format->registerBlock<StandInGain>();

    juce::OwnedArray<juce::PluginDescription> list;
    // The list has to be built before release() below, after which this pointer no longer refers
    // to the format.
    format->addBlockDescriptions (list);

    juce::AudioPluginFormatManager manager;
    manager.addFormat (format.release());

    // Starts with text so that the check after a successful creation proves it was cleared.
    juce::String error = "not touched";
    // The manager finds the format by comparing the description's pluginFormatName with the
    // format's name, "Internal". The row therefore carries all that is needed to create the block.
    auto gain = manager.createPluginInstance (*list[55], 22050.0, 100, error);
    ASSERT_NE (gain, nullptr);
    EXPECT_TRUE (error.isEmpty());
    EXPECT_EQ (gain->getName(), "Gain");
    EXPECT_EQ (gain->getSampleRate(), 22050.0);

    // Position 7 is "MIDI Map", which is listed without a registered class. A row in the list is
    // no promise that its block can be created, and the error text passes through the manager
    // unchanged.
    auto map = manager.createPluginInstance (*list[7], 22050.0, 100, error);
    EXPECT_EQ (map, nullptr);
    EXPECT_EQ (error, "Invalid internal filter name");
}

namespace
{
/** A derived format that decides by category, as the I/O format does. */
class CategoryFormat : public InternalPluginFormat
{
public:
    CategoryFormat() : InternalPluginFormat (nullptr) {}

    juce::String getName() const override { return "Category"; }

    // Replaces the catalogue lookup entirely, so neither names nor registrations play a part.
    // Returning null is how an override refuses; the base class turns that into the error for the
    // callback.
    std::unique_ptr<juce::AudioPluginInstance> createBlock (const juce::String& name, const juce::String& category,
                                                            double rate, int size) override
    {
        // Noted before the decision, so refused requests are recorded as well.
        seen.add (name + "|" + category);
        if (category != "Made Here")
            return {};

        auto block = std::make_unique<StandInMidiToGate>();
        // The base version of createBlock is not called here, so the override has to set the rate
        // and block size itself.
        block->setRateAndBufferSizeDetails (rate, size);
        return block;
    }

    juce::StringArray seen;
};
} // namespace

TEST (InternalPluginFormat, DerivedFormatDecidesThroughCreateBlock)
{
    CategoryFormat format;

    // "Port 1" is not a catalogue name. That it still gives a block shows the decision was left to
    // the override.
    auto made = createThroughFormat (format, describe ("Port 1", "Made Here"), 48000.0, 32);
    ASSERT_NE (made.instance, nullptr);
    EXPECT_TRUE (made.error.isEmpty());
    EXPECT_EQ (made.instance->getBlockSize(), 32);

    auto refused = createThroughFormat (format, describe ("Port 1", "Elsewhere"));
    EXPECT_EQ (refused.instance, nullptr);
    EXPECT_EQ (refused.error, "Invalid internal filter name");

    // Comparing the whole list also shows that each request calls createBlock once, with the name
    // and category passed on unchanged.
    EXPECT_EQ (format.seen, juce::StringArray ({ "Port 1|Made Here", "Port 1|Elsewhere" }));
}

//==============================================================================
TEST (InternalPluginFormat, HelpTextCases)
{
    // Shared wording for the block that sends its message on a button press or a trigger.
    const juce::String sendOnTrigger =
        "Sends defined MIDI message when the 'Send' button is pressed or any message appears on the trigger input";

    struct Case { const char* name; const char* category; juce::String expected; };
    // The rows follow the order of the decision. A category of exactly "MIDI Input" or "MIDI
    // Output" is itself the answer, even for "MIDI Merger 2x1". Otherwise the name is looked up,
    // and a name without an entry is returned as it is. "midi input" in lower case does not count
    // as a device category.
    const Case cases[] = {
        { "MIDI Merger 2x1", "MIDI Transformer", "A 2-to-1 MIDI merging box" },
        { "MIDI Merger 4x1", "", "A 4-to-1 MIDI merging box" },
        { "MIDI Splitter 1x2", "", "A 1-to-2 MIDI splitter box" },
        { "MIDI Splitter 1x4", "", "A 1-to-4 MIDI splitter box" },
        { "MIDI Patchbay 4x4", "", "A 4x4 MIDI patching box" },
        { "MIDI Patchbay 8x8", "", "An 8x8 MIDI patching box" },
        { "MIDI Ch Remap", "", "Replaces incoming MIDI messages channel numbers as per the defined mapping" },
        { "MIDI Buffer", "", "Puts incoming MIDI messages into local buffer delaying them by specified number of samples, incoming trigger messages, processing block calls or time" },
        { "Gain", "Audio", "Gain" },
        { "Pack MIDI", "", "Allows building channel MIDI messages from values as [16*Status+Channel,Data1,Data2]. For Status, use decimal values: 8 for note off, 9 for note on, 10 (=0xA) for poly aftertouch, 11 (=0xB) for control change, 12 (=0xC) for program change messages etc." },
        { "Expression", "", "ExprTk expression is evaluated on incoming trigger message and the output is generated. Inputs can be used as in1, ..., in8 variables inside the expression script" },
        { "MIDI Script", "MIDI Transformer", "It allows writing scripts using ExprTk syntax and functions. Scripts can be also saved and restored" },
        { "Script", "Events", "It allows writing scripts using ExprTk syntax and functions. Scripts can be also saved and restored. ExprTk script is evaluated on incoming trigger message and the output is generated. Inputs can be used as in1, ..., in8 variables inside the expression script" },
        { "LUA Script", "Core", "LUA MIDI and audio processor" },
        { "MIDI (N)RPN", "", sendOnTrigger },
        // The MIDI gate sends nothing of its own: its text says what it passes.
        { "Gate", "MIDI Logic", "Passes the incoming MIDI messages of a processing block only when one of them matches the set type, channel and data ranges" },
        // No entry: the name itself.
        { "Wave Gen", "DSP", "Wave Gen" },
        { "Add", "", "Add" },
        { "Constant", "", "Constant" },
        { "Some Plug-in", "Synth", "Some Plug-in" },
        // Device nodes show their category, whatever the name.
        { "Port 1", "MIDI Input", "MIDI Input" },
        { "Port 1", "MIDI Output", "MIDI Output" },
        { "MIDI Merger 2x1", "MIDI Input", "MIDI Input" },
        // Other I/O categories go through the table.
        { "Audio Input", "Audio Input", "Audio Input" },
        { "MIDI Map", "midi input", InternalPluginFormat::getBlockHelpText ("MIDI Map", {}) },
    };

    for (const auto& k : cases)
        EXPECT_EQ (InternalPluginFormat::getBlockHelpText (k.name, k.category), k.expected)
            << k.name << " / " << k.category;

    // The last row above takes its expected text from the function itself, so this makes sure that
    // text is not merely the category.
    EXPECT_NE (InternalPluginFormat::getBlockHelpText ("MIDI Map", {}), "midi input");
}

TEST (InternalPluginFormat, HelpTableHasAnEntryForEveryBlockButThree)
{
    // These blocks have an entry with an empty text. That is not the same as having no entry,
    // since an empty text is returned as it stands and does not fall back to the name.
    const juce::StringArray emptyTexts { "Time Display", "MIDI Store\\Recall", "Switch 1->2", "Switch 2->1",
                                         "Unpack MIDI", "Audio->Value", "Iterator", "Accumulator", "MIDI->Gate",
                                         "Monitor\\Debugger", "Slider", "Knob", "Button", "Grid", "Display", "Meter" };
    // Only these fall back to their own name. A new block added without a help text would fail the
    // last branch below until it is given one or is named here.
    const juce::StringArray withoutEntry { "Wave Gen", "Add", "Constant" };

    for (const auto& name : InternalPluginFormat::getFactoryNames())
    {
        // The empty category keeps the device rule out of the way, so the table alone decides.
        const auto text = InternalPluginFormat::getBlockHelpText (name, {});
        SCOPED_TRACE (name);

        if (emptyTexts.contains (name))
            EXPECT_TRUE (text.isEmpty());
        else if (withoutEntry.contains (name) || name == "Gain")
            EXPECT_EQ (text, name);
        else
        {
            // A real sentence, not the name fallback.
            EXPECT_NE (text, name);
            // With 16 empty texts, 3 names without an entry and "Gain", whose text equals its
            // name, 76 of the 96 names reach this check.
            EXPECT_GT (text.length(), 10);
        }
    }
}
