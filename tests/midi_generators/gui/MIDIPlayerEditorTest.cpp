// The "MIDI Player" editor on the test X server, driven with real mouse events and JUCE's own
// file dialog; its block in a real graph with a recorder on "Out" and a play head at 120.

#include <gtest/gtest.h>

#include "blocks/midi_generators/MIDIPlayerEditor.h"
#include "midi_generators/ClockPlayHead.h"
#include "midi_generators/TestMidiFiles.h"
#include "midi_generators/gui/GeneratorEditorFixture.h"
#include "app/gui/MenuBarClicks.h"
#include "midi_transform/gui/DesktopWindows.h"
#include "support/FileDialogs.h"

namespace brivota::test
{
namespace
{

using MIDIPlayerEditor = MIDIPlayer::MIDIPlayerEditor;

// Gives the graph a play head that moves only when a test advances it, so playing time is counted
// in rendered blocks and not in real time. Tests load a file through the dialog, click the
// editor's buttons and count what leaves the block with playBlocks(). The editor's label and
// slider follow on the message loop, so they are waited for with pumpUntil().
class PlayerEditorTest : public GeneratorEditorFixture<MIDIPlayer, MIDIPlayerEditor>
{
protected:
    void prepareGraph() override
    {
        // The graph keeps only a pointer, so head has to live as long as blocks are rendered.
        graph.setPlayHead (&head);
        prepare (512);
    }

    void SetUp() override
    {
        GeneratorEditorFixture::SetUp();
        // A fatal failure in the base SetUp() returns only from there. Without this check the next
        // line could use an editor that was never made.
        ASSERT_FALSE (HasFatalFailure());
        // JUCE's own dialog is a component in this process, which the test can find and fill in; a
        // native one would be out of its reach.
        editor->setUseNativeFileDialogs (false);
    }

    void TearDown() override
    {
        // Open dialogs and menus go first, while the editor they were opened from still exists.
        closeEverythingOpen();
        GeneratorEditorFixture::TearDown();
    }

    /** Renders `blocks` blocks; the note-ons that left, and the all-notes-off sets. */
    std::pair<int, int> playBlocks (int blocks)
    {
        int notes = 0, sets = 0;
        for (int b = 0; b < blocks; ++b)
        {
            for (const auto& m : renderAndCollect())
            {
                // Counts note-ons of any channel, since the mask drops the channel bits. A
                // velocity of 0 is a release and is not counted.
                notes += m.size() == 3 && (m[0] & 0xF0) == 0x90 && m[2] > 0 ? 1 : 0;
                // Only the all-notes-off of channel 1 is counted, so that a set spread over
                // several channels counts once.
                sets += m == Bytes { 0xB0, 123, 0 } ? 1 : 0;
            }
            // The head moves on after the block is rendered, by the same 512 samples that
            // prepareGraph() prepares.
            head.advance (512);
        }
        return { notes, sets };
    }

    void click (juce::Button& b) { mouse->click (b); pumpMessages (20); }

    juce::File loadThroughTheDialog()
    {
        juce::MidiMessageSequence tempoMap;
        tempoMap.addEvent (TestMidiFiles::tempo (120), 0);
        // Beside the tempo track there are 8 notes from 40 up on channel 1, half a second apart at
        // 120, and 16 notes from 60 up on channel 2, a quarter of a second apart. The counts and
        // times expected in the tests follow from these steps.
        const auto file = files.write ("three tracks.mid", { tempoMap, TestMidiFiles::notes (1, 40, 8, 480),
                                                              TestMidiFiles::notes (2, 60, 16, 240) }, 1);
        mouse->click (editor->getLoadButton());
        EXPECT_NE (editor->getFileChooser(), nullptr);
        auto* dialog = waitForFileDialog();
        EXPECT_NE (dialog, nullptr);
        // A function that returns a value cannot use ASSERT_, so the null case is left by hand
        // before the dialog is dereferenced.
        if (dialog == nullptr)
            return file;
        pumpMessages (300);   // the dialog reads its folder first
        saveRootWindow ("midi-player-file-dialog");
        juce::String failure;
        EXPECT_TRUE (answerFileDialog (*dialog, file.getFullPathName(), failure, true)) << failure;
        // The answer is handled on the message loop. The file counts as loaded once the block
        // reports all three tracks, the tempo track included.
        EXPECT_TRUE (pumpUntil ([&] { return block->getNumTracks() == 3; }));
        return file;
    }

