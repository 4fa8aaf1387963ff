/*
 * Plays a short sound from a block's first sample when that block has a trigger event or an Alt
 * click is waiting. The sound is chosen by property, as a stored asset's id or a custom path:
 * chosenFile resolves the choice to a file, and loadSound loads it for the current sample rate and
 * publishes it. processValues picks up the published sound through a snapshot reader and keeps the
 * play position. After a rate change the reload is left to an asynchronous update, and render
 * interpolates until the new sound arrives.
 */
#include "blocks/values/Click.h"
#include "framework/AssetsStore.h"
#include "framework/HashName.h"
#include "framework/PropertyComponents.h"
#include "framework/TextPropertyComponent.h"

#include <limits>

namespace brivota
{

namespace
{
constexpr const char* soundKey = "ClickSound";
constexpr const char* pathKey = "ClickSoundCustomPath";

// The rate a sound is made for before the block is prepared.
constexpr double unpreparedRate = 48000.0;
} // namespace

Click::Click()
    : ValueBlock (getIdentifier(), { 0, 1, 0, 0, 0, 2 }, { "Trigger Input" }, {}, { "Trigger" }, {},
                  BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    getCustomActions().onAltMouseDown = [this] (const juce::MouseEvent&) { requestEmission(); };

    setPropertyCallback (soundKey, [this] (const juce::var& v) { clickSoundValue = v; });
    setProperty (soundKey, defaultId(), true);
    setProperty (pathKey, juce::String(), false);
}

Click::~Click()
{
    // A pending update and the property callback both lead back to this object, so both are
    // withdrawn before its members go.
    cancelPendingUpdate();
    setPropertyCallback (soundKey, {});
}

juce::PluginDescription Click::getPluginDescription()
{
    return makeBlockDescription (getIdentifier(), false, false, "Audio");
}

void Click::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    ValueBlock::prepareToPlay (sampleRate, maximumExpectedSamplesPerBlock);

    // A sound made for another rate plays at its own speed meanwhile; the message thread makes
    // it again for this rate.
    if (sampleRate > 0.0 && sampleRate != loadedRate)
        triggerAsyncUpdate();
}

// Runs on the message thread. Several triggers before it runs merge into one load.
void Click::handleAsyncUpdate()
{
    loadSound();
}

void Click::propertyChanged (const juce::String& name, const juce::var& value)
{
    ValueBlock::propertyChanged (name, value);

    switch (hashName (name))
    {
        case hashName (soundKey):
        // A new path reloads even while an asset is chosen; chosenFile then ignores the path and
        // the same asset is loaded again.
        case hashName (pathKey):
            loadSound();
            break;
        default:
            break;
    }
}

void Click::getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target)
{
    auto* owner = target != nullptr ? target : this;

    juce::StringArray names;
    juce::Array<juce::var> ids;
    auto& store = *AssetsStore::getInstance();
    // Names and ids are filled in step, since the choice row pairs them by index; assets that are
    // not audio are left out of both.
    for (int i = 0; i < store.getNumAssets(); ++i)
        if (auto* asset = dynamic_cast<AssetsStore::AudioAsset*> (store.getAsset (i)))
        {
            names.add (asset->name);
            ids.add (AssetsStore::idToText (asset->uuid));
        }
    names.add ("Custom");
    ids.add (customId());

    components.add (new ChoicePropertyComponent (clickSoundValue, owner, soundKey, "Click sound", names, ids));
    components.add (new TextPropertyComponent (owner, pathKey, "Custom click", maxPathLength, false, true));
    setPropertyComponents (components);
}

// Gives an empty File and fills in the error when the choice leads to no usable file. An asset
// counts only if its storage is a file resource.
juce::File Click::chosenFile (juce::String& error)
{
    const auto id = clickSoundValue.toString();
    if (id != customId())
    {
        juce::MemoryBlock raw;
        raw.loadFromHexString (id);
        // juce::Uuid reads 16 bytes from the pointer whatever the text held, so a shorter id is
        // filled up with zeros and a longer one cut.
        raw.setSize (16, true);
        auto* asset = AssetsStore::getInstance()->findAsset (juce::Uuid (static_cast<const juce::uint8*> (raw.getData())));
        auto* audio = dynamic_cast<AssetsStore::AudioAsset*> (asset);
        auto* file = audio != nullptr ? dynamic_cast<AssetsStore::Asset::FileResource*> (audio->storage.get()) : nullptr;
        if (file == nullptr)
            error = "no click sound has the id " + id;
        return file != nullptr ? file->file : juce::File();
    }

    const auto path = getProperty (pathKey, {}).toString();
    if (path.isEmpty() || path.length() > maxPathLength || ! juce::File::isAbsolutePath (path))
    {
        error = "no usable custom path";
        return {};
    }
    return juce::File (path);
}

