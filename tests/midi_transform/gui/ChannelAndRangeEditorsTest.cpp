/*
 * Checks the editors of four MIDI blocks: their layout for a new block, edits made with mouse and
 * keys, and changes made to the block from outside. The fixtures supply a block, its open editor
 * and a mouse. A typical test starts a log of parameter changes, acts on a control, pumps messages
 * until the other side agrees, and then compares the log. Some tests also send notes through the
 * block, to show that the edited value governs the processing. In the tests of outside changes,
 * the log must hold the change itself and no echo from the editor.
 */
#include <gtest/gtest.h>

#include "blocks/midi_transform/MIDIChFilter.h"
#include "blocks/midi_transform/MIDIChModifier.h"
#include "blocks/midi_transform/MIDINotesFilter.h"
#include "blocks/midi_transform/MIDIZones.h"
#include "framework/ColourContrast.h"
#include "framework/CustomLookAndFeel.h"
#include "framework/EveryTheme.h"
#include "midi_transform/MidiPorts.h"
#include "midi_transform/gui/BlockEditorTest.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
// Rows count from 1, are 20 pixels high and start 24 apart: row 1 has its top at 5, row 16 at 5 +
// 24 * 15 = 365, so it ends at 385, inside the 400-pixel editors.
juce::Rectangle<int> rowBounds (int x, int n, int width) { return { x, 5 + 24 * (n - 1), width, 20 }; }

/** A row of a new note-range editor: caption, slider over the whole range, centred label. */
void expectNewRow (NoteRangeRow& row, int n, const juce::String& caption, int captionWidth, int sliderX, int labelX)
{
    // The component name is the same in both range editors, while the visible text carries the
    // editor's own caption: row 3 is named "Ch3" but can read "To Ch 3".
    EXPECT_EQ (row.caption.getName(), "Ch" + juce::String (n));
    EXPECT_EQ (row.caption.getText(), caption + juce::String (n));
    EXPECT_EQ (row.caption.getBounds(), rowBounds (5, n, captionWidth));
    EXPECT_EQ (row.slider.getBounds(), rowBounds (sliderX, n, 245));
    EXPECT_EQ (row.slider.getMinValue(), 0.0);
    EXPECT_EQ (row.slider.getMaxValue(), 127.0);
    EXPECT_EQ (row.value.getBounds(), rowBounds (labelX, n, 80));
    EXPECT_EQ (row.value.getJustificationType(), juce::Justification::centred);
    // The text is the full range 0 to 127 as note names, with note 0 as C-2 and twelve notes to an
    // octave.
    EXPECT_EQ (row.value.getText(), "C-2:G8");
}

using RemapEditor = EditorTest<MIDIChModifier, MIDIChModifier::MIDIChModifierEditor>;
using ChannelFilterEditor = EditorTest<MIDIChFilter, MIDIChFilter::MIDIChFilterEditor>;
using ZonesEditor = EditorTest<MIDIZones, MIDIZones::MIDIZonesEditor>;
using NotesFilterEditor = EditorTest<MIDINotesFilter, MIDINotesFilter::MIDINotesFilterEditor>;
} // namespace

//==============================================================================
TEST_F (RemapEditor, SixteenLabelledSlidersInTheVerticalToggleLook)
{
    EXPECT_EQ (editor->getWidth(), 240);
    EXPECT_EQ (editor->getHeight(), 400);
    // Compares addresses: the editor must use the one shared instance, not another object of the
    // same class.
    EXPECT_EQ (&editor->getLookAndFeel(), SharedLookAndFeel<VerticalToggleButton>::get());

    for (int n = 1; n <= 16; ++n)
    {
        auto& slider = editor->getSlider (n);
        EXPECT_EQ (slider.getBounds(), rowBounds (50, n, 180)) << n;
        EXPECT_EQ (slider.getSliderStyle(), juce::Slider::LinearHorizontal);
        EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::TextBoxRight);
        EXPECT_EQ (slider.getMinimum(), 1.0);
        EXPECT_EQ (slider.getMaximum(), 16.0);
        EXPECT_EQ (slider.getInterval(), 1.0);
        // A new block maps each channel to itself, so slider n starts at n.
        EXPECT_EQ (slider.getValue(), n);

        auto& label = editor->getLabel (n);
        EXPECT_EQ (label.getName(), "Ch" + juce::String (n));
        EXPECT_EQ (label.getText(), "Ch " + juce::String (n));
        EXPECT_EQ (label.getAttachedComponent(), &slider);
        EXPECT_TRUE (label.isAttachedOnLeft());
        EXPECT_EQ (label.getRight(), slider.getX());
    }
}

