/*
 * Drives the delay block's editor through a real window and checks that slider and parameter stay
 * in step both ways. The fixture makes the block, its editor and a mouse bound to that editor. The
 * tests then click the track, type into the text box or set the parameter directly, and read the
 * result on the other side. Keyboard input needs the window focused first, and changes made to the
 * parameter reach the slider only while messages are pumped.
 */
#include <gtest/gtest.h>

#include "blocks/midi_transform/MIDIDelayEditor.h"
#include "support/PeerMouse.h"
#include "support/TestSupport.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
/** The delay's editor in a window of its own, as the block makes it. */
class MidiDelayEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // createEditor hands over a new editor, which the fixture owns from here on.
        editor.reset (dynamic_cast<MIDIDelay::MIDIDelayEditor*> (block.createEditor()));
        ASSERT_NE (editor, nullptr);
        input = std::make_unique<PeerMouse> (*editor);
        ASSERT_TRUE (showOnDesktop (*editor));
    }

    void TearDown() override
    {
        // The mouse was built on the editor, so it goes first. The block outlives both.
        input.reset();
        editor.reset();
    }

    /** Where value v lies on the track, in the editor's coordinates. */
    juce::Point<float> trackPoint (double v)
    {
        // getPositionOfValue counts from the slider's left edge, so its x of 80 is added. The y is
        // the middle of the slider, 20 + 10 = 30.
        auto& s = editor->getSlider();
        return { (float) (s.getX() + s.getPositionOfValue (v)), (float) s.getBounds().getCentreY() };
    }

    MIDIDelay block;
    std::unique_ptr<MIDIDelay::MIDIDelayEditor> editor;
    std::unique_ptr<PeerMouse> input;
};
} // namespace

TEST_F (MidiDelayEditorTest, LayoutRangeAndTexts)
{
    auto& s = editor->getSlider();
    EXPECT_EQ (editor->getWidth(), 400);
    EXPECT_EQ (editor->getHeight(), 50);
    EXPECT_FALSE (editor->isResizable());
    EXPECT_EQ (s.getBounds(), juce::Rectangle<int> (80, 20, 310, 20));
    EXPECT_EQ (s.getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (s.getTextBoxPosition(), juce::Slider::TextBoxLeft);
    EXPECT_EQ (s.getTextBoxWidth(), 80);
    EXPECT_TRUE (s.isTextBoxEditable());
    EXPECT_EQ (s.getMinimum(), 1.0);
    EXPECT_EQ (s.getMaximum(), 2000.0);
    EXPECT_EQ (s.getInterval(), 1.0);
    EXPECT_EQ (s.getTextValueSuffix(), " ms");
    // The scale is skewed: an even one from 1 to 2000 would have 1000.5 in the middle.
    EXPECT_NEAR (s.proportionOfLengthToValue (0.5), 200.0, 1e-9); // 200 at mid-track
    EXPECT_EQ (s.getValue(), 100.0);
    EXPECT_EQ (s.getTextFromValue (s.getValue()), "100 ms");

    auto& label = editor->getLabel();
    EXPECT_EQ (label.getText(), "Delay time");
    EXPECT_EQ (label.getAttachedComponent(), &s);
    EXPECT_TRUE (label.isAttachedOnLeft());
    EXPECT_EQ (label.getRight(), s.getX());
    EXPECT_TRUE (label.isShowing());
}

TEST_F (MidiDelayEditorTest, ClickingTheTrackSetsTheDelay)
{
    input->click (trackPoint (1000.0));
    const auto value = editor->getSlider().getValue();
    // The track is at most 310 - 80 = 230 pixels long. Because of the skew, one pixel is worth at
    // least 17 ms near 1000 but only about 6 ms near 200, hence the tolerances of 20 here and 3
    // below.
    EXPECT_NEAR (value, 1000.0, 20.0);
    EXPECT_EQ (block.getDelayParameter().get(), (int) value);

    // Mid-track is 200 ms.
    input->click (trackPoint (200.0));
    EXPECT_NEAR (block.getDelayParameter().get(), 200, 3);
}

TEST_F (MidiDelayEditorTest, TypingInTheTextBoxSetsTheDelay)
{
    // The text box fills the slider's first 80 pixels. It takes the keyboard focus only in a
    // focused window, which the window manager gives a new one late on a loaded machine.
    ASSERT_TRUE (takeFocus (*editor));
    // The text box covers x from 80 to 160 and y from 20 to 40, so this is its centre.
    input->click ({ 120.0f, 30.0f });
    ASSERT_TRUE (pumpUntil ([&] { return juce::Component::getCurrentlyFocusedComponent() != nullptr
                                      && dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr; }));
    auto* text = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent());
    // Selecting everything lets the typed digits replace the old text, suffix included.
    text->selectAll();
    typeText (*editor, "750");
    pressKey (*editor, juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (block.getDelayParameter().get(), 750);
    EXPECT_EQ (editor->getSlider().getValue(), 750.0);
}

TEST_F (MidiDelayEditorTest, TheSliderFollowsTheParameter)
{
    block.getDelayParameter() = 1234;
    EXPECT_TRUE (pumpUntil ([&] { return editor->getSlider().getValue() == 1234.0; }, 1000));
    pumpMessages (250); // its asynchronous notice writes the same value back
    EXPECT_EQ (block.getDelayParameter().get(), 1234);

    // A second value, this time downwards, shows that the slider goes on following after its first
    // update.
    block.getDelayParameter() = 40;
    EXPECT_TRUE (pumpUntil ([&] { return editor->getSlider().getValue() == 40.0; }, 1000));

    pumpMessages (100);
    brivota::test::saveScreenshot (editor->createComponentSnapshot (editor->getLocalBounds()), "editor-midi-delay");
}