    ClockPlayHead head;
    TestMidiFiles files;
};

TEST_F (PlayerEditorTest, ItsControlsSitInSixRowsOfA400By240Window)
{
    EXPECT_EQ (editor->getWidth(), 400);
    EXPECT_EQ (editor->getHeight(), 240);
    EXPECT_FALSE (editor->isResizable());
    // The rows start every 40 pixels from y 8 and are 24 high; the last one begins at 8 + 5 * 40 =
    // 208.
    EXPECT_EQ (editor->getLoadButton().getBounds(), juce::Rectangle<int> (10, 8, 380, 24));
    EXPECT_EQ (editor->getTimeLabel().getBounds(), juce::Rectangle<int> (10, 48, 380, 24));
    EXPECT_EQ (editor->getPositionSlider().getBounds(), juce::Rectangle<int> (10, 88, 380, 24));
    int x = 10;
    for (auto* b : { &editor->getPlayButton(), &editor->getPauseButton(), &editor->getContinueButton(),
                     &editor->getResetButton(), &editor->getLoopButton() })
    {
        EXPECT_EQ (b->getBounds(), juce::Rectangle<int> (x, 128, 70, 24)) << b->getButtonText();
        // Each button is 70 wide with a gap of 7, so they start at 10, 87, 164, 241 and 318.
        x += 77;
    }
    EXPECT_EQ (editor->getTempoSlider().getBounds(), juce::Rectangle<int> (10, 168, 380, 24));
    EXPECT_EQ (editor->getTempoSlider().getTextBoxPosition(), juce::Slider::TextBoxLeft);
    EXPECT_EQ (editor->getTempoSlider().getTextBoxWidth(), 80);
    EXPECT_DOUBLE_EQ (editor->getTempoSlider().getInterval(), 0.05);
    EXPECT_EQ (editor->getTrackBox().getBounds(), juce::Rectangle<int> (10, 208, 380, 24));
    EXPECT_EQ (editor->getTrackBox().getNumItems(), 0);
    EXPECT_EQ (editor->getTimeLabel().getText(), "00:00:000 / 00:00:000");
}

TEST_F (PlayerEditorTest, AFileLoadedThroughTheDialogIsPlayedPausedContinuedResetAndLooped)
{
    const auto file = loadThroughTheDialog();
    ASSERT_FALSE (HasFatalFailure());
    EXPECT_EQ (block->getFilePath(), file.getFullPathName());
    auto& box = editor->getTrackBox();
    // "All tracks" comes before the three tracks. Item ids start at 1, as 0 means no selection in
    // a JUCE combo box, so track n has id n + 1.
    ASSERT_EQ (box.getNumItems(), 4);
    EXPECT_EQ (box.getItemText (0), "All tracks");
    EXPECT_EQ (box.getItemText (3), "Track number 3");
    EXPECT_EQ (box.getSelectedId(), 1);
    // The last of the 16 quarter-second steps starts at 3.75 s, and its note ends 0.125 s later.
    EXPECT_TRUE (pumpUntil ([&] { return editor->getTimeLabel().getText() == "00:00:000 / 00:03:875"; }))
        << editor->getTimeLabel().getText();

    click (editor->getPlayButton());
    EXPECT_TRUE (block->isPlaying());
    auto [notes, sets] = playBlocks (100);   // 1.07 s: notes 40 to 42 and 60 to 64
    // Three notes of the slow track start at 0, 0.5 and 1.0 s, and five of the fast one at 0 to
    // 1.0 s in quarters: 3 + 5 = 8.
    EXPECT_EQ (notes, 8);
    EXPECT_EQ (sets, 1);
    // 100 blocks of 512 samples at 48 kHz last 1.0667 s. The label cuts the milliseconds to 066
    // and does not round up to 067.
    EXPECT_TRUE (pumpUntil ([&] { return editor->getTimeLabel().getText().startsWith ("00:01:066"); }))
        << editor->getTimeLabel().getText();
    // The slider runs from 0 to 1 as a share of the file's length, not in seconds.
    EXPECT_NEAR (editor->getPositionSlider().getValue(), 1.0666 / 3.875, 0.001);
    screenshot ("midi-player-playing");

    click (editor->getPauseButton());
    std::tie (notes, sets) = playBlocks (20);
    EXPECT_EQ (notes, 0);
    // Pausing silences held notes with one set, while continuing below sends none.
    EXPECT_EQ (sets, 1);
    click (editor->getContinueButton());
    // 30 blocks last 0.32 s, longer than the quarter second between fast notes, so at least one
    // must start.
    std::tie (notes, sets) = playBlocks (30);
    EXPECT_GT (notes, 0);
    EXPECT_EQ (sets, 0);

    click (editor->getResetButton());
    EXPECT_FALSE (block->isPlaying());
    EXPECT_EQ (block->getPlayPosition(), 0.0);
    EXPECT_EQ (playBlocks (2).second, 1);

    click (editor->getLoopButton());
    EXPECT_TRUE (block->isLooping());
    EXPECT_TRUE (editor->getLoopButton().getToggleState());
    click (editor->getPlayButton());
    // 400 blocks last 4.27 s against a file of 3.875 s, so the loop jumps back once and is about
    // 0.39 s into its second round.
    std::tie (notes, sets) = playBlocks (400);   // 4.3 s: the file and a bit again
    EXPECT_TRUE (block->isPlaying());
    EXPECT_EQ (sets, 3);   // Play's and the jump back to the start, then the loop's
    click (editor->getLoopButton());
    EXPECT_FALSE (block->isLooping());
}

TEST_F (PlayerEditorTest, TheTrackBoxAndThePositionSliderTakeRealClicks)
{
    loadThroughTheDialog();
    ASSERT_FALSE (HasFatalFailure());
    click (editor->getPlayButton());
    playBlocks (2);

    ASSERT_TRUE (chooseFromMenu (*mouse, editor->getTrackBox(), 3));   // "Track number 2": channel 1
    // The chosen id is 3 and the block's track number is one less; 0 stands for all tracks.
    EXPECT_EQ (block->getSelectedTrack(), 2);
    auto [notes, sets] = playBlocks (2);
    // Changing the track silences what the old choice left sounding. These two blocks are rendered
    // before the count below starts.
    EXPECT_EQ (sets, 1);
    int channelTwo = 0;
    for (int b = 0; b < 100; ++b)
    {
        // Status 0x91 is a note-on on channel 2, used only by the third track. That track has a
        // note every quarter second, so 100 blocks would show several if it still played.
        for (const auto& m : renderAndCollect())
            channelTwo += m.size() == 3 && m[0] == 0x91 ? 1 : 0;
        head.advance (512);
    }
    EXPECT_EQ (channelTwo, 0);

    // Half-way along the slider: the middle of the file, from the next block on.
    setWithTheMouse (editor->getPositionSlider(), 0.5);
    // The mouse reaches only whole pixels, so the position may be off by one percent of the
    // length.
    EXPECT_NEAR (block->getPlayPosition(), 0.5 * block->getFileLength(), 0.01 * block->getFileLength());
    std::tie (notes, sets) = playBlocks (1);
    EXPECT_EQ (sets, 1);   // the jump

    // The tempo slider writes the parameter; the parameter moves the slider.
    setWithTheMouse (editor->getTempoSlider(), 2.0);
    EXPECT_NEAR (block->tempoFactor->get(), 2.0f, 0.05f);
    block->setTempoFactor (3.0f);
    // The parameter reaches the slider later, on the message loop, so the value is waited for.
    EXPECT_TRUE (pumpUntil ([&] { return juce::approximatelyEqual (editor->getTempoSlider().getValue(), 3.0); }));

    // Back to all tracks.
    ASSERT_TRUE (chooseFromMenu (*mouse, editor->getTrackBox(), 1));
    EXPECT_EQ (block->getSelectedTrack(), 0);
    screenshot ("midi-player-track-chosen");
}

TEST_F (PlayerEditorTest, AFailedLoadEmptiesTheTrackBoxAndTheLabelShowsThePath)
{
    // A good file is loaded first, so that an empty box afterwards means it was cleared and not
    // that it was never filled.
    loadThroughTheDialog();
    ASSERT_FALSE (HasFatalFailure());
    const auto missing = files.folder.getChildFile ("gone.mid");
    block->loadMidiFile (missing);
    // The load is called on the block directly, past the editor's dialog, so the list is refreshed
    // by hand.
    editor->updateTrackList();
    EXPECT_EQ (editor->getTrackBox().getNumItems(), 0);
    EXPECT_TRUE (pumpUntil ([&] { return editor->getTimeLabel().getText().contains (missing.getFullPathName()); }))
        << editor->getTimeLabel().getText();
    screenshot ("midi-player-failed-load");
}

TEST (PlayerEditorTimes, MinutesSecondsAndMillisecondsOfTheDurationItself)
{
    struct Case { double seconds; const char* shown; };
    // 65.25 s is 1 minute, 5 seconds and 250 ms. Minutes start again after an hour, so 3661.001 s,
    // which is 61 minutes and 1.001 s, shows as 01:01:001. A negative time shows as zero.
    for (const auto& c : { Case { 0.0, "00:00:000" }, Case { 65.25, "01:05:250" }, Case { 192.0, "03:12:000" },
                           Case { 3600.0 + 61.001, "01:01:001" }, Case { -1.0, "00:00:000" } })
        EXPECT_EQ (MIDIPlayerEditor::formatTime (c.seconds), c.shown) << c.seconds;
}

} // namespace
} // namespace brivota::test
