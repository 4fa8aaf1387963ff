/*
 * Drives the velocity amplifier's editor in a real desktop window and checks both directions:
 * mouse and key input must reach the block's parameters, and parameter changes must reach the
 * controls. The fixture creates the editor from the block, builds the mouse helper on it and shows
 * it before each test body runs. Some controls follow only on the editor's timer, so a test either
 * pumps messages until a condition holds or stops the timer and calls its callback by hand.
 */
#include <gtest/gtest.h>

#include "blocks/midi_transform/MIDIVelocityAmp.h"
#include "blocks/midi_transform/MIDIVelocityAmpEditor.h"
#include "support/PeerMouse.h"
#include "support/TestSupport.h"

using namespace brivota;
using namespace brivota::test;
using MIDIVelocityAmpEditor = MIDIVelocityAmp::MIDIVelocityAmpEditor;

namespace
{
/** The amplifier's editor in a window of its own, as the block makes it. */
class VelocityAmpEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // createEditor() hands its result to the caller, so the unique_ptr owns it. The null check
        // has to come before the mouse helper dereferences the pointer.
        editor.reset (dynamic_cast<MIDIVelocityAmpEditor*> (amp.createEditor()));
        ASSERT_NE (editor, nullptr);
        input = std::make_unique<PeerMouse> (*editor);
        ASSERT_TRUE (showOnDesktop (*editor));
    }

    void TearDown() override
    {
        // The helper was built on a reference to the editor, so it goes first.
        input.reset();
        editor.reset();
    }

    /** Takes the timer's ticks into the test's hands. */
    void tickByHand()
    {
        // Messages already queued are delivered before the test changes a parameter, so what
        // follows depends on explicit timerCallback() calls and not on the clock.
        editor->stopTimer();
        pumpMessages (20);
    }

    // Declared before the editor and therefore destroyed after it: an editor must not outlive its
    // processor.
    MIDIVelocityAmp amp;
    std::unique_ptr<MIDIVelocityAmpEditor> editor;
    std::unique_ptr<PeerMouse> input;
};

// Looks at direct children only and compares the whole text, so a label nested inside a slider is
// not found. Without a match the result is null, which callers must check before use.
juce::Label* findLabel (juce::Component& editor, const juce::String& text)
{
    for (auto* child : editor.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText() == text)
            return label;
    return nullptr;
}
} // namespace

TEST_F (VelocityAmpEditorTest, ComponentsAndLayout)
{
    // Only the size counts; the window's place on the desktop is dropped by moving the origin to
    // zero.
    EXPECT_EQ (editor->getBounds().withZeroOrigin(), juce::Rectangle<int> (0, 0, 560, 120));
    EXPECT_FALSE (editor->isResizable());

    auto* rangeCaption = findLabel (*editor, "Velocity remapping range");
    auto* ampCaption = findLabel (*editor, "Velocity amplification");
    ASSERT_NE (rangeCaption, nullptr);
    ASSERT_NE (ampCaption, nullptr);
    EXPECT_EQ (rangeCaption->getBounds(), juce::Rectangle<int> (0, 10, 150, 40));
    EXPECT_EQ (ampCaption->getBounds(), juce::Rectangle<int> (0, 50, 150, 40));

    // The columns meet without gaps: captions end at 150, the range slider at 150 + 300 = 450
    // where its label starts, and both rows end at 550.
    auto& range = editor->getRangeSlider();
    EXPECT_EQ (range.getBounds(), juce::Rectangle<int> (150, 10, 300, 40));
    EXPECT_EQ (range.getMinimum(), 0.0);
    EXPECT_EQ (range.getMaximum(), 127.0);
    EXPECT_EQ (range.getInterval(), 1.0);
    EXPECT_EQ (editor->getRangeLabel().getBounds(), juce::Rectangle<int> (450, 10, 100, 40));
    EXPECT_EQ (editor->getRangeLabel().getText(), "0:127");
    EXPECT_EQ (editor->getRangeLabel().getJustificationType(), juce::Justification (juce::Justification::centred));

    auto& slider = editor->getAmplificationSlider();
    EXPECT_EQ (slider.getBounds(), juce::Rectangle<int> (150, 50, 400, 40));
    EXPECT_EQ (slider.getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::TextBoxRight);
    EXPECT_EQ (slider.getTextBoxWidth(), 100);
    EXPECT_TRUE (slider.isTextBoxEditable());
    EXPECT_EQ (slider.getMinimum(), 0.0);
    EXPECT_EQ (slider.getMaximum(), 10.0);
    // Compared exactly as doubles: a step that had passed through the float 0.01f would not be
    // equal.
    EXPECT_EQ (slider.getInterval(), 0.01);
    EXPECT_EQ (slider.getValue(), 1.0);

    EXPECT_EQ (editor->getNoteOffButton().getButtonText(), "Include Note Off messages");
    EXPECT_EQ (editor->getNoteOffButton().getBounds(), juce::Rectangle<int> (5, 90, 200, 30));
    EXPECT_EQ (editor->getZerosButton().getButtonText(), "Include messages with 0 velocity");
    EXPECT_EQ (editor->getZerosButton().getBounds(), juce::Rectangle<int> (205, 90, 200, 30));
}

TEST_F (VelocityAmpEditorTest, ClickingTheSwitchesSetsTheirParameters)
{
    // Each click is followed by a look at the other parameter too, so switches wired to each
    // other's parameters would fail here.
    input->click (editor->getZerosButton());
    EXPECT_TRUE (amp.includeZeros->get());
    EXPECT_FALSE (amp.includeNoteOffs->get());

    input->click (editor->getNoteOffButton());
    EXPECT_TRUE (amp.includeNoteOffs->get());

    input->click (editor->getZerosButton());
    EXPECT_FALSE (amp.includeZeros->get());
    EXPECT_TRUE (amp.includeNoteOffs->get());
}

