// The "MIDI Keyboard" editor on the test X server: keys played with the real mouse, incoming
// notes shown on the keys, its block in a real graph with recorders on both outputs.

#include <gtest/gtest.h>

#include "blocks/midi_generators/MIDIKeyboardEditor.h"
#include "midi_generators/gui/GeneratorEditorFixture.h"

namespace brivota::test
{
namespace
{

using MIDIKeyboardEditor = MIDIKeyboard::MIDIKeyboardEditor;
// Output indexes as collected() takes them: notes played on the keys leave at genOut, messages fed
// into the input leave at thru.
constexpr int genOut = 0, thru = 1;

// Puts one MIDI source in front of the block, so a test can reach it from two sides. Mouse presses
// on the keys go through the keyboard state to genOut, while renderWith() sends messages through
// the input to thru and lights their keys. The lit state is judged by pixels, because it exists
// for the user only as a colour.
class KeyboardEditorTest : public GeneratorEditorFixture<MIDIKeyboard, MIDIKeyboardEditor>
{
protected:
    void prepareGraph() override
    {
        NodeID sourceId;
        // The graph takes the block over through the unique_ptr; source is only a borrowed pointer
        // for filling nextMidi later. sourceId is set by the same call, so connect() has to come
        // after it.
        source = &add (std::make_unique<SourceBlock> (1, 0), sourceId);
        connect (sourceId, InternalPlugin::midiPort, blockId, InternalPlugin::midiPort);
        prepare (512);
    }

    void renderWith (std::initializer_list<juce::MidiMessage> incoming)
    {
        // All messages share sample offset 20, inside the 512-sample block. A MidiBuffer keeps
        // events with equal offsets in the order they were added, so the order of the list is the
        // order of arrival.
        for (const auto& m : incoming)
            source->nextMidi.addEvent (m, 20);
        renderAndCollect();
    }

    juce::Point<float> keyPointInWindow (int note)
    {
        auto& k = editor->getKeyboard();
        const auto r = k.getRectangleForKey (note);
        // The point is 85 percent of the way down the key. JUCE's black keys by default reach 70
        // percent, so a press there hits the white key and not a black neighbour.
        return mouse->inWindow (k, { r.getCentreX(), r.getY() + r.getHeight() * 0.85f });
    }

    /** The colour drawn low on a white key, away from the black keys. */
    juce::Colour pixelOfKey (int note)
    {
        auto& k = editor->getKeyboard();
        // Pumping runs the message loop, so key changes still waiting there are taken in before
        // the snapshot. It also means that each call of this helper lets timers fire for 20 ms.
        k.repaint();
        pumpMessages (20);
        const auto image = k.createComponentSnapshot (k.getLocalBounds());
        const auto r = k.getRectangleForKey (note);
        // The snapshot covers the local bounds at normal scale, so component coordinates serve as
        // pixel coordinates once cut to whole numbers.
        return image.getPixelAt ((int) r.getCentreX(), (int) (r.getY() + r.getHeight() * 0.85f));
    }

    static bool near (juce::Colour a, juce::Colour b)
    {
        // Blending the translucent overlay may round differently from the computed colour, so each
        // channel may differ by 2. Alpha is not compared. The 8-bit channels are promoted to int
        // before subtracting, so a negative difference does not wrap.
        return std::abs (a.getRed() - b.getRed()) <= 2 && std::abs (a.getGreen() - b.getGreen()) <= 2
            && std::abs (a.getBlue() - b.getBlue()) <= 2;
    }

