/*
 * Shows the meter block's value on a disabled slider, drawn as a bar or as a filmstrip frame. The
 * value runs one way: propertyChanged moves the widget, and the editor attaches no listener that
 * could send it back. A "FaceStyle" change goes through applyFace, which swaps the widget and
 * restores its bounds, disabled state and value. The held meter stays non-null until the
 * destructor, since propertyChanged ends with a call on it.
 */
#include "blocks/panel/PanelMeterEditor.h"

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
std::unique_ptr<Slider> makeBar()
{
    return std::make_unique<Slider> (juce::Slider::LinearBar, juce::Slider::NoTextBox);
}
} // namespace

PanelMeter::PanelMeterEditor::PanelMeterEditor (PanelMeter& b)
    : PanelEditor (b), block (b)
{
    // A first bar, replaced by the face's own when "FaceStyle" arrives.
    meter = makeBar();
    addAndMakeVisible (*meter);
    meter->setEnabled (false);

    addAndMakeVisible (label);
    label.setJustificationType (juce::Justification::centred);
    label.setInterceptsMouseClicks (false, false);

    // The meter has to exist by now, because setSize runs resized, which reads its style.
    setSize (32, 256);
    startListening ({ "MainColour" });
}

PanelMeter::PanelMeterEditor::~PanelMeterEditor()
{
    // The look is not owned by the slider, so it is detached before the meter is destroyed.
    meter->setLookAndFeel (nullptr);
    meter.reset();
}

void PanelMeter::PanelMeterEditor::paint (juce::Graphics& g)
{
    const juce::Colour back (block.backColour);
    if (back.getAlpha() != 0)
        g.fillAll (back);
}

// A slider of another style, such as a rotary one, becomes a LinearBarVertical first, so
// fillWithWidget is handed a bar in each case; a LinearBar passes unchanged.
void PanelMeter::PanelMeterEditor::resized()
{
    // Any meter, a face too, takes the bar style of the editor's shape.
    if (meter->getSliderStyle() != juce::Slider::LinearBar && meter->getSliderStyle() != juce::Slider::LinearBarVertical)
        meter->setSliderStyle (juce::Slider::LinearBarVertical);
    fillWithWidget (*meter, label);
}

void PanelMeter::PanelMeterEditor::propertyChanged (const juce::String& name, const juce::var& value)
{
    const double number = PropertyFollower::toNumber (value);

    switch (hashName (name))
    {
        case hashName ("MainColour"):
        {
            // Held in the block too, because makeMeter colours a later bar from there.
            block.mainColour = PanelBlock::colourFromText (value);
            const juce::Colour c (block.mainColour);
            meter->setColour (juce::Slider::trackColourId, c);
            label.setColour (juce::Label::textColourId, labelColourOver (c));
            break;
        }

        case hashName ("BackColour"):
            block.backColour = PanelBlock::colourFromText (value);
            repaint();
            break;

        case hashName ("Value"):
            // The widget keeps it within its range and on its interval; it can show no NaN.
            if (! std::isnan (number))
                meter->setValue (number, juce::sendNotificationAsync);
            if ((bool) block.showValue.getValue())
                updateLabel();
            break;

        case hashName ("Min"):
        case hashName ("Max"):
        case hashName ("Step"):
            followRange (*meter, name, number);
            break;

        case hashName ("ImageOpacity"):
            // A plain bar is no ImageKnob: the cast gives null and the opacity leaves it alone.
            if (auto* image = dynamic_cast<ImageKnob*> (meter.get()))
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

    meter->repaint();
}

std::unique_ptr<Slider> PanelMeter::PanelMeterEditor::makeMeter (const juce::String& face)
{
    if (face == defaultFace)
    {
        auto bar = makeBar();
        bar->setColour (juce::Slider::trackColourId, juce::Colour (block.mainColour));
        return bar;
    }

    // Null when there is no such face, which applyFace tests for. Only an image face gets the knob
    // look; the bar from makeBar is left without one.
    auto face128 = makeImageFace (face, faceFrames);
    if (face128 != nullptr)
        face128->setLookAndFeel (knobLook.get());
    return face128;
}

void PanelMeter::PanelMeterEditor::applyFace (const juce::String& face)
{
    // An unknown face leaves the old meter owned but off the editor: label and background show.
    removeChildComponent (meter.get());
    auto newMeter = makeMeter (face);
    if (newMeter == nullptr)
        return;

    // The old meter lets go of the look before the assignment destroys it.
    meter->setLookAndFeel (nullptr);
    meter = std::move (newMeter);
    addAndMakeVisible (*meter);
    // Behind the label, which would otherwise be covered by the newly added child.
    meter->toBack();
    // Called by hand: the editor's size has not changed, so JUCE would not do it, and the new
    // meter still needs its style and bounds.
    resized();
    // A new slider starts enabled, so each swap has to disable it again to keep the mouse out.
    meter->setEnabled (false);
    followBlockValue (*meter, block);
}

void PanelMeter::PanelMeterEditor::updateLabel()
{
    label.setText (composeLabel ("\n", block.getValueText()), juce::dontSendNotification);
}

void PanelMeter::PanelMeterEditor::addEditorRows (juce::Array<juce::PropertyComponent*>& components)
{
    // The array holds plain pointers and deletes nothing, so the caller has to take over the rows.
    addFaceStyleRow (components, block.faceStyle, AssetsStore::meterKind);
    components.add (new SliderPropertyComponent (this, "ImageOpacity", "Face opacity", 0.0, 1.0, 0.0, false));
    components.add (new ColourButtonPropertyComponent (this, "MainColour", "Main colour", true));
    components.add (new ColourButtonPropertyComponent (this, "BackColour", "Back colour", true));
    components.add (new BooleanPropertyComponent (block.showLabel, this, "ShowLabel", "Show label"));
    components.add (new BooleanPropertyComponent (block.showValue, this, "ShowValue", "Show value"));
}

} // namespace brivota
