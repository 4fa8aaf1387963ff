#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota
{

/** A text button that can wear a two-frame image face: the first frame up, the last one down
    or toggled on, scaled to fit and centred, with the text on top. */
class FaceTextButton : public juce::TextButton
{
public:
    FaceTextButton() = default;

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    /** The frame of the strip that the button's state shows; empty without an image. */
    juce::Rectangle<int> getFrameArea() const;

    bool useDefaultLook = true;
    juce::Image faceImage;
    int faceHorizontal = 0;   // 1: frames side by side; otherwise stacked
    int faceFrames = 2;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FaceTextButton)
};

} // namespace brivota
