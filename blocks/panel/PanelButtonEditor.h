#pragma once

#include "blocks/panel/FaceTextButton.h"
#include "blocks/panel/PanelButton.h"
#include "blocks/panel/PanelEditor.h"

namespace brivota
{

/** The Button's editor: one face button filling it, which takes no clicks itself; the editor
    turns the mouse into presses by the block's mode, while "Touchable" is on. */
class PanelButton::PanelButtonEditor : public PanelEditor
{
public:
    explicit PanelButtonEditor (PanelButton& block);
    ~PanelButtonEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    void propertyChanged (const juce::String& name, const juce::var& value) override;

    /** The label rule with " = "; the text becomes the button's. */
    void updateLabel();

    FaceTextButton& getButton() noexcept { return button; }

    /** How long a Momentary press shows down, in milliseconds. */
    static constexpr int pressMilliseconds = 100;

protected:
    /** "Face style", "Colour", "Show label", "Show value" and "Touchable". */
    void addEditorRows (juce::Array<juce::PropertyComponent*>&) override;

private:
    /** "over" while the mouse is in, else normal. */
    void settle();

    /** After a Momentary press: the button settles (when the editor still exists) and, when
        asked, the block is released (when it still exists). */
    void settleLater (bool releaseBlock);

    void applyColour();
    void applyFace (const juce::String& face);

    PanelButton& block;
    FaceTextButton button;
    bool mouseOver = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelButtonEditor)
};

} // namespace brivota