TEST_F (RemapEditor, DraggingASliderWritesItsChannelsTargetOncePerChange)
{
    // The log is started before the first mouse event, so that it holds every write the drag
    // causes, as "name=value" in order.
    auto& changes = startLog();
    auto& slider = editor->getSlider (3);
    const float y = centreOf (slider).y;

    // The slider begins at x = 50, so the press lands just inside its left end. Keeping y fixed
    // makes the drag purely horizontal.
    mouse->press ({ 52.0f, y });
    mouse->drag ({ 90.0f, y });
    mouse->drag ({ 400.0f, y });   // past the end of the track
    mouse->drag ({ 401.0f, y });   // no change: nothing written
    mouse->release ({ 401.0f, y });

    EXPECT_EQ (slider.getValue(), 16.0);
    EXPECT_TRUE (pumpUntil ([&] { return block.getTarget (3).get() == 16; }));
    ASSERT_FALSE (changes.getChanges().isEmpty());
    // How many values the drag passes through depends on the pixels, so the test fixes the last
    // entry and leaves the number of entries open.
    EXPECT_EQ (changes.getChanges()[changes.getChanges().size() - 1], "Channel3=16");
    for (int i = 0; i < changes.getChanges().size(); ++i)
    {
        EXPECT_TRUE (changes.getChanges()[i].startsWith ("Channel3=")) << changes.getChanges()[i];
        if (i > 0)
        {
            // Two equal neighbours would mean that a mouse move without a new value had still been
            // written.
            EXPECT_NE (changes.getChanges()[i], changes.getChanges()[i - 1]);
        }
    }

    // The block moves channel 3 where the slider says.
    PortBuffers ports (1);
    // The low half of the status byte is the channel counted from 0: 0x92 is a note-on for channel
    // 3, and it must leave as 0x9F, channel 16, with note, velocity and position unchanged.
    ports.add (0, { { 0x92, 60, 100 }, 0 });
    process (block, ports, 64);
    EXPECT_EQ (ports.get (0), (Events { { { 0x9F, 60, 100 }, 0 } }));
}

TEST_F (RemapEditor, ArrowKeysStepTheFocusedSlider)
{
    auto& changes = startLog();
    // A component can hold the keyboard focus only in a focused window, so the window comes first,
    // then slider 7, with a wait after each.
    editor->toFront (true);
    ASSERT_TRUE (pumpUntil ([&] { return editor->getPeer()->isFocused(); }));
    editor->getSlider (7).grabKeyboardFocus();
    ASSERT_TRUE (pumpUntil ([&] { return editor->getSlider (7).hasKeyboardFocus (false); }));

    EXPECT_TRUE (pressKey (juce::KeyPress::rightKey));
    EXPECT_TRUE (pumpUntil ([&] { return block.getTarget (7).get() == 8; }));
    EXPECT_TRUE (pressKey (juce::KeyPress::leftKey));
    EXPECT_TRUE (pressKey (juce::KeyPress::leftKey));
    EXPECT_TRUE (pumpUntil ([&] { return block.getTarget (7).get() == 6; }));
    // One right step from 7 gives 8, two left steps give 7 and 6. All three must be logged, so the
    // step through 7 may not be swallowed.
    EXPECT_EQ (changes.getChanges(), juce::StringArray ({ "Channel7=8", "Channel7=7", "Channel7=6" }));
}

TEST_F (RemapEditor, FollowsATargetSetFromOutsideWithoutSendingItBack)
{
    auto& changes = startLog();
    block.getTarget (5) = 9;
    block.getTarget (16) = 1;
    // No messages have been pumped since the assignment, so the slider still shows its old value.
    EXPECT_EQ (editor->getSlider (5).getValue(), 5.0);   // the timer brings it in step

    EXPECT_TRUE (pumpUntil ([&] { return editor->getSlider (5).getValue() == 9.0 && editor->getSlider (16).getValue() == 1.0; },
                            timerWait));
    // An echo would arrive late, so the test waits a further 250 ms before it takes the log as
    // final.
    pumpMessages (250);
    EXPECT_EQ (changes.getChanges(), juce::StringArray ({ "Channel5=9", "Channel16=1" }));

    screenshot ("editor-midi-ch-remap");
}

