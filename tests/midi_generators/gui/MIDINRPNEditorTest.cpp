// The "MIDI (N)RPN" editor on the test X server, typed into with real keys, its block in a
// real graph with a recorder on its output.

#include <climits>
#include <gtest/gtest.h>

#include "blocks/midi_generators/MIDINRPNEditor.h"
#include "midi_generators/gui/GeneratorEditorFixture.h"
#include "midi_transform/gui/DesktopWindows.h"

namespace brivota::test
{
namespace
{

using MIDINRPNEditor = MIDINRPN::MIDINRPNEditor;

// Adds typing helpers and a comparison of all the fields' texts. In these tests a typed number
// goes from its field to the block's parameter, and the other fields of its row follow at the
// editor's next timer tick. Checks that depend on that tick therefore wait up to timerWait, and a
// check that a text stays put has to let a tick pass first.
class NRPNEditorTest : public GeneratorEditorFixture<MIDINRPN, MIDINRPNEditor>
{
protected:
    juce::TextEditor& field (MIDINRPNEditor::Field f) { return editor->getField (f); }

    /** Replaces a field's whole text by typing. */
    void typeInto (MIDINRPNEditor::Field f, const juce::String& text)
    {
        // A failed ASSERT_ leaves only this helper, not the test that called it, so the test goes
        // on with its own checks.
        ASSERT_TRUE (clickToFocus (*mouse, field (f)));
        // Ctrl+A selects the old text, so the first character typed replaces it.
        pressKey (*editor, juce::KeyPress ('a', juce::ModifierKeys::ctrlModifier, 0));
        typeText (*editor, text);
    }

    /** Types at the end of a field's text. */
    void typeAtTheEnd (MIDINRPNEditor::Field f, const juce::String& text)
    {
        ASSERT_TRUE (clickToFocus (*mouse, field (f)));
        // The click leaves the caret wherever it hit; End puts it behind the last character.
        key (juce::KeyPress::endKey);
        typeText (*editor, text);
    }

    bool fieldsShow (std::initializer_list<const char*> texts) { return fieldsShow (*editor, texts); }

