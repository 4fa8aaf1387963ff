// The editors of the patchbays, the switch blocks and the gate, driven through their window's
// peer as real mouse input is. A test per editor saves its screenshot.
#include <type_traits>
#include <gtest/gtest.h>

#include "blocks/midi_transform/MIDIGate.h"
#include "blocks/midi_transform/MIDIPatchbay.h"
#include "blocks/midi_transform/MIDISwitch.h"
#include "framework/CustomLookAndFeel.h"
#include "midi_transform/MidiPorts.h"
#include "midi_transform/gui/BlockEditorTest.h"

using namespace brivota;
using namespace brivota::test;

namespace
{

// Uses the parameter's own range, because channel, type and data parameters differ in theirs: in a
// range of 1..16, the value 5 becomes 4/15, about 0.267.
float normalised (const juce::RangedAudioParameter& p, int value) { return p.convertTo0to1 ((float) value); }

// The margin below 255 accepts pixels that drawing has blended slightly with what lies behind
// them.
bool isWhite (juce::Colour c) { return c.getRed() > 230 && c.getGreen() > 230 && c.getBlue() > 230; }

//==============================================================================
template <typename Block>
class PatchbayEditorTest : public EditorTest<Block, MIDIPatchbayEditor>
{
protected:
    static constexpr bool isFour = std::is_same_v<Block, MIDIPatchbay4>;
    // Inputs and outputs per side. Everything in these tests that depends on the grid is worked
    // out from it, so one test body serves both sizes.
    static constexpr int n = isFour ? 4 : 8;

    // Buttons are numbered row by row, an input per row: input 1, output 2 is button 6 in the 4 x
    // 4 grid and button 10 in the 8 x 8 one. Both arguments count from 0.
    juce::ToggleButton& button (int input, int output) { return this->editor->getButton (input * n + output); }
};

using Patchbays = ::testing::Types<MIDIPatchbay4, MIDIPatchbay8>;
// Each TYPED_TEST of this suite runs once per block. The fixture's base depends on the block type,
// which is why inherited members are reached through this->.
TYPED_TEST_SUITE (PatchbayEditorTest, Patchbays);

} // namespace

TYPED_TEST (PatchbayEditorTest, GridOfSwitchesInTheirLookWithNumbersAndChevrons)
{
    constexpr int n = TestFixture::n;
    auto& editor = *this->editor;
    const int editorSize = TestFixture::isFour ? 155 : 270;
    const int firstOutputColumnX = TestFixture::isFour ? 41 : 42;
    EXPECT_EQ (editor.getWidth(), editorSize);
    EXPECT_EQ (editor.getHeight(), editorSize);
    // Compares addresses: the editor has to use the one shared instance, not a look of its own
    // that merely draws the same.
    EXPECT_EQ (&editor.getLookAndFeel(), SharedLookAndFeel<SimpleToggleButton>::get());
    ASSERT_EQ (editor.getNumButtons(), n * n);

    for (int i = 0; i < n * n; ++i)
    {
        auto& b = editor.getButton (i);
        // Cells are 30 pixels wide but only 29 apart, so neighbours share a one-pixel edge. In the
        // 4 x 4 grid, button 6 is in column 2 of row 1, at x = 35 + 58 = 93 and y = 5 + 29 = 34.
        EXPECT_EQ (b.getBounds(), juce::Rectangle<int> (35 + 29 * (i % n), 5 + 29 * (i / n), 30, 30)) << i;
        // A new block starts with the diagonal on: each input goes to the output of the same
        // number, and to no other.
        EXPECT_EQ (b.getToggleState(), i / n == i % n) << i;
        EXPECT_TRUE (b.isVisible());
    }

    this->screenshot (TestFixture::isFour ? "editor-midi-patchbay-4x4" : "editor-midi-patchbay-8x8");
    const auto shot = editor.createComponentSnapshot (editor.getLocalBounds());

    // The chevrons' inner points are white; the gaps between them are not.
    for (int k = 0; k < n; ++k)
    {
        // The samples follow the 29-pixel step of the columns. The second one lies 15 pixels
        // further right, about half a step, and so falls between two chevrons.
        const int x = firstOutputColumnX + 29 * k;
        EXPECT_TRUE (isWhite (shot.getPixelAt (x + 8, 29 * n + 9 + 3))) << "down chevron " << k + 1;
        EXPECT_FALSE (isWhite (shot.getPixelAt (x + 8 + 15, 29 * n + 9 + 3))) << "between columns " << k + 1;
    }
    for (int j = 0; j < n; ++j)
    {
        EXPECT_TRUE (isWhite (shot.getPixelAt (21 + 3, 12 + 29 * j + 8))) << "right chevron " << j + 1;
        EXPECT_FALSE (isWhite (shot.getPixelAt (21 + 3, 12 + 29 * j + 22))) << "between rows " << j + 1;
    }
}

