// The editors of the Expression and MIDI Expression blocks on the test X server, used with the
// mouse and the keys: typed texts compile at every key, the fields show whether they compile,
// and the editors follow their blocks.

#include <gtest/gtest.h>

#include "blocks/expression/ExpressionEditor.h"
#include "blocks/expression/ExpressionField.h"
#include "blocks/expression/MIDIExpressionEditor.h"
#include "midi_transform/BlockStateHelpers.h"
#include "support/PeerMouse.h"
#include "support/TestSupport.h"

namespace brivota::test
{
namespace
{

// The editors' timers run every 200 ms; this leaves room for a loaded machine.
constexpr int timerWait = 1000;

/** A block with its editor in a window of its own, as the block makes it. */
template <typename Block, typename Editor>
class ExpressionEditorTest : public ::testing::Test
{
protected:
    // The order matters: the editor needs a prepared block, focus needs a window on the desktop,
    // and the mouse needs the editor shown. A failed ASSERT here makes GoogleTest skip the test
    // body, but TearDown still runs.
    void SetUp() override
    {
        block.prepareToPlay (48000.0, 512);
        // createEditor() returns a base class pointer; an editor of another type becomes null here
        // and is caught by the next line.
        editor.reset (dynamic_cast<Editor*> (block.createEditor()));
        ASSERT_NE (editor, nullptr);
        ASSERT_TRUE (showOnDesktop (*editor));
        ASSERT_TRUE (takeFocus (*editor));
        mouse = std::make_unique<PeerMouse> (*editor);
    }

    // The mouse works on the editor and goes first. The editor goes before the block it shows,
    // which as a member lives until the fixture is destroyed. Both may still be null after a
    // failed SetUp.
    void TearDown() override
    {
        mouse.reset();
        editor.reset();
    }

