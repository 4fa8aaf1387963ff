// The "MIDI Clock" editor on the test X server, driven with real mouse and key events, its
// block in a real graph with a recorder on each output.

#include <gtest/gtest.h>

#include "blocks/midi_generators/MIDIClockEditor.h"
#include "midi_generators/gui/GeneratorEditorFixture.h"
#include "midi_transform/gui/DesktopWindows.h"

namespace brivota::test
{
namespace
{

using MIDIClockEditor = MIDIClock::MIDIClockEditor;

// Adds nothing to the shared fixture, so each test starts from a clock block at its default
// parameter values with its editor open.
class ClockEditorTest : public GeneratorEditorFixture<MIDIClock, MIDIClockEditor> {};

TEST_F (ClockEditorTest, ControlsAndLayout)
{
    // The origin is dropped because only the size matters here, not where the editor sits in its
    // parent.
    EXPECT_EQ (editor->getBounds().withZeroOrigin(), juce::Rectangle<int> (0, 0, 400, 164));
    auto& c = editor->controls;

    // The three fraction fields are laid out even while hidden, so their bounds are checked
    // together with visible=false; they belong to "Custom", and the block starts on "1/4".
    struct Row { juce::Component* control; juce::Rectangle<int> bounds; bool visible; };
    for (const auto& row : { Row { &editor->tempoSlider, { 50, 10, 340, 20 }, true },
                             Row { &c.subdivisionBox, { 95, 40, 100, 24 }, true },
                             Row { &c.numeratorField, { 205, 40, 60, 24 }, false },
                             Row { &c.slashLabel, { 265, 40, 22, 24 }, false },
                             Row { &c.denominatorField, { 287, 40, 60, 24 }, false },
                             Row { &c.tapButton, { 10, 74, 185, 48 }, true },
                             Row { &c.masterButton, { 205, 74, 185, 48 }, true },
                             Row { &editor->frameRateLabel, { 10, 132, 110, 22 }, true },
                             Row { &editor->frameRateBox, { 120, 132, 73, 22 }, true },
                             Row { &editor->mtcSwitch, { 203, 132, 100, 22 }, true } })
    {
        EXPECT_EQ (row.control->getBounds(), row.bounds) << row.control->getName();
        EXPECT_EQ (row.control->isVisible(), row.visible) << row.bounds.toString();
    }

    EXPECT_EQ (labelOf (editor->tempoSlider)->getText(), "BPM");
    EXPECT_EQ (labelOf (c.subdivisionBox)->getText(), "Subdivision");
    EXPECT_EQ (editor->tempoSlider.getMinimum(), 10.0);
    EXPECT_EQ (editor->tempoSlider.getMaximum(), 400.0);
    EXPECT_EQ (editor->tempoSlider.getInterval(), 0.01);
    EXPECT_EQ (editor->tempoSlider.getTextBoxPosition(), juce::Slider::TextBoxRight);
    EXPECT_EQ (c.subdivisionBox.getNumItems(), 9);
    EXPECT_EQ (c.subdivisionBox.getText(), "1/4");
    // Item ids count from 1 and parameter indices from 0: the last of the nine items has index 8
    // and id 9.
    EXPECT_EQ (c.subdivisionBox.getItemId (8), 9);
    EXPECT_EQ (editor->frameRateBox.getText(), "24 fps");
    EXPECT_EQ (c.tapButton.getButtonText(), "Tap tempo");
    EXPECT_EQ (c.masterButton.getButtonText(), "Use host/master clock");
    EXPECT_TRUE (c.masterButton.getToggleState());
    EXPECT_EQ (editor->mtcSwitch.getButtonText(), "Send MTC");
    EXPECT_EQ (c.numeratorField.getText(), "1.0");
    screenshot ("midi-clock");

    // Opening the editor changes nothing.
    pumpMessages (500);
    // Half a second of messages gives a late write from a control back to its parameter time to
    // show up before the starting values are compared.
    EXPECT_EQ (block->bpm->get(), 120.0f);
    EXPECT_EQ (block->subdivision->getIndex(), 4);
    EXPECT_EQ (block->numerator->get(), 1.0f);
}

TEST_F (ClockEditorTest, TapTempoByClicks)
{
    auto& tap = editor->controls.tapButton;
    const auto before = juce::Time::getMillisecondCounterHiRes();
    mouse->click (tap);
    EXPECT_EQ (block->bpm->get(), 120.0f) << "a first tap only records";
    mouse->click (tap);
    // The clock was read before the first click, so this span is at least as long as the interval
    // between the taps and gives a lower bound for the tempo. With 200 ms it would be 96 + 12000 /
    // 200 = 156 BPM.
    const auto longest = juce::Time::getMillisecondCounterHiRes() - before;
    // 96 plus a fifth of the tapped tempo, from an interval no longer than the two clicks took.
    EXPECT_GE (block->bpm->get(), 96.0f + (float) (12000.0 / longest) - 0.01f);
    // Only an interval of 500 ms would give 120 again (96 + 24), so a different value shows that
    // the second tap was counted.
    EXPECT_NE (block->bpm->get(), 120.0f);
    // The slider rounds to steps of 0.01, so it can differ from the parameter by up to 0.005; the
    // tolerance lies just above that.
    ASSERT_TRUE (pumpUntil ([&] { return std::abs (editor->tempoSlider.getValue() - (double) block->bpm->get()) < 0.006; }))
        << "the slider follows";
}

TEST_F (ClockEditorTest, CustomShowsItsFieldsWhichSetTheFractionAndTheSwitchesSetTheirParameters)
{
    auto& c = editor->controls;
    ASSERT_TRUE (chooseFromMenu (*mouse, c.subdivisionBox, 9));
    EXPECT_EQ (block->subdivision->getCurrentChoiceName(), "Custom");
    EXPECT_TRUE (c.numeratorField.isVisible());
    EXPECT_TRUE (c.slashLabel.isVisible());
    EXPECT_TRUE (c.denominatorField.isVisible());

    ASSERT_TRUE (clickToFocus (*mouse, c.numeratorField));
    // Selecting everything first makes the typed digit replace the "1.0" instead of joining it.
    pressKey (*editor, juce::KeyPress ('a', juce::ModifierKeys::ctrlModifier, 0));
    typeText (*editor, "3");
    ASSERT_TRUE (pumpUntil ([&] { return block->numerator->get() == 3.0f; })) << block->numerator->get();
    ASSERT_TRUE (clickToFocus (*mouse, c.denominatorField));
    pressKey (*editor, juce::KeyPress ('a', juce::ModifierKeys::ctrlModifier, 0));
    typeText (*editor, "16");
    // The parameter may pass through 1 while "16" is typed, hence the wait for the final value.
    ASSERT_TRUE (pumpUntil ([&] { return block->denominator->get() == 16.0f; })) << block->denominator->get();

    // This also puts the block on its own tempo, which the tick spacing below depends on.
    mouse->click (c.masterButton);
    EXPECT_FALSE (block->masterClock->get());
    mouse->click (editor->mtcSwitch);
    EXPECT_TRUE (block->mtcEnabled->get());
    ASSERT_TRUE (chooseFromMenu (*mouse, editor->frameRateBox, 2));
    EXPECT_EQ (block->smpteType->getIndex(), 1);
    screenshot ("midi-clock-custom");

    // Free-running at 3/16 of a whole note and 120 BPM: 18000 samples apart from the next block.
    std::vector<int> ticks;
    // 80 blocks are 40960 samples, enough for three ticks 18000 apart if the first falls within
    // the first 4960. No block of 512 can hold two such ticks, so taking the front message misses
    // none.
    for (int b = 0; b < 80; ++b)
        if (! renderAndCollect().empty())
            ticks.push_back (b * 512 + recorders[0]->wholeMessages.front().position);
    ASSERT_GE (ticks.size(), 3u);
    // 3/16 of a whole note is 0.75 of a beat, or 0.375 s at 120 BPM, which is 18000 samples at 48
    // kHz.
    EXPECT_EQ (ticks[1] - ticks[0], 18000);
    EXPECT_EQ (ticks[2] - ticks[1], 18000);

    // Back to a listed subdivision: the fields go; the parameters reach the controls.
    ASSERT_TRUE (chooseFromMenu (*mouse, c.subdivisionBox, 3));
    EXPECT_FALSE (c.numeratorField.isVisible());
    *block->bpm = 77.5f;
    *block->subdivision = 8;
    *block->denominator = 4.0f;
    *block->masterClock = true;
    // All four controls are awaited in one condition because nothing here fixes the order in which
    // they follow their parameters. Index 8 is "Custom", the item with id 9.
    ASSERT_TRUE (pumpUntil ([&] { return editor->tempoSlider.getValue() == 77.5 && c.subdivisionBox.getText() == "Custom"
                                         && c.denominatorField.getText() == "4" && c.masterButton.getToggleState(); }));
    // The fields come back when the parameter selects "Custom", not only when the menu does.
    EXPECT_TRUE (c.denominatorField.isVisible());
}

} // namespace
} // namespace brivota::test