TEST (RemapEditorOpening, ShowsTheBlocksMappingAtOnce)
{
    // The block is declared before the editor's owner, so the editor is destroyed first.
    MIDIChModifier block;
    block.getTarget (2) = 12;
    std::unique_ptr<MIDIChModifier::MIDIChModifierEditor> editor (
        dynamic_cast<MIDIChModifier::MIDIChModifierEditor*> (block.createEditorIfNeeded()));
    ASSERT_NE (editor, nullptr);
    // Nothing pumps messages here, so no timer can have helped: the value must have been read
    // while the editor was being made.
    EXPECT_EQ (editor->getSlider (2).getValue(), 12.0);
    EXPECT_EQ (editor->getSlider (3).getValue(), 3.0);
}

//==============================================================================
TEST_F (ChannelFilterEditor, SixteenVerticalTogglesAllOnForANewBlock)
{
    EXPECT_EQ (editor->getWidth(), 360);
    EXPECT_EQ (editor->getHeight(), 50);
    for (int n = 1; n <= 16; ++n)
    {
        auto& button = editor->getButton (n);
        EXPECT_EQ (button.getButtonText(), juce::String (n));
        // Buttons are 20 wide and 22 apart: the sixteenth starts at 5 + 22 * 15 = 335 and ends at
        // 355, which leaves a margin of 5 in the 360-pixel editor.
        EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (5 + 22 * (n - 1), 5, 20, 35)) << n;
        EXPECT_EQ (&button.getLookAndFeel(), SharedLookAndFeel<VerticalToggleButton>::get());
        EXPECT_TRUE (button.getToggleState());
    }
}

TEST_F (ChannelFilterEditor, AClickSwitchesItsChannel)
{
    auto& changes = startLog();
    mouse->click (centreOf (editor->getButton (4)));
    EXPECT_FALSE (editor->getButton (4).getToggleState());
    EXPECT_FALSE (block.getSwitch (4).get());
    // A switch is logged as 0 or 1.
    EXPECT_EQ (changes.getChanges(), juce::StringArray ({ "Channel4=0" }));

    PortBuffers ports (1);
    // The two notes are on channels 4 and 5. The second must pass at its own position 1, which
    // shows that switching off channel 4 leaves its neighbour alone.
    ports.add (0, { { { 0x93, 60, 100 }, 0 }, { { 0x94, 60, 100 }, 1 } });
    process (block, ports, 64);
    EXPECT_EQ (ports.get (0), (Events { { { 0x94, 60, 100 }, 1 } }));

    mouse->click (centreOf (editor->getButton (4)));
    EXPECT_TRUE (block.getSwitch (4).get());
    // The log keeps growing, so the entry of the first click is still expected in front.
    EXPECT_EQ (changes.getChanges(), juce::StringArray ({ "Channel4=0", "Channel4=1" }));
}

TEST_F (ChannelFilterEditor, FollowsASwitchSetFromOutsideWithoutSendingItBack)
{
    auto& changes = startLog();
    block.getSwitch (2) = false;
    block.getSwitch (16) = false;
    EXPECT_TRUE (pumpUntil ([&] { return ! editor->getButton (2).getToggleState() && ! editor->getButton (16).getToggleState(); },
                            timerWait));
    pumpMessages (250);
    EXPECT_EQ (changes.getChanges(), juce::StringArray ({ "Channel2=0", "Channel16=0" }));
    // Channel 3 was not touched and must not be carried along with its neighbour 2.
    EXPECT_TRUE (editor->getButton (3).getToggleState());

    screenshot ("editor-midi-ch-filter");
}

//==============================================================================
TEST_F (ZonesEditor, OneRowPerZoneWithOnlyZoneOneActive)
{
    EXPECT_EQ (editor->getWidth(), 480);
    EXPECT_EQ (editor->getHeight(), 400);
    for (int n = 1; n <= 16; ++n)
    {
        SCOPED_TRACE (n);
        expectNewRow (editor->getRow (n), n, "To Ch ", 60, 75, 320);
        EXPECT_EQ (editor->getToggle (n).getBounds(), rowBounds (410, n, 24));
        EXPECT_EQ (editor->getToggle (n).getButtonText(), "");
        EXPECT_EQ (editor->getToggle (n).getToggleState(), n == 1);
        // The slider's enabled state must match the toggle: row 1 can be edited at once, rows 2 to
        // 16 cannot.
        EXPECT_EQ (editor->getRow (n).slider.isEnabled(), n == 1);
    }
}