    // Static and given its editor, so that an editor not yet held by the fixture can be checked
    // too.
    static bool fieldsShow (MIDINRPNEditor& e, std::initializer_list<const char*> texts)
    {
        // The texts stand in the order of the Field enum: MSB, LSB and total of the parameter,
        // then of the value. A shorter list checks just the first fields, so three texts cover the
        // parameter row. Texts are compared as written: "007" does not match "7".
        int f = 0;
        for (auto* t : texts)
            if (e.getField ((MIDINRPNEditor::Field) f++).getText() != t)
                return false;
        return true;
    }
};

TEST_F (NRPNEditorTest, ControlsAndLayout)
{
    EXPECT_EQ (editor->getBounds().withZeroOrigin(), juce::Rectangle<int> (0, 0, 280, 240));
    EXPECT_EQ (editor->getIsNRPNButton().getButtonText(), "Is NRPN");
    EXPECT_EQ (editor->getIsNRPNButton().getBounds(), juce::Rectangle<int> (86, 20, 100, 24));
    EXPECT_EQ (editor->getSendOnLoadButton().getButtonText(), "Send on load");
    EXPECT_EQ (editor->getSendOnLoadButton().getBounds(), juce::Rectangle<int> (86, 50, 100, 24));
    EXPECT_EQ (editor->getChannelSlider().getBounds(), juce::Rectangle<int> (84, 80, 178, 24));
    EXPECT_EQ (labelOf (editor->getChannelSlider())->getText(), "MIDI Channel");
    EXPECT_EQ (editor->getSendButton().getBounds(), juce::Rectangle<int> (90, 190, 158, 30));

    // Indexed by Field: the parameter row at y 130, the value row 30 below it, with the same three
    // columns.
    const juce::Rectangle<int> bounds[] = { { 90, 130, 32, 24 }, { 145, 130, 32, 24 }, { 200, 130, 48, 24 },
                                            { 90, 160, 32, 24 }, { 145, 160, 32, 24 }, { 200, 160, 48, 24 } };
    for (int f = 0; f < MIDINRPNEditor::numFields; ++f)
    {
        EXPECT_EQ (field ((MIDINRPNEditor::Field) f).getBounds(), bounds[f]) << f;
        // Only the value row has an input filter. The parameter fields accept letters, which the
        // typing test below depends on.
        EXPECT_EQ (field ((MIDINRPNEditor::Field) f).getInputFilter() != nullptr, f >= MIDINRPNEditor::valueMSBField) << f;
    }
    // A field in the first column has two labels: passing false finds the column heading, leaving
    // it out finds the name of the row.
    EXPECT_EQ (labelOf (field (MIDINRPNEditor::paramMSBField), false)->getText(), "MSB");
    EXPECT_EQ (labelOf (field (MIDINRPNEditor::paramLSBField), false)->getText(), "LSB");
    EXPECT_EQ (labelOf (field (MIDINRPNEditor::paramTotalField), false)->getText(), "Total");
    EXPECT_EQ (labelOf (field (MIDINRPNEditor::paramMSBField))->getText(), "Parameter");
    EXPECT_EQ (labelOf (field (MIDINRPNEditor::valueMSBField))->getText(), "Value");

    // The button takes its state from the parameter on the timer, so the screenshot waits for it.
    ASSERT_TRUE (pumpUntil ([&] { return editor->getIsNRPNButton().getToggleState(); }, timerWait));
    screenshot ("midi-nrpn");
}

TEST_F (NRPNEditorTest, OpeningTheEditorShowsTheParametersAndChangesNone)
{
    // The fixture's editor has to be gone first: createEditorIfNeeded() hands back an existing
    // editor instead of making a new one.
    editor->removeFromDesktop();
    editor.reset();
    *block->channel = 5;
    *block->paramMSB = 1;
    *block->paramLSB = 2;
    *block->valueMSB = 3;
    *block->valueLSB = 4;
    *block->isNRPN = false;

    // Until its first tick the new editor shows none of them (checked before it shows: taking
    // the focus on a busy machine can outlast a tick).
    auto* fresh = dynamic_cast<MIDINRPNEditor*> (block->createEditorIfNeeded());
    ASSERT_NE (fresh, nullptr);
    EXPECT_TRUE (fieldsShow (*fresh, { "0", "0", "0", "0", "0", "0" }));
    editor = showEditorWindow<MIDINRPNEditor> (*block, { 300, 200 });
    // It must be the very editor checked above, or the zeros seen there would say nothing about
    // this window.
    ASSERT_EQ (editor.get(), fresh);
    // Each total is MSB * 128 + LSB: 1 * 128 + 2 = 130 and 3 * 128 + 4 = 388.
    ASSERT_TRUE (pumpUntil ([&] { return fieldsShow ({ "1", "2", "130", "3", "4", "388" }); }, timerWait));
    ASSERT_TRUE (pumpUntil ([&] { return editor->getChannelSlider().getValue() == 5.0; }, timerWait));
    // Filling the fields could write back into the parameters. The extra time lets such a write
    // happen before the values are read again.
    pumpMessages (300);
    EXPECT_FALSE (editor->getIsNRPNButton().getToggleState());
    EXPECT_EQ (block->channel->get(), 5);
    EXPECT_EQ (block->paramMSB->get(), 1);
    EXPECT_EQ (block->paramLSB->get(), 2);
    EXPECT_EQ (block->valueMSB->get(), 3);
    EXPECT_EQ (block->valueLSB->get(), 4);
    EXPECT_FALSE (block->isNRPN->get());
}

TEST_F (NRPNEditorTest, TypedNumbersSetTheParametersAndAreHeldToTheirRange)
{
    // 300 is split into 7-bit halves: 300 / 128 = 2, and 300 - 256 = 44 remains.
    typeInto (MIDINRPNEditor::paramTotalField, "300");
    ASSERT_TRUE (pumpUntil ([&] { return block->paramMSB->get() == 2 && block->paramLSB->get() == 44; }))
        << block->paramMSB->get() << " " << block->paramLSB->get();
    // The pair follows at the next tick; the total keeps its text.
    ASSERT_TRUE (pumpUntil ([&] { return fieldsShow ({ "2", "44", "300" }); }, timerWait));

    // One half holds 7 bits, so 200 becomes 127, in the field as well as in the parameter. The LSB
    // of 44 from the step before stays, which makes the total 16300.
    typeInto (MIDINRPNEditor::paramMSBField, "200");
    ASSERT_TRUE (pumpUntil ([&] { return field (MIDINRPNEditor::paramMSBField).getText() == "127"; })) << field (MIDINRPNEditor::paramMSBField).getText();
    EXPECT_TRUE (pumpUntil ([&] { return block->paramMSB->get() == 127; }));
    ASSERT_TRUE (pumpUntil ([&] { return field (MIDINRPNEditor::paramTotalField).getText() == juce::String (127 * 128 + 44); }, timerWait));

    // The largest total is 127 * 128 + 127 = 16383, so 20000 ends there and both halves become
    // 127.
    typeInto (MIDINRPNEditor::valueTotalField, "20000");
    ASSERT_TRUE (pumpUntil ([&] { return field (MIDINRPNEditor::valueTotalField).getText() == "16383"; })) << field (MIDINRPNEditor::valueTotalField).getText();
    EXPECT_TRUE (pumpUntil ([&] { return block->valueMSB->get() == 127 && block->valueLSB->get() == 127; }));
    ASSERT_TRUE (pumpUntil ([&] { return field (MIDINRPNEditor::valueMSBField).getText() == "127"
                                      && field (MIDINRPNEditor::valueLSBField).getText() == "127"; }, timerWait));

    // Letters in a parameter field read as 0, and the text stays as typed.
    typeInto (MIDINRPNEditor::paramLSBField, "ab");
    // The LSB was 44 until now, so reading 0 shows that the letters did arrive.
    ASSERT_TRUE (pumpUntil ([&] { return block->paramLSB->get() == 0; })) << block->paramLSB->get();
    // At least two ticks pass. "ab" reads as 0 and the parameter is 0, so the tick finds nothing
    // to correct.
    pumpMessages (2 * MIDINRPNEditor::timerPeriodMs + 100);
    EXPECT_EQ (field (MIDINRPNEditor::paramLSBField).getText(), "ab");

    // A value field refuses what does not start with a digit.
    typeAtTheEnd (MIDINRPNEditor::valueLSBField, "x");
    pumpMessages (50);
    EXPECT_EQ (field (MIDINRPNEditor::valueLSBField).getText(), "127");
    typeInto (MIDINRPNEditor::valueLSBField, "1");
    // The filter judges the input as it is typed: "q" is refused and "2" is taken, so "1" grows to
    // "12".
    typeAtTheEnd (MIDINRPNEditor::valueLSBField, "q2");
    ASSERT_TRUE (pumpUntil ([&] { return block->valueLSB->get() == 12; })) << block->valueLSB->get();
    EXPECT_EQ (field (MIDINRPNEditor::valueLSBField).getText(), "12");

    // A field whose number already matches keeps its text.
    typeInto (MIDINRPNEditor::valueMSBField, "007");
    ASSERT_TRUE (pumpUntil ([&] { return block->valueMSB->get() == 7; })) << block->valueMSB->get();
    // The total becomes 7 * 128 + 12 = 908 only at a tick. Waiting for it proves that a tick has
    // passed over "007" before the text is checked.
    ASSERT_TRUE (pumpUntil ([&] { return field (MIDINRPNEditor::valueTotalField).getText() == juce::String (7 * 128 + 12); }, timerWait));
    EXPECT_EQ (field (MIDINRPNEditor::valueMSBField).getText(), "007");
    screenshot ("midi-nrpn-typed");

    mouse->click (editor->getSendButton());
    // On channel 1, controllers 99 and 98 select the NRPN by MSB and LSB, then 6 and 38 carry the
    // value's MSB and LSB. The numbers are those left by the typing above: 127 and 0, then 7 and
    // 12.
    EXPECT_EQ (renderAndCollect(), (Messages { { 0xB0, 99, 127 }, { 0xB0, 98, 0 }, { 0xB0, 6, 7 }, { 0xB0, 38, 12 } }));
}

TEST_F (NRPNEditorTest, TogglesWriteTheirParametersAndSendUsesThem)
{
    // A click flips what the button shows. Before the first tick that may not be the parameter's
    // state yet, and the click could then switch it on instead of off.
    ASSERT_TRUE (pumpUntil ([&] { return editor->getIsNRPNButton().getToggleState(); }, timerWait));
    mouse->click (editor->getIsNRPNButton());
    EXPECT_FALSE (block->isNRPN->get());
    mouse->click (editor->getSendOnLoadButton());
    EXPECT_TRUE (block->sendOnLoad->get());

    setWithTheMouse (editor->getChannelSlider(), 2.0);
    ASSERT_TRUE (pumpUntil ([&] { return block->channel->get() == 2; })) << block->channel->get();
    typeInto (MIDINRPNEditor::valueMSBField, "2");
    ASSERT_TRUE (pumpUntil ([&] { return block->valueMSB->get() == 2; }));

    mouse->click (editor->getSendButton());
    // With the NRPN toggle off, controllers 101 and 100 select the parameter instead of 99 and 98.
    // Channel 2 turns the status byte into 0xB1.
    EXPECT_EQ (renderAndCollect(), (Messages { { 0xB1, 101, 0 }, { 0xB1, 100, 0 }, { 0xB1, 6, 2 }, { 0xB1, 38, 0 } }));
    // One click sends one set; the next block is silent.
    EXPECT_TRUE (renderAndCollect().empty());

    // Outside changes reach the toggles.
    *block->isNRPN = true;
    ASSERT_TRUE (pumpUntil ([&] { return editor->getIsNRPNButton().getToggleState(); }, timerWait));
}

TEST (NRPNFieldNumbers, AreReadAsTheCLibraryReadsThem)
{
    // Leading blanks are skipped, one sign is taken and reading stops at the first character that
    // is no digit, so "1 2" gives 1. With no digits the result is 0. Numbers too large for an int
    // stop at its limits instead of wrapping. Negative results are allowed here; holding numbers
    // to a field's range is a separate step.
    const std::pair<const char*, int> cases[] = { { "300", 300 }, { "  42x", 42 }, { "-5", -5 }, { "+7", 7 }, { "abc", 0 },
                                                  { "", 0 }, { "007", 7 }, { "1 2", 1 }, { "99999999999999999999", INT_MAX },
                                                  { "-99999999999999999999", INT_MIN } };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ (MIDINRPNEditor::readNumber (text), expected) << text;
}

} // namespace
} // namespace brivota::test
