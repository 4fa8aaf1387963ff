// The test plug-ins as a host finds them: scanned from their bundles, loaded and run.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "plugins/TestInstrument.h"
#include "plugins/TestPlugins.h"

using namespace brivota::test;

namespace
{
// Expects exactly one type in the bundle. EXPECT_EQ records a failure without leaving the
// function, so the empty case still needs handling: an empty description goes back instead of a
// null being dereferenced.
juce::PluginDescription scanOne (const juce::File& bundle)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());
    EXPECT_EQ (found.size(), 1) << bundle.getFullPathName();
    return found.isEmpty() ? juce::PluginDescription() : *found.getFirst();
}

// Returns null when the host cannot create the plug-in, after recording its error text. ASSERT
// macros need a void function, so the stopping check is left to the callers, which use ASSERT_NE
// before touching the instance.
std::unique_ptr<juce::AudioPluginInstance> load (const juce::PluginDescription& d, double rate = 44100.0, int block = 512)
{
    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription (d, rate, block, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

// Lists the names in the host's parameter order, cut to 64 characters like those findParameter
// compares.
juce::StringArray parameterNames (juce::AudioProcessor& p)
{
    juce::StringArray names;
    for (auto* parameter : p.getParameters())
        names.add (parameter->getName (64));
    return names;
}

// Returns the first parameter with exactly this name, or null. The processor owns it, so the
// pointer is good only while the instance lives.
juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& p, const juce::String& name)
{
    for (auto* parameter : p.getParameters())
        if (parameter->getName (64) == name)
            return parameter;
    return nullptr;
}
} // namespace

TEST (TestPlugins, AScanOfTheFolderFindsTheThreeBundles)
{
    juce::VST3PluginFormat format;
    juce::FileSearchPath path (plugins::folder().getFullPathName());
    // The first false keeps the search out of subfolders, the second leaves out plug-ins that need
    // asynchronous creation.
    auto files = format.searchPathsForPlugins (path, false, false);
    // A folder is read in no fixed order, while the comparison below depends on order. A new
    // bundle must therefore be added to the expected list where this case-blind sort would put it.
    files.sort (true);
    juce::StringArray expected;
    for (auto& bundle : { plugins::instrument(), plugins::midiEffect(), plugins::plain() })
        expected.add (bundle.getFullPathName());
    EXPECT_EQ (files, expected);
}

TEST (TestPlugins, DescriptionsAsScanned)
{
    struct Case { juce::File bundle; const char* name; bool instrument; int ins, outs; };
    // The channel counts are totals over the buses: the instrument's 4 outputs are the stereo
    // pairs Main and Aux, and its 2 inputs are one stereo bus.
    const Case cases[] = {
        { plugins::midiEffect(), plugins::midiEffectName, false, 0, 0 },
        { plugins::instrument(), plugins::instrumentName, true, 2, 4 },
        { plugins::plain(), plugins::plainName, false, 0, 2 },
    };

    for (auto& c : cases)
    {
        const auto d = scanOne (c.bundle);
        EXPECT_EQ (d.name, c.name);
        EXPECT_EQ (d.pluginFormatName, "VST3");
        EXPECT_EQ (d.manufacturerName, "Brivota Test");
        EXPECT_EQ (d.isInstrument, c.instrument) << c.name;
        EXPECT_EQ (d.numInputChannels, c.ins) << c.name;
        EXPECT_EQ (d.numOutputChannels, c.outs) << c.name;
        EXPECT_EQ (d.fileOrIdentifier, c.bundle.getFullPathName());
    }
}

TEST (TestPlugins, TheMidiEffectHasTwelveParametersThreeProgramsAndAnEditor)
{
    auto effect = load (scanOne (plugins::midiEffect()));
    ASSERT_NE (effect, nullptr);

    auto names = parameterNames (*effect);
    juce::StringArray own { "Transpose" };
    for (int i = 2; i <= 12; ++i)
        own.add ("Param " + juce::String (i));
    // Looks names up wherever they stand, so the position of the wrapper's parameters does not
    // matter. The count below then rules out extras: 12 + 2 = 14.
    for (auto& name : own)
        EXPECT_TRUE (names.contains (name)) << name;
    // Besides its own twelve, a host sees only the wrapper's program and bypass parameters.
    EXPECT_EQ (names.size(), 14) << names.joinIntoString (", ");

    EXPECT_EQ (effect->getNumPrograms(), 3);
    EXPECT_EQ (effect->getProgramName (0), "First");
    // The middle program has no visible name; trimming also accepts one made of spaces.
    EXPECT_EQ (effect->getProgramName (1).trim(), "");
    EXPECT_EQ (effect->getProgramName (2), "Third");
    EXPECT_TRUE (effect->hasEditor());
    EXPECT_TRUE (effect->acceptsMidi());
    EXPECT_TRUE (effect->producesMidi());
    EXPECT_EQ (effect->getTotalNumInputChannels() + effect->getTotalNumOutputChannels(), 0);
}

