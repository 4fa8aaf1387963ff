// The "MIDI Program" editor on the test X server, driven with real mouse and key events, its
// block in a real graph with a recorder on its output.

#include <gtest/gtest.h>

#include "blocks/midi_generators/MIDIProgramEditor.h"
#include "midi_generators/gui/GeneratorEditorFixture.h"

namespace brivota::test
{
namespace
{

using MIDIProgramEditor = MIDIProgram::MIDIProgramEditor;

class ProgramEditorTest : public GeneratorEditorFixture<MIDIProgram, MIDIProgramEditor> {};

TEST_F (ProgramEditorTest, ControlsAndLayout)
{
    EXPECT_EQ (editor->getBounds().withZeroOrigin(), juce::Rectangle<int> (0, 0, 400, 200));

    struct SliderRow { Slider* slider; const char* label; juce::Rectangle<int> bounds; double lowest; bool enabled; };
    for (const auto& row : { SliderRow { &editor->getChannelSlider(), "MIDI Channel", { 100, 10, 290, 24 }, 1, true },
                             SliderRow { &editor->getBankMSBSlider(), "Bank MSB", { 100, 40, 240, 24 }, 0, false },
                             SliderRow { &editor->getBankLSBSlider(), "Bank LSB", { 100, 75, 240, 24 }, 0, false },
                             SliderRow { &editor->getProgramSlider(), "Program", { 100, 120, 290, 24 }, 0, true } })
    {
        EXPECT_EQ (row.slider->getBounds(), row.bounds) << row.label;
        EXPECT_EQ (row.slider->getMinimum(), row.lowest) << row.label;
        EXPECT_EQ (row.slider->getMaximum(), row.lowest == 1 ? 16.0 : 127.0) << row.label;
        EXPECT_EQ (row.slider->getInterval(), 1.0);
        EXPECT_EQ (row.slider->getTextBoxPosition(), juce::Slider::TextBoxRight);
        EXPECT_EQ (row.slider->getTextBoxWidth(), 40);
        EXPECT_EQ (row.slider->isEnabled(), row.enabled) << row.label;
        ASSERT_NE (labelOf (*row.slider), nullptr) << row.label;
        EXPECT_EQ (labelOf (*row.slider)->getText(), row.label);
    }
    EXPECT_EQ (editor->getSendMSBButton().getButtonText(), "Send Bank MSB");
    EXPECT_EQ (editor->getSendMSBButton().getBounds(), juce::Rectangle<int> (350, 40, 50, 24));
    EXPECT_EQ (editor->getSendLSBButton().getButtonText(), "Send Bank LSB");
    EXPECT_EQ (editor->getSendLSBButton().getBounds(), juce::Rectangle<int> (350, 70, 50, 24));
    EXPECT_EQ (editor->getSendButton().getButtonText(), "Send");
    EXPECT_EQ (editor->getSendButton().getBounds(), juce::Rectangle<int> (105, 150, 240, 30));

    // Opening the editor changes nothing.
    pumpMessages (500);
    EXPECT_EQ (block->channel->get(), 1);
    EXPECT_EQ (block->program->get(), 0);
    EXPECT_FALSE (block->sendBankMSB->get());
}

TEST_F (ProgramEditorTest, TogglesEnableTheirBankSlidersAndSendUsesTheSlidersWithTheSwitches)
{
    // Channel 10, program 5, bank MSB 1, set with the mouse.
    setWithTheMouse (editor->getChannelSlider(), 10.0);
    ASSERT_TRUE (pumpUntil ([&] { return block->channel->get() == 10; })) << block->channel->get();
    setWithTheMouse (editor->getProgramSlider(), 5.0);
    ASSERT_TRUE (pumpUntil ([&] { return block->program->get() == 5; })) << block->program->get();

    // A disabled bank slider takes no click.
    setWithTheMouse (editor->getBankMSBSlider(), 1.0);
    pumpMessages (50);
    EXPECT_EQ (block->bankMSB->get(), 0);

    mouse->click (editor->getSendMSBButton());
    EXPECT_TRUE (block->sendBankMSB->get());
    EXPECT_TRUE (editor->getBankMSBSlider().isEnabled());
    EXPECT_FALSE (editor->getBankLSBSlider().isEnabled());
    setWithTheMouse (editor->getBankMSBSlider(), 1.0);
    ASSERT_TRUE (pumpUntil ([&] { return block->bankMSB->get() == 1; })) << block->bankMSB->get();
    screenshot ("midi-program");

    EXPECT_TRUE (renderAndCollect().empty());
    mouse->click (editor->getSendButton());
    EXPECT_EQ (renderAndCollect(), (Messages { { 0xB9, 0x00, 0x01 }, { 0xC9, 0x05 } }));
    EXPECT_TRUE (renderAndCollect().empty());

    // One more program with the arrow key once the slider has the focus.
    auto& programSlider = editor->getProgramSlider();
    ASSERT_TRUE (pumpUntil ([&] { if (! programSlider.hasKeyboardFocus (true)) programSlider.grabKeyboardFocus();
                                  return programSlider.hasKeyboardFocus (true); }));
    key (juce::KeyPress::rightKey);
    ASSERT_TRUE (pumpUntil ([&] { return block->program->get() == 6; })) << block->program->get();

    // Switched off again: the slider is disabled and the bank is no longer sent.
    mouse->click (editor->getSendMSBButton());
    EXPECT_FALSE (block->sendBankMSB->get());
    EXPECT_FALSE (editor->getBankMSBSlider().isEnabled());
    mouse->click (editor->getSendButton());
    EXPECT_EQ (renderAndCollect(), (Messages { { 0xC9, 0x06 } }));
}

TEST_F (ProgramEditorTest, AnArrowKeyJustBeforeATickIsKept)
{
    // The ticks by hand; the controls first brought to the parameters.
    editor->stopTimer();
    editor->timerCallback();
    ASSERT_TRUE (pumpUntil ([&] { return editor->getChannelSlider().getValue() == 1.0; }));

    expectKeyStepOutlivesATick (editor->getChannelSlider(), *block->channel, "channel");
    expectKeyStepOutlivesATick (editor->getProgramSlider(), *block->program, "program");
}

TEST_F (ProgramEditorTest, SendTakesTheSwitchesFromTheParameters)
{
    // Set silently, as a host may: the switch is read from the parameter, not the toggle.
    setSilently (*block->sendBankLSB, 1.0f);
    setSilently (*block->bankLSB, 7.0f);
    ASSERT_TRUE (pumpUntil ([&] { return editor->getBankLSBSlider().getValue() == 7.0; }, timerWait));
    editor->stopTimer();
    setSilently (*block->bankLSB, 9.0f);
    *block->sendBankMSB = true;
    mouse->click (editor->getSendButton());
    // The bank values as the sliders show them, both switches as the parameters have them.
    EXPECT_EQ (renderAndCollect(), (Messages { { 0xB0, 0x00, 0x00 }, { 0xB0, 0x20, 0x07 }, { 0xC0, 0x00 } }));
}

TEST_F (ProgramEditorTest, ALoadedStateEnablesTheBankSliderAtTheFirstTick)
{
    MIDIProgram saved;
    *saved.sendBankMSB = true;
    *saved.bankMSB = 42;
    juce::MemoryBlock state;
    saved.getStateInformation (state);
    block->setStateInformation (state.getData(), (int) state.getSize());

    ASSERT_TRUE (pumpUntil ([&] { return editor->getBankMSBSlider().isEnabled(); }, timerWait));
    EXPECT_TRUE (editor->getSendMSBButton().getToggleState());
    EXPECT_FALSE (editor->getBankLSBSlider().isEnabled());
    EXPECT_TRUE (pumpUntil ([&] { return editor->getBankMSBSlider().getValue() == 42.0; }, timerWait));
    EXPECT_EQ (block->bankMSB->get(), 42);
}

} // namespace
} // namespace brivota::test
