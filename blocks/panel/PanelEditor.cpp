/*
 * Gives panel block editors a common life cycle and a set of helpers for sliders, labels, image
 * faces and property rows. The constructor registers the editor with its block; a derived editor
 * then builds its children and calls startListening, and the destructor unregisters and takes the
 * listener off the names in heardNames. The widget helpers keep no state of their own, so a later
 * property change needs another call. Image ids are looked up in the shared AssetsStore, and an id
 * that names no image asset comes back as null.
 */
#include "blocks/panel/PanelEditor.h"

#include <cmath>

#include "framework/PropertyComponents.h"
#include "framework/SafeImageFile.h"

namespace brivota
{

PanelEditor::PanelEditor (PanelBlock& block)
    : InternalPluginEditor (block), panelBlock (block)
{
    setResizable (true, true);
    setResizeLimits (minimumSize, minimumSize, maximumSize, maximumSize);
    panelBlock.editorOpened (*this);
}

PanelEditor::~PanelEditor()
{
    panelBlock.editorClosed (*this);

    // The base forgets the names the block had when it goes; later ones are forgotten here.
    for (auto& name : heardNames)
        if (auto* b = panelBlock.getBroadcaster (name))
            b->removeChangeListener (&listener);
}

void PanelEditor::startListening (std::initializer_list<const char*> colourProperties)
{
    // The names listenToProcessor listens to: those whose change messages exist by now.
    for (auto& property : panelBlock.getPropertyValues())
        if (panelBlock.getBroadcaster (property.name.toString()) != nullptr)
            heardNames.insert (property.name.toString());

    // heardNames is filled before this delivery, so a listenToProperty call made from a reaction
    // does not register the same name twice.
    listenToProcessor();

    // Comes after the delivery above. A colour that was already chosen fails the test, so
    // reopening an editor keeps it.
    for (auto* colourProperty : colourProperties)
        if (getProperty (colourProperty, {}).toString() == PanelBlock::noColour)
            setProperty (colourProperty, PanelBlock::colourToText (PanelBlock::randomOpaqueColour()), true);
}

bool PanelEditor::followRange (juce::Slider& widget, const juce::String& name, double number)
{
    // The settings not named keep what the widget has now. On a slider of 0 to 127, "Min" 10 gives
    // 10 to 127, while "Min" 200 would put the low end above the high one and leaves the slider as
    // it was.
    double low = widget.getMinimum(), high = widget.getMaximum(), interval = widget.getInterval();
    if (name == "Min")
        low = number;
    else if (name == "Max")
        high = number;
    else if (name == "Step")
        interval = number > 0.0 ? number : 0.0;
    else
        return false;

    if (std::isfinite (low) && std::isfinite (high) && high > low && std::isfinite (interval))
        widget.setRange (low, high, interval);
    // True even when the range was refused, since the name was still one of the three.
    return true;
}

void PanelEditor::fillWithWidget (juce::Slider& widget, juce::Label& label)
{
    const auto area = getLocalBounds();
    widget.setBounds (area);
    label.setBounds (area);

    // Only the two bar styles are swapped. A 100 by 40 editor gets the horizontal bar; a 40 by 40
    // one counts as vertical.
    const auto style = widget.getSliderStyle();
    if (style == juce::Slider::LinearBarVertical && getHeight() < getWidth())
        widget.setSliderStyle (juce::Slider::LinearBar);
    else if (style == juce::Slider::LinearBar && getHeight() >= getWidth())
        widget.setSliderStyle (juce::Slider::LinearBarVertical);
}

void PanelEditor::listenToProperty (const juce::String& name)
{
    // insert reports false for a name already held, which keeps one registration per name.
    if (! heardNames.insert (name).second)
        return;

    if (auto* b = panelBlock.getBroadcaster (name))
        b->addChangeListener (&listener);
}

juce::String PanelEditor::composeLabel (const juce::String& separator, const juce::String& valueText)
{
    const bool showName = (bool) getProperty ("ShowLabel", false);
    const bool showValue = (bool) getProperty ("ShowValue", false);
    const auto name = showName ? getProperty ("displayName", {}).toString() : juce::String();
    const auto value = showValue ? valueText : juce::String();
    return name + (showName && showValue ? separator : juce::String()) + value;
}

bool PanelEditor::isLabelProperty (const juce::String& name)
{
    return name == "ShowLabel" || name == "ShowValue" || name == "displayName";
}

AssetsStore::ImageAsset* PanelEditor::findFace (const juce::String& face, juce::Image& strip)
{
    // Cleared first, so the caller gets an empty image rather than an older strip on the paths
    // that decode nothing.
    strip = {};
    auto* asset = findImageAsset (face);
    if (asset != nullptr)
        if (auto* embedded = dynamic_cast<AssetsStore::Asset::Embedded*> (asset->storage.get()))
            strip = SafeImageFile::decodeBuiltIn (embedded->data, (size_t) embedded->size);
    return asset;
}

std::unique_ptr<ImageKnob> PanelEditor::makeImageFace (const juce::String& face, int frames)
{
    juce::Image strip;
    auto* asset = findFace (face, strip);
    if (asset == nullptr)
        return {};

    auto imageKnob = std::make_unique<ImageKnob> (asset->name);
    if (frames > 0)
        imageKnob->setImage (strip, 0, frames);
    else
        imageKnob->setImage (strip, asset->stripOrientation, asset->frameCount);
    imageKnob->setImageOpacity (faceOpacity (PropertyFollower::toNumber (getProperty ("ImageOpacity", 1.0))));
    return imageKnob;
}

float PanelEditor::faceOpacity (double number) noexcept
{
    // Comparisons with NaN are false, so jlimit would let one through; it is tested first. 1.7
    // gives 1 and -0.2 gives 0.
    return std::isnan (number) ? 1.0f : (float) juce::jlimit (0.0, 1.0, number);
}

void PanelEditor::followBlockValue (juce::Slider& widget, PanelValueBlock& block)
{
    const double low = block.getMinimum();
    // With "Min" 10 and "Max" 5 the high end becomes 10, which fails the test below, and the
    // widget keeps its old range.
    const double high = juce::jmax (block.getMaximum(), low);
    const double step = block.getStep();
    // The range goes before the value, because a slider holds a new value to the range it has at
    // that moment.
    if (std::isfinite (low) && std::isfinite (high) && high > low && std::isfinite (step))
        widget.setRange (low, high, step > 0.0 ? step : 0.0);

    // The widget can show no NaN.
    const double v = PropertyFollower::toNumber (getProperty ("Value", 0));
    if (! std::isnan (v))
        widget.setValue (v, juce::sendNotificationAsync);
}

AssetsStore::ImageAsset* PanelEditor::findImageAsset (const juce::String& id)
{
    if (id == PanelBlock::defaultFace)
        return nullptr;
    // juce::Uuid reads the text as hexadecimal bytes, cut or padded with zeros to its 16.
    return dynamic_cast<AssetsStore::ImageAsset*> (AssetsStore::getInstance()->findAsset (juce::Uuid (id)));
}

juce::Colour PanelEditor::labelColourOver (juce::Colour c)
{
    const juce::Colour halved ((juce::uint8) (c.getRed() / 2), (juce::uint8) (c.getGreen() / 2),
                               (juce::uint8) (c.getBlue() / 2), c.getAlpha());
    return halved.contrasting (0.44f);
}

void PanelEditor::addFaceStyleRow (juce::Array<juce::PropertyComponent*>& components, juce::Value& mirror, int kind)
{
    addImageRow (components, mirror, kind, "FaceStyle", "Face style");
}

void PanelEditor::addImageRow (juce::Array<juce::PropertyComponent*>& components, juce::Value& mirror, int kind,
                               const juce::String& property, const juce::String& label)
{
    auto* store = AssetsStore::getInstance();
    auto names = store->getImageAssetNames (kind);
    auto ids = store->getImageAssetIds (kind);
    // Names and ids are matched by position, so the extra entry must go to the end of both lists.
    names.add ("Default");
    ids.add (PanelBlock::defaultFace);
    components.add (new ChoicePropertyComponent (mirror, this, property, label, names, ids));
}

void PanelEditor::getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target)
{
    // The rows write through this editor unless another target is given.
    panelBlock.getPropertyComponents (components, target != nullptr ? target : static_cast<EditorWithProperties*> (this));
    addEditorRows (components);
    panelBlock.setPropertyComponents (components);
}

} // namespace brivota
