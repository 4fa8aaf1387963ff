#pragma once

#include <memory>
#include <juce_audio_formats/juce_audio_formats.h>

namespace brivota
{

/** A click's whole sound, decoded and resampled once on the message thread and then only read
    by the audio thread: at most two channels and ten seconds.

    The sound comes from outside (a project names the file): only a regular file under a size
    cap is opened (a FIFO or a device is refused, never waited on), and the decoded length is
    bounded by the caps, never by what the file's header claims. */
class ClickSound
{
public:
    static constexpr int maxChannels = 2;
    static constexpr double maxSeconds = 10.0;
    static constexpr std::size_t maxFileBytes = 64u * 1024u * 1024u;
    static constexpr double lowestRate = 1000.0, highestRate = 384000.0;

    /** The samples at the rate asked for (mono or stereo). */
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;

    int getNumFrames() const noexcept { return samples.getNumSamples(); }

    /** The sound of a file at this rate, or null with the reason. Message thread. */
    static std::unique_ptr<ClickSound> load (const juce::File& file, double sampleRate, juce::String& error);

    /** The sound of a file's bytes at this rate, or null with the reason. */
    static std::unique_ptr<ClickSound> decode (const juce::MemoryBlock& bytes, double sampleRate, juce::String& error);
};

} // namespace brivota
