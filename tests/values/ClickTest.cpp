#include <gtest/gtest.h>

#include <sys/stat.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "blocks/values/Click.h"
#include "framework/AssetsStore.h"
#include "framework/CustomActions.h"
#include "support/AllocationCounter.h"
#include "values/AudioValueGraph.h"
#include "values/EventBlocksFixture.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
// The click sounds are the files the build generated; set before the asset store is made.
const bool dataFolderSet = [] { return ::setenv ("BRIVOTA_DATA_DIR", BRIVOTA_BUILD_DATA_DIR, 1) == 0; }();

/** A sound file written for a test: a sine of the given frequency. */
juce::File writeSine (const juce::File& file, double rate, int channels, double seconds, double frequency)
{
    const auto frames = (int) (seconds * rate);
    juce::AudioBuffer<float> buffer (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (c, i, (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate)));
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned int) channels, 24, {}, 0));
    EXPECT_NE (writer, nullptr);
    stream.release();
    writer->writeFromAudioSampleBuffer (buffer, 0, frames);
    return file;
}

/** A trigger source -> Click -> the device's outputs, 512 samples a block. */
class ClickGraph : public AudioValueGraph
{
protected:
    void TearDown() override
    {
        clearGraph();
        AssetsStore::deleteInstance();
    }

    void build()
    {
        ASSERT_TRUE (dataFolderSet);
        addAudioIO();
        clickId = addByName ("Click");
        ASSERT_NE (clickId, 0u);
        triggers = &add (std::make_unique<SourceBlock> (0, 1), triggersId);
        connect (triggersId, value, clickId, value);
        connect (clickId, 0, audioOut, 0);
        connect (clickId, 1, audioOut, 1);
        prepare();
        settle();
        pumpMessages (5); // the sound made again for the prepared rate
    }

    Click& click() { return blockOf<Click> (clickId); }

    /** One block, with trigger events at these positions; the two output channels. */
    std::pair<std::vector<float>, std::vector<float>> block (std::initializer_list<double> at = {}, double value = 1.0)
    {
        for (auto p : at)
            triggers->nextValues[0].add (value, p);
        render();
        return { channel (0), channel (1) };
    }

    /** The samples of a sound file made as the block makes them, from a frame on. */
    static std::vector<float> soundOf (const juce::File& file, int from = 0, int count = 512, int channelIndex = 0)
    {
        juce::String error;
        auto sound = ClickSound::load (file, 48000.0, error);
        EXPECT_NE (sound, nullptr) << error;
        std::vector<float> out ((size_t) count, 0.0f);
        if (sound != nullptr)
            for (int i = 0; i < count && from + i < sound->getNumFrames(); ++i)
                out[(size_t) i] = sound->samples.getSample (juce::jmin (channelIndex, sound->samples.getNumChannels() - 1), from + i);
        return out;
    }

    static juce::File assetFile (int index)
    {
        return AssetsStore::getAssetsFolder ("Audio").getChildFile ("Click" + juce::String (index) + ".wav");
    }

    static void altPress (InternalPlugin& block)
    {
        EventBlockGraphAlt::press (block);
    }

    struct EventBlockGraphAlt : EventBlockGraph
    {
        static void press (InternalPlugin& block)
        {
            withAltEvent ([&] (const juce::MouseEvent& e) { block.customActions->onAltMouseDown (e); });
        }
    };

    const std::vector<float> silence = std::vector<float> (512, 0.0f);
    NodeID clickId {}, triggersId {};
    SourceBlock* triggers = nullptr;
    juce::TemporaryFile tempWav { ".wav" };
};
} // namespace

