/*
 * Turns mouse presses on the editor into Low and High values of the block, and shows the block's
 * "Value" on a button that fills the editor. A press goes to the block's setValue, and the
 * button's look is set there and again when the changed "Value" arrives in propertyChanged, so
 * presses from elsewhere look the same. Momentary and Latch show through the button's down state,
 * Toggle through its toggle state. The mouseOver flag remembers where the mouse is, because the
 * button cannot tell by itself.
 */
#include "blocks/panel/PanelButtonEditor.h"

#include <cmath>

#include "framework/AssetsStore.h"
#include "framework/ColourButtonPropertyComponent.h"
#include "framework/HashName.h"
#include "framework/PropertyComponents.h"

namespace brivota
{

PanelButton::PanelButtonEditor::PanelButtonEditor (PanelButton& b)
    : PanelEditor (b), block (b)
{
    addAndMakeVisible (button);
    // The editor decides what a click does, by the mode.
    button.setInterceptsMouseClicks (false, false);
    // Nor focus: a button gaining or losing it works out its state from the mouse over itself,
    // which never is, and would drop the "over" and "down" the editor set.
    button.setWantsKeyboardFocus (false);

    setSize (128, 128);
    startListening ({ "Colour" });
    updateLabel();
}

PanelButton::PanelButtonEditor::~PanelButtonEditor() = default;

void PanelButton::PanelButtonEditor::paint (juce::Graphics& g)
{
    // The fill is for picture faces only. Colour 0, the state before one is chosen, has alpha 0
    // and paints nothing.
    const juce::Colour c (block.colour);
    if (! button.useDefaultLook && c.getAlpha() != 0)
        g.fillAll (c);
}

void PanelButton::PanelButtonEditor::resized()
{
    button.setBounds (getLocalBounds());
}

//==============================================================================
void PanelButton::PanelButtonEditor::settle()
{
    button.setState (mouseOver ? juce::Button::buttonOver : juce::Button::buttonNormal);
}

void PanelButton::PanelButtonEditor::settleLater (bool releaseBlock)
{
    // Either may be gone by then: the editor closed, the block deleted.
    auto release = releaseBlock ? block.getReleaseHandle() : PanelButton::ReleaseHandle();
    // With releaseBlock false the handle is an empty weak pointer, which behaves like that of a
    // deleted block: the request does nothing. The lambda must not use "this" directly, only the
    // SafePointer.
    juce::Timer::callAfterDelay (pressMilliseconds, [editor = juce::Component::SafePointer<PanelButtonEditor> (this), release]
    {
        if (editor != nullptr)
            editor->settle();
        PanelButton::requestRelease (release);
    });
}

void PanelButton::PanelButtonEditor::mouseEnter (const juce::MouseEvent&)
{
    // Only a normal button becomes "over", so a press still being shown keeps its down state.
    if (button.getState() == juce::Button::buttonNormal)
        button.setState (juce::Button::buttonOver);
    mouseOver = true;
}

void PanelButton::PanelButtonEditor::mouseExit (const juce::MouseEvent&)
{
    // A button that is down stays down when the mouse leaves. settle() later reads the flag
    // cleared below and makes it normal.
    if (button.getState() != juce::Button::buttonDown)
        button.setState (juce::Button::buttonNormal);
    mouseOver = false;
}

void PanelButton::PanelButtonEditor::mouseDown (const juce::MouseEvent&)
{
    // "Touchable" disables the button, not the editor, so mouse events still arrive and have to be
    // turned away here.
    if (! button.isEnabled())
        return;

    switch (block.getMode())
    {
        case momentary:
            block.setValue (block.getHigh(), true);
            button.setState (juce::Button::buttonDown);
            // Only the look is restored here; the block's release is asked for by the "Value" case
            // of propertyChanged. When the value was High already, no change is written, and this
            // timer is what brings the button back up.
            settleLater (false);
            break;

        case latch:
            block.setValue (block.getHigh(), true);
            button.setState (juce::Button::buttonDown);
            break;

        case toggle:
            // The flip comes first, since the next line picks High or Low from the new state. The
            // "Value" case keeps that state in step with values from the input, so a press after
            // an incoming High sends Low.
            button.setToggleState (! button.getToggleState(), juce::dontSendNotification);
            block.setValue (button.getToggleState() ? block.getHigh() : block.getLow(), true);
            break;

        default:
            break;
    }
}

void PanelButton::PanelButtonEditor::mouseUp (const juce::MouseEvent&)
{
    // Only Latch ends with the mouse button: its value is High while held. Momentary is released
    // by a timer, and Toggle waits for the next press.
    if (! button.isEnabled() || block.getMode() != latch)
        return;

    block.setValue (block.getLow(), true);
    settle();
}

//==============================================================================
void PanelButton::PanelButtonEditor::propertyChanged (const juce::String& name, const juce::var& value)
{
    switch (hashName (name))
    {
        case hashName ("Colour"):
            applyColour();
            break;

        case hashName ("Touchable"):
            button.setEnabled ((bool) value);
            break;

        case hashName ("Mode"):
        {
            const int m = block.getMode();
            // Momentary never sets the toggle state, so one left on by Toggle mode would stay lit
            // if it were not cleared here.
            if (m == momentary)
                button.setToggleState (false, juce::dontSendNotification);
            button.setClickingTogglesState (m == latch);
            break;
        }

        case hashName ("Value"):
        {
            const double v = PropertyFollower::toNumber (getProperty ("Value", 0));
            const int m = block.getMode();
            // Anything below High counts as released: with High at 127, a value of 64 turns a
            // Toggle button off. A NaN fails the comparison and is treated the same way. Momentary
            // does nothing on a low value, as its timer settles the button.
            if (v >= block.getHigh())
            {
                if (m == momentary)
                {
                    button.setState (juce::Button::buttonDown);
                    // Here the block is released too: 100 ms after "Value" reaches High, it is
                    // asked to return to Low.
                    settleLater (true);
                }
                else if (m == latch)
                {
                    button.setState (juce::Button::buttonDown);
                }
                else if (m == toggle)
                {
                    button.setToggleState (true, juce::dontSendNotification);
                }
            }
            else if (m == latch)
            {
                settle();
            }
            else if (m == toggle)
            {
                button.setToggleState (false, juce::dontSendNotification);
            }

            if ((bool) getProperty ("ShowValue", false))
                updateLabel();
            break;
        }

        case hashName ("FaceStyle"):
            applyFace (value.toString());
            break;

        default:
            if (isLabelProperty (name))
                updateLabel();
            break;
    }
}

void PanelButton::PanelButtonEditor::applyColour()
{
    // Reads the block's parsed colour, not the property text, so the block must have taken the new
    // "Colour" before this runs.
    const juce::Colour c (block.colour);
    // The released face is the chosen colour at a third of its brightness with the same alpha:
    // 255, 128, 64 becomes 85, 42, 21. Each state's text starts from the other state's colour,
    // moved until it contrasts, and is made opaque so that it stays readable on a transparent
    // face.
    const juce::Colour d ((juce::uint8) (c.getRed() / 3), (juce::uint8) (c.getGreen() / 3),
                          (juce::uint8) (c.getBlue() / 3), c.getAlpha());
    button.setColour (juce::TextButton::buttonOnColourId, c);
    button.setColour (juce::TextButton::textColourOnId, c.contrasting (d, 0.33f).withAlpha (1.0f));
    button.setColour (juce::TextButton::buttonColourId, d);
    button.setColour (juce::TextButton::textColourOffId, d.contrasting (c, 0.33f).withAlpha (1.0f));
    button.repaint();
}

void PanelButton::PanelButtonEditor::applyFace (const juce::String& face)
{
    if (face == defaultFace)
    {
        button.useDefaultLook = true;
    }
    else if (juce::Image strip; auto* asset = findFace (face, strip))
    {
        button.useDefaultLook = false;
        button.faceImage = strip;
        button.faceHorizontal = asset->stripOrientation;
        button.faceFrames = 2;
    }
    // A skin missing here leaves the face as it was.
    button.repaint();
    // The editor's own background depends on useDefaultLook, so it is redrawn along with the
    // button.
    repaint();
}

void PanelButton::PanelButtonEditor::updateLabel()
{
    button.setButtonText (composeLabel (" = ", block.getValueText()));
}

void PanelButton::PanelButtonEditor::addEditorRows (juce::Array<juce::PropertyComponent*>& components)
{
    addFaceStyleRow (components, block.faceStyle, AssetsStore::buttonKind);
    components.add (new ColourButtonPropertyComponent (this, "Colour", "Colour", true));
    components.add (new BooleanPropertyComponent (block.showLabel, this, "ShowLabel", "Show label"));
    components.add (new BooleanPropertyComponent (block.showValue, this, "ShowValue", "Show value"));
    components.add (new BooleanPropertyComponent (block.touchable, this, "Touchable", "Touchable"));
}

} // namespace brivota
