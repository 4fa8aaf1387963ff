#pragma once

#include <functional>
#include <set>

#include "blocks/panel/PanelBlock.h"
#include "blocks/panel/PanelValueBlock.h"
#include "framework/AssetsStore.h"
#include "framework/ImageKnob.h"
#include "framework/InternalPluginEditor.h"

namespace brivota
{

/** The editor scheme of the panel blocks: a panel element of the multi-editor, resizable by its
    corner from 10 x 10 to 32000 x 32000, that hears every property of its block once when it
    opens and each change later, fixes a random colour the first time a block's editor opens,
    and lists the block's property rows before its own. */
class PanelEditor : public InternalPluginEditor
{
public:
    static constexpr int minimumSize = 10;
    static constexpr int maximumSize = 32000;

    ~PanelEditor() override;

    bool isPanelElement() override { return true; }

    /** The block's rows, then the editor's own (addEditorRows), all handed to the block. */
    void getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target) override;

    /** Hears later changes of a property the block did not have when the editor opened. */
    void listenToProperty (const juce::String& name);

    /** The label rule: the block's "displayName" when "ShowLabel" is on, the value text when
        "ShowValue" is on, the separator between them only when both are shown. */
    juce::String composeLabel (const juce::String& separator, const juce::String& valueText);

protected:
    /** Resizable within the limits; the editor sets its own size once its children exist, so
        that they are laid out. */
    explicit PanelEditor (PanelBlock& block);

    /** Run once the children exist: delivers every property of the block (each reaction runs
        once, in property order), then writes a random opaque colour to each colour property
        that still reads "0" (one drawn per property), which its reaction applies. */
    void startListening (std::initializer_list<const char*> colourProperties);

    /** A widget's reaction to "Min", "Max" and "Step": the range keeps what the other two set;
        the step is the interval, 0 unless above 0. A range the widget cannot take (bounds not
        finite, maximum not above minimum) is left for the correction that follows. Returns
        whether the name was one of the three. */
    static bool followRange (juce::Slider& widget, const juce::String& name, double number);

    /** Widget and label over the whole editor; a bar turns vertical once the editor is at least
        as tall as wide, horizontal once it is less tall (other styles stay). */
    void fillWithWidget (juce::Slider& widget, juce::Label& label);

    /** "ShowLabel", "ShowValue" and "displayName": the names the label is made of. */
    static bool isLabelProperty (const juce::String& name);

    /** The image asset a "FaceStyle" names, with its strip decoded through the image cache (an
        empty image when the asset has no embedded data); null for 32 zeros or an id the store
        does not know. */
    static AssetsStore::ImageAsset* findFace (const juce::String& face, juce::Image& strip);

    /** An image knob showing the strip of the face an id names, at the "ImageOpacity" of the
        block; null for 32 zeros or an id the store does not know. With frames above 0 the strip
        is read as that many frames stacked from the top, else as the asset lays it out. */
    std::unique_ptr<ImageKnob> makeImageFace (const juce::String& face, int frames = 0);

    /** An "ImageOpacity" as a face takes it: held to 0..1, a NaN as 1. */
    static float faceOpacity (double number) noexcept;

    /** The widget takes the block's range ("Min", the larger of "Max" and "Min", "Step" when
        above 0) when it can, and the block's "Value" with an asynchronous report. */
    void followBlockValue (juce::Slider& widget, PanelValueBlock& block);

    /** The image asset an id text names (its hexadecimal digits as bytes, cut or padded with
        zeros to 16); null for 32 zeros or an id the store does not know. */
    static AssetsStore::ImageAsset* findImageAsset (const juce::String& id);

    /** The label's colour over a widget of this colour: the colour at half its red, green and
        blue, contrasted by 0.44. */
    static juce::Colour labelColourOver (juce::Colour widgetColour);

    /** A "Face style" row for "FaceStyle": the image assets of the kind (and of every kind),
        then "Default" for 32 zeros; bound to the block's mirror. */
    void addFaceStyleRow (juce::Array<juce::PropertyComponent*>& components, juce::Value& mirror, int kind);

    /** A choice row of the image assets of the kind (and of every kind), then "Default" for 32
        zeros, for the property; bound to the block's mirror. */
    void addImageRow (juce::Array<juce::PropertyComponent*>& components, juce::Value& mirror, int kind,
                      const juce::String& property, const juce::String& label);

    /** The editor's own rows, after the block's. */
    virtual void addEditorRows (juce::Array<juce::PropertyComponent*>&) {}

    PanelBlock& panelBlock;

private:
    std::set<juce::String> heardNames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelEditor)
};

} // namespace brivota
