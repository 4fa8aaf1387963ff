/*
 * Builds and runs the editor of a MidiCurve block: the curve display on the left and a fixed-width
 * column of labels, sliders and buttons on the right. Values travel both ways. A change announced
 * by the block refills the controls from its paramValues, and a user's action goes back through
 * setNotifying as a parameter value from 0 to 1. The last message takes a separate path that
 * touches just two labels and the display's indicator. The editor's size is kept in the block, so
 * a later editor can open with it.
 */
#include "blocks/curve_monitor/CurveEditor.h"

#include "blocks/curve_monitor/MidiCurve.h"

namespace brivota
{

const char* const CurveEditor::helpText =
    "X is input, Y is output.\nMax 32 points.\n\nDefault settings load from \"midiCurve.fxb\"\n_______________\n\n"
    "Double-click or Right-click: \nadd or delete a point\n\nMiddle-click or Alt-click: \nmake a curve control point\n\n"
    "Shift-click/drag: \nset point to center line\n\nCtrl-drag: \nrestrict to horizontal/vertical movement";

//==============================================================================
ChannelSlider::ChannelSlider() = default;

// Zero has its own text, and getValueFromText maps that text back, so the two must stay a matching
// pair. Other values lose their fraction, which costs nothing as the slider moves in steps of 1.
juce::String ChannelSlider::getTextFromValue (double value)
{
    return value < 0.5 ? zeroText : juce::String ((int) value);
}

double ChannelSlider::getValueFromText (const juce::String& text)
{
    // Surrounding spaces are ignored, but the special text must otherwise match exactly. Text that
    // doesn't start with a number reads as 0.0, the same value.
    return text.trim() == zeroText ? 0.0 : text.getDoubleValue();
}

//==============================================================================
namespace
{
void setUpLabel (juce::Label& label, const juce::String& text, bool bold, juce::Justification justification)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (15.0f, bold ? juce::Font::bold : juce::Font::plain));
    label.setJustificationType (justification);
    label.setEditable (false, false, false);
    label.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    label.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
}

void setUpSlider (Slider& slider, double maximum)
{
    slider.setSliderStyle (juce::Slider::IncDecButtons);
    slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 35, 20);
    slider.setColour (juce::Slider::textBoxTextColourId, juce::Colours::white);
    // The maximum is also the scale between slider and parameter: updateFromProcessor multiplies
    // by it and sliderValueChanged divides by it. Changing it changes which parameter value a
    // given step stands for.
    slider.setRange (0.0, maximum, 1.0);
}
} // namespace

CurveEditor::CurveEditor (MidiCurve& block)
    : InternalPluginEditor (block),
      curve (block),
      envelope (block)
{
    envelope.setName ("curve");
    addAndMakeVisible (envelope);

    setUpLabel (lastMessageLabel, "Last Message", true, juce::Justification::centred);
    setUpLabel (inLabel, "In: --", false, juce::Justification::centredLeft);
    setUpLabel (outLabel, "Out: --", false, juce::Justification::centredLeft);
    setUpLabel (inputsLabel, "Inputs", true, juce::Justification::centred);
    setUpLabel (channelLabel, "Channel", false, juce::Justification::centredLeft);
    for (auto* label : { &lastMessageLabel, &inLabel, &outLabel, &inputsLabel, &channelLabel })
        addAndMakeVisible (label);

    setUpSlider (channelSlider, 16.0);
    setUpSlider (controllerSlider, 127.0);
    // The cast gives the list one element type, since the channel slider is of a derived class;
    // the button list below does the same.
    for (auto* slider : { static_cast<Slider*> (&channelSlider), &controllerSlider })
    {
        addAndMakeVisible (slider);
        slider->addListener (this);
    }

    for (auto* button : { static_cast<juce::Button*> (&velocityButton), static_cast<juce::Button*> (&ccButton),
                          static_cast<juce::Button*> (&channelPressureButton), static_cast<juce::Button*> (&afterTouchButton),
                          static_cast<juce::Button*> (&resetButton), static_cast<juce::Button*> (&helpButton) })
    {
        addAndMakeVisible (button);
        button->addListener (this);
    }

    helpLabel.setText (helpText, juce::dontSendNotification);
    helpLabel.setFont (juce::Font (18.0f, juce::Font::plain));
    helpLabel.setJustificationType (juce::Justification::centred);
    helpLabel.setColour (juce::Label::backgroundColourId, juce::Colour (0xcbffffff));
    helpLabel.setColour (juce::Label::textColourId, juce::Colours::black);
    // Added without being shown, and after the curve display, so that it covers the curve once the
    // help button makes it visible.
    addChildComponent (helpLabel);

    // The same limits clamp the stored size in updateFromProcessor, so dragging and reopening obey
    // one range.
    constrainer.setSizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    setConstrainer (&constrainer);
    addAndMakeVisible (resizer);
    resizer.setAlwaysOnTop (true);

    curve.curveBroadcaster.addChangeListener (this);
    curve.lastMessage.addChangeListener (this);
    // Comes last because it sets the size, which leads to resized() and so to the layout of the
    // children added above.
    updateFromProcessor();
}