TEST_F (ZonesEditor, AToggleSwitchesItsZoneAndEnablesItsSlider)
{
    auto& changes = startLog();
    mouse->click (centreOf (editor->getToggle (3)));
    EXPECT_TRUE (block.getActive (3).get());
    EXPECT_TRUE (editor->getRow (3).slider.isEnabled());

    mouse->click (centreOf (editor->getToggle (1)));
    EXPECT_FALSE (block.getActive (1).get());
    EXPECT_FALSE (editor->getRow (1).slider.isEnabled());
    // The entries appear in the order of the clicks, and neither click writes to another zone.
    EXPECT_EQ (changes.getChanges(), juce::StringArray ({ "Ch3Active=1", "Ch1Active=0" }));

    // Zone 3 alone now takes the note, on its channel.
    PortBuffers ports (1);
    // The note comes in on channel 1 (0x90) and must leave on channel 3 (0x92). Zone 1 is off by
    // now, so no second copy may appear.
    ports.add (0, { { 0x90, 60, 100 }, 0 });
    process (block, ports, 64);
    EXPECT_EQ (ports.get (0), (Events { { { 0x92, 60, 100 }, 0 } }));
}

TEST_F (ZonesEditor, DraggingAThumbWritesTheRangeAndRewritesTheLabel)
{
    auto& row = editor->getRow (1);
    dragToCentre (row.slider, -3.0f);   // from the maximum thumb

    const int maximum = block.getRange (1).maximum->get();
    // The middle of 0 to 127 is about 64, but the exact value depends on pixels and thumb size,
    // hence the wide limits. The following checks use the value actually reached.
    EXPECT_LT (maximum, 100);
    EXPECT_GT (maximum, 30);
    EXPECT_EQ (row.slider.getMaxValue(), maximum);
    EXPECT_EQ (block.getRange (1).minimum->get(), 0);
    EXPECT_TRUE (pumpUntil ([&] { return row.value.getText() == makeNoteRangeText (0, maximum); }));
}

TEST_F (ZonesEditor, FollowsChangesFromOutsideWithoutSendingThemBack)
{
    auto& changes = startLog();
    // setValueNotifyingHost takes a proportion from 0 to 1, so note 60 has to be converted first.
    block.getRange (2).minimum->setValueNotifyingHost (block.getRange (2).minimum->convertTo0to1 (60.0f));
    block.getActive (5) = true;

    EXPECT_EQ (editor->getRow (2).slider.getMinValue(), 60.0);   // the slider listens to its parameters
    EXPECT_TRUE (pumpUntil ([&] { return editor->getToggle (5).getToggleState() && editor->getRow (5).slider.isEnabled(); },
                            timerWait));
    pumpMessages (250);
    EXPECT_EQ (changes.getChanges(), juce::StringArray ({ "Ch2Min=60", "Ch5Active=1" }));
    EXPECT_EQ (block.getRange (2).minimum->get(), 60);
}

TEST_F (ZonesEditor, ASilentChangeIsSetByTheTimerWithNotificationSoTheLabelFollows)
{
    auto& maximum = *block.getRange (1).maximum;
    setSilently (maximum, 72.0f);
    // The silent change reaches no listener, so the slider stays at 127 until the timer compares
    // it with the parameter.
    EXPECT_EQ (editor->getRow (1).slider.getMaxValue(), 127.0);

    // Note 72 is six octaves above C-2, which makes it C4.
    EXPECT_TRUE (pumpUntil ([&] { return editor->getRow (1).value.getText() == "C-2:C4"; }, timerWait));
    EXPECT_EQ (editor->getRow (1).slider.getMaxValue(), 72.0);
    // The slider's notification may write to the parameter again, but the value must come out as
    // the same 72.
    EXPECT_EQ (maximum.get(), 72);

    mouse->click (centreOf (editor->getToggle (2)));
    screenshot ("editor-midi-zones");
}

TEST_F (ZonesEditor, AnActiveZonesRangeStandsOutInEveryThemeAndAnInactiveOneLess)
{
    // Zone 1 active, zone 2 not, both 40 to 80: the range between the thumbs, the track beside.
    block.getActive (2) = false;
    for (int n : { 1, 2 })
    {
        // Both zones get the same range, so a difference in contrast can come only from the
        // enabled state.
        auto& range = block.getRange (n);
        range.minimum->setValueNotifyingHost (range.minimum->convertTo0to1 (40.0f));
        range.maximum->setValueNotifyingHost (range.maximum->convertTo0to1 (80.0f));
    }
    ASSERT_TRUE (editor->getRow (1).slider.isEnabled());
    ASSERT_FALSE (editor->getRow (2).slider.isEnabled());
    // Kept so that it can be put back at the end of each round, before that round's own look is
    // destroyed.
    auto& original = editor->getLookAndFeel();

    for (const auto& theme : everyTheme())
    {
        SCOPED_TRACE (theme.name);
        // A fresh object for each theme, so that no colour of the previous one is left over.
        CustomLookAndFeel lf;
        applyTheme (lf, theme);
        editor->setLookAndFeel (&lf);
        editor->repaint();
        pumpMessages (50);
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
        saveScreenshot (image, juce::String ("editor-midi-zones-") + theme.name);

        // The track's middle line: in the range at 60, beside it at 10.
        const auto contrast = [&] (int n)
        {
            auto& slider = editor->getRow (n).slider;
            // The slider's bounds are in the editor's coordinates, as are the snapshot's pixels:
            // row 1 has its middle at y = 15, row 2 at y = 39.
            const int y = slider.getBounds().getCentreY();
            // getPositionOfValue counts from the slider's left edge, so the slider's own x is
            // added to reach the pixel in the editor's image.
            const auto at = [&] (double value) { return image.getPixelAt (slider.getX() + (int) slider.getPositionOfValue (value), y); };
            return ColourContrast::ratio (at (60.0), at (10.0));
        };
        const double active = contrast (1), inactive = contrast (2);
        EXPECT_GE (active, ColourContrast::forGraphics);
        EXPECT_LT (inactive, active);
        // The look made for this round dies at the closing brace, and a component must not keep a
        // pointer to it.
        editor->setLookAndFeel (&original);
    }
}

