// The "MIDI Send Message" editor on the test X server, driven with real mouse and key events,
// its block in a real graph with a recorder on its output.

#include <gtest/gtest.h>

#include "blocks/midi_generators/MIDISendMessageEditor.h"
#include "blocks/midi_transform/HexMessageText.h"
#include "app/gui/MenuBarClicks.h"
#include "midi_generators/gui/GeneratorEditorFixture.h"
#include "midi_transform/gui/DesktopWindows.h"

namespace brivota::test
{
namespace
{

using MIDISendMessageEditor = MIDISendMessage::MIDISendMessageEditor;

// Checks three views of the same state after each step: what the controls show, what the block's
// parameters hold and which bytes a rendered block puts out. Typed and clicked changes reach the
// block through JUCE's message loop, and changes made on the block reach the controls through the
// editor's timer, so most expectations wait in pumpUntil. The chosen status decides whether
// sliders or the hex text field are visible. Where the exact moment of a tick matters, the timer
// is stopped and timerCallback is called by hand between a key and its change notice.
class SendMessageEditorTest : public GeneratorEditorFixture<MIDISendMessage, MIDISendMessageEditor> {};

//==============================================================================
TEST_F (SendMessageEditorTest, ControlsAndLayout)
{
    // withZeroOrigin drops the position, so just the size of the editor is compared.
    EXPECT_EQ (editor->getBounds().withZeroOrigin(), juce::Rectangle<int> (0, 0, 400, 220));

    auto& types = editor->getTypeBox();
    EXPECT_EQ (types.getBounds(), juce::Rectangle<int> (100, 20, 120, 24));
    juce::StringArray texts;
    juce::Array<int> ids;
    // Gathered in menu order and compared as whole lists, so a missing, extra or moved item fails
    // as well as a wrong text.
    for (int i = 0; i < types.getNumItems(); ++i)
    {
        texts.add (types.getItemText (i));
        ids.add (types.getItemId (i));
    }
    EXPECT_EQ (texts, juce::StringArray ({ "Note Off", "Note On", "Poly Press", "CC", "PC", "Channel Press", "Pitch Bend", "Custom" }));
    // The ids 8 to 14 are the upper four bits of the status byte: 11 gives 0xB0 and 12 gives 0xC0
    // before the channel is added. The id 15 selects the typed text instead.
    EXPECT_EQ (ids, juce::Array<int> ({ 8, 9, 10, 11, 12, 13, 14, 15 }));
    EXPECT_EQ (types.getSelectedId(), 11);
    ASSERT_NE (labelOf (types), nullptr);
    EXPECT_EQ (labelOf (types)->getText(), "Message type");

    EXPECT_EQ (editor->getSendOnLoadButton().getButtonText(), "Send on load");
    EXPECT_EQ (editor->getSendOnLoadButton().getBounds(), juce::Rectangle<int> (225, 20, 100, 24));

    struct SliderRow { Slider* slider; const char* label; int y; double lowest, highest; };
    for (const auto& row : { SliderRow { &editor->getChannelSlider(), "MIDI Channel", 60, 1, 16 },
                             SliderRow { &editor->getData1Slider(), "Data 1", 100, 0, 127 },
                             SliderRow { &editor->getData2Slider(), "Data 2", 140, 0, 127 } })
    {
        // The rows differ in label, height and range. The channel counts from 1 here but from 0 in
        // the status byte.
        expectNumberSlider (*row.slider, row.label, { 100, row.y, 290, 24 }, row.lowest, row.highest);
        EXPECT_TRUE (row.slider->isVisible());
    }

    EXPECT_EQ (editor->getSendButton().getButtonText(), "Send");
    EXPECT_EQ (editor->getSendButton().getBounds(), juce::Rectangle<int> (105, 180, 240, 30));

    auto& field = editor->getTextField();
    // The field covers the row of the channel slider at y 60, so the two must not be visible
    // together.
    EXPECT_EQ (field.getBounds(), juce::Rectangle<int> (10, 60, 380, 24));
    EXPECT_FALSE (field.isVisible());
    EXPECT_FALSE (field.isMultiLine());
    EXPECT_EQ (field.getFont().getTypefaceName(), juce::Font (getSharedWindowsTypeface()).getTypefaceName());
    EXPECT_EQ (field.getFont().getHeight(), 14.0f);

    // The first ticks bring the controls to the parameters, which stay as they were.
    EXPECT_TRUE (pumpUntil ([&] { return editor->getChannelSlider().getValue() == 1.0; }));
    // More messages are let through after the controls have settled, so that a control writing a
    // wrong value back would show in the two parameter checks.
    pumpMessages (200);
    EXPECT_EQ (block->channel->get(), 1);
    EXPECT_EQ (block->status->get(), 11);
    screenshot ("midi-send-message-cc");
}

// One text is carried through the whole test: "90 40 ", cut to "90 4", refused, then completed to
// "90 40 7F ". The steps depend on each other and cannot be reordered.
TEST_F (SendMessageEditorTest, CustomTextIsTypedInPairsBackspaceStepsOverTheSpaceAndARefusedTextWarns)
{
    ASSERT_TRUE (chooseFromMenu (*mouse, editor->getTypeBox(), MIDISendMessage::customMessage));
    EXPECT_EQ (block->status->get(), MIDISendMessage::customMessage);
    auto& field = editor->getTextField();
    EXPECT_TRUE (field.isVisible());
    EXPECT_FALSE (editor->getChannelSlider().isVisible());
    EXPECT_FALSE (editor->getData1Slider().isVisible());
    EXPECT_FALSE (editor->getData2Slider().isVisible());
    EXPECT_FALSE (labelOf (editor->getChannelSlider())->isVisible());

    ASSERT_TRUE (clickToFocus (*mouse, field));
    typeText (*editor, "9040");
    // Each finished pair gets a space, so four typed digits become six characters and the caret
    // ends at 6.
    ASSERT_TRUE (pumpUntil ([&] { return field.getText() == "90 40 "; })) << field.getText();
    EXPECT_EQ (field.getCaretPosition(), 6);
    EXPECT_EQ (block->getCustomMessage(), "90 40 ");
    screenshot ("midi-send-message-custom");

    // Letters beyond F never arrive.
    typeText (*editor, "xz");
    // Nothing is expected to change, so there is no condition to wait for; the fixed time gives an
    // unwanted letter the chance to appear.
    pumpMessages (30);
    EXPECT_EQ (field.getText(), "90 40 ");

    // With the caret at 6, just behind the space, the first Backspace moves it to 5 and deletes
    // nothing. The second removes the 0, and the space goes with it, which leaves "90 4" and the
    // caret at 4.
    key (juce::KeyPress::backspaceKey);
    pumpMessages (30);
    EXPECT_EQ (field.getText(), "90 40 ");
    EXPECT_EQ (field.getCaretPosition(), 5);
    key (juce::KeyPress::backspaceKey);
    ASSERT_TRUE (pumpUntil ([&] { return field.getText() == "90 4"; })) << field.getText();
    EXPECT_EQ (field.getCaretPosition(), 4);
    EXPECT_EQ (block->getCustomMessage(), "90 4");

    // Two bytes of a note: "Send" warns and queues nothing.
    mouse->click (editor->getSendButton());
    // The warning may open some time after the click, so it is waited for and then looked up again
    // for the checks.
    ASSERT_TRUE (pumpUntil ([] { return alertTitled ("Incorrect MIDI Message") != nullptr; }, 2000));
    auto* alert = alertTitled ("Incorrect MIDI Message");
    EXPECT_EQ (alert->getNumButtons(), 1);
    EXPECT_EQ (messageOf (*alert), "This is not a correct MIDI message - fix it or cancel please.");
    EXPECT_EQ (buttonsOf (*alert), juce::StringArray ({ "OK" }));
    saveRootWindow ("midi-send-message-warning");
    // The warning has to be gone before the field is clicked again further down.
    dismiss (*alert);
    EXPECT_TRUE (renderAndCollect().empty());

    // Completed, it is sent in the next block; and a trigger sends the same.
    ASSERT_TRUE (clickToFocus (*mouse, field));
    // The click may leave the caret anywhere in the text. End puts it behind the 4, so that 0
    // completes 40 and 7f adds the third byte.
    key (juce::KeyPress::endKey);
    typeText (*editor, "07f");
    ASSERT_TRUE (pumpUntil ([&] { return field.getText() == "90 40 7F "; })) << field.getText();
    mouse->click (editor->getSendButton());
    EXPECT_EQ (renderAndCollect(), (Messages { { 0x90, 0x40, 0x7F } }));
    // A second render without a click stays empty, which shows that the message was queued once.
    EXPECT_TRUE (renderAndCollect().empty());
}

TEST_F (SendMessageEditorTest, TheTimerLeavesATextBeingTypedAloneForASecond)
{
    *block->status = MIDISendMessage::customMessage;
    auto& field = editor->getTextField();
    ASSERT_TRUE (pumpUntil ([&] { return field.isVisible(); }));
    ASSERT_TRUE (clickToFocus (*mouse, field));
    typeText (*editor, "f8");
    ASSERT_TRUE (pumpUntil ([&] { return field.getText() == "F8 "; })) << field.getText() << " focus " << field.hasKeyboardFocus (false);
    // Typing has started the hold-off. While it is above 0, the timer must not copy the block's
    // text over the field.
    EXPECT_GT (editor->getHoldOff(), 0);

    // Changed elsewhere meanwhile (a restored state): shown once the hold-off has run out.
    block->setCustomMessage ("FA");
    // This wait has to stay shorter than the hold-off, and the limit of the next one longer.
    pumpMessages (300);
    EXPECT_EQ (field.getText(), "F8 ");
    // The text appears as it was set, without the space that typing a pair would add.
    ASSERT_TRUE (pumpUntil ([&] { return field.getText() == "FA"; }, 3000));
    EXPECT_EQ (editor->getHoldOff(), 0);
}

// Between a key and its change notice the field is newer than the block. A tick that then copied
// the block's text into the field would lose the key.
TEST_F (SendMessageEditorTest, AKeyTypedJustBeforeATickIsKept)
{
    // The ticks by hand.
    editor->stopTimer();
    *block->status = MIDISendMessage::customMessage;
    // With the timer stopped, this call is what lets the editor see the new status and show the
    // field.
    editor->timerCallback();
    auto& field = editor->getTextField();
    ASSERT_TRUE (pumpUntil ([&] { return field.isVisible(); }));
    ASSERT_TRUE (clickToFocus (*mouse, field));

    // The key is in, its change notice not yet delivered, when the timer ticks.
    editor->getPeer()->handleKeyPress (juce::KeyPress ('f', juce::ModifierKeys(), 'f'));
    // The key was handed straight to the window's peer, so it is in the text on return. The small
    // letter shows that the change notice, which turns it into a capital, has not run yet.
    ASSERT_EQ (field.getText(), "f");
    editor->timerCallback();
    EXPECT_EQ (field.getText(), "f");
    // Pumping delivers the notice, which rewrites the text and stores it in the block. A single
    // digit gets no space yet.
    ASSERT_TRUE (pumpUntil ([&] { return field.getText() == "F"; })) << field.getText();
    EXPECT_EQ (block->getCustomMessage(), "F");
}

TEST_F (SendMessageEditorTest, AnArrowKeyJustBeforeATickIsKept)
{
    // The ticks by hand; the controls first brought to the parameters.
    editor->stopTimer();
    // Slider and parameter must agree before the first key, or the tick under test could move the
    // slider for another reason.
    editor->timerCallback();
    ASSERT_TRUE (pumpUntil ([&] { return editor->getChannelSlider().getValue() == 1.0; }));

    expectKeyStepOutlivesATick (editor->getChannelSlider(), *block->channel, "channel");
    expectKeyStepOutlivesATick (editor->getData1Slider(), *block->data1, "data 1");
    expectKeyStepOutlivesATick (editor->getData2Slider(), *block->data2, "data 2");
}

TEST_F (SendMessageEditorTest, SendQueuesWhatTheControlsShowForTheNextBlock)
{
    // Opening the editor queues nothing, so what the next render holds comes from the click.
    EXPECT_TRUE (renderAndCollect().empty());
    mouse->click (editor->getSendButton());
    // Status 11 on channel 1 gives 11 * 16 + (1 - 1) = 0xB0, followed by both data values at 0.
    EXPECT_EQ (renderAndCollect(), (Messages { { 0xB0, 0x00, 0x00 } }));
    EXPECT_TRUE (renderAndCollect().empty());

    // Program change on channel 3, program 6: sliders set with the mouse and a key.
    ASSERT_TRUE (chooseFromMenu (*mouse, editor->getTypeBox(), MIDISendMessage::programChange));
    EXPECT_EQ (block->status->get(), MIDISendMessage::programChange);
    // A program change carries one data byte, so the second slider is hidden.
    EXPECT_FALSE (editor->getData2Slider().isVisible());
    EXPECT_TRUE (editor->getData1Slider().isVisible());

    setWithTheMouse (editor->getChannelSlider(), 3.0);
    ASSERT_TRUE (pumpUntil ([&] { return block->channel->get() == 3; })) << block->channel->get();
    setWithTheMouse (editor->getData1Slider(), 5.0);
    ASSERT_TRUE (pumpUntil ([&] { return block->data1->get() == 5; })) << block->data1->get();

    // One step up with the arrow key, once the clicked slider has the focus (on a busy display
    // the window can still be taking it when the click is handled).
    auto& data1 = editor->getData1Slider();
    ASSERT_TRUE (pumpUntil ([&] { if (! data1.hasKeyboardFocus (true)) data1.grabKeyboardFocus();
                                  return data1.hasKeyboardFocus (true); }));
    key (juce::KeyPress::rightKey);
    ASSERT_TRUE (pumpUntil ([&] { return block->data1->get() == 6; })) << block->data1->get();

    mouse->click (editor->getSendButton());
    // Status 12 on channel 3 gives 12 * 16 + 2 = 0xC2, and the key took data 1 from 5 to 6. The
    // hidden second value is left out.
    EXPECT_EQ (renderAndCollect(), (Messages { { 0xC2, 0x06 } }));
}

TEST_F (SendMessageEditorTest, ControlsFollowOutsideChangesAndTheToggleWritesItsParameter)
{
    *block->channel = 7;
    *block->data1 = 20;
    *block->data2 = 99;
    *block->status = MIDISendMessage::channelPressure;
    // All four controls are checked in one condition, so the test does not depend on the order in
    // which they are updated.
    ASSERT_TRUE (pumpUntil ([&]
    {
        return editor->getChannelSlider().getValue() == 7.0 && editor->getData1Slider().getValue() == 20.0
            && editor->getData2Slider().getValue() == 99.0 && editor->getTypeBox().getSelectedId() == 13;
    }));
    // Visibility has its own wait, so it may follow the selected item later.
    ASSERT_TRUE (pumpUntil ([&] { return ! editor->getData2Slider().isVisible(); }));
    EXPECT_TRUE (editor->getData1Slider().isVisible());
    EXPECT_FALSE (labelOf (editor->getData2Slider())->isVisible());
    // Moving the slider to follow the parameter must not have written another value back.
    EXPECT_EQ (block->channel->get(), 7);

    *block->status = MIDISendMessage::customMessage;
    block->setCustomMessage ("F0 01 F7 ");
    ASSERT_TRUE (pumpUntil ([&] { return editor->getTextField().isVisible() && editor->getTextField().getText() == "F0 01 F7 "; }));
    EXPECT_FALSE (editor->getData1Slider().isVisible());

    *block->status = MIDISendMessage::pitchBend;
    // Pitch bend has two data bytes, so the slider hidden for channel pressure and custom text
    // returns.
    ASSERT_TRUE (pumpUntil ([&] { return editor->getData2Slider().isVisible(); }));
    EXPECT_FALSE (editor->getTextField().isVisible());

    *block->sendOnLoad = true;
    ASSERT_TRUE (pumpUntil ([&] { return editor->getSendOnLoadButton().getToggleState(); }));
    // The toggle is on at this point, so the first click writes false and the second true.
    mouse->click (editor->getSendOnLoadButton());
    EXPECT_FALSE (block->sendOnLoad->get());
    mouse->click (editor->getSendOnLoadButton());
    EXPECT_TRUE (block->sendOnLoad->get());
}

} // namespace
} // namespace brivota::test