TEST_F (ClickGraph, IsMadeByNameWithClickOneAndTheSoundChoice)
{
    ASSERT_TRUE (dataFolderSet);
    auto instance = createByName ("Click");
    ASSERT_NE (instance, nullptr);
    auto& c = dynamic_cast<Click&> (*instance);
    EXPECT_EQ (c.getBlockDescription().category, "Audio");
    EXPECT_EQ (c.getNumAudioInputPorts(), 0);
    EXPECT_EQ (c.getNumAudioOutputPorts(), 2);
    EXPECT_EQ (c.getNumValueInputPorts(), 1);
    EXPECT_EQ (c.getNumValueOutputPorts() + c.getNumMidiInputPorts() + c.getNumMidiOutputPorts(), 0);
    EXPECT_EQ (c.inputPortIds, (juce::StringArray { "Trigger" }));
    EXPECT_EQ (c.inputPortNames, (juce::StringArray { "Trigger Input" }));
    EXPECT_EQ (c.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (c.getBus (false, 0)->getNumberOfChannels(), 2);

    EXPECT_EQ (c.getProperty ("ClickSound", {}).toString(), "d19d5212145f4101a2d6bb77e3091929");
    EXPECT_EQ (AssetsStore::idToText (juce::Uuid ("D19D5212-145F-4101-A2D6-BB77E3091929")), Click::defaultId());
    EXPECT_EQ (c.getProperty ("ClickSoundCustomPath", {}).toString(), "");
    EXPECT_TRUE (c.hasSound()) << c.getLoadError();

    juce::Array<juce::PropertyComponent*> rows;
    c.getPropertyComponents (rows, nullptr);
    const auto box = [] (juce::Component& row)
    {
        juce::ComboBox* found = nullptr;
        for (auto* child : row.getChildren())
            if (auto* b = dynamic_cast<juce::ComboBox*> (child))
                found = b;
        return found;
    };
    ASSERT_EQ (rows.size(), 2);
    EXPECT_EQ (rows[0]->getName(), "Click sound");
    EXPECT_EQ (rows[1]->getName(), "Custom click");
    auto* choice = dynamic_cast<juce::ChoicePropertyComponent*> (rows[0]);
    ASSERT_NE (choice, nullptr);
    EXPECT_EQ (choice->getChoices(), (juce::StringArray { "Click 1", "Click 2", "Click 3", "Click 4", "Click 5", "Click 6", "Custom" }));
    auto* combo = box (*choice);
    ASSERT_NE (combo, nullptr);
    EXPECT_EQ (combo->getText(), "Click 1");

    // Choosing "Click 3" stores its id and loads it; "Custom" stores 32 zeros.
    const int loads = c.getNumLoads();
    combo->setSelectedItemIndex (2);
    pumpMessages (5);
    EXPECT_EQ (c.getProperty ("ClickSound", {}).toString(), AssetsStore::idToText (juce::Uuid ("ED269E15-1B30-4A8C-8F51-AD40284FB660")));
    EXPECT_EQ (c.getNumLoads(), loads + 1);
    combo->setSelectedItemIndex (6);
    pumpMessages (5);
    EXPECT_EQ (c.getProperty ("ClickSound", {}).toString(), juce::String::repeatedString ("0", 32));
    for (auto* r : rows)
        delete r;
}

TEST_F (ClickGraph, EachTriggeredBlockPlaysTheSoundFromItsFirstSampleOnBothOutputs)
{
    build();
    EXPECT_EQ (block(), std::make_pair (silence, silence));

    // Several triggers, value 0 among them, wherever in the block: one click from sample 0.
    const auto expected = soundOf (assetFile (1));
    auto out = block ({ 300.0, 400.0 }, 0.0);
    EXPECT_EQ (out.first, expected);
    EXPECT_EQ (out.second, expected) << "a mono sound plays on both outputs";
    EXPECT_NE (expected, silence);

    // It goes on in the next block, then stops at its end (2,205 samples at 44.1 kHz: 2,400).
    out = block();
    EXPECT_EQ (out.first, soundOf (assetFile (1), 512));
    for (int b = 0; b < 3; ++b)
        block();
    EXPECT_FALSE (click().isPlaying());
    EXPECT_EQ (block(), std::make_pair (silence, silence));

    // A trigger while it plays starts it again.
    block ({ 0.0 });
    out = block ({ 511.0 });
    EXPECT_EQ (out.first, expected);
}

TEST_F (ClickGraph, AltPressesAreAllServedInTheNextBlock)
{
    build();
    for (int i = 0; i < 3; ++i)
        altPress (click());
    EXPECT_EQ (click().getPendingEmissions(), 3);
    auto out = block();
    EXPECT_EQ (out.first, soundOf (assetFile (1)));
    EXPECT_EQ (click().getPendingEmissions(), 0);

    // A press during the sound restarts it.
    altPress (click());
    out = block();
    EXPECT_EQ (out.first, soundOf (assetFile (1)));
}

TEST_F (ClickGraph, ACustomFileIsLoadedAndABadChoiceKeepsTheSound)
{
    build();
    const auto custom = writeSine (tempWav.getFile(), 44100.0, 1, 0.5, 1000.0);
    click().setProperty ("ClickSoundCustomPath", custom.getFullPathName(), true);
    // Still "Click 1": the path counts only with "Custom".
    EXPECT_EQ (block ({ 0.0 }).first, soundOf (assetFile (1)));

    click().setProperty ("ClickSound", Click::customId(), true);
    auto out = block ({ 0.0 });
    EXPECT_EQ (out.first, soundOf (custom));
    EXPECT_EQ (out.second, out.first);

    // Played at its own pitch: a 1 kHz sine at 44.1 kHz is a 1 kHz sine at 48 kHz.
    for (int i = 100; i < 512; i += 37)
        EXPECT_NEAR (out.first[(size_t) i], 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / 48000.0), 5.0e-3) << i;

    // Nothing that fails to load replaces it.
    const int loads = click().getNumLoads();
    const auto fifo = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("click-fifo-" + juce::String (juce::Random::getSystemRandom().nextInt()));
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const juce::String badPaths[] = { "", "/no/such/click.wav", "relative/click.wav", fifo.getFullPathName(),
                                      juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName(),
                                      juce::String::repeatedString ("/x", 2100) };
    for (const auto& path : badPaths)
    {
        const auto started = std::chrono::steady_clock::now();
        click().setProperty ("ClickSoundCustomPath", path, true);
        EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (2)) << path << ": a FIFO never blocks";
        EXPECT_EQ (click().getNumLoads(), loads) << path;
        EXPECT_FALSE (click().getLoadError().isEmpty()) << path;
    }
    fifo.deleteFile();
    EXPECT_EQ (block ({ 0.0 }).first, soundOf (custom));

    // An id no asset has (an old project's) keeps it too.
    click().setProperty ("ClickSound", "0123456789abcdef0123456789abcdef", true);
    EXPECT_EQ (click().getNumLoads(), loads);
    EXPECT_EQ (block ({ 0.0 }).first, soundOf (custom));

    // Back to an asset.
    click().setProperty ("ClickSound", AssetsStore::idToText (juce::Uuid ("778F17D7-7435-44B3-BF37-933759E43806")), true);
    EXPECT_EQ (block ({ 0.0 }).first, soundOf (assetFile (6)));
}

