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

float opacityFrom (double number)
{
    return std::isnan (number) ? 1.0f : (float) juce::jlimit (0.0, 1.0, number);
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

    setSize (32, 256);
    startListening ({ "MainColour" });
}

PanelMeter::PanelMeterEditor::~PanelMeterEditor()
{
    meter->setLookAndFeel (nullptr);
    meter.reset();
}

void PanelMeter::PanelMeterEditor::paint (juce::Graphics& g)
{
    const juce::Colour back (block.backColour);
    if (back.getAlpha() != 0)
        g.fillAll (back);
}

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
            applyValue();
            if ((bool) block.showValue.getValue())
                updateLabel();
            break;

        case hashName ("Min"):
        case hashName ("Max"):
        case hashName ("Step"):
            followRange (*meter, name, number);
            break;

        case hashName ("ImageOpacity"):
            if (auto* image = dynamic_cast<ImageKnob*> (meter.get()))
                image->setImageOpacity (opacityFrom (number));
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

    juce::Image strip;
    auto* asset = findFace (face, strip);
    if (asset == nullptr)
        return {};

    auto imageKnob = std::make_unique<ImageKnob> (asset->name);
    imageKnob->setLookAndFeel (knobLook.get());
    imageKnob->setImage (strip, 0, faceFrames);
    imageKnob->setImageOpacity (opacityFrom (PropertyFollower::toNumber (getProperty ("ImageOpacity", 1.0))));
    return imageKnob;
}

void PanelMeter::PanelMeterEditor::applyFace (const juce::String& face)
{
    // An unknown face leaves the old meter owned but off the editor: label and background show.
    removeChildComponent (meter.get());
    auto newMeter = makeMeter (face);
    if (newMeter == nullptr)
        return;

    meter->setLookAndFeel (nullptr);
    meter = std::move (newMeter);
    addAndMakeVisible (*meter);
    meter->toBack();
    resized();
    meter->setEnabled (false);
    applyRange();
    applyValue();
}

void PanelMeter::PanelMeterEditor::applyRange()
{
    const double low = block.getMinimum();
    const double high = juce::jmax (block.getMaximum(), low);
    const double step = block.getStep();
    if (std::isfinite (low) && std::isfinite (high) && high > low && std::isfinite (step))
        meter->setRange (low, high, step > 0.0 ? step : 0.0);
}

void PanelMeter::PanelMeterEditor::applyValue()
{
    // The widget can show no NaN.
    const double v = PropertyFollower::toNumber (getProperty ("Value", 0));
    if (! std::isnan (v))
        meter->setValue (v, juce::sendNotificationAsync);
}

void PanelMeter::PanelMeterEditor::updateLabel()
{
    label.setText (composeLabel ("\n", block.getValueText()), juce::dontSendNotification);
}

void PanelMeter::PanelMeterEditor::addEditorRows (juce::Array<juce::PropertyComponent*>& components)
{
    addFaceStyleRow (components, block.faceStyle, AssetsStore::meterKind);
    components.add (new SliderPropertyComponent (this, "ImageOpacity", "Face opacity", 0.0, 1.0, 0.0, false));
    components.add (new ColourButtonPropertyComponent (this, "MainColour", "Main colour", true));
    components.add (new ColourButtonPropertyComponent (this, "BackColour", "Back colour", true));
    components.add (new BooleanPropertyComponent (block.showLabel, this, "ShowLabel", "Show label"));
    components.add (new BooleanPropertyComponent (block.showValue, this, "ShowValue", "Show value"));
}

} // namespace brivota
