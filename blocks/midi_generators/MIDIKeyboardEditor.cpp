/*
 * Draws a piano keyboard under a key width slider and a scroll slider, and lights keys from two
 * sources: the block's keyboard state and its table of notes held at the input. That table
 * notifies nobody, so a timer compares the block's version counter with the last one seen and
 * repaints on a change. Painting then asks the block about each key it draws.
 */
#include "blocks/midi_generators/MIDIKeyboardEditor.h"

namespace brivota
{

MIDIKeyboard::MIDIKeyboardEditor::Keyboard::Keyboard (MIDIKeyboard& b)
    : juce::MidiKeyboardComponent (b.getKeyboardState(), horizontalKeyboard), block (b)
{
}

// Both sources take the same channel mask, so a note held on a channel outside it does not light
// its key.
bool MIDIKeyboard::MIDIKeyboardEditor::Keyboard::isKeyShownDown (int note) const
{
    return block.getKeyboardState().isNoteOnForChannels (getMidiChannelsToDisplay(), note)
        || block.isIncomingNoteOn (getMidiChannelsToDisplay(), note);
}

// The base class works out isDown from the keyboard state alone, so the notes at the input are
// added here. This test, the one in drawBlackNote and isKeyShownDown must agree.
void MIDIKeyboard::MIDIKeyboardEditor::Keyboard::drawWhiteNote (int note, juce::Graphics& g, juce::Rectangle<float> area,
                                                                 bool isDown, bool isOver, juce::Colour line, juce::Colour text)
{
    juce::MidiKeyboardComponent::drawWhiteNote (note, g, area, isDown || block.isIncomingNoteOn (getMidiChannelsToDisplay(), note),
                                                isOver, line, text);
}

void MIDIKeyboard::MIDIKeyboardEditor::Keyboard::drawBlackNote (int note, juce::Graphics& g, juce::Rectangle<float> area,
                                                                 bool isDown, bool isOver, juce::Colour fill)
{
    juce::MidiKeyboardComponent::drawBlackNote (note, g, area, isDown || block.isIncomingNoteOn (getMidiChannelsToDisplay(), note),
                                                isOver, fill);
}

//==============================================================================
MIDIKeyboard::MIDIKeyboardEditor::MIDIKeyboardEditor (MIDIKeyboard& b)
    : InternalPluginEditor (b), keyboard (b), block (b)
{
    const auto setUp = [this] (Slider& slider, juce::Label& label, double lowest, double highest)
    {
        slider.setRange (lowest, highest, 0.0);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.addListener (this);
        addAndMakeVisible (slider);
        label.setJustificationType (juce::Justification::centredRight);
        addAndMakeVisible (label);
    };
    setUp (keyWidthSlider, keyWidthLabel, 10.0, 100.0);
    setUp (scrollSlider, scrollLabel, 0.0, 127.0);
    scrollSlider.setValue (3.0, juce::dontSendNotification);

    setKeyColours (keyboard, getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    addAndMakeVisible (keyboard);

    setResizable (true, true);
    // Limits and children come before setSize, because a change of size runs resized(), which
    // places them.
    setResizeLimits (300, 100, 10000, 10000);
    setSize (600, 160);
    listenToProcessor();

    // The keys held at the input are recorded by processing; they are shown from here.
    shownVersion = block.getIncomingNotesVersion();
    startTimer (timerPeriodMs);
}

MIDIKeyboard::MIDIKeyboardEditor::~MIDIKeyboardEditor()
{
    // Stops first, since a tick uses the keyboard, a member destroyed before the Timer base class.
    stopTimer();
    keyWidthSlider.removeListener (this);
    scrollSlider.removeListener (this);
}

void MIDIKeyboard::MIDIKeyboardEditor::setKeyColours (juce::MidiKeyboardComponent& k, juce::Colour background)
{
    // Multiplying before the integer division keeps precision, and results stay within 0 to 255:
    // for 80, lighter gives 255 - 175 * 5 / 7 = 130 and darker gives 400 / 7 = 57.
    const auto lighter = [] (juce::uint8 c) { return (juce::uint8) (255 - (255 - c) * 5 / 7); };
    const auto darker = [] (juce::uint8 c) { return (juce::uint8) (c * 5 / 7); };
    const auto b = background;

    k.setColour (juce::MidiKeyboardComponent::whiteNoteColourId,
                 juce::Colour (lighter (b.getRed()), lighter (b.getGreen()), lighter (b.getBlue()), b.getAlpha()));
    k.setColour (juce::MidiKeyboardComponent::blackNoteColourId,
                 juce::Colour (darker (b.getRed()), darker (b.getGreen()), darker (b.getBlue()), b.getAlpha()));
    k.setColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, juce::Colour ((juce::uint8) 0xFF, (juce::uint8) 0xB6, (juce::uint8) 0xC1, (juce::uint8) 0x33));
    k.setColour (juce::MidiKeyboardComponent::keyDownOverlayColourId, juce::Colour ((juce::uint8) 0x8B, (juce::uint8) 0x00, (juce::uint8) 0x8B, (juce::uint8) 0x4C));
}

void MIDIKeyboard::MIDIKeyboardEditor::resized()
{
    const int w = getWidth();
    auto area = getLocalBounds().reduced (5);
    auto row = area.removeFromTop (juce::jmin (getHeight() - 10, 40));

    keyWidthLabel.setBounds (row.removeFromLeft (juce::jmin (w - 10, 60)));
    keyWidthSlider.setBounds (row.removeFromLeft ((w - 120) / 2));
    scrollLabel.setBounds (row.removeFromLeft (60));
    // removeFromLeft gives no more than is left: at width 600 the row is 590 wide, so after 60,
    // 240 and 60 this slider gets 230, not 240.
    scrollSlider.setBounds (row.removeFromLeft ((w - 120) / 2));

    keyboard.setBounds (area.withWidth (w - 10));
}

void MIDIKeyboard::MIDIKeyboardEditor::sliderValueChanged (juce::Slider* slider)
{
    if (slider == &keyWidthSlider)
    {
        const auto width = (float) keyWidthSlider.getValue();
        // Compared as float, the type the keyboard takes, so an unchanged width causes no new
        // layout.
        if (keyboard.getKeyWidth() != width)
        {
            keyboard.setKeyWidth (width);
            resized();
        }
    }
    else if (slider == &scrollSlider)
    {
        // The cast drops the fraction: 60.9 scrolls to key 60.
        keyboard.setLowestVisibleKey ((int) scrollSlider.getValue());
    }
}

void MIDIKeyboard::MIDIKeyboardEditor::timerCallback()
{
    const auto version = block.getIncomingNotesVersion();
    // Testing for unequal, not greater, still works when the 32-bit counter wraps to 0. Several
    // changes between two ticks cost one repaint.
    if (version != shownVersion)
    {
        shownVersion = version;
        keyboard.repaint();
    }
}

} // namespace brivota