TYPED_TEST (PatchbayEditorTest, AClickWritesItsSwitchWithNotification)
{
    auto& changes = this->startLog();
    auto& target = this->button (1, 2);
    this->mouse->click (target);

    EXPECT_TRUE (target.getToggleState());
    EXPECT_TRUE (this->block.getSwitch (1, 2).get());
    this->mouse->click (this->button (0, 0));
    EXPECT_FALSE (this->block.getSwitch (0, 0).get());
    // Names count from 1 while the indices count from 0, so (1, 2) is I2O3. The exact list also
    // shows that switches are independent: turning on I2O3 does not turn off I2O2, which is on
    // from the start.
    EXPECT_EQ (changes.getChanges(), juce::StringArray ({ "I2O3=1", "I1O1=0" }));
}

TYPED_TEST (PatchbayEditorTest, RestoredStateTurnsOnItsButtonWithinATimerPeriodWithoutNotifying)
{
    const auto state = input2ToOutput3State<TypeParam>();

    EXPECT_EQ (this->editor->getTimerInterval(), 200);
    this->block.setStateInformation (state.getData(), (int) state.getSize());
    // The log starts after the restore, so changes made by the restore itself are not in it and an
    // empty list means that the editor wrote nothing.
    auto& changes = this->startLog();
    EXPECT_FALSE (this->button (1, 2).getToggleState()); // the timer moves it, not the restore

    EXPECT_TRUE (pumpUntil ([&] { return this->button (1, 2).getToggleState(); }, timerWait));
    // Input 2 had its diagonal switch on before the restore, so the timer has to turn buttons off
    // as well as on.
    EXPECT_FALSE (this->button (1, 1).getToggleState());
    EXPECT_TRUE (this->button (0, 0).getToggleState());
    // 250 ms is longer than the timer's 200 ms period, which leaves room for a further tick and
    // for any write it might cause.
    pumpMessages (250);
    EXPECT_TRUE (changes.getChanges().isEmpty());
}

TYPED_TEST (PatchbayEditorTest, AutomationMovesTheButtonAndIsNotSentBack)
{
    auto& changes = this->startLog();
    this->block.getSwitch (0, 1).setValueNotifyingHost (1.0f); // as the host automates it
    EXPECT_TRUE (pumpUntil ([&] { return this->button (0, 1).getToggleState(); }, timerWait));
    pumpMessages (250);
    // The single entry is the test's own write. A button that notified when the timer moved it
    // would add a second one.
    EXPECT_EQ (changes.getChanges(), juce::StringArray ({ "I1O2=1" }));
}

TEST (PatchbayIconPaths, ChevronsFitTheirBoxCentredWithTheirProportions)
{
    // Right chevron: 16 x 24 into 2 x 1 -> 0.667 x 1, centred horizontally.
    const auto right = createPatchbayIconPath1 (1.0f).getBounds();
    // The scale is 1/24, set by the height, so the width is 16/24 = 0.667 and the space left on
    // each side is (2 - 0.667) / 2 = 0.667.
    EXPECT_NEAR (right.getX(), 2.0f / 3.0f, 1.0e-4f);
    EXPECT_NEAR (right.getY(), 0.0f, 1.0e-4f);
    EXPECT_NEAR (right.getWidth(), 2.0f / 3.0f, 1.0e-4f);
    EXPECT_NEAR (right.getHeight(), 1.0f, 1.0e-4f);

    // Down chevron: 24 x 16 into 4 x 2 -> 3 x 2.
    const auto downPath = createPatchbayIconPath2 (2.0f);
    const auto down = downPath.getBounds();
    // The height limits the scale here too: 2/16 = 0.125 is less than 4/24 = 0.167. The width
    // becomes 24 x 0.125 = 3, leaving 0.5 on each side.
    EXPECT_NEAR (down.getX(), 0.5f, 1.0e-4f);
    EXPECT_NEAR (down.getWidth(), 3.0f, 1.0e-4f);
    EXPECT_NEAR (down.getHeight(), 2.0f, 1.0e-4f);
    EXPECT_TRUE (downPath.isUsingNonZeroWinding());

    // A V: the tip and the arms are inside, the notch above the tip is not.
    const float s = 2.0f / 16.0f; // design units to path units
    // Repeats the scale and the 0.5 offset found above, so points can be given in the 24 x 16
    // design: (12, 14) becomes (2.0, 1.75), just above the tip.
    const auto point = [&] (float x, float y) { return juce::Point<float> (0.5f + x * s, y * s); };
    EXPECT_TRUE (downPath.contains (point (12.0f, 14.0f)));
    EXPECT_TRUE (downPath.contains (point (4.0f, 2.0f)));
    EXPECT_TRUE (downPath.contains (point (20.0f, 2.0f)));
    EXPECT_FALSE (downPath.contains (point (12.0f, 4.0f)));
}

