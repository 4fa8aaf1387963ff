// "Tessel Test MIDI Effect": a MIDI effect with twelve parameters, three programs (the second
// one unnamed) and an editor whose picture is anything but uniform.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "support/PlainProcessor.h"

namespace
{
class MidiEffectEditor : public juce::AudioProcessorEditor
{
public:
    explicit MidiEffectEditor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p)
    {
        // An editor must have its size by the end of its constructor; the stripes and rings in
        // paint are laid out for 400 by 300.
        setSize (400, 300);
    }

    void paint (juce::Graphics& g) override
    {
        const auto area = getLocalBounds().toFloat();
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1e3a5f), area.getTopLeft(),
                                                 juce::Colour (0xffe0a030), area.getBottomRight(), false));
        // With no colour given, fillAll uses the current fill, so the gradient must be set first.
        g.fillAll();

        // Stripes and rings across the whole area, so that any few random pixels differ.
        for (int i = 0; i < 20; ++i)
        {
            g.setColour (juce::Colour::fromHSV ((float) i / 20.0f, 0.8f, 0.9f, 1.0f));
            g.fillRect ((float) i * 20.0f, 0.0f, 6.0f, area.getHeight());
            // Ring sizes run from 10 by 8 at i = 0 to 352 by 274 at i = 19, so they stay inside
            // the 400 by 300 area.
            g.drawEllipse (area.withSizeKeepingCentre ((float) i * 18.0f + 10.0f, (float) i * 14.0f + 8.0f), 3.0f);
        }

        g.setColour (juce::Colours::white);
        g.setFont (22.0f);
        g.drawText ("Tessel Test MIDI Effect", getLocalBounds().removeFromTop (40), juce::Justification::centred);
    }
};

class MidiEffect : public brivota::test::PlainProcessor
{
public:
    MidiEffect() : PlainProcessor (BusesProperties())
    {
        // addParameter hands ownership to the processor. The order of these calls is also the
        // order of the values in the saved state, so transpose must stay first.
        addParameter (transpose = new juce::AudioParameterInt ({ "transpose", 1 }, "Transpose", -12, 12, 0));
        for (int i = 2; i <= 12; ++i)
            addParameter (new juce::AudioParameterFloat ({ "param" + juce::String (i), 1 }, "Param " + juce::String (i),
                                                         0.0f, 1.0f, 0.0f));
    }

    const juce::String getName() const override { return "Tessel Test MIDI Effect"; }

    void processBlock (juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi) override
    {
        audio.clear();
        const int shift = transpose->get();
        if (shift == 0)
            return;

        // Transposed in place: note messages keep their size.
        for (const auto meta : midi)
        {
            // The metadata points at the buffer's own bytes, so writing here changes the event
            // without moving it or its timestamp.
            auto* data = const_cast<juce::uint8*> (meta.data);
            // Masks off the channel, so 0x93 counts as note-on 0x90. Note 120 shifted by 12 gives
            // 132, which is held at 127.
            const auto status = data[0] & 0xf0;
            if (meta.numBytes == 3 && (status == 0x80 || status == 0x90))
                data[1] = (juce::uint8) juce::jlimit (0, 127, data[1] + shift);
        }
    }

    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return true; }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override { return new MidiEffectEditor (*this); }

    int getNumPrograms() override { return 3; }
    int getCurrentProgram() override { return program; }
    void setCurrentProgram (int index) override { program = juce::jlimit (0, 2, index); }
    const juce::String getProgramName (int index) override
    {
        // The second program has no name.
        const char* names[] = { "First", "", "Third" };
        return juce::isPositiveAndBelow (index, 3) ? names[index] : "";
    }

    // Writes the program as a four-byte int, then the twelve normalised values as floats, 52 bytes
    // in all; a transpose of 0 is stored as 0.5. setStateInformation relies on the same order.
    void getStateInformation (juce::MemoryBlock& data) override
    {
        juce::MemoryOutputStream out (data, false);
        out.writeInt (program);
        for (auto* p : getParameters())
            out.writeFloat (p->getValue());
    }

    void setStateInformation (const void* data, int size) override
    {
        juce::MemoryInputStream in (data, (size_t) size, false);
        // Empty data reads as 0, the first program; a number outside 0 to 2 is clamped.
        program = juce::jlimit (0, 2, in.readInt());
        // A state that ends early leaves the remaining parameters at their present values.
        for (auto* p : getParameters())
            if (! in.isExhausted())
                p->setValueNotifyingHost (in.readFloat());
    }

private:
    juce::AudioParameterInt* transpose = nullptr;
    int program = 0;
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MidiEffect();
}