CurveEditor::~CurveEditor()
{
    // Both broadcasters belong to the block and hold a pointer to this editor, so it must leave
    // them before it is destroyed.
    curve.curveBroadcaster.removeChangeListener (this);
    curve.lastMessage.removeChangeListener (this);
}

// Runs at construction and again on each change from curveBroadcaster. It has to be free of
// feedback: the buttons are set silently, and the sliders' notifications are filtered in
// sliderValueChanged.
void CurveEditor::updateFromProcessor()
{
    const auto& v = curve.paramValues;
    // The slider snaps the product to a whole step: a parameter of 0.25 gives 0.25 * 127 = 31.75
    // and shows 32. The asynchronous notification reaches sliderValueChanged later, which
    // recognises the rounded value and leaves the parameter alone.
    controllerSlider.setValue (v[MidiCurve::ccNumberIndex] * controllerSlider.getMaximum(), juce::sendNotificationAsync);
    channelSlider.setValue (v[MidiCurve::channelIndex] * channelSlider.getMaximum(), juce::sendNotificationAsync);
    velocityButton.setToggleState (v[MidiCurve::velocityIndex] >= 0.5f, juce::dontSendNotification);
    ccButton.setToggleState (v[MidiCurve::ccIndex] >= 0.5f, juce::dontSendNotification);
    afterTouchButton.setToggleState (v[MidiCurve::afterTouchIndex] >= 0.5f, juce::dontSendNotification);
    channelPressureButton.setToggleState (v[MidiCurve::channelPressureIndex] >= 0.5f, juce::dontSendNotification);
    envelope.refreshPoints (true);

    // A program without a size (or an older one out of range) still gives a usable editor.
    setSize (juce::jlimit (minWidth, maxWidth, curve.lastUIWidth), juce::jlimit (minHeight, maxHeight, curve.lastUIHeight));
}

// The source's address decides what is refreshed, so a new message doesn't reload the sliders, the
// buttons or the size.
void CurveEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &curve.curveBroadcaster)
        updateFromProcessor();
    else if (source == &curve.lastMessage)
        showLastMessage();
}

void CurveEditor::showLastMessage()
{
    const int in = curve.lastMessage.lastIn.load();
    const int out = curve.lastMessage.lastOut.load();
    // -1 marks a missing number. The label then keeps its earlier text, while the indicator below
    // is given the -1 as it is.
    if (in != -1)
        inLabel.setText ("In: " + juce::String (in), juce::dontSendNotification);
    if (out != -1)
        outLabel.setText ("Out: " + juce::String (out), juce::dontSendNotification);
    auto& indicator = envelope.getIndicator();
    indicator.lastIn = in;
    indicator.lastOut = out;
    indicator.repaint();
}

void CurveEditor::setNotifying (int index, float value)
{
    // JUCE's array returns a null pointer for an index out of range, so a bad index changes
    // nothing. The value is expected to be scaled to 0 to 1 already.
    if (auto* parameter = curve.getParameters()[index])
        parameter->setValueNotifyingHost (value);
}