//==============================================================================
namespace
{

// Expected bounds of one column of controls, relative to their parent. The tests fill it by
// position, so the order of the fields matters.
struct ColumnLayout
{
    juce::Rectangle<int> typeBox, channelSlider, data1Range, data1Text, data2Range, data2Text;
};

// Checks a column in its initial state: bounds, labels, type items, slider set-up and texts. It
// has to run before anything changes a parameter, since it expects type 11 and full data ranges.
// The justification is passed in because the gate centres its texts and the switches do not.
void expectLayout (const ChannelPatternControls& c, const ColumnLayout& l, juce::Justification textJustification)
{
    EXPECT_EQ (c.typeBox.getBounds(), l.typeBox);
    EXPECT_EQ (c.channelSlider.getBounds(), l.channelSlider);
    EXPECT_EQ (c.data1Range.getBounds(), l.data1Range);
    EXPECT_EQ (c.data1Text.getBounds(), l.data1Text);
    EXPECT_EQ (c.data2Range.getBounds(), l.data2Range);
    EXPECT_EQ (c.data2Text.getBounds(), l.data2Text);
    EXPECT_EQ (c.data1Text.getJustificationType(), textJustification);

    // Labels on the left of their controls.
    const std::pair<const juce::Label*, const juce::Component*> labels[] = {
        { &c.typeLabel, &c.typeBox }, { &c.channelLabel, &c.channelSlider }, { &c.data1Label, &c.data1Range }, { &c.data2Label, &c.data2Range }
    };
    const char* texts[] = { "Message type", "MIDI Channel", "Data 1", "Data 2" };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (labels[i].first->getText(), texts[i]);
        EXPECT_EQ (labels[i].first->getAttachedComponent(), labels[i].second) << texts[i];
        EXPECT_TRUE (labels[i].first->isAttachedOnLeft()) << texts[i];
        // An attached label ends exactly where its control begins, so this also fails if a control
        // is moved without its label.
        EXPECT_EQ (labels[i].first->getRight(), labels[i].second->getX()) << texts[i];
        EXPECT_TRUE (labels[i].first->isVisible()) << texts[i];
    }

    // The items of the type box are the message types.
    const juce::StringArray items { "Note Off", "Note On", "Poly Press", "CC", "PC", "Channel Press", "Pitch Bend" };
    ASSERT_EQ (c.typeBox.getNumItems(), 7);
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (c.typeBox.getItemText (i), items[i]);
        // Ids run from 8 for "Note Off" to 14 for "Pitch Bend" and are the values of the type
        // parameter itself, so the selected 11 is "CC".
        EXPECT_EQ (c.typeBox.getItemId (i), 8 + i);
    }
    EXPECT_EQ (c.typeBox.getSelectedId(), 11);

    EXPECT_EQ (c.channelSlider.getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (c.channelSlider.getMinimum(), 1.0);
    EXPECT_EQ (c.channelSlider.getMaximum(), 16.0);
    EXPECT_EQ (c.channelSlider.getInterval(), 1.0);
    EXPECT_EQ (c.channelSlider.getTextBoxWidth(), 40);
    EXPECT_EQ (c.channelSlider.getTextBoxHeight(), 24);
    EXPECT_EQ (c.channelSlider.getTextBoxPosition(), juce::Slider::TextBoxRight);
    EXPECT_TRUE (c.channelSlider.isTextBoxEditable());
    EXPECT_EQ (c.data1Range.getMaximum(), 127.0);
    EXPECT_EQ (c.data1Text.getText(), "0:127");
    EXPECT_EQ (c.data2Text.getText(), "0:127");
}

