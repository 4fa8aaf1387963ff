#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace brivota
{

/** The flat list of rendering operations of a graph for one sample type. Until operations are
    built, a sequence renders nothing: the block comes out silent. */
template <typename FloatType>
class GraphRenderSequence
{
public:
    void perform (juce::AudioBuffer<FloatType>& audio, juce::MidiBuffer& midi, juce::AudioPlayHead*)
    {
        audio.clear();
        midi.clear();
    }

    /** Shrinks the buffers to the least, for a graph that is no longer prepared. */
    void releaseBuffers() {}
};

} // namespace brivota
