// "Tessel Test Plain": a generator with one stereo output whose editor is one plain colour.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "support/PlainProcessor.h"

namespace
{
class PlainEditor : public juce::AudioProcessorEditor
{
public:
    explicit PlainEditor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p)
    {
        // An opaque component must paint all of its area, which holds here because the fill
        // colour's alpha is ff; a translucent colour would need this removed.
        setOpaque (true);
        setSize (300, 200);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff2a7f62)); }
};

class Plain : public brivota::test::PlainProcessor
{
public:
    Plain() : PlainProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo()))
    {
        // The processor takes ownership of the parameter. Its value starts at 0.5, and
        // processBlock clears the buffer whatever it is.
        addParameter (new juce::AudioParameterFloat ({ "level", 1 }, "Level", 0.0f, 1.0f, 0.5f));
    }

    const juce::String getName() const override { return "Tessel Test Plain"; }
    void processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer&) override { audio.clear(); }
    bool hasEditor() const override { return true; }
    // The caller owns the returned editor, which keeps a reference to this processor and so must
    // be deleted before it.
    juce::AudioProcessorEditor* createEditor() override { return new PlainEditor (*this); }
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Plain();
}