/** Chooses types with the mouse: the data 2 row hides for "PC" and "Channel Press", its text
    stays. */
void expectData2RowFollowsTheType (PeerMouse& mouse, ChannelMessagePattern& pattern, ChannelPatternControls& c,
                                   std::initializer_list<int> types)
{
    for (const int id : types)
    {
        // Ids 12 and 13 are "PC" and "Channel Press", MIDI messages with a single data byte, so a
        // second range has nothing to act on.
        const bool hidden = id == 12 || id == 13;
        // A failed ASSERT returns from this helper only; the calling test carries on with its next
        // line.
        ASSERT_TRUE (chooseFromMenu (mouse, c.typeBox, id)) << id;
        EXPECT_EQ (pattern.type.get(), id);
        EXPECT_EQ (c.data2Range.isVisible(), ! hidden) << id;
        EXPECT_EQ (c.data2Label.isVisible(), ! hidden) << id;
        EXPECT_TRUE (c.data2Text.isVisible()) << id;
        EXPECT_TRUE (c.data1Range.isVisible()) << id;
    }
}

/** Parameters changed elsewhere reach the controls through the timer, texts and the data 2
    row included. */
void expectTimerFollowsTheParameters (ChannelMessagePattern& pattern, ChannelPatternControls& c)
{
    pattern.channel.setValueNotifyingHost (normalised (pattern.channel, 5));
    pattern.data1Max.setValueNotifyingHost (normalised (pattern.data1Max, 20));
    pattern.data1Min.setValueNotifyingHost (normalised (pattern.data1Min, 10));
    pattern.data2Min.setValueNotifyingHost (normalised (pattern.data2Min, 100));
    pattern.type.setValueNotifyingHost (normalised (pattern.type, 13));

    EXPECT_TRUE (pumpUntil ([&] { return c.typeBox.getSelectedId() == 13 && ! c.data2Range.isVisible(); }, timerWait));
    // The data 2 text has to reach "100:127" although type 13 hides the rest of that row: hidden
    // controls are kept up to date too.
    EXPECT_TRUE (pumpUntil ([&] { return c.data1Text.getText() == "10:20" && c.data2Text.getText() == "100:127"; }, timerWait));
    EXPECT_EQ (c.channelSlider.getValue(), 5.0);
    EXPECT_EQ (c.data1Range.getMinValue(), 10.0);
    EXPECT_EQ (c.data1Range.getMaxValue(), 20.0);
    EXPECT_FALSE (c.data2Label.isVisible());

    // A whole range above the shown one, set without telling anyone: only the timer sees it.
    setSilently (pattern.data1Max, 120.0f);
    setSilently (pattern.data1Min, 110.0f);
    EXPECT_TRUE (pumpUntil ([&] { return c.data1Text.getText() == "110:120"; }, timerWait));
    EXPECT_EQ (c.data1Range.getMinValue(), 110.0);
    // The parameters are read again to show that moving the thumbs did not write some in-between
    // value back to them.
    EXPECT_EQ (pattern.data1Min.get(), 110);
    EXPECT_EQ (pattern.data1Max.get(), 120);

    pattern.type.setValueNotifyingHost (normalised (pattern.type, 9));
    EXPECT_TRUE (pumpUntil ([&] { return c.data2Range.isVisible() && c.data2Label.isVisible(); }, timerWait));
}