TEST_F (ClickGraph, AStereoFileKeepsItsSidesAndLongSoundsAreCutAtTenSeconds)
{
    juce::String error;
    const auto file = writeSine (tempWav.getFile(), 48000.0, 4, 12.0, 440.0);
    auto sound = ClickSound::load (file, 48000.0, error);
    ASSERT_NE (sound, nullptr) << error;
    EXPECT_EQ (sound->samples.getNumChannels(), 2);
    EXPECT_EQ (sound->getNumFrames(), 480000);

    sound = ClickSound::load (file, 96000.0, error);
    ASSERT_NE (sound, nullptr) << error;
    EXPECT_EQ (sound->getNumFrames(), 960000);
}

TEST_F (ClickGraph, APreparedRateMakesTheSoundAgain)
{
    build();
    EXPECT_EQ (click().getNumLoads(), 1); // at construction, for 48 kHz: none again at 48 kHz
    graph.releaseResources();
    graph.setRateAndBufferSizeDetails (44100.0, 512);
    graph.prepareToPlay (44100.0, 512);
    settle();
    ASSERT_TRUE (pumpUntil ([&] { return click().getNumLoads() == 2; }));

    // Click 1 is a 44.1 kHz file: at 44.1 kHz it plays as written.
    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (new juce::FileInputStream (assetFile (1)), true));
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> written (1, 512);
    reader->read (&written, 0, 512, 0, true, false);
    const auto out = block ({ 0.0 });
    EXPECT_EQ (out.first, std::vector<float> (written.getReadPointer (0), written.getReadPointer (0) + 512));
}

TEST_F (ClickGraph, PlaysWithoutAllocating)
{
    build();
    triggers->keepScheduled = true;
    block ({ 0.0 });
    block();
    ScopedAllocationCounter allocations;
    for (int b = 0; b < 50; ++b)
        render();
    EXPECT_EQ (allocations.getCount(), 0);
}

TEST (ClickSoundFiles, LyingHeadersAreRefusedWithoutAHugeAllocation)
{
    // A WAV file whose "smpl" chunk claims 4 GiB: JUCE's reader would allocate that much.
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt (1000);
    out.write ("WAVE", 4);
    out.write ("fmt ", 4);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (1);
    out.writeInt (44100);
    out.writeInt (88200);
    out.writeShort (2);
    out.writeShort (16);
    out.write ("smpl", 4);
    out.writeInt ((int) 0xfffffff0);
    out.writeInt (0);
    juce::String error;
    EXPECT_EQ (ClickSound::decode (out.getMemoryBlock(), 48000.0, error), nullptr);
    EXPECT_EQ (error, "a part of the file is larger than the file");

    // A data chunk that claims more than there is is read as far as it goes, within the caps.
    juce::MemoryOutputStream cut;
    cut.write (out.getData(), 36);
    cut.write ("data", 4);
    cut.writeInt ((int) 0xfffffff0);
    for (int i = 0; i < 100; ++i)
        cut.writeShort ((short) (i * 100));
    auto sound = ClickSound::decode (cut.getMemoryBlock(), 44100.0, error);
    ASSERT_NE (sound, nullptr) << error;
    EXPECT_LE (sound->getNumFrames(), 441000);

    // Nothing a reader takes: refused with a reason.
    EXPECT_EQ (ClickSound::decode (juce::MemoryBlock ("not a sound", 11), 48000.0, error), nullptr);
    EXPECT_EQ (error, "not a sound file of a known format");
}