TEST (TestPlugins, TheMidiEffectTransposesNotes)
{
    auto effect = load (scanOne (plugins::midiEffect()));
    ASSERT_NE (effect, nullptr);
    auto* transpose = findParameter (*effect, "Transpose");
    ASSERT_NE (transpose, nullptr);
    // A host sets parameters as 0 to 1, so +5 semitones over a range of 24 becomes 17 / 24, about
    // 0.708, and note 60 should come out as 65.
    transpose->setValueNotifyingHost ((5.0f + 12.0f) / 24.0f);   // -12..12

    effect->prepareToPlay (44100.0, 256);
    // The effect has no audio channels, yet the buffer's 256 samples still give the block its
    // length, which has to cover the events at 10 and 20.
    juce::AudioBuffer<float> audio (0, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 10);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 20);
    // The one MIDI buffer is both input and output: after this call it holds what the effect
    // produced.
    effect->processBlock (audio, midi);
    effect->releaseResources();

    juce::Array<int> notes;
    for (const auto meta : midi)
        notes.add (meta.getMessage().getNoteNumber());
    // The note-off must move along with the note-on, or the transposed note would never be
    // released.
    EXPECT_EQ (notes, juce::Array<int> ({ 65, 65 }));
}

TEST (TestPlugins, TheInstrumentSoundsOnEveryEnabledOutputChannel)
{
    auto synth = load (scanOne (plugins::instrument()));
    ASSERT_NE (synth, nullptr);
    EXPECT_EQ (synth->getBusCount (true), 1);
    EXPECT_EQ (synth->getBusCount (false), 2);
    EXPECT_EQ (synth->getBus (false, 0)->getName(), "Main");
    EXPECT_EQ (synth->getBus (false, 1)->getName(), "Aux");

    synth->prepareToPlay (44100.0, 512);
    // Inputs and outputs share the buffer's channels: outputs "Main" 0-1 and "Aux" 2-3.
    juce::AudioBuffer<float> audio (4, 512);
    // A new AudioBuffer holds undefined samples, and channels 0-1 also carry the input. Clearing
    // them means silence goes in and the level measured below comes from the instrument alone.
    audio.clear();
    juce::MidiBuffer midi;
    synth->processBlock (audio, midi);
    synth->releaseResources();
    // The MIDI buffer is empty, so the instrument has to sound without a note. getMagnitude gives
    // the block's peak, accepted from 0.24 to 0.26.
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR (audio.getMagnitude (c, 0, 512), 0.25f, 0.01f) << "output channel " << c;
}

TEST (TestPlugins, TheInstrumentsBusesSwitchOffAndGoMono)
{
    auto synth = load (scanOne (plugins::instrument()));
    ASSERT_NE (synth, nullptr);

    auto* aux = synth->getBus (false, 1);
    auto* main = synth->getBus (false, 0);
    auto* sidechain = synth->getBus (true, 0);

    // The layouts change before any prepareToPlay, since a processor must not be prepared while
    // its buses change.
    EXPECT_TRUE (aux->setCurrentLayout (juce::AudioChannelSet::disabled()));
    EXPECT_FALSE (aux->isEnabled());
    EXPECT_TRUE (sidechain->setCurrentLayout (juce::AudioChannelSet::mono()));
    EXPECT_EQ (sidechain->getNumberOfChannels(), 1);
    // A refused layout must not get in the way of the next request: 5.1 fails, then mono goes
    // through on the same bus.
    EXPECT_FALSE (main->setCurrentLayout (juce::AudioChannelSet::create5point1()));
    EXPECT_TRUE (main->setCurrentLayout (juce::AudioChannelSet::mono()));
    // With Aux off and Main mono the outputs add up to 0 + 1; the mono sidechain is the single
    // input.
    EXPECT_EQ (synth->getTotalNumOutputChannels(), 1);
    EXPECT_EQ (synth->getTotalNumInputChannels(), 1);
    // enable() brings back the layout the bus had before it was switched off, here stereo.
    EXPECT_TRUE (aux->enable());
    EXPECT_EQ (aux->getCurrentLayout(), juce::AudioChannelSet::stereo());
}

TEST (TestPlugins, ThePlainPluginHasOneStereoOutputAndAnEditor)
{
    auto plain = load (scanOne (plugins::plain()));
    ASSERT_NE (plain, nullptr);
    EXPECT_EQ (plain->getBusCount (true), 0);
    EXPECT_EQ (plain->getBusCount (false), 1);
    EXPECT_EQ (plain->getTotalNumOutputChannels(), 2);
    EXPECT_TRUE (plain->hasEditor());
    EXPECT_FALSE (plain->acceptsMidi());
}

TEST (TestPlugins, InProcessTheInstrumentAddsAndRemovesBusesAndKeepsItsMainOutput)
{
    // Made directly rather than loaded as a VST3, so the bus calls reach the processor's own rules
    // with no wrapper in between.
    TestInstrument synth;
    EXPECT_FALSE (synth.getBus (false, 0)->setCurrentLayout (juce::AudioChannelSet::disabled()));
    EXPECT_TRUE (synth.getBus (false, 1)->setCurrentLayout (juce::AudioChannelSet::disabled()));

    // The instrument starts with two outputs, so the first added bus makes three. A disabled Aux
    // still counts as a bus.
    for (int count = 3; count <= TestInstrument::maxOutputBuses; ++count)
    {
        EXPECT_TRUE (synth.addBus (false));
        EXPECT_EQ (synth.getBusCount (false), count);
    }
    EXPECT_FALSE (synth.canAddBus (false));
    EXPECT_TRUE (synth.addBus (true));
    EXPECT_FALSE (synth.canAddBus (true));

    // Buses can go until one output is left; that last one stays, just as it could not be disabled
    // above.
    while (synth.getBusCount (false) > 1)
        EXPECT_TRUE (synth.removeBus (false));
    EXPECT_FALSE (synth.canRemoveBus (false));
    EXPECT_FALSE (synth.removeBus (false));
}
