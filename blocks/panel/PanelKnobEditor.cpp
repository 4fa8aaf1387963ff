/*
 * Shows the knob block's properties on a rotary slider and sends the slider's moves back to the
 * block. Changes arrive in propertyChanged, which updates the widget, the label or the colours
 * held in the block; moves return through sliderValueChanged to block.setValue. A change of face
 * swaps the widget in applyFace, which then gives it its listener, bounds, drag style, enabled
 * state and value. The knob pointer stays non-null from constructor to destructor, and the methods
 * rely on that.
 */
#include "blocks/panel/PanelKnobEditor.h"

#include <cmath>

#include "framework/AssetsStore.h"
#include "framework/ColourButtonPropertyComponent.h"
#include "framework/HashName.h"
#include "framework/ImageKnob.h"
#include "framework/PropertyComponents.h"

namespace brivota
{

namespace
{
bool isRotaryDragStyle (int style)
{
    return style == juce::Slider::Rotary || style == juce::Slider::RotaryHorizontalDrag
        || style == juce::Slider::RotaryVerticalDrag || style == juce::Slider::RotaryHorizontalVerticalDrag;
}

// The slider does not own the look, so it has to be detached before the look goes away;
// replaceKnob and the destructor do so.
std::unique_ptr<Slider> makeVectorKnob (KnobLookAndFeel* look)
{
    auto vector = std::make_unique<Slider> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    vector->setLookAndFeel (look);
    return vector;
}
} // namespace

PanelKnob::PanelKnobEditor::PanelKnobEditor (PanelKnob& b)
    : PanelEditor (b), block (b)
{
    label.setJustificationType (juce::Justification::centred);
    label.setInterceptsMouseClicks (false, false);

    // A first knob, replaced by the face's own when "FaceStyle" arrives.
    knob = makeVectorKnob (knobLook.get());
    addAndMakeVisible (*knob);
    addAndMakeVisible (label);

    // The knob has to exist by now: setSize runs resized, and propertyChanged ends in a call on
    // the knob. The editor becomes its listener only in applyFace.
    setSize (128, 128);
    startListening ({ "KnobColour" });
}

PanelKnob::PanelKnobEditor::~PanelKnobEditor()
{
    knob->removeListener (this);
    knob->setLookAndFeel (nullptr);
    knob.reset();
}

void PanelKnob::PanelKnobEditor::paint (juce::Graphics& g)
{
    const juce::Colour back (block.backColour);
    if (back.getAlpha() != 0)
        g.fillAll (back);
}

void PanelKnob::PanelKnobEditor::resized()
{
    fillWithWidget (*knob, label);
}

void PanelKnob::PanelKnobEditor::propertyChanged (const juce::String& name, const juce::var& value)
{
    const double number = PropertyFollower::toNumber (value);

    switch (hashName (name))
    {
        case hashName ("BackColour"):
            block.backColour = PanelBlock::colourFromText (value);
            repaint();
            break;

        case hashName ("KnobColour"):
        {
            // Held in the block as well, because makeKnob colours a later vector knob from there.
            block.knobColour = PanelBlock::colourFromText (value);
            const juce::Colour c (block.knobColour);
            knob->setColour (juce::Slider::trackColourId, c);
            label.setColour (juce::Label::textColourId, labelColourOver (c));
            break;
        }

        case hashName ("Value"):
            // The knob can show no NaN; its report of a move sends the value once more.
            if (! std::isnan (number))
                knob->setValue (number, juce::sendNotificationAsync);
            if ((bool) getProperty ("ShowValue", false))
                updateLabel();
            break;

        case hashName ("Min"):
        case hashName ("Max"):
        case hashName ("Step"):
            followRange (*knob, name, number);
            break;

        case hashName ("DragStyle"):
            applyDragStyle();
            break;

        case hashName ("Touchable"):
            knob->setEnabled ((bool) value);
            break;

        case hashName ("ImageOpacity"):
            // The vector knob is no ImageKnob, so the cast gives null and the opacity leaves it
            // alone.
            if (auto* image = dynamic_cast<ImageKnob*> (knob.get()))
                image->setImageOpacity (faceOpacity (number));
            break;

        case hashName ("FaceStyle"):
            applyFace (value.toString());
            break;

        default:
            if (isLabelProperty (name))
                updateLabel();
            break;
    }

    knob->repaint();
}

std::unique_ptr<Slider> PanelKnob::PanelKnobEditor::makeKnob (const juce::String& face)
{
    if (face == defaultFace)
    {
        auto vector = makeVectorKnob (knobLook.get());
        vector->setColour (juce::Slider::trackColourId, juce::Colour (block.knobColour));
        return vector;
    }

    return makeImageFace (face);
}

// Detaches listener and look first, since the move assignment destroys the old knob. The new one
// gets its listener from applyFace.
void PanelKnob::PanelKnobEditor::replaceKnob (std::unique_ptr<Slider> newKnob)
{
    knob->removeListener (this);
    knob->setLookAndFeel (nullptr);
    knob = std::move (newKnob);
    addAndMakeVisible (*knob);
}

void PanelKnob::PanelKnobEditor::applyFace (const juce::String& face)
{
    // An unknown skin leaves the old knob owned but off the editor: the label alone shows.
    removeChildComponent (knob.get());
    // makeKnob gives null for an unknown skin; keeping the old knob then means later property
    // changes still have a widget to work on.
    if (auto newKnob = makeKnob (face))
        replaceKnob (std::move (newKnob));

    // A newly added child lies in front, so the knob goes to the back to keep the label on top.
    // Bounds are set by hand because the editor's size has not changed and no resized call
    // follows. When the old knob was kept, adding the listener again has no effect in JUCE.
    knob->toBack();
    knob->addListener (this);
    knob->setBounds (getLocalBounds());
    applyDragStyle();
    knob->setEnabled ((bool) getProperty ("Touchable", true));
    followBlockValue (*knob, block);
}

void PanelKnob::PanelKnobEditor::applyDragStyle()
{
    // Only the rotary styles: a stored number of another style would make a bar of the knob.
    const double number = PropertyFollower::toNumber (getProperty ("DragStyle", {}));
    // The range is checked before the cast, as converting a double that does not fit an int is
    // undefined. NaN fails the comparison too: 250.0 and NaN give -1, which is no rotary style,
    // and 5.7 is cut to 5.
    const int style = number >= 0.0 && number < 100.0 ? (int) number : -1;
    if (isRotaryDragStyle (style) && style != knob->getSliderStyle())
        knob->setSliderStyle ((juce::Slider::SliderStyle) style);
}

// Runs for the user's drags and for the asynchronous notice after a "Value" change. JUCE notifies
// only when the slider's value really changes, so an echo of the value already shown ends the
// round trip.
void PanelKnob::PanelKnobEditor::sliderValueChanged (juce::Slider* s)
{
    if (s == knob.get())
        block.setValue (knob->getValue(), true);
}

void PanelKnob::PanelKnobEditor::updateLabel()
{
    label.setText (composeLabel ("\n", block.getValueText()), juce::dontSendNotification);
}

void PanelKnob::PanelKnobEditor::addEditorRows (juce::Array<juce::PropertyComponent*>& components)
{
    addFaceStyleRow (components, block.faceStyle, AssetsStore::knobKind);
    components.add (new SliderPropertyComponent (this, "ImageOpacity", "Face opacity", 0.0, 1.0, 0.0, false));
    components.add (new ColourButtonPropertyComponent (this, "KnobColour", "Knob colour", true));
    components.add (new ColourButtonPropertyComponent (this, "BackColour", "Back colour", true));
    components.add (new BooleanPropertyComponent (block.showLabel, this, "ShowLabel", "Show label"));
    components.add (new BooleanPropertyComponent (block.showValue, this, "ShowValue", "Show value"));
    components.add (new BooleanPropertyComponent (block.touchable, this, "Touchable", "Touchable"));
    // Names and styles pair by position: "Mixed" is RotaryHorizontalVerticalDrag, the block's
    // default. A style added here must also pass isRotaryDragStyle, or applyDragStyle ignores it.
    components.add (new ChoicePropertyComponent (block.dragStyle, this, "DragStyle", "Drag style",
                                                 { "Horizontal", "Vertical", "Mixed", "Rotary" },
                                                 { (int) juce::Slider::RotaryHorizontalDrag, (int) juce::Slider::RotaryVerticalDrag,
                                                   (int) juce::Slider::RotaryHorizontalVerticalDrag, (int) juce::Slider::Rotary }));
}

} // namespace brivota
