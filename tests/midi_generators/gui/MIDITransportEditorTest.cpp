// The "MIDI Transport" editor on the test X server, driven with real mouse and key events, its
// block in a real graph with a recorder on its output.

#include <gtest/gtest.h>

#include "blocks/midi_generators/MIDITransportEditor.h"
#include "midi_generators/gui/GeneratorEditorFixture.h"
#include "midi_transform/MidiPorts.h"

namespace brivota::test
{
namespace
{

using MIDITransportEditor = MIDITransport::MIDITransportEditor;

class TransportEditorTest : public GeneratorEditorFixture<MIDITransport, MIDITransportEditor>
{
protected:
    /** Gives the slider the keyboard focus and presses a key count times. */
    void pressOn (juce::Slider& slider, const juce::KeyPress& k, int count)
    {
        ASSERT_TRUE (pumpUntil ([&] { if (! slider.hasKeyboardFocus (true)) slider.grabKeyboardFocus();
                                      return slider.hasKeyboardFocus (true); }));
        for (int i = 0; i < count; ++i)
            pressKey (*editor, k);
    }
};

TEST_F (TransportEditorTest, ControlsAndLayout)
{
    EXPECT_EQ (editor->getBounds().withZeroOrigin(), juce::Rectangle<int> (0, 0, 480, 120));
    struct ButtonRow { juce::Button* button; const char* text; juce::Rectangle<int> bounds; };
    for (const auto& row : { ButtonRow { &editor->getPlayButton(), "Play", { 140, 8, 70, 24 } },
                             ButtonRow { &editor->getPauseButton(), "Pause", { 216, 8, 70, 24 } },
                             ButtonRow { &editor->getContinueButton(), "Continue", { 292, 8, 70, 24 } },
                             ButtonRow { &editor->getResetButton(), "Reset", { 368, 8, 70, 24 } },
                             ButtonRow { &editor->getSongSelectSendButton(), "Send", { 410, 48, 60, 24 } },
                             ButtonRow { &editor->getSongPositionSendButton(), "Send", { 410, 88, 60, 24 } } })
    {
        EXPECT_EQ (row.button->getButtonText(), row.text);
        EXPECT_EQ (row.button->getBounds(), row.bounds) << row.text;
    }

    struct SliderRow { Slider* slider; const char* label; int y; double highest; };
    for (const auto& row : { SliderRow { &editor->getSongSelectSlider(), "Song Select", 48, 127.0 },
                             SliderRow { &editor->getSongPositionSlider(), "Song Position (MIDI Beats)", 88, 16383.0 } })
        expectNumberSlider (*row.slider, row.label, { 130, row.y, 280, 24 }, 0.0, row.highest);
    EXPECT_EQ (MIDITransportEditor::timerPeriodMs, 66);
}

TEST_F (TransportEditorTest, ButtonsSendTheirMessagesFromRealClicks)
{
    EXPECT_TRUE (renderAndCollect().empty());
    struct Case { juce::Button* button; Bytes expected; };
    for (const auto& c : { Case { &editor->getPlayButton(), { 0xFA } }, Case { &editor->getPauseButton(), { 0xFC } },
                           Case { &editor->getContinueButton(), { 0xFB } }, Case { &editor->getResetButton(), { 0xFF } } })
    {
        clickOn (*mouse, *c.button);
        EXPECT_EQ (renderAndCollect(), Messages { c.expected }) << c.button->getButtonText();
        EXPECT_TRUE (renderAndCollect().empty());
    }
}

TEST_F (TransportEditorTest, SliderMovesSendAndSendRepeats)
{
    // Song Select at its end with the mouse: F3 7F, and the parameter follows.
    setWithTheMouse (editor->getSongSelectSlider(), 127.0);
    ASSERT_TRUE (pumpUntil ([&] { return block->songSelect->get() == 127; })) << block->songSelect->get();
    EXPECT_EQ (renderAndCollect(), (Messages { Bytes { 0xF3, 0x7F } }));

    // Song Position at its end: F2 7F 7F.
    setWithTheMouse (editor->getSongPositionSlider(), 16383.0);
    ASSERT_TRUE (pumpUntil ([&] { return block->songPosition->get() == 16383; })) << block->songPosition->get();
    EXPECT_EQ (renderAndCollect(), (Messages { Bytes { 0xF2, 0x7F, 0x7F } }));

    // From 0, thirty steps of 10 with Shift and the right arrow: 300.
    setWithTheMouse (editor->getSongPositionSlider(), 0.0);
    ASSERT_TRUE (pumpUntil ([&] { return block->songPosition->get() == 0; }));
    renderAndCollect();
    auto& position = editor->getSongPositionSlider();
    const juce::KeyPress shiftRight (juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier, 0);
    for (int step = 1; step <= 30; ++step)
    {
        // A key that arrives while the window is still taking the focus is lost: pressed again.
        pressOn (position, shiftRight, 1);
        if (! pumpUntil ([&] { return position.getValue() == 10.0 * step; }, 500))
            pressOn (position, shiftRight, 1);
        ASSERT_TRUE (pumpUntil ([&] { return position.getValue() == 10.0 * step; })) << position.getValue();
    }
    ASSERT_TRUE (pumpUntil ([&] { return block->songPosition->get() == 300; })) << block->songPosition->get();
    pumpMessages (50);
    // Steps that come faster than the slider's notification may share one message; each sent
    // is a Song Position Pointer, the last one at 300.
    const auto sent = renderAndCollect();
    ASSERT_FALSE (sent.empty());
    for (const auto& m : sent)
        EXPECT_EQ (m[0], 0xF2);
    EXPECT_EQ (sent.back(), (Bytes { 0xF2, 0x2C, 0x02 }));
    screenshot ("midi-transport");

    clickOn (*mouse, editor->getSongPositionSendButton());
    EXPECT_EQ (renderAndCollect(), (Messages { Bytes { 0xF2, 0x2C, 0x02 } }));
    clickOn (*mouse, editor->getSongSelectSendButton());
    EXPECT_EQ (renderAndCollect(), (Messages { Bytes { 0xF3, 0x7F } }));
}

TEST_F (TransportEditorTest, OpeningOrRestoringWithTheEditorOpenSendsNothing)
{
    // A restore while the editor is open: the sliders follow, silently.
    const auto state = savedStateOf<MIDITransport> ([] (MIDITransport& b) { *b.songPosition = 300; *b.songSelect = 127; });
    block->setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_TRUE (pumpUntil ([&] { return editor->getSongPositionSlider().getValue() == 300.0
                                         && editor->getSongSelectSlider().getValue() == 127.0; }, timerWait));
    pumpMessages (200);
    EXPECT_TRUE (renderAndCollect().empty());
    EXPECT_EQ (block->songPosition->get(), 300);

    // A new editor on a block whose parameters are not 0.
    *block->songPosition = 5000;
    reopen();
    ASSERT_TRUE (pumpUntil ([&] { return editor->getSongPositionSlider().getValue() == 5000.0
                                         && editor->getSongSelectSlider().getValue() == 127.0; }, timerWait));
    pumpMessages (200);
    EXPECT_TRUE (renderAndCollect().empty());
    EXPECT_EQ (block->songPosition->get(), 5000);
    EXPECT_EQ (block->songSelect->get(), 127);
}

} // namespace
} // namespace brivota::test