namespace
{
/** A 16 or 32-bit PCM file of 200 frames whose header states this many channels, most of its
    sound data missing (the readers read zeros for it). */
juce::MemoryBlock soundFileWithChannels (bool aiff, int channels, int bits)
{
    juce::MemoryOutputStream out;
    const int frames = 200;
    if (aiff)
    {
        out.write ("FORM", 4);
        out.writeIntBigEndian (4 + 26 + 16 + frames * channels * bits / 8);
        out.write ("AIFFCOMM", 8);
        out.writeIntBigEndian (18);
        out.writeShortBigEndian ((short) channels);
        out.writeIntBigEndian (frames);
        out.writeShortBigEndian ((short) bits);
        const juce::uint8 rate44100[] { 0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0 };
        out.write (rate44100, sizeof (rate44100));
        out.write ("SSND", 4);
        out.writeIntBigEndian (8 + frames * channels * bits / 8);
        out.writeIntBigEndian (0);
        out.writeIntBigEndian (0);
    }
    else
    {
        out.write ("RIFF", 4);
        out.writeInt (4 + 24 + 8 + frames * channels * bits / 8);
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        out.writeShort (1);
        out.writeShort ((short) channels);
        out.writeInt (44100);
        out.writeInt (44100 * channels * bits / 8);
        out.writeShort ((short) (channels * bits / 8));
        out.writeShort ((short) bits);
        out.write ("data", 4);
        out.writeInt (frames * channels * bits / 8);
    }
    for (int i = 0; i < 32; ++i)
        out.writeShort ((short) (i * 1000));
    return out.getMemoryBlock();
}
} // namespace

TEST (ClickSoundFiles, FramesLargerThanTheReadersTakeAreRefusedAtOnce)
{
    // JUCE's WAV and AIFF readers read whole frames through a buffer of 5,760 bytes: a larger
    // frame made them loop forever (a damaged custom click froze the program).
    struct Case { bool aiff; int channels, bits; bool readable; };
    const Case cases[] = {
        { true, 9473, 16, false },  // the file fuzzing found
        { false, 2881, 16, false }, // 5,762 bytes a frame
        { true, 1500, 32, false },  // 6,000
        { false, 6000, 8, false },  // more channels than a frame of the buffer has bytes
        { false, 2880, 16, true },  // 5,760: read, its first two channels kept
        { true, 2880, 16, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.aiff ? "AIFF " : "WAV ") + std::to_string (c.channels) + " x " + std::to_string (c.bits));
        juce::String error;
        const auto started = juce::Time::getMillisecondCounter();
        auto sound = ClickSound::decode (soundFileWithChannels (c.aiff, c.channels, c.bits), 44100.0, error);
        EXPECT_LT (juce::Time::getMillisecondCounter() - started, 5000u);
        if (c.readable)
        {
            ASSERT_NE (sound, nullptr) << error;
            EXPECT_EQ (sound->samples.getNumChannels(), ClickSound::maxChannels);
            EXPECT_EQ (sound->getNumFrames(), 200);
        }
        else
        {
            EXPECT_EQ (sound, nullptr);
            EXPECT_TRUE (error.startsWith ("more channels")) << error;
        }
    }
}

TEST (ClickSoundFiles, SamplesThatAreNoNumbersAreRefused)
{
    // NaN and infinity as stored, and huge numbers that only overflow once resampled.
    struct Case { float bad; double fileRate; };
    for (auto [bad, fileRate] : { Case { std::numeric_limits<float>::quiet_NaN(), 48000.0 },
                                  Case { std::numeric_limits<float>::infinity(), 48000.0 },
                                  Case { 3.0e38f, 44100.0 } })
    {
        juce::AudioBuffer<float> sound (1, 64);
        sound.clear();
        sound.setSample (0, 10, bad);
        sound.setSample (0, 11, -bad);
        sound.setSample (0, 12, bad);
        juce::MemoryBlock bytes;
        {
            auto stream = std::make_unique<juce::MemoryOutputStream> (bytes, false);
            std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream.get(), fileRate, 1, 32, {}, 0));
            ASSERT_NE (writer, nullptr);
            stream.release();
            writer->writeFromAudioSampleBuffer (sound, 0, 64);
        }
        juce::String error;
        EXPECT_EQ (ClickSound::decode (bytes, 48000.0, error), nullptr) << bad;
        EXPECT_EQ (error, "the sound holds samples that are no numbers");
    }
}
