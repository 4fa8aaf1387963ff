// The "Clock" editor on the test X server, driven with real mouse and key events, its block in
// a real graph.

#include <gtest/gtest.h>

#include "blocks/values/ClockEditor.h"
#include "midi_generators/gui/GeneratorEditorFixture.h"
#include "midi_transform/gui/DesktopWindows.h"

namespace brivota::test
{
namespace
{

using ClockEditor = Clock::ClockEditor;

// The alias hides nothing but the two type arguments: the block under test and its editor. The
// tests work through the inherited editor, block and mouse, so each check can compare what the
// screen shows with what the block's parameters hold.
class ValueClockEditorTest : public GeneratorEditorFixture<Clock, ClockEditor> {};

TEST_F (ValueClockEditorTest, ControlsAndLayout)
{
    // The origin is dropped because only the size matters here, not where the editor sits in its
    // parent.
    EXPECT_EQ (editor->getBounds().withZeroOrigin(), juce::Rectangle<int> (0, 0, 400, 160));
    auto& c = editor->controls;

    struct Row { juce::Component* control; juce::Rectangle<int> bounds; bool visible; };
    // The numerator, slash and denominator already have their places while hidden, so showing them
    // later needs no new layout.
    for (const auto& row : { Row { &editor->tempoSlider, { 50, 10, 340, 20 }, true },
                             Row { &editor->frequencySlider, { 50, 40, 340, 20 }, true },
                             Row { &c.subdivisionBox, { 95, 70, 100, 24 }, true },
                             Row { &c.numeratorField, { 205, 70, 60, 24 }, false },
                             Row { &c.slashLabel, { 265, 70, 22, 24 }, false },
                             Row { &c.denominatorField, { 287, 70, 60, 24 }, false },
                             Row { &c.tapButton, { 10, 104, 185, 46 }, true },
                             Row { &c.masterButton, { 205, 104, 185, 46 }, true } })
    {
        // The expected bounds are printed with both checks because they are what tells one row of
        // the loop from another.
        EXPECT_EQ (row.control->getBounds(), row.bounds) << row.bounds.toString();
        EXPECT_EQ (row.control->isVisible(), row.visible) << row.bounds.toString();
    }

    struct SliderRow { Slider* slider; const char* label; double lowest, highest, shown; };
    for (const auto& s : { SliderRow { &editor->tempoSlider, "BPM", 10.0, 400.0, 120.0 },
                           SliderRow { &editor->frequencySlider, "Freq", 0.01, 160.0, 5.0 } })
    {
        EXPECT_EQ (labelOf (*s.slider)->getText(), s.label);
        EXPECT_EQ (s.slider->getMinimum(), s.lowest);
        EXPECT_EQ (s.slider->getMaximum(), s.highest);
        EXPECT_EQ (s.slider->getInterval(), 0.001);
        EXPECT_EQ (s.slider->getValue(), s.shown);
        EXPECT_EQ (s.slider->getTextBoxPosition(), juce::Slider::TextBoxRight);
    }
    EXPECT_EQ (c.subdivisionBox.getText(), "1/4");
    screenshot ("clock");

    // Half a second of messages gives any delayed callback time to write to the block. At "1/4",
    // 120 BPM would be 120 / 60 = 2 Hz, so a frequency still at 5 shows that opening the editor
    // did not couple the two values.
    pumpMessages (500);
    EXPECT_EQ (block->bpm->get(), 120.0f) << "opening the editor changes nothing";
    EXPECT_EQ (block->frequency->get(), 5.0f);
}

TEST_F (ValueClockEditorTest, TheFrequencySliderCouplesTheTempoAndTapTempoSetsIt)
{
    // 4 Hz by the slider's text box, typed: 240 BPM at "1/4".
    auto& freq = editor->frequencySlider;
    auto* box = findInside<juce::Label> (freq);
    ASSERT_NE (box, nullptr);
    mouse->click (*box);
    // The label only has a text editor once the click has been handled; keys sent earlier would
    // not reach it.
    ASSERT_TRUE (pumpUntil ([&] { return box->getCurrentTextEditor() != nullptr; }));
    // Ctrl+A selects the old value, so the typed "4" replaces it instead of being added to it.
    pressKey (*editor, juce::KeyPress ('a', juce::ModifierKeys::ctrlModifier, 0));
    typeText (*editor, "4");
    pressKey (*editor, juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (pumpUntil ([&] { return block->frequency->get() == 4.0f; })) << block->frequency->get();
    EXPECT_FLOAT_EQ (block->bpm->get(), 240.0f);
    // The slider is polled because it may catch up later than the parameter; the tolerance is one
    // slider interval.
    ASSERT_TRUE (pumpUntil ([&] { return std::abs (editor->tempoSlider.getValue() - 240.0) < 0.001; }))
        << "the tempo slider follows";

    auto& tap = editor->controls.tapButton;
    // Taken before the first click and read again after the second, this spans more than the gap
    // between the taps, so it gives an upper limit for that gap.
    const auto before = juce::Time::getMillisecondCounterHiRes();
    mouse->click (tap);
    EXPECT_FLOAT_EQ (block->bpm->get(), 240.0f) << "a first tap only records";
    mouse->click (tap);
    const auto longest = juce::Time::getMillisecondCounterHiRes() - before;
    // The bound weighs the old tempo at 80% and the tapped one at 20%: 0.8 * 240 = 192, and 0.2 *
    // 60000 / ms = 12000 / ms. With 100 ms measured, it is 192 + 120 = 312 BPM. A shorter real gap
    // only raises the tempo, hence a lower bound rather than an equality.
    EXPECT_GE (block->bpm->get(), 192.0f + (float) (12000.0 / longest) - 0.01f);
    EXPECT_NE (block->bpm->get(), 240.0f);
    // The frequency follows the tapped tempo.
    EXPECT_NEAR (block->frequency->get(), block->bpm->get() / 60.0f, 1.0e-3f);
}

TEST_F (ValueClockEditorTest, CustomShowsItsFieldsAndTheMasterButtonSwitchesTheMode)
{
    auto& c = editor->controls;
    ASSERT_TRUE (chooseFromMenu (*mouse, c.subdivisionBox, 9));
    EXPECT_EQ (block->subdivision->getCurrentChoiceName(), "Custom");
    EXPECT_TRUE (c.numeratorField.isVisible());
    EXPECT_TRUE (c.denominatorField.isVisible());
    // The field must hold the focus before the keys are sent, and it can take it only after
    // "Custom" has made it visible.
    ASSERT_TRUE (clickToFocus (*mouse, c.denominatorField));
    pressKey (*editor, juce::KeyPress ('a', juce::ModifierKeys::ctrlModifier, 0));
    typeText (*editor, "8");
    ASSERT_TRUE (pumpUntil ([&] { return block->denominator->get() == 8.0f; }));
    // 1/8 at 120 BPM: 250 ms, 4 Hz.
    EXPECT_FLOAT_EQ (block->frequency->get(), 4.0f);
    ASSERT_TRUE (pumpUntil ([&] { return std::abs (editor->frequencySlider.getValue() - 4.0) < 0.001; }));

    mouse->click (c.masterButton);
    EXPECT_FALSE (block->masterClock->get());
    screenshot ("clock-custom");

    // Leaving "Custom" must hide the fields again, so this step relies on the choice made at the
    // start of the test.
    ASSERT_TRUE (chooseFromMenu (*mouse, c.subdivisionBox, 2));
    EXPECT_FALSE (c.numeratorField.isVisible());
    EXPECT_EQ (block->subdivision->getCurrentChoiceName(), "1/32");
}

} // namespace
} // namespace brivota::test
