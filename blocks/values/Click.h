#pragma once

#include "blocks/values/ClickSound.h"
#include "blocks/values/ValueBlock.h"
#include "framework/RealtimeSnapshot.h"

namespace brivota
{

/** "Click": plays a short sound from its beginning at the start of every block in which a
    value reaches "Trigger" or the user Alt-presses the block. The sound is one of the asset
    store's clicks or a file the user names ("ClickSound" of 32 zeros, "Custom"); a mono sound
    plays on both outputs. A load that fails keeps the sound loaded before.

    The whole sound is loaded and resampled on the message thread and handed to the audio
    thread as one object, so nothing is read from disk while playing. */
class Click : public ValueBlock,
              private juce::AsyncUpdater
{
public:
    Click();
    ~Click() override;

    static juce::String getIdentifier() { return "Click"; }
    static juce::PluginDescription getPluginDescription();
    juce::PluginDescription getBlockDescription() const override { return getPluginDescription(); }

    /** The value of "ClickSound" that picks the file of "ClickSoundCustomPath". */
    static juce::String customId() { return juce::String::repeatedString ("0", 32); }

    /** The id of "Click 1", the sound of a new block. */
    static juce::String defaultId() { return "d19d5212145f4101a2d6bb77e3091929"; }

    /** The longest "ClickSoundCustomPath" taken. */
    static constexpr int maxPathLength = 4096;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void propertyChanged (const juce::String& name, const juce::var& value) override;
    void getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target) override;

    /** Loads the sound the properties name; false (the sound kept) when that fails. Message thread. */
    bool loadSound();

    /** Whether a sound is loaded, and the number of successful loads (for tests). */
    bool hasSound();
    int getNumLoads() const noexcept { return numLoads; }

    /** The last load's failure, empty after a success. */
    const juce::String& getLoadError() const noexcept { return loadError; }

    bool isPlaying() const noexcept { return playing.load (std::memory_order_relaxed); }

protected:
    void processValues (const Block& block) override;

private:
    void handleAsyncUpdate() override;
    juce::File chosenFile (juce::String& error);
    void render (const ClickSound& sound, juce::AudioBuffer<float>& audio, int numSamples) noexcept;

    juce::Value clickSoundValue;
    RealtimeSnapshot<ClickSound> sound;
    double loadedRate = 0.0;
    int numLoads = 0;
    juce::String loadError;

    // Audio thread.
    const ClickSound* playingSound = nullptr;
    double position = 0.0;
    std::atomic<bool> playing { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Click)
};

} // namespace brivota