/** The channel slider dragged to its right end, the data 1 minimum thumb dragged right. */
void expectMouseEditsTheParameters (PeerMouse& mouse, juce::Component& editor, const ParameterChangeLog& changes,
                                    ChannelMessagePattern& pattern, ChannelPatternControls& c)
{
    // The mouse works in the editor's coordinates, so a point in a control is converted first. A y
    // of 12 is the middle of controls that are 24 pixels high.
    const auto onEditor = [&] (juce::Component& target, int x) { return editor.getLocalPoint (&target, juce::Point<int> (x, 12)).toFloat(); };

    // The text box sits on the right and is no part of the track: a slider 181 pixels wide with a
    // box of 40 leaves 141 to drag on.
    const auto track = c.channelSlider.getLocalBounds().withTrimmedRight (c.channelSlider.getTextBoxWidth());
    const int thumbX = track.getX() + (int) (c.channelSlider.valueToProportionOfLength (c.channelSlider.getValue()) * track.getWidth());
    mouse.press (onEditor (c.channelSlider, thumbX));
    mouse.drag (onEditor (c.channelSlider, track.getCentreX()));
    // Going 30 pixels past the end must stop at the top channel, 16, and spares the test from
    // having to hit the last pixel exactly.
    mouse.drag (onEditor (c.channelSlider, track.getRight() + 30));
    mouse.release (onEditor (c.channelSlider, track.getRight() + 30));
    EXPECT_TRUE (pumpUntil ([&] { return pattern.channel.get() == 16; }, timerWait));
    // Looks for one entry instead of comparing the list, because the drag through the centre may
    // log other channels on the way.
    EXPECT_TRUE (changes.getChanges().contains (pattern.channel.paramID + "=16"));

    const int length = c.data1Range.getTrackLength();
    const int minimumX = (int) (c.data1Range.valueToProportionOfLength (c.data1Range.getMinValue()) * length);
    // The minimum is at 0, so its thumb is at the very left edge; one pixel to the right keeps the
    // press inside the control.
    mouse.press (onEditor (c.data1Range, minimumX + 1));
    mouse.drag (onEditor (c.data1Range, length / 4));
    mouse.drag (onEditor (c.data1Range, length / 2));
    mouse.release (onEditor (c.data1Range, length / 2));
    // Half the track is about 63. The lower bound leaves room for rounding and for the offset at
    // which the thumb was grabbed, and the text is compared with whatever value came out.
    EXPECT_TRUE (pumpUntil ([&] { return pattern.data1Min.get() > 30; }, timerWait));
    EXPECT_EQ (c.data1Text.getText(), juce::String (pattern.data1Min.get()) + ":127");
}

template <typename Block>
using SwitchEditorTest = EditorTest<Block, MIDISwitchEditor>;

using SwitchBlocks = ::testing::Types<Switch1_2, Switch2_1>;
// One set of tests covers both switch blocks: they share the editor class and its layout and
// differ in the titles.
TYPED_TEST_SUITE (SwitchEditorTest, SwitchBlocks);

using GateEditor = EditorTest<MIDIGate, MIDIGate::MIDIGateEditor>;

} // namespace

TYPED_TEST (SwitchEditorTest, TwoColumnsOfPatternControlsUnderTheirTitles)
{
    auto& editor = *this->editor;
    EXPECT_EQ (editor.getWidth(), 640);
    EXPECT_EQ (editor.getHeight(), 200);
    EXPECT_EQ (editor.getTimerInterval(), 200);

    const bool oneToTwo = std::is_same_v<TypeParam, Switch1_2>;
    EXPECT_EQ (editor.titleA.getText(), oneToTwo ? "Out 1 switch" : "In 1 switch");
    EXPECT_EQ (editor.titleB.getText(), oneToTwo ? "Out 2 switch" : "In 2 switch");
    EXPECT_EQ (editor.titleA.getBounds(), juce::Rectangle<int> (100, 20, 200, 32));
    EXPECT_EQ (editor.titleB.getBounds(), juce::Rectangle<int> (440, 20, 200, 32));
    EXPECT_TRUE (editor.titleA.getFont().isBold());
    EXPECT_EQ (editor.titleA.getFont().getHeight(), 20.0f);

    expectLayout (editor.controlsA, { { 98, 70, 132, 24 }, { 94, 100, 181, 24 }, { 100, 130, 130, 24 }, { 240, 130, 60, 24 },
                                      { 100, 160, 130, 24 }, { 240, 160, 60, 24 } }, juce::Justification::centredLeft);
    // The second column is the first moved 340 pixels to the right. Its texts end at 580 + 60 =
    // 640, the editor's right edge.
    expectLayout (editor.controlsB, { { 438, 70, 132, 24 }, { 434, 100, 181, 24 }, { 440, 130, 130, 24 }, { 580, 130, 60, 24 },
                                      { 440, 160, 130, 24 }, { 580, 160, 60, 24 } }, juce::Justification::centredLeft);
}