    // Not owned. Null until prepareGraph() has run.
    SourceBlock* source = nullptr;
};

TEST_F (KeyboardEditorTest, ControlsLayoutAndColours)
{
    // The window's place on the desktop is dropped; only the size counts.
    EXPECT_EQ (editor->getBounds().withZeroOrigin(), juce::Rectangle<int> (0, 0, 600, 160));
    EXPECT_TRUE (editor->isResizable());
    auto* limits = editor->getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_EQ (limits->getMinimumWidth(), 300);
    EXPECT_EQ (limits->getMinimumHeight(), 100);
    EXPECT_EQ (limits->getMaximumWidth(), 10000);
    EXPECT_EQ (limits->getMaximumHeight(), 10000);

    EXPECT_EQ (editor->getKeyWidthLabel().getText(), "Key width:");
    EXPECT_EQ (editor->getKeyWidthLabel().getJustificationType(), juce::Justification::centredRight);
    EXPECT_EQ (editor->getScrollLabel().getText(), "Scroll:");
    // The row fills the width between margins of 5: 60 + 240 + 60 + 230 = 590 = 600 - 10. It ends
    // at 5 + 40 = 45, where the keyboard starts, and that leaves 160 - 45 - 5 = 110 for the keys.
    EXPECT_EQ (editor->getKeyWidthLabel().getBounds(), juce::Rectangle<int> (5, 5, 60, 40));
    EXPECT_EQ (editor->getKeyWidthSlider().getBounds(), juce::Rectangle<int> (65, 5, 240, 40));
    EXPECT_EQ (editor->getScrollLabel().getBounds(), juce::Rectangle<int> (305, 5, 60, 40));
    EXPECT_EQ (editor->getScrollSlider().getBounds(), juce::Rectangle<int> (365, 5, 230, 40));
    EXPECT_EQ (editor->getKeyboard().getBounds(), juce::Rectangle<int> (5, 45, 590, 110));

    auto& width = editor->getKeyWidthSlider();
    auto& scroll = editor->getScrollSlider();
    EXPECT_EQ (width.getMinimum(), 10.0);
    EXPECT_EQ (width.getMaximum(), 100.0);
    // An interval of 0 makes a JUCE slider continuous, so fractional key widths are possible.
    EXPECT_EQ (width.getInterval(), 0.0);
    EXPECT_EQ (width.getValue(), 10.0);
    EXPECT_EQ (width.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (scroll.getMaximum(), 127.0);
    EXPECT_EQ (scroll.getValue(), 3.0);
    EXPECT_EQ (editor->getKeyboard().getOrientation(), juce::KeyboardComponentBase::horizontalKeyboard);

    const auto b = editor->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    const auto white = editor->getKeyboard().findColour (juce::MidiKeyboardComponent::whiteNoteColourId);
    const auto black = editor->getKeyboard().findColour (juce::MidiKeyboardComponent::blackNoteColourId);
    // The key colours derive from the window background. The product is taken before the integer
    // division, so for a channel of 50 white gives 255 - 1025 / 7 = 109 and black gives 250 / 7 =
    // 35. Writing 5 / 7 first would give 0.
    EXPECT_EQ (white.getRed(), 255 - (255 - b.getRed()) * 5 / 7);
    EXPECT_EQ (white.getBlue(), 255 - (255 - b.getBlue()) * 5 / 7);
    EXPECT_EQ (black.getGreen(), b.getGreen() * 5 / 7);
    EXPECT_EQ (white.getAlpha(), b.getAlpha());
    // The top byte is the alpha: 0x33 is 51 of 255, a fifth, and 0x4C is 76, about 0.3. Both
    // overlays let the key's own colour through, which the lit colour in the next tests relies on.
    EXPECT_EQ (editor->getKeyboard().findColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId).getARGB(), 0x33FFB6C1u);
    EXPECT_EQ (editor->getKeyboard().findColour (juce::MidiKeyboardComponent::keyDownOverlayColourId).getARGB(), 0x4C8B008Bu);

    // Dragged smaller by its corner, but not below its limits.
    juce::Component* corner = nullptr;
    for (auto* c : editor->getChildren())
        if (dynamic_cast<juce::ResizableCornerComponent*> (c) != nullptr)
            corner = c;
    ASSERT_NE (corner, nullptr);
    const auto grip = mouse->inWindow (*corner, corner->getLocalBounds().getCentre().toFloat());
    mouse->move (grip);
    mouse->press (grip);
    // The drag asks for 200 by 60, below both minimums, so width and height are each held at their
    // limit.
    mouse->drag (grip - juce::Point<float> (400.0f, 100.0f));
    mouse->release (grip - juce::Point<float> (400.0f, 100.0f));
    // Mouse events come back through the X server, so the new size is waited for and not read at
    // once.
    ASSERT_TRUE (pumpUntil ([&] { return editor->getWidth() == 300; })) << editor->getWidth();
    EXPECT_EQ (editor->getWidth(), 300);
    EXPECT_EQ (editor->getHeight(), 100);
    // The margins and the slider row keep their size and the keys take the loss: 300 - 10 = 290
    // and 100 - 45 - 5 = 50.
    EXPECT_EQ (editor->getKeyboard().getBounds(), juce::Rectangle<int> (5, 45, 290, 50));
}

TEST_F (KeyboardEditorTest, AKeyClickedSendsANoteOnAtGenOutAndReleasedANoteOff)
{
    // One block is run before the click, so nothing left from setting up the graph is counted with
    // the note.
    renderAndCollect();
    const auto at = keyPointInWindow (60);
    mouse->move (at);
    mouse->press (at);
    // The block may only be rendered once the press has reached the keyboard state, otherwise it
    // could come out empty.
    ASSERT_TRUE (pumpUntil ([&] { return block->getKeyboardState().isNoteOn (1, 60); }));

    renderAndCollect();
    ASSERT_EQ (collected (genOut).size(), 1u);
    EXPECT_EQ (collected (genOut)[0][0], 0x90);
    EXPECT_EQ (collected (genOut)[0][1], 60);
    // The velocity depends on where the key is hit, so only its being above 0 is checked; 0 would
    // mean a release.
    EXPECT_GT (collected (genOut)[0][2], 0);
    EXPECT_TRUE (collected (thru).empty());
    // The key is still held here: a held key sends its note-on once, not again in the next block.
    EXPECT_TRUE (renderAndCollect().empty());

    mouse->release (at);
    ASSERT_TRUE (pumpUntil ([&] { return ! block->getKeyboardState().isNoteOn (1, 60); }));
    renderAndCollect();
    ASSERT_EQ (collected (genOut).size(), 1u);
    // The release is a true note-off, status 0x80, and not a note-on with velocity 0.
    EXPECT_EQ (collected (genOut)[0][0], 0x80);
    EXPECT_EQ (collected (genOut)[0][1], 60);
}

TEST_F (KeyboardEditorTest, IncomingNotesLightTheirKeysUntilReleased)
{
    // The pointer away from the keys: its overlay would colour one.
    mouse->move (mouse->inWindow (editor->getScrollLabel(), { 2.0f, 2.0f }));
    auto& k = editor->getKeyboard();
    const auto white = k.findColour (juce::MidiKeyboardComponent::whiteNoteColourId);
    // The expected lit colour is computed by laying the overlay over the white key, the way a
    // pressed key is painted.
    const auto lit = white.overlaidWith (k.findColour (juce::MidiKeyboardComponent::keyDownOverlayColourId));
    // Without this unlit starting point, the later comparisons would prove nothing.
    ASSERT_TRUE (near (pixelOfKey (64), white)) << pixelOfKey (64).toDisplayString (true);

    // Channels 1 and 3 are used so that both are shown to light keys, not just the channel the
    // mouse plays on.
    renderWith ({ juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), juce::MidiMessage::noteOn (3, 67, (juce::uint8) 100) });
    EXPECT_EQ (collected (thru).size(), 2u);
    EXPECT_TRUE (collected (genOut).empty());
    ASSERT_TRUE (pumpUntil ([&] { return near (pixelOfKey (64), lit) && near (pixelOfKey (67), lit); }))
        << pixelOfKey (64).toDisplayString (true);
    // The white key between the two lit ones shows that only the notes received are lit.
    EXPECT_TRUE (near (pixelOfKey (65), white));
    saveScreenshot (editor->createComponentSnapshot (editor->getLocalBounds()), "midi-keyboard-incoming");