// A failed load only records its error: the sound published before stays in use, and loadedRate
// still describes that one.
bool Click::loadSound()
{
    juce::String error;
    const auto file = chosenFile (error);
    const double rate = getSampleRate() > 0.0 ? getSampleRate() : unpreparedRate;

    // With no file the load is skipped, which keeps the error text set by chosenFile.
    auto loaded = file != juce::File() ? ClickSound::load (file, rate, error) : nullptr;
    if (loaded == nullptr)
    {
        loadError = error;
        return false;
    }

    loadedRate = rate;
    loadError.clear();
    ++numLoads;
    sound.publish (std::move (loaded));
    return true;
}

bool Click::hasSound()
{
    const RealtimeSnapshot<ClickSound>::Reader reader (sound);
    return reader.get() != nullptr;
}

//==============================================================================
void Click::processValues (const Block& block)
{
    const int n = block.numSamples;
    // Stays in scope until render has returned, because current points to the sound it reads.
    const RealtimeSnapshot<ClickSound>::Reader reader (sound);
    const auto* current = reader.get();

    // Every trigger of the block and every press since the last block starts the sound again
    // at the block's first sample.
    const bool restart = inputEvents (0).getNumEvents() > 0;
    // Asks for as many presses as there are, so several clicks give a single restart and none is
    // held over for a later block.
    const bool pressed = takeRequests (std::numeric_limits<int>::max()) > 0;

    // The old position means nothing in another sound, so a newly published one stays silent until
    // started. This comes before the restart check so that a trigger in the same block starts the
    // new sound.
    if (current != playingSound)
    {
        playingSound = current;
        playing.store (false, std::memory_order_relaxed);
    }
    if ((restart || pressed) && current != nullptr)
    {
        position = 0.0;
        playing.store (true, std::memory_order_relaxed);
    }

    auto& audio = block.audio;
    const int channels = juce::jmin (2, audio.getNumChannels());
    // Cleared first because render may fill only the beginning of the block, or not be called.
    for (int c = 0; c < channels; ++c)
        audio.clear (c, 0, n);

    if (n > 0 && current != nullptr && playing.load (std::memory_order_relaxed))
        render (*current, audio, n);
}

void Click::render (const ClickSound& s, juce::AudioBuffer<float>& audio, int numSamples) noexcept
{
    const int frames = s.getNumFrames();
    const int channels = juce::jmin (2, audio.getNumChannels());
    const double rate = getSampleRate() > 0.0 ? getSampleRate() : s.sampleRate;
    // Sound frames per output sample: a sound made for 44100 Hz and played at 48000 Hz moves on by
    // 0.91875.
    const double step = s.sampleRate / rate;

    audio.setNotClear();
    if (step == 1.0)
    {
        const auto start = (int) position;
        // With 1000 frames, position 768 and a block of 512, 232 frames are copied and the rest of
        // the block stays silent. A mono sound is copied to both sides.
        const int count = juce::jlimit (0, numSamples, frames - start);
        for (int c = 0; c < channels; ++c)
            audio.copyFrom (c, 0, s.samples, juce::jmin (c, s.samples.getNumChannels() - 1), start, count);
        position = start + count;
    }
    else
    {
        // Linear steps through the sound until the message thread made it for this rate.
        int i = 0;
        // Stops before the last frame because each output sample also reads the frame after its
        // position. At a step of 0.91875, sample 10 lies at 9.1875 and mixes frames 9 and 10, the
        // latter weighted 0.1875.
        for (; i < numSamples && position < frames - 1; ++i, position += step)
        {
            const auto at = (int) position;
            const auto frac = (float) (position - at);
            for (int c = 0; c < channels; ++c)
            {
                const auto* in = s.samples.getReadPointer (juce::jmin (c, s.samples.getNumChannels() - 1));
                audio.setSample (c, i, in[at] + frac * (in[at + 1] - in[at]));
            }
        }
        // The sound ended inside this block. Its position may still be a fraction below the frame
        // count, so it is moved to the end for the check below to stop playback.
        if (i < numSamples)
            position = frames;
    }

    if (position >= frames)
        playing.store (false, std::memory_order_relaxed);
}

} // namespace brivota