TYPED_TEST (SwitchEditorTest, ChoosingPCOrChannelPressHidesTheData2Row)
{
    // Each column hides its row and then shows it again, with one hiding type for each: 12 here,
    // 13 in the other.
    expectData2RowFollowsTheType (*this->mouse, this->block.patternA, this->editor->controlsA, { 12, 11 });
    expectData2RowFollowsTheType (*this->mouse, this->block.patternB, this->editor->controlsB, { 13, 14 });
    // Pattern A is looked at again after pattern B was edited, which would reveal a control wired
    // to the wrong pattern.
    EXPECT_EQ (this->block.patternA.type.get(), 11);
    EXPECT_TRUE (this->editor->controlsA.data2Range.isVisible());
}

TYPED_TEST (SwitchEditorTest, TheTimerKeepsTextsAndVisibilityInStep)
{
    expectTimerFollowsTheParameters (this->block.patternB, this->editor->controlsB);
    // Pattern A was left alone.
    EXPECT_EQ (this->editor->controlsA.data1Text.getText(), "0:127");
    EXPECT_EQ (this->block.patternA.channel.get(), 1);
}

TYPED_TEST (SwitchEditorTest, TheMouseEditsChannelAndRange)
{
    // startLog() is evaluated before the helper's body runs, so the log is already listening when
    // the mouse first moves.
    expectMouseEditsTheParameters (*this->mouse, *this->editor, this->startLog(), this->block.patternA, this->editor->controlsA);
    EXPECT_EQ (this->block.patternB.channel.get(), 1);
}

TYPED_TEST (SwitchEditorTest, Screenshot)
{
    auto& b = this->block;
    b.patternA.type.setValueNotifyingHost (normalised (b.patternA.type, 9));
    b.patternA.data2Min.setValueNotifyingHost (normalised (b.patternA.data2Min, 64));
    b.patternB.type.setValueNotifyingHost (normalised (b.patternB.type, 12));
    b.patternB.channel.setValueNotifyingHost (normalised (b.patternB.channel, 10));
    b.patternB.data1Max.setValueNotifyingHost (normalised (b.patternB.data1Max, 31));
    // The controls follow the parameters by timer, so a picture taken at once could still show the
    // old state. One condition from each column is awaited.
    ASSERT_TRUE (pumpUntil ([&] { return ! this->editor->controlsB.data2Range.isVisible()
                                         && this->editor->controlsA.data2Text.getText() == "64:127"; }, timerWait));
    this->screenshot (std::is_same_v<TypeParam, Switch1_2> ? "editor-switch-1-2" : "editor-switch-2-1");
}

//==============================================================================
TEST_F (GateEditor, OneColumnOfPatternControls)
{
    EXPECT_EQ (editor->getWidth(), 400);
    EXPECT_EQ (editor->getHeight(), 150);
    EXPECT_EQ (editor->getTimerInterval(), 200);
    // The data texts end at 340 + 60 = 400, the editor's full width.
    expectLayout (editor->controls, { { 100, 20, 120, 24 }, { 100, 50, 290, 24 }, { 100, 80, 230, 24 }, { 340, 80, 60, 24 },
                                      { 100, 110, 230, 24 }, { 340, 110, 60, 24 } }, juce::Justification::centred);
}

TEST_F (GateEditor, ChoosingPCOrChannelPressHidesTheData2Row)
{
    // Hides, shows and hides again, so both hiding types are tried in the one column the gate has.
    expectData2RowFollowsTheType (*mouse, block.pattern, editor->controls, { 12, 11, 13 });
}

TEST_F (GateEditor, TheTimerKeepsTextsAndVisibilityInStep)
{
    expectTimerFollowsTheParameters (block.pattern, editor->controls);
}

TEST_F (GateEditor, TheMouseEditsChannelAndRange)
{
    expectMouseEditsTheParameters (*mouse, *editor, startLog(), block.pattern, editor->controls);
}

TEST_F (GateEditor, Screenshot)
{
    ASSERT_TRUE (chooseFromMenu (*mouse, editor->controls.typeBox, 13));
    block.pattern.data1Min.setValueNotifyingHost (normalised (block.pattern.data1Min, 40));
    // Waits for the timer to bring the new minimum into the text; the mouse choice before it has
    // already hidden the data 2 row.
    ASSERT_TRUE (pumpUntil ([&] { return editor->controls.data1Text.getText() == "40:127"; }, timerWait));
    screenshot ("editor-gate");
}