void CurveEditor::sliderValueChanged (juce::Slider* slider)
{
    // Any slider other than the controller one counts as the channel slider, so a third slider
    // would need its own case here.
    const int index = slider == &controllerSlider ? MidiCurve::ccNumberIndex : MidiCurve::channelIndex;
    const double maximum = slider->getMaximum();
    // The slider following the block says nothing new: the block keeps its exact value.
    if (juce::roundToInt (curve.paramValues[(size_t) index] * maximum) == juce::roundToInt (slider->getValue()))
        return;
    // Channel step 4 becomes 4 / 16 = 0.25. Had the block held 0.25 and shown 32 of 127, writing
    // back 32 / 127 would have shifted it to about 0.252, which the check above prevents.
    setNotifying (index, (float) (slider->getValue() / maximum));
}

void CurveEditor::buttonClicked (juce::Button* button)
{
    // Read for every button, but used just by the four toggles; reset and help act on the click
    // alone.
    const float on = button->getToggleState() ? 1.0f : 0.0f;
    if (button == &velocityButton)
        setNotifying (MidiCurve::velocityIndex, on);
    else if (button == &ccButton)
        setNotifying (MidiCurve::ccIndex, on);
    else if (button == &channelPressureButton)
        setNotifying (MidiCurve::channelPressureIndex, on);
    else if (button == &afterTouchButton)
        setNotifying (MidiCurve::afterTouchIndex, on);
    else if (button == &resetButton)
    {
        // The block's curve is reset first, so that the display refreshed next reads the new
        // points.
        curve.resetCurve (true);
        envelope.refreshPoints (true);
    }
    else if (button == &helpButton)
        helpLabel.setVisible (! helpLabel.isVisible());
}

//==============================================================================
void CurveEditor::paint (juce::Graphics& g)
{
    const auto background = findColour (juce::ResizableWindow::backgroundColourId);
    // Scales a channel to about five sevenths and drops the fraction: 200 becomes 142. Alpha is
    // passed on unscaled, so the background keeps its opacity.
    const auto darker = [] (juce::uint8 c) { return (juce::uint8) ((float) c * 0.71428573f); };
    g.fillAll (juce::Colour (darker (background.getRed()), darker (background.getGreen()), darker (background.getBlue()),
                             background.getAlpha()));
}

void CurveEditor::resized()
{
    const int w = getWidth(), h = getHeight();
    // The column is 72 wide and leaves 6 pixels at the right edge. At a width of 400 it starts at
    // 322, and the curve display spans 8 to 315, which leaves a gap of 7.
    const int x = w - 78;
    envelope.setBounds (8, 8, w - 93, h - 16);
    lastMessageLabel.setBounds (x, 6, 72, 32);
    inLabel.setBounds (x, 41, 72, 16);
    outLabel.setBounds (x, 57, 72, 16);
    inputsLabel.setBounds (x, 91, 72, 16);
    channelLabel.setBounds (x, 112, 72, 16);
    channelSlider.setBounds (x, 128, 72, 16);
    velocityButton.setBounds (x, 160, 72, 24);
    ccButton.setBounds (x, 182, 72, 24);
    controllerSlider.setBounds (x, 205, 72, 16);
    channelPressureButton.setBounds (x, 223, 72, 24);
    afterTouchButton.setBounds (x, 244, 72, 24);
    resetButton.setBounds (x, 304, 72, 24);
    // The lowest row of the column, ending at 360. The rows don't depend on the height, so a
    // smaller editor would cut them off.
    helpButton.setBounds (x, 336, 72, 24);
    helpLabel.setBounds (16, 16, w - 108, h - 32);
    resizer.setBounds (w - 24, h - 24, 24, 24);

    // updateFromProcessor reads these back on every curve change, so they must follow each resize;
    // otherwise the next change would throw the window back to an older size.
    curve.lastUIWidth = w;
    curve.lastUIHeight = h;
}

} // namespace brivota
