// The "Time Display" editor on the test X server, its block in a real graph whose play head is
// the test's own.

#include <gtest/gtest.h>

#include "blocks/midi_generators/TimeDisplayEditor.h"
#include "midi_generators/ClockPlayHead.h"
#include "midi_generators/gui/GeneratorEditorFixture.h"

namespace brivota::test
{
namespace
{

using TimeDisplayEditor = TimeDisplay::TimeDisplayEditor;

class TimeDisplayEditorTest : public GeneratorEditorFixture<TimeDisplay, TimeDisplayEditor>
{
protected:
    // The play head is installed before prepare, so it is already in place for the first render;
    // the graph works in blocks of 512 samples.
    void prepareGraph() override
    {
        graph.setPlayHead (&head);
        prepare (512);
    }

    // Texts come in row order, so index 0 is the bar position and index 4 the time signature, the
    // order in which the tests write their expected lists.
    juce::StringArray shown()
    {
        juce::StringArray texts;
        for (int row = 0; row < TimeDisplayEditor::numRows; ++row)
            texts.add (editor->getField (row).getText());
        return texts;
    }

    // Waits until all five texts match in the same poll, and returns false if timerWait runs out
    // first. A single read after render() could come before the editor's timer has refreshed the
    // fields.
    bool shows (const juce::StringArray& texts)
    {
        return pumpUntil ([&] { return shown() == texts; }, timerWait);
    }

    // The graph holds a pointer to this object, so a field changed here counts from the next
    // render on.
    ClockPlayHead head;
};

TEST_F (TimeDisplayEditorTest, LabelsAndReadOnlyFieldsInTheMonospacedFont)
{
    EXPECT_EQ (editor->getBounds().withZeroOrigin(), juce::Rectangle<int> (0, 0, 350, 280));
    EXPECT_FALSE (editor->isResizable());
    EXPECT_EQ (TimeDisplayEditor::timerPeriodMs, 66);

    const char* names[] { "Bars", "Seconds", "Samples", "Tempo", "Time Sign" };
    // The first three rows are 40 apart; Tempo starts 54 below Samples, which leaves a gap of 24
    // instead of 10 between the 30-high fields and sets the last two rows apart.
    const int rows[] { 10, 50, 90, 144, 184 };
    const auto typefaceName = juce::Font (getSharedWindowsTypeface()).getTypefaceName();
    for (int row = 0; row < TimeDisplayEditor::numRows; ++row)
    {
        auto& label = editor->getLabel (row);
        auto& field = editor->getField (row);
        EXPECT_EQ (label.getText(), names[row]);
        EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (10, rows[row], 100, 30)) << names[row];
        // testFlags looks for the left bit alone, so a vertically centred left justification
        // passes as well.
        EXPECT_TRUE (label.getJustificationType().testFlags (juce::Justification::left));
        EXPECT_EQ (label.getFont().getTypefaceName(), typefaceName);
        EXPECT_EQ (label.getFont().getHeight(), 24.0f);

        EXPECT_EQ (field.getBounds(), juce::Rectangle<int> (120, rows[row], 220, 30)) << names[row];
        EXPECT_TRUE (field.isReadOnly());
        EXPECT_FALSE (field.isCaretVisible());
        EXPECT_TRUE (field.isMultiLine());
        EXPECT_EQ (field.getFont().getTypefaceName(), typefaceName);
        EXPECT_EQ (field.getFont().getHeight(), 24.0f);
        EXPECT_EQ (field.findColour (juce::TextEditor::outlineColourId), juce::Colours::transparentBlack);
        EXPECT_EQ (field.findColour (juce::TextEditor::focusedOutlineColourId), juce::Colours::transparentBlack);
    }

    // The mouse over a field reaches the editor, not the field.
    for (int row = 0; row < TimeDisplayEditor::numRows; ++row)
    {
        // Bounds are in the parent's coordinates, so the centre can go straight to getComponentAt.
        // That returns the deepest component that accepts the mouse, so getting the editor back
        // means that the field and its children let the mouse through.
        const auto centre = editor->getField (row).getBounds().getCentre();
        EXPECT_EQ (editor->getComponentAt (centre), editor.get()) << names[row];
    }
}

TEST_F (TimeDisplayEditorTest, FieldsStayEmptyWithoutAPosition)
{
    // Nothing processed yet.
    pumpMessages (300);
    // An absence cannot be polled for, so the test waits a fixed 300 ms, about four periods of the
    // 66 ms timer.
    EXPECT_EQ (shown(), juce::StringArray ({ "", "", "", "", "" }));

    // A play head that gives no position.
    head.hasPosition = false;
    for (int i = 0; i < 3; ++i)
        render();
    pumpMessages (300);
    EXPECT_EQ (shown(), juce::StringArray ({ "", "", "", "", "" }));
}

TEST_F (TimeDisplayEditorTest, ShowsThePlayHeadAndFollowsIt)
{
    // At 4 / 4 a bar start of 8 quarters is bar 3. The 1.5 quarters after it are one whole beat
    // and two sixteenths, so beat 2, sixteenth 3, remainder 00. 3725.5 s is 1 h 2 min 5.5 s.
    head.record.bpm = 120.0;
    head.record.ppqPosition = 9.5;
    head.record.ppqPositionOfLastBarStart = 8.0;
    head.hasBarStart = true;
    head.record.timeInSeconds = 3725.5;
    head.record.timeInSamples = 178824000;
    render();
    EXPECT_TRUE (shows ({ "00003.02.03.00", "01:02:05.500", "0178824000", "120 BPM", "4 / 4" }))
        << shown().joinIntoString (" | ");
    screenshot ("time-display");

    // The play head moves on; the display follows.
    head.hasBarStart = false;
    head.record.timeSigNumerator = 6;
    head.record.timeSigDenominator = 8;
    head.record.bpm = 90.0;
    head.jumpTo (0);
    head.record.isPlaying = true;
    // The expected texts are cut off, not rounded: 1.00267 s shows as .002, and 0.016 of a
    // sixteenth, 1.6 hundredths, as 01.
    for (int i = 0; i < 94; ++i)
    {
        head.advance (512);
        render();
    }
    // 94 blocks at 90 bpm: 48128 samples, 1.00267 s, 1.504 quarters: bar 1, beat 4 of 6/8, 0.016 of a sixteenth in.
    EXPECT_TRUE (shows ({ "00001.04.01.01", "00:00:01.002", "0000048128", "90 BPM", "6 / 8" }))
        << shown().joinIntoString (" | ");

    // A play head without a time signature (0) shows 4 / 4, and the display keeps going.
    head.record.timeSigNumerator = 0;
    head.record.timeSigDenominator = 0;
    render();
    // The field read "6 / 8" before, so this wait cannot succeed on the old text.
    EXPECT_TRUE (pumpUntil ([&] { return editor->getField (4).getText() == "4 / 4"; }, timerWait)) << shown().joinIntoString (" | ");
}

} // namespace
} // namespace brivota::test
