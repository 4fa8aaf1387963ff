#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include "blocks/midi_generators/MIDIKeyboard.h"
#include "framework/InternalPluginEditor.h"
#include "framework/Slider.h"

namespace brivota
{

/** The key width and scroll sliders over a keyboard that plays the block's keyboard state and
    shows both the keys played and the notes held at the block's input. */
class MIDIKeyboard::MIDIKeyboardEditor : public InternalPluginEditor,
                                         public juce::Timer,
                                         public juce::Button::Listener,
                                         public juce::Slider::Listener
{
public:
    /** How often the keys held by incoming notes are looked at. */
    static constexpr int timerPeriodMs = 40;

    /** The keyboard component, with the keys held at the block's input drawn down too. */
    class Keyboard : public juce::MidiKeyboardComponent
    {
    public:
        explicit Keyboard (MIDIKeyboard& block);

        /** Whether a key is drawn down. */
        bool isKeyShownDown (int noteNumber) const;

        void drawWhiteNote (int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area,
                            bool isDown, bool isOver, juce::Colour lineColour, juce::Colour textColour) override;
        void drawBlackNote (int midiNoteNumber, juce::Graphics&, juce::Rectangle<float> area,
                            bool isDown, bool isOver, juce::Colour noteFillColour) override;

    private:
        MIDIKeyboard& block;
    };

    explicit MIDIKeyboardEditor (MIDIKeyboard& block);
    ~MIDIKeyboardEditor() override;

    void resized() override;
    void timerCallback() override;
    void buttonClicked (juce::Button*) override {}
    void sliderValueChanged (juce::Slider*) override;

    /** Sets the keyboard's colours from a window background colour. */
    static void setKeyColours (juce::MidiKeyboardComponent& keyboard, juce::Colour background);

    Slider& getKeyWidthSlider() noexcept  { return keyWidthSlider; }
    Slider& getScrollSlider() noexcept    { return scrollSlider; }
    juce::Label& getKeyWidthLabel() noexcept { return keyWidthLabel; }
    juce::Label& getScrollLabel() noexcept   { return scrollLabel; }
    Keyboard& getKeyboard() noexcept      { return keyboard; }

private:
    Slider keyWidthSlider { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
    Slider scrollSlider { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
    juce::Label keyWidthLabel { {}, "Key width:" };
    juce::Label scrollLabel { {}, "Scroll:" };
    Keyboard keyboard;
    MIDIKeyboard& block;
    juce::uint32 shownVersion = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MIDIKeyboardEditor)
};

} // namespace brivota