//==============================================================================
TEST_F (NotesFilterEditor, OneRowPerChannel)
{
    EXPECT_EQ (editor->getWidth(), 450);
    EXPECT_EQ (editor->getHeight(), 400);
    for (int n = 1; n <= 16; ++n)
    {
        SCOPED_TRACE (n);
        // The columns follow one another with gaps of 5: caption 5 to 105, slider 110 to 355,
        // label 360 to 440.
        expectNewRow (editor->getRow (n), n, "From Ch ", 100, 110, 360);
        // This editor has no zone toggles, so all its sliders can be used from the start.
        EXPECT_TRUE (editor->getRow (n).slider.isEnabled());
    }
}

TEST_F (NotesFilterEditor, DraggingTheMinimumThumbWritesTheRangeAndRewritesTheLabel)
{
    auto& row = editor->getRow (2);
    dragToCentre (row.slider, 3.0f);   // from the minimum thumb

    const int minimum = block.getRange (2).minimum->get();
    EXPECT_GT (minimum, 30);
    EXPECT_LT (minimum, 100);
    EXPECT_EQ (block.getRange (2).maximum->get(), 127);
    EXPECT_TRUE (pumpUntil ([&] { return row.value.getText() == makeNoteRangeText (minimum, 127); }));

    PortBuffers ports (1);
    // One note just below the new minimum and one exactly on it: with a minimum of 64, note 63 is
    // dropped and 64 passes, so the lower limit belongs to the range.
    ports.add (0, { { { 0x91, minimum - 1, 100 }, 0 }, { { 0x91, minimum, 100 }, 1 } });
    process (block, ports, 64);
    EXPECT_EQ (ports.get (0), (Events { { { 0x91, minimum, 100 }, 1 } }));
}

TEST_F (NotesFilterEditor, FollowsChangesFromOutsideSilentlySoTheLabelKeepsItsText)
{
    auto& changes = startLog();
    auto& minimum = *block.getRange (3).minimum;
    auto& maximum = *block.getRange (3).maximum;
    setSilently (maximum, 72.0f);   // only the timer sees it
    minimum.setValueNotifyingHost (minimum.convertTo0to1 (60.0f));

    auto& row = editor->getRow (3);
    EXPECT_TRUE (pumpUntil ([&] { return row.slider.getMinValue() == 60.0 && row.slider.getMaxValue() == 72.0; }, timerWait));
    pumpMessages (250);
    // The slider already stands at 60 to 72, but it was moved without a notification, and the
    // label is rewritten only when one comes.
    EXPECT_EQ (row.value.getText(), "C-2:G8");
    // The silent change of the maximum leaves no entry, and an echo from the slider would show up
    // as a further one.
    EXPECT_EQ (changes.getChanges(), juce::StringArray ({ "Ch3Min=60" }));

    // Once the slider moves, the label shows its range.
    const auto bounds = row.slider.getBounds().toFloat();
    row.slider.grabKeyboardFocus();
    mouse->press ({ bounds.getRight() - 2.0f, bounds.getCentreY() });   // past the maximum thumb
    mouse->release ({ bounds.getRight() - 2.0f, bounds.getCentreY() });
    // The maximum is read anew on each try, so the comparison holds whenever the click's value
    // arrives.
    EXPECT_TRUE (pumpUntil ([&] { return row.value.getText() == makeNoteRangeText (60, maximum.get()); }));
    EXPECT_GT (maximum.get(), 72);

    screenshot ("editor-midi-notes-filter");
}