TEST_F (VelocityAmpEditorTest, TypingAFactorSetsTheAmplification)
{
    auto& slider = editor->getAmplificationSlider();
    // The text box: the slider's right 100 pixels.
    input->click (input->inWindow (slider, { slider.getWidth() - 50.0f, slider.getHeight() * 0.5f }));
    // Selects the old text, so that the typed digits replace it and are not added to it.
    pressKey (*editor, juce::KeyPress ('a', juce::ModifierKeys::ctrlModifier, 0));
    typeText (*editor, "2.37");
    pressKey (*editor, juce::KeyPress (juce::KeyPress::returnKey));

    // The parameter holds a float, which cannot store 2.37 exactly, hence the tolerance; the
    // slider holds a double and is compared exactly.
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (amp.velocityAmp->get() - 2.37f) < 1.0e-5f; }))
        << amp.velocityAmp->get();
    EXPECT_EQ (slider.getValue(), 2.37);
}

TEST_F (VelocityAmpEditorTest, DraggingTheRangeWritesTheParametersAndTheLabel)
{
    auto& range = editor->getRangeSlider();
    // Uses the slider's own mapping from value to x, so the test needs no knowledge of its
    // margins; y = 20 is the middle of its 40 pixels.
    const auto at = [&] (double value) { return input->inWindow (range, { range.getPositionOfValue (value), 20.0f }); };

    // The press lands next to the upper thumb, far from the lower one at 0, so the drag must move
    // the maximum alone.
    input->press (at (127.0) + juce::Point<float> (4.0f, 0.0f));
    input->drag (at (100.0));
    input->drag (at (90.0));
    input->release (at (90.0));

    // The parameters are read straight after the release, while the label is given time because it
    // is refreshed on a timer tick.
    EXPECT_EQ (amp.rangeMax->get(), 90);
    EXPECT_EQ (amp.rangeMin->get(), 0);
    EXPECT_TRUE (pumpUntil ([&] { return editor->getRangeLabel().getText() == "0:90"; }));
}

TEST_F (VelocityAmpEditorTest, TicksCorrectOneSwitchAtATimeNoteOffsFirst)
{
    tickByHand();

    *amp.includeNoteOffs = true;
    *amp.includeZeros = true;
    EXPECT_FALSE (editor->getNoteOffButton().getToggleState());   // the switches start off
    EXPECT_FALSE (editor->getZerosButton().getToggleState());

    // Both switches are now wrong, but one tick corrects one of them; the second needs another
    // tick.
    editor->timerCallback();
    EXPECT_TRUE (editor->getNoteOffButton().getToggleState());
    EXPECT_FALSE (editor->getZerosButton().getToggleState());
    editor->timerCallback();
    EXPECT_TRUE (editor->getZerosButton().getToggleState());

    *amp.includeNoteOffs = false;
    *amp.includeZeros = false;
    // Note-offs come first on the way back to off as well, so the order does not depend on the
    // direction of the change.
    editor->timerCallback();
    EXPECT_FALSE (editor->getNoteOffButton().getToggleState());
    EXPECT_TRUE (editor->getZerosButton().getToggleState());
    editor->timerCallback();
    EXPECT_FALSE (editor->getZerosButton().getToggleState());

    // Correcting a switch writes nothing back.
    pumpMessages (30);
    EXPECT_FALSE (amp.includeNoteOffs->get());
    EXPECT_FALSE (amp.includeZeros->get());
}

TEST_F (VelocityAmpEditorTest, SliderAndLabelFollowChangesMadeElsewhere)
{
    tickByHand();

    // setValueNotifyingHost() expects a position from 0 to 1, so the plain values 4.5 and 30 are
    // converted first.
    amp.velocityAmp->setValueNotifyingHost (amp.velocityAmp->convertTo0to1 (4.5f));
    amp.rangeMin->setValueNotifyingHost (amp.rangeMin->convertTo0to1 (30.0f));
    // Checked before any tick: the range slider follows its parameter directly, whereas the next
    // checks come after a tick.
    EXPECT_EQ (editor->getRangeSlider().getMinValue(), 30.0);

    editor->timerCallback();
    EXPECT_EQ (editor->getAmplificationSlider().getValue(), 4.5);
    EXPECT_EQ (editor->getRangeLabel().getText(), "30:127");
    pumpMessages (30);
    EXPECT_FLOAT_EQ (amp.velocityAmp->get(), 4.5f);   // the slider's own notice leaves it as it was
}

TEST_F (VelocityAmpEditorTest, RunningTimerBringsBothSwitchesToTheirParameters)
{
    *amp.includeNoteOffs = true;
    *amp.includeZeros = true;
    // The timer is left running here, and at least two ticks must pass before both switches agree.
    EXPECT_TRUE (pumpUntil ([&] { return editor->getNoteOffButton().getToggleState()
                                         && editor->getZerosButton().getToggleState(); }));
}

TEST_F (VelocityAmpEditorTest, Screenshot)
{
    *amp.rangeMin = 32;
    *amp.rangeMax = 110;
    *amp.velocityAmp = 1.25f;
    input->click (editor->getNoteOffButton());
    // Waits until the controls show the new parameters, or the picture would hold old ones. The
    // exact comparison works because 1.25 has an exact binary form.
    EXPECT_TRUE (pumpUntil ([&] { return editor->getRangeLabel().getText() == "32:110"
                                         && editor->getAmplificationSlider().getValue() == 1.25; }, 1000));
    saveScreenshot (editor->createComponentSnapshot (editor->getLocalBounds()), "editor-midi-velocity-amplifier");
}