    // A note-on with velocity 0 releases 64; all notes off on channel 3 releases 67.
    renderWith ({ juce::MidiMessage::noteOn (1, 64, (juce::uint8) 0) });
    ASSERT_TRUE (pumpUntil ([&] { return near (pixelOfKey (64), white); })) << pixelOfKey (64).toDisplayString (true);
    EXPECT_TRUE (near (pixelOfKey (67), lit));
    // A message that is no note passes through and must leave the held key alone. Channel 3 is 2
    // in the status byte, hence 0xC2.
    renderWith ({ juce::MidiMessage::programChange (3, 9) });
    EXPECT_EQ (collected (thru), (Messages { { 0xC2, 9 } }));
    // Nothing should change here, so there is nothing to wait for. Three timer periods give a
    // wrong repaint time to appear.
    pumpMessages (3 * MIDIKeyboardEditor::timerPeriodMs);
    EXPECT_TRUE (near (pixelOfKey (67), lit));
    renderWith ({ juce::MidiMessage::allNotesOff (3) });
    EXPECT_EQ (collected (thru), (Messages { { 0xB2, 123, 0 } }));
    ASSERT_TRUE (pumpUntil ([&] { return near (pixelOfKey (67), white); }));

    // None of it ever left at "GenOut".
    EXPECT_TRUE (renderAndCollect().empty());
}

TEST_F (KeyboardEditorTest, TheSlidersMoveAndWidenTheKeys)
{
    auto& k = editor->getKeyboard();
    const auto defaultWidth = k.getKeyWidth();

    setWithTheMouse (editor->getKeyWidthSlider(), 50.0);
    ASSERT_TRUE (pumpUntil ([&] { return k.getKeyWidth() != defaultWidth; }));
    // The mouse lands on whole pixels, so the keys are compared exactly with the value the slider
    // reached and only loosely with the 50 aimed at.
    EXPECT_FLOAT_EQ (k.getKeyWidth(), (float) editor->getKeyWidthSlider().getValue());
    EXPECT_NEAR (k.getKeyWidth(), 50.0f, 2.0f);

    setWithTheMouse (editor->getScrollSlider(), 36.0);
    // The lowest visible key is a whole note number, hence the cast of the slider's value.
    ASSERT_TRUE (pumpUntil ([&] { return k.getLowestVisibleKey() == (int) editor->getScrollSlider().getValue(); }));
    EXPECT_NEAR (k.getLowestVisibleKey(), 36, 1);

    // The fraction is cut, not rounded: 60.7 gives key 60. The synchronous notification runs the
    // listener inside setValue(), so no pumping is needed.
    editor->getScrollSlider().setValue (60.7, juce::sendNotificationSync);
    EXPECT_EQ (k.getLowestVisibleKey(), 60);
    screenshot ("midi-keyboard-scrolled");
}

} // namespace
} // namespace brivota::test