    /** Clicks into the field, selects all it holds with the keys and types the text, key by key. */
    void typeInto (juce::TextEditor& field, const juce::String& text)
    {
        // Focus arrives through the message loop, so the keys must wait for it; sent earlier they
        // could reach another component.
        mouse->click (field);
        ASSERT_TRUE (pumpUntil ([&] { return field.hasKeyboardFocus (false); }));
        // With everything selected, the first typed character replaces the old text.
        pressKey (*editor, juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
        typeText (*editor, text);
        ASSERT_EQ (field.getText(), text);
    }

    // The tint is the sign of a failed text, so the tests read the colour instead of asking the
    // block.
    static bool isTinted (juce::TextEditor& field)
    {
        return field.findColour (juce::TextEditor::backgroundColourId) == ExpressionField::failedTint;
    }

    // Messages are pumped after the repaint so that pending updates are in the picture.
    void screenshot (const juce::String& name)
    {
        editor->repaint();
        pumpMessages (60);
        saveScreenshot (editor->createComponentSnapshot (editor->getLocalBounds()), name);
    }

    // The block takes the store's address, so the store is declared first and is destroyed last.
    GlobalVariableStore store;
    Block block { &store };
    std::unique_ptr<Editor> editor;
    std::unique_ptr<PeerMouse> mouse;
};

using ExpressionEditorGuiTest = ExpressionEditorTest<Expression, Expression::ExpressionEditor>;
using MidiExpressionEditorGuiTest = ExpressionEditorTest<MIDIExpression, MIDIExpression::MIDIExpressionEditor>;

/** Processes one block of the Expression with a trigger and In1 at `in1`; returns the results
    (one for the trigger, and one for In1's event with "Recalc on" at "Trigger and inputs"). */
std::vector<double> trigger (Expression& block, double in1)
{
    // This array owns the buffers, while the one below only points to them as processPorts()
    // expects; both must live through the call.
    juce::OwnedArray<ValueEventBuffer> buffers;
    juce::Array<ValueEventBuffer*> values;
    for (int k = 0; k < Expression::numValueInputs; ++k)
        values.add (buffers.add (new ValueEventBuffer()));
    // The trigger and the In1 value share the time 10, so the trigger's result must already use
    // the new In1.
    values[0]->add (0.0, 10.0);
    values[1]->add (in1, 10.0);
    juce::AudioBuffer<float> audio (0, 512);
    // The ports are processed in place: the results replace the trigger in buffer 0. A suspended
    // block leaves it empty, and so the returned vector.
    block.processPorts (audio, {}, values);

    std::vector<double> results;
    for (int e = 0; e < values[0]->getNumEvents(); ++e)
        results.push_back (values[0]->getValueAt (e));
    return results;
}

TEST_F (ExpressionEditorGuiTest, LayoutTextsAndLook)
{
    EXPECT_EQ (editor->getWidth(), 480);
    EXPECT_EQ (editor->getHeight(), 160);
    EXPECT_TRUE (editor->isResizable());
    auto* limits = editor->getConstrainer();
    ASSERT_NE (limits, nullptr);
    // The starting size is also the smallest, so the editor can only grow from here.
    EXPECT_EQ (limits->getMinimumWidth(), 480);
    EXPECT_EQ (limits->getMinimumHeight(), 160);
    EXPECT_EQ (limits->getMaximumWidth(), 10000);

    EXPECT_EQ (editor->getExpressionLabel().getBounds(), juce::Rectangle<int> (5, 5, 80, 20));
    EXPECT_EQ (editor->getRecalculateButton().getBounds(), juce::Rectangle<int> (5, 30, 75, 20));
    // The field keeps 5 pixels free at the right edge: 85 + 390 = 475 of 480.
    EXPECT_EQ (editor->getExpressionField().getBounds(), juce::Rectangle<int> (85, 5, 390, 120));
    EXPECT_EQ (editor->getResultLabel().getBounds(), juce::Rectangle<int> (5, 135, 80, 20));
    EXPECT_EQ (editor->getResultField().getBounds(), juce::Rectangle<int> (85, 135, 390, 20));
    EXPECT_EQ (editor->getExpressionLabel().getText(), "Expression: ");
    EXPECT_EQ (editor->getResultLabel().getText(), "Result: ");
    EXPECT_EQ (editor->getRecalculateButton().getButtonText(), "Recalculate");
    EXPECT_EQ (editor->getExpressionLabel().getJustificationType(), juce::Justification (juce::Justification::topLeft));

    auto& field = editor->getExpressionField();
    EXPECT_EQ (field.getText(), Expression::defaultText);
    EXPECT_TRUE (field.isMultiLine());
    EXPECT_TRUE (field.getReturnKeyStartsNewLine());
    EXPECT_FALSE (field.isReadOnly());
    EXPECT_TRUE (editor->getResultField().isReadOnly());
    EXPECT_FALSE (editor->getResultField().isMultiLine());
    for (auto* f : { &field, &editor->getResultField() })
    {
        EXPECT_EQ (f->findColour (juce::TextEditor::textColourId), juce::Colours::white);
        EXPECT_EQ (f->findColour (juce::TextEditor::outlineColourId).getAlpha(), 0);
        EXPECT_EQ (f->findColour (juce::TextEditor::focusedOutlineColourId).getAlpha(), 0);
        EXPECT_EQ (f->getFont().getHeight(), 14.0f);
    }
    EXPECT_FALSE (isTinted (field));

    // Resized by its corner: the field takes the room.
    editor->setSize (700, 300);
    // The left column and the margins stay fixed: 700 - 90 = 610 wide and 300 - 40 = 260 high. The
    // result line keeps its height and moves to 300 - 25 = 275.
    EXPECT_EQ (field.getBounds(), juce::Rectangle<int> (85, 5, 610, 260));
    EXPECT_EQ (editor->getResultField().getBounds(), juce::Rectangle<int> (85, 275, 610, 20));
}

TEST_F (ExpressionEditorGuiTest, TypedTextsCompileAtEveryKeyAndTheResultFollows)
{
    auto& field = editor->getExpressionField();
    // Turned off so that trigger() gives one result, the trigger's own; otherwise In1's event
    // would add a second.
    block.setProperty ("SendOnInput", false, true);

    // Half typed: red, and the block goes without results.
    typeInto (field, "in1 * 0x10 +");
    // The field reports its change through a message, so the block has the text only after the
    // loop has run.
    ASSERT_TRUE (pumpUntil ([&] { return block.getExpressionText() == "in1 * 0x10 +"; }));
    EXPECT_TRUE (isTinted (field));
    EXPECT_TRUE (block.isSuspended());
    EXPECT_TRUE (trigger (block, 2.0).empty());
    screenshot ("expression-editor-failing");

    // One key more and it compiles.
    typeText (*editor, "1");
    ASSERT_TRUE (pumpUntil ([&] { return block.getExpressionText() == "in1 * 0x10 +1"; }));
    EXPECT_FALSE (isTinted (field));
    // 2 * 16 + 1 = 33, so the hexadecimal constant is read as 16.
    EXPECT_EQ (trigger (block, 2.0), std::vector<double> { 33.0 });
    // The result field is filled by the editor's timer, not by the processing call, so this waits
    // for a tick.
    EXPECT_TRUE (pumpUntil ([&] { return editor->getResultField().getText() == "33"; }, timerWait));

    // A key typed just before the timer's tick, its change notice still on its way, stays.
    editor->getPeer()->handleKeyPress (juce::KeyPress ('0', juce::ModifierKeys(), '0'));
    // Longer than the timer's 200 ms, so a tick is due when the timers are called on the next
    // line.
    juce::Thread::sleep (250);
    // Runs the tick ahead of the change notice. If it copied the block's older text into the field
    // now, the typed 0 would be lost.
    juce::Timer::callPendingTimersSynchronously();
    ASSERT_TRUE (pumpUntil ([&] { return block.getExpressionText() == "in1 * 0x10 +10"; }));
    EXPECT_EQ (field.getText(), "in1 * 0x10 +10");

    // The return key starts a new line of the same expression.
    pressKey (*editor, juce::KeyPress (juce::KeyPress::returnKey));
    typeText (*editor, "+ in2");
    // The line break is part of the stored text and counts as white space to the compiler.
    ASSERT_TRUE (pumpUntil ([&] { return block.getExpressionText() == "in1 * 0x10 +10\n+ in2"; }));
    EXPECT_FALSE (isTinted (field));
    screenshot ("expression-editor");
}

TEST_F (ExpressionEditorGuiTest, RecalculateAsksForOneResultEachClick)
{
    mouse->click (editor->getRecalculateButton());
    mouse->click (editor->getRecalculateButton());
    // Clicks are only counted here; the results come when the next block is processed.
    EXPECT_EQ (block.getPendingRecalculations(), 2);
    juce::OwnedArray<ValueEventBuffer> buffers;
    juce::Array<ValueEventBuffer*> values;
    for (int k = 0; k < Expression::numValueInputs; ++k)
        values.add (buffers.add (new ValueEventBuffer()));
    juce::AudioBuffer<float> audio (0, 512);
    block.processPorts (audio, {}, values);
    // No trigger was put in, so both events come from the two pending clicks.
    EXPECT_EQ (values[0]->getNumEvents(), 2);
    // Processing takes the requests off the count, or the next block would answer them again.
    EXPECT_EQ (block.getPendingRecalculations(), 0);
}

TEST_F (ExpressionEditorGuiTest, TheEditorFollowsRestoresAndShowsARunawayProgram)
{
    Expression other (&store);
    other.setExpressionText ("in1 - 1");
    // The text reaches the block through its saved state and not through the field, so the editor
    // can learn of it only by looking at the block.
    restore (block, stateOf (other));
    EXPECT_TRUE (pumpUntil ([&] { return editor->getExpressionField().getText() == "in1 - 1"; }, timerWait));
    EXPECT_FALSE (isTinted (editor->getExpressionField()));

    // A loop that never ends on its own: stopped, and the field turns red as for a text that
    // does not compile.
    typeInto (editor->getExpressionField(), "while (in1 < 1e300) { in1 += 1 }; in1");
    ASSERT_TRUE (pumpUntil ([&] { return block.getExpressionText() == "while (in1 < 1e300) { in1 += 1 }; in1"; }));
    // The text compiles, so there is nothing to show until the program has run.
    EXPECT_FALSE (isTinted (editor->getExpressionField()));
    // in1 starts at 0 and can never reach 1e300: at 2^53 adding 1 no longer changes a double, so
    // the loop condition stays true for good. Processing must still return, without a result.
    EXPECT_TRUE (trigger (block, 0.0).empty());
    EXPECT_TRUE (block.isSuspended());
    // No text changed, so the tint depends on the timer noticing that the block has been
    // suspended.
    EXPECT_TRUE (pumpUntil ([&] { return isTinted (editor->getExpressionField()); }, timerWait));
    screenshot ("expression-editor-runaway");
}

TEST_F (MidiExpressionEditorGuiTest, LayoutAndBothTextsTyped)
{
    EXPECT_EQ (editor->getWidth(), 500);
    EXPECT_EQ (editor->getHeight(), 100);
    EXPECT_FALSE (editor->isResizable());
    EXPECT_EQ (editor->getLabel (1).getBounds(), juce::Rectangle<int> (10, 10, 120, 20));
    EXPECT_EQ (editor->getField (1).getBounds(), juce::Rectangle<int> (130, 10, 360, 20));
    EXPECT_EQ (editor->getLabel (2).getBounds(), juce::Rectangle<int> (10, 40, 120, 20));
    EXPECT_EQ (editor->getField (2).getBounds(), juce::Rectangle<int> (130, 40, 360, 20));
    EXPECT_EQ (editor->getLabel (1).getText(), "1st data byte = ");
    EXPECT_EQ (editor->getLabel (2).getText(), "2nd data byte = ");
    EXPECT_FALSE (editor->getField (1).isMultiLine());

    // Opening the editor compiled both texts.
    EXPECT_EQ (editor->getField (1).getText(), "x");
    EXPECT_EQ (editor->getField (2).getText(), "y");
    EXPECT_TRUE (block.isDataTextWorking (1));
    EXPECT_TRUE (block.isDataTextWorking (2));
    EXPECT_FALSE (block.isSuspended());

    typeInto (editor->getField (1), "x + ");
    ASSERT_TRUE (pumpUntil ([&] { return block.getDataText (1) == "x + "; }));
    EXPECT_TRUE (isTinted (editor->getField (1)));
    EXPECT_FALSE (isTinted (editor->getField (2)));
    // One failing text suspends the whole block, although the second still compiles. The tint is
    // kept for each field on its own.
    EXPECT_TRUE (block.isSuspended());
    typeInto (editor->getField (2), "0x7F - y");
    ASSERT_TRUE (pumpUntil ([&] { return block.getDataText (2) == "0x7F - y"; }));
    // The second field is judged by its own text, while the first is still red.
    EXPECT_FALSE (isTinted (editor->getField (2)));
    screenshot ("midi-expression-editor-failing");

    mouse->click (editor->getField (1));
    ASSERT_TRUE (pumpUntil ([&] { return editor->getField (1).hasKeyboardFocus (false); }));
    // The click puts the caret wherever the mouse lands, so the End key moves it behind "x + "
    // before 12 is typed.
    pressKey (*editor, juce::KeyPress (juce::KeyPress::endKey));
    typeText (*editor, "12");
    ASSERT_TRUE (pumpUntil ([&] { return block.getDataText (1) == "x + 12"; }));
    EXPECT_FALSE (isTinted (editor->getField (1)));
    EXPECT_FALSE (block.isSuspended());

    juce::OwnedArray<juce::MidiBuffer> buffers;
    juce::Array<juce::MidiBuffer*> midi;
    // A buffer for each output; the first also carries the message in.
    for (int k = 0; k < MIDIExpression::numOutputs; ++k)
        midi.add (buffers.add (new juce::MidiBuffer()));
    const juce::uint8 note[] = { 0x91, 60, 27 };
    midi[0]->addEvent (note, 3, 100);
    juce::AudioBuffer<float> audio (0, 512);
    block.processMidiPorts (audio, midi);
    // ASSERT, because the next line reads the first event, which an empty buffer does not have.
    ASSERT_EQ (midi[0]->getNumEvents(), 1);
    const auto sent = (*midi[0]->begin()).getMessage();
    EXPECT_EQ (sent.getRawData()[0], 0x91);
    // x + 12 with x = 60 gives 72. The second byte is 0x7F - 27 = 100, and the status byte passes
    // unchanged.
    EXPECT_EQ (sent.getRawData()[1], 72);
    EXPECT_EQ (sent.getRawData()[2], 100);
    screenshot ("midi-expression-editor");
}

TEST_F (MidiExpressionEditorGuiTest, TheEditorFollowsRestores)
{
    MIDIExpression other (&store);
    other.setDataText (1, "x % 12");
    // A text that does not compile is part of the state too: it is restored and shown as typed,
    // then marked red.
    other.setDataText (2, "((");
    restore (block, stateOf (other));
    EXPECT_TRUE (pumpUntil ([&] { return editor->getField (1).getText() == "x % 12" && editor->getField (2).getText() == "(("; }, timerWait));
    EXPECT_TRUE (pumpUntil ([&] { return isTinted (editor->getField (2)); }, timerWait));
    // Checked after the wait for the second field's tint, so the editor has already caught up with
    // the restored state.
    EXPECT_FALSE (isTinted (editor->getField (1)));
    EXPECT_TRUE (block.isSuspended());
}

} // namespace
} // namespace brivota::test
