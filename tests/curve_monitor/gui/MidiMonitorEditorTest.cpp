// The MIDI Monitor's editor and the Debugger's on the test X server, driven with real mouse
// events, their blocks in a real graph.

#include <atomic>
#include <thread>
#include <gtest/gtest.h>

#include "blocks/curve_monitor/MidiMonitorEditor.h"
#include "blocks/curve_monitor/MonitorDebugger.h"
#include "app/gui/MenuBarClicks.h"
#include "framework/ColourContrast.h"
#include "framework/SettingsKeys.h"
#include "framework/TemporarySettings.h"
#include "midi_generators/gui/GeneratorEditorFixture.h"
#include "support/FileDialogs.h"

namespace brivota::test
{
namespace
{
using M = MidiMonitorPlugin;

/** Renders a 512-sample block every 10.7 ms (48 kHz) on a thread of its own while the message
    thread runs the editor, for the given time. */
template <typename Render>
void renderInRealTimeFor (int milliseconds, Render&& render)
{
    // Both threads touch this flag, so it is atomic. The lambda holds it and the caller's render
    // by reference, which works because the thread is joined before this function returns.
    std::atomic<bool> stop { false };
    std::thread audioThread ([&]
    {
        while (! stop)
        {
            render();
            // 512 samples / 48000 Hz = 10.667 ms. The time render() takes comes on top of the
            // sleep, so 2000 ms gives at most about 187 blocks, and fewer on a busy machine.
            std::this_thread::sleep_for (std::chrono::microseconds (10667));
        }
    });
    // The calling thread must be the message thread: the editor's timers and change messages run
    // in here while the blocks are rendered beside it.
    pumpMessages (milliseconds);
    // The flag has to be set before the join, which would otherwise wait forever for the loop to
    // end.
    stop = true;
    audioThread.join();
}

// The monitor block with its editor open, fed by one source block. A test puts MIDI into the
// source, renders, and then pumps messages until the editor shows the result.
class MidiMonitorEditorTest : public GeneratorEditorFixture<MidiMonitorPlugin, MidiMonitorEditor>
{
protected:
    void prepareGraph() override
    {
        NodeID s;
        // The graph gets the block itself through add(); this member only points at it, so that
        // tests can schedule events.
        source = &add (std::make_unique<SourceBlock> (1, 0), s);
        connect (s, InternalPlugin::midiPort, blockId, InternalPlugin::midiPort);
        prepare (512);
    }

    // Positions are sample offsets in the block that is rendered next, so they must lie below the
    // 512 that prepareGraph() prepares. Nothing is pumped here: the listing follows only once the
    // caller lets messages run, mostly through waitForLines().
    void sendAndRender (std::initializer_list<std::pair<int, Bytes>> events)
    {
        MidiBufferTools::OrderedInserter scheduled (source->nextMidi);
        for (const auto& [position, bytes] : events)
            scheduled.add (bytes.data(), (int) bytes.size(), position);
        renderAndCollect();
    }

    // Waits until the listing holds at least this many lines. When the wait runs out, the text is
    // returned as it stands, so the caller's comparison fails and prints it. The text is not
    // trimmed: expected strings need their final newline.
    juce::String waitForLines (int count)
    {
        pumpUntil ([&] { return juce::StringArray::fromLines (editor->getListing().getText().trimEnd()).size() >= count
                                && editor->getListing().getText().isNotEmpty(); });
        return editor->getListing().getText();
    }

    // Looks a button up by the text it shows now. The power button is therefore found as ON or as
    // OFF, depending on its state.
    juce::TextButton& button (const juce::String& text)
    {
        auto* b = editor->findButton (text);
        EXPECT_NE (b, nullptr) << text.toStdString();
        return *b;
    }

    SourceBlock* source = nullptr;
};

TEST_F (MidiMonitorEditorTest, ButtonsLayoutAndLimits)
{
    // The buttons stand 64 pixels apart, each 52 wide: the first at 8, the eighth at 8 + 7 * 64 =
    // 456. The last column is the toggle state the editor opens with.
    struct Row { const char* text; juce::Rectangle<int> bounds; bool on; };
    for (const auto& r : { Row { "CLEAR", { 8, 2, 52, 20 }, true }, Row { "SAVE", { 72, 2, 52, 20 }, true },
                           Row { "MENU", { 136, 2, 52, 20 }, true }, Row { "ON", { 200, 2, 52, 20 }, true },
                           Row { "BYTES", { 264, 2, 52, 20 }, true }, Row { "WRAP", { 328, 2, 52, 20 }, false },
                           Row { "TIME", { 392, 2, 52, 20 }, false }, Row { "THRU", { 456, 2, 52, 20 }, true } })
    {
        auto& b = button (r.text);
        EXPECT_EQ (b.getBounds(), r.bounds) << r.text;
        EXPECT_EQ (b.getToggleState(), r.on) << r.text;
    }
    EXPECT_EQ (editor->getWidth(), 580) << "the stored 392 is below the limit";
    // The listing keeps 8 pixels free on the left and right, starts at 26 under the buttons, and
    // ends 4 above the lower edge, as 26 + (height - 30) = height - 4.
    EXPECT_EQ (editor->getListing().getBounds(), juce::Rectangle<int> (8, 26, editor->getWidth() - 16, editor->getHeight() - 30));
    EXPECT_TRUE (editor->getListing().isReadOnly());
    EXPECT_TRUE (editor->getListing().isMultiLine());
    // The block must hold the width really used, not the smaller one it was given, since the
    // editor opens from the block's size.
    EXPECT_EQ (block->uiWidth.load(), editor->getWidth());

    // POWER by a real click: the parameter, then the button's text through the change message.
    mouse->click (button ("ON"));
    // The parameter is read directly after the click, without a wait. Only the text needs one,
    // because it changes when the message is delivered.
    EXPECT_EQ (block->getParameter (M::powerIndex), 0.0f);
    ASSERT_TRUE (pumpUntil ([&] { return editor->findButton ("OFF") != nullptr; }));
    EXPECT_FALSE (editor->findButton ("OFF")->getToggleState());
    mouse->click (button ("OFF"));
    EXPECT_EQ (block->getParameter (M::powerIndex), 1.0f);
}

// Compares the colours really painted, not the ones the look and feel names, in four themes. Each
// round must leave WRAP and TIME off and BYTES on, since the next one starts from that.
TEST_F (MidiMonitorEditorTest, ButtonsThatAreOnReadAsOnInEveryTheme)
{
    auto* look = dynamic_cast<CustomLookAndFeel*> (&editor->getLookAndFeel());
    ASSERT_NE (look, nullptr);
    TemporarySettings temporary;
    // The custom theme's colours come from the settings, so defaults are stored before the loop
    // reaches that theme.
    settings::customTheme.storeDefaultIfMissing (temporary.user());
    auto& wrap = button ("WRAP");
    auto& bytes = button ("BYTES");
    auto& time = button ("TIME");

    // A button's fill as the editor shows it, by its corner, the pointer away from it.
    const auto fillOf = [&] (juce::TextButton& b)
    {
        // After a click the pointer still rests on the button, and its hover look would be
        // measured in place of the plain fill.
        parkPointer();
        pumpUntil ([&] { return ! b.isOver(); });
        // The pixel at 2, 2 is inside the border area but away from the centred text, so neither a
        // letter nor its smoothed edge is picked up.
        return editor->createComponentSnapshot (b.getBounds()).getPixelAt (2, 2);
    };

    struct Theme { const char* name; int id; };
    for (auto theme : { Theme { "cyan", CustomLookAndFeel::themeCyan }, Theme { "violet", CustomLookAndFeel::themeViolet },
                        Theme { "grey", CustomLookAndFeel::themeGrey }, Theme { "custom", CustomLookAndFeel::themeCustom } })
    {
        SCOPED_TRACE (theme.name);
        CustomLookAndFeel::applyColourTheme (*look, theme.id, temporary.properties);
        // Changing the shared look's colours does not by itself tell the components, so the editor
        // is notified before anything is measured.
        editor->sendLookAndFeelChange();
        ASSERT_FALSE (wrap.getToggleState());
        ASSERT_FALSE (time.getToggleState());
        ASSERT_TRUE (bytes.getToggleState());
        const auto off = fillOf (time), on = fillOf (bytes);
        EXPECT_EQ (fillOf (wrap), off);
        screenshot (juce::String ("midi-monitor-editor-") + theme.name);

        // Lit: lighter than the buttons that are off, and plainly so.
        EXPECT_GT (ColourContrast::luminance (on), ColourContrast::luminance (off)) << on.toString() << " / " << off.toString();
        // The contrast ratio says how far apart the two are; the luminance check before it settles
        // which one is the lighter.
        EXPECT_GE (ColourContrast::ratio (on, off), 2.0) << on.toString() << " / " << off.toString();

        // WRAP switched on with a click looks as the others that are on, and off again as before.
        mouse->click (wrap);
        ASSERT_TRUE (pumpUntil ([&] { return wrap.getToggleState(); }));
        EXPECT_EQ (fillOf (wrap), on);
        mouse->click (wrap);
        ASSERT_TRUE (pumpUntil ([&] { return ! wrap.getToggleState(); }));
        EXPECT_EQ (fillOf (wrap), off);
    }
}

TEST_F (MidiMonitorEditorTest, LinesArriveTrimAndSurviveReopening)
{
    // Data bytes are hexadecimal here and decimal in the listing: 0x3C is note 60, 0x64 is
    // velocity 100, and 0x65 is controller value 101.
    sendAndRender ({ { 0, { 0x90, 0x3C, 0x64 } }, { 10, { 0xB0, 0x07, 0x65 } } });
    auto text = waitForLines (2);
    EXPECT_EQ (text, "90 3C 64    Ch.1  Note On: C3 (60), Velocity: 100\nB0 07 65    Ch.1  CC #7 (Volume (coarse)), Value: 101\n");

    // TIME by a real click: the time in front, bars|beats|ticks at the song start.
    mouse->click (button ("TIME"));
    ASSERT_TRUE (pumpUntil ([&] { return button ("TIME").getToggleState(); }));
    mouse->click (button ("BYTES"));
    ASSERT_TRUE (pumpUntil ([&] { return ! button ("BYTES").getToggleState(); }));
    // This is position 0 of the next block, so 512 samples after the note. At 48 kHz, 512 / 48000
    // s * 1920 ticks a second = 20.48, shown cut to 020.
    sendAndRender ({ { 0, { 0xFC } } });
    text = waitForLines (3);
    EXPECT_TRUE (text.endsWith ("1|1|020    MIDI Stop\n")) << text; // 512 samples after the first shown message: 20.48 ticks

    // The limit: only the newest lines stay, in one trimming per tick.
    block->maxLines = 4;
    // The limit is set on the block directly, so the editor learns of it only by this message. The
    // slider showing 4 proves that it arrived before more lines are sent.
    block->changeNotifier.sendChangeMessage();
    ASSERT_TRUE (pumpUntil ([&] { return (int) editor->getMaxLinesSlider().getValue() == 4; }));
    for (int i = 0; i < 3; ++i)
        sendAndRender ({ { 0, { 0xC0, (juce::uint8) i } }, { 1, { 0xD0, (juce::uint8) i } } });
    pumpUntil ([&] { return editor->getListing().getText().contains ("Channel Pressure: 2"); });
    // The newest line can be shown before the surplus ones are gone, so a few more ticks are given
    // for the trimming.
    pumpMessages (300);
    const auto lines = juce::StringArray::fromLines (editor->getListing().getText().trimEnd());
    ASSERT_EQ (lines.size(), 4) << editor->getListing().getText();
    // The listing counts programs from 1, so the data byte 1 reads as 2. Six messages were sent
    // and the last four stay: program byte 1, pressure 1, program byte 2, pressure 2.
    EXPECT_TRUE (lines[0].endsWith ("Program Change: 2"));
    EXPECT_TRUE (lines[3].endsWith ("Channel Pressure: 2"));
    screenshot ("midi-monitor");

    // Closed and opened again: the same log.
    const auto before = editor->getListing().getText();
    // The mouse was made for this editor's window, so it goes first, then the window, then the
    // editor. A new mouse is needed for the new editor below.
    mouse.reset();
    editor->removeFromDesktop();
    editor.reset();
    // The text outlives the editor in the block, and the next editor fills its listing from there.
    EXPECT_EQ (block->logText, before);
    editor = showEditorWindow<MidiMonitorEditor> (*block, { 300, 200 });
    ASSERT_NE (editor, nullptr);
    mouse = std::make_unique<PeerMouse> (*editor);
    EXPECT_EQ (editor->getListing().getText(), before) << "no blank line is added at each reopening";
    // Lines restored from the block are not counted; only the text comes back.
    EXPECT_EQ (editor->getLineCount(), 0);
}

// The size a user gives the editor (here as the window manager gives it when the frame is
// dragged) is the block's, and the editor opens at it again; so does a size from a project.
TEST_F (MidiMonitorEditorTest, AResizedEditorOpensAgainAtItsSize)
{
    struct Row { int width, height; };
    for (const auto& r : { Row { 700, 500 }, Row { 840, 800 }, Row { 600, 260 } })
    {
        SCOPED_TRACE (juce::String (r.width) + " x " + juce::String (r.height));
        // Read anew in each round, because reopen() makes another window with another handle.
        // xdotool takes the handle as a decimal number.
        const auto window = juce::String ((juce::pointer_sized_uint) editor->getWindowHandle());
        ASSERT_TRUE (runXdotool ("windowsize " + window + " " + juce::String (r.width) + " " + juce::String (r.height)));
        // The window manager's resize arrives as an X event some time later, so the size has to be
        // waited for before the block's copy is checked.
        ASSERT_TRUE (pumpUntilDelivered (*editor, [&] { return editor->getWidth() == r.width && editor->getHeight() == r.height; }))
            << editor->getWidth() << " x " << editor->getHeight();
        EXPECT_EQ (block->uiWidth.load(), r.width);
        EXPECT_EQ (block->uiHeight.load(), r.height);

        reopen();
        EXPECT_EQ (editor->getWidth(), r.width);
        EXPECT_EQ (editor->getHeight(), r.height);
        EXPECT_EQ (editor->getListing().getBounds(), juce::Rectangle<int> (8, 26, r.width - 16, r.height - 30));
    }
    screenshot ("midi-monitor-reopened");

    // A size from a project's state.
    auto state = juce::parseXML ("<MIDIMONITORBLOCK uiWidth=\"650\" uiHeight=\"300\"/>");
    juce::MemoryBlock data;
    // Wraps the XML in JUCE's binary form, which is what a host hands to setStateInformation().
    // The new size is looked for after reopening, not in the editor that is open now.
    juce::AudioProcessor::copyXmlToBinary (*state, data);
    block->setStateInformation (data.getData(), (int) data.getSize());
    reopen();
    EXPECT_EQ (editor->getBounds().getWidth(), 650);
    EXPECT_EQ (editor->getBounds().getHeight(), 300);
}

// Two stores have to be emptied by the one click: the text in the listing and the recorded events
// that a MIDI file is written from.
TEST_F (MidiMonitorEditorTest, ClearEmptiesTheLogAndTheRecording)
{
    sendAndRender ({ { 0, { 0x90, 0x3C, 0x64 } } });
    waitForLines (1);
    mouse->click (button ("CLEAR"));
    EXPECT_TRUE (editor->getListing().getText().isEmpty());
    juce::uint64 missing = 0;
    EXPECT_EQ (block->copyRecording (missing).getNumEvents(), 0);
}

TEST_F (MidiMonitorEditorTest, TheMenuSetsTheTimeModeAndTheSwitches)
{
    auto& menu = button ("MENU");
    ASSERT_TRUE (chooseMenuItem (*editor, [&] { mouse->click (menu); }, "Sample Delta"));
    // Parameters run from 0 to 1, so the last time mode is 1.0 here, while the editor knows the
    // same mode as number 2.
    EXPECT_EQ (block->getParameter (M::timeModeIndex), 1.0f);
    ASSERT_TRUE (pumpUntil ([&] { return editor->getTimeMode() == 2; }));

    ASSERT_TRUE (chooseMenuItem (*editor, [&] { mouse->click (menu); }, "Notes"));
    EXPECT_FALSE (block->getSwitch (M::useNotes));
    // With notes switched off, the note at position 0 must leave no line. The exact comparison
    // with the clock line alone proves it, as the note would come first.
    sendAndRender ({ { 0, { 0x90, 0x3C, 0x64 } }, { 5, { 0xF8 } } });
    const auto text = waitForLines (1);
    EXPECT_EQ (text, "F8    MIDI Clock\n");

    // The line limit's slider is an item of the menu: a click on its track sets the limit.
    auto& slider = editor->getMaxLinesSlider();
    bool set = false;
    // Focus, the menu or the click can fail on a test display, so the whole sequence gets three
    // tries. A try that is broken off by continue counts as one.
    for (int attempt = 0; attempt < 3 && ! set; ++attempt)
    {
        if (! takeFocus (*editor))
            continue;
        mouse->click (menu);
        auto* popup = waitForMenu();
        if (popup == nullptr || ! pumpUntil ([&] { return slider.isShowing(); }))
            continue;
        pumpMessages (300); // a menu takes no click in its first moments
        // The slider itself gives the x position for 500, so the test does not depend on its range
        // or width. The y position is half its height.
        const juce::Point<float> onTrack ((float) slider.getPositionOfValue (500.0), (float) slider.getHeight() / 2.0f);
        const auto onScreen = slider.localPointToGlobal (onTrack.toInt());
        movePointerTo (onScreen.x, onScreen.y);
        // The menu is a window of its own, so the editor's mouse cannot reach the slider in it.
        PeerMouse menuMouse (*popup);
        menuMouse.click (menuMouse.inWindow (slider, onTrack));
        // A click hits a pixel, not a value, so the limit may be up to 3 away from 500.
        set = pumpUntil ([&] { return std::abs (block->maxLines.load() - 500) <= 3; }, 1000);
        // Closes a menu left open, so that the next try, or the end of the test, starts without
        // one.
        juce::PopupMenu::dismissAllActiveMenus();
        pumpMessages (100);
    }
    EXPECT_TRUE (set) << "the limit is " << block->maxLines.load();
}

TEST_F (MidiMonitorEditorTest, SaveWritesBothFilesAndAsksBeforeReplacing)
{
    // createTempFile() only picks an unused name; the folder exists after createDirectory().
    const auto folder = juce::File::createTempFile ("monitor-gui-save");
    ASSERT_TRUE (folder.createDirectory());
    sendAndRender ({ { 0, { 0x90, 0x3C, 0x64 } } });
    waitForLines (1);

    // A native dialog would be outside the reach of the test, which finds and answers the one JUCE
    // draws.
    editor->nativeFileDialogs = false;
    juce::StringArray questions;
    // Stands in for the question window: it notes the text and answers yes at once, so saving goes
    // on within the same call.
    editor->confirm = [&] (const juce::String& q, std::function<void (bool)> answer) { questions.add (q); answer (true); };
    juce::StringArray problems;
    editor->onProblem = [&] (const juce::String&, const juce::String& m) { problems.add (m); };

    // Saves through the button and the dialog under the name "take". An ASSERT in here leaves only
    // the lambda; the test itself runs on to the checks that follow.
    const auto save = [&]
    {
        mouse->click (button ("SAVE"));
        auto* dialog = waitForFileDialog();
        ASSERT_NE (dialog, nullptr);
        juce::String failure;
        ASSERT_TRUE (answerFileDialog (*dialog, folder.getChildFile ("take").getFullPathName(), failure)) << failure;
        pumpMessages (200);
    };

    save();
    EXPECT_TRUE (folder.getChildFile ("take.mid").existsAsFile());
    // A name without an extension gives both files. The text file has CR LF line ends, while the
    // listing uses a bare newline.
    EXPECT_EQ (folder.getChildFile ("take.txt").loadFileAsString(), "90 3C 64    Ch.1  Note On: C3 (60), Velocity: 100\r\n");
    EXPECT_TRUE (questions.isEmpty());

    save();
    // Both files exist by now, yet one question names them together. The first save asked nothing,
    // as there was nothing to replace.
    ASSERT_EQ (questions.size(), 1);
    EXPECT_TRUE (questions[0].contains ("take.mid") && questions[0].contains ("take.txt")) << questions[0];
    EXPECT_TRUE (problems.isEmpty()) << problems.joinIntoString ("\n");

    // Other names: .MID gets only the MIDI file, .csv the text.
    const auto midOnly = MidiMonitorEditor::targetsFor (folder.getChildFile ("x.MID"));
    EXPECT_EQ (midOnly.midiFile, folder.getChildFile ("x.MID"));
    // An empty File means that this kind is not written.
    EXPECT_EQ (midOnly.textFile, juce::File());
    const auto csv = MidiMonitorEditor::targetsFor (folder.getChildFile ("x.csv"));
    EXPECT_EQ (csv.midiFile, juce::File());
    EXPECT_EQ (csv.textFile, folder.getChildFile ("x.csv"));

    // A failed write is shown.
    editor->writeLog ({ folder.getChildFile ("take.txt").getChildFile ("no.mid"), {} });
    // take.txt is a regular file, so nothing can be created beneath it. Each target that fails
    // adds one entry: two targets, two entries.
    const auto failed = editor->writeLog ({ folder.getChildFile ("take.txt").getChildFile ("no.mid"), folder.getChildFile ("take.txt").getChildFile ("no.txt") });
    EXPECT_EQ (failed.size(), 2);
    folder.deleteRecursively();
}

TEST_F (MidiMonitorEditorTest, ReplacingAsksInAWindowAndAFailedSaveIsShown)
{
    const auto folder = juce::File::createTempFile ("monitor-gui-replace");
    ASSERT_TRUE (folder.createDirectory());
    const auto take = folder.getChildFile ("take");
    // Only the text file is there beforehand: one existing target is enough for the question.
    ASSERT_TRUE (take.withFileExtension (".txt").replaceWithText ("old"));
    sendAndRender ({ { 0, { 0xF8 } } });
    waitForLines (1);

    // The files exist: the warning window asks, and Cancel keeps them.
    editor->saveLog (take);
    auto* alert = waitForAlert ("Save MIDI file/log...");
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (buttonsOf (*alert), (juce::StringArray { "Replace", "Cancel" }));
    clickAlertButton (*alert, "Cancel");
    EXPECT_EQ (take.withFileExtension (".txt").loadFileAsString(), "old");
    // Cancel stops the whole save, so the MIDI file, which would have replaced nothing, is not
    // written either.
    EXPECT_FALSE (take.withFileExtension (".mid").exists());

    editor->saveLog (take);
    alert = waitForAlert ("Save MIDI file/log...");
    ASSERT_NE (alert, nullptr);
    clickAlertButton (*alert, "Replace");
    EXPECT_EQ (take.withFileExtension (".txt").loadFileAsString(), "F8    MIDI Clock\r\n");
    EXPECT_TRUE (take.withFileExtension (".mid").existsAsFile());

    // A name inside a file cannot be written: the warning says so.
    editor->saveLog (take.withFileExtension (".txt").getChildFile ("inside.mid"));
    alert = waitForAlert ("Save MIDI file/log...");
    ASSERT_NE (alert, nullptr);
    // Nothing exists under this name, so no question comes first and the next window is already
    // the one about the failure.
    EXPECT_TRUE (messageOf (*alert).contains ("was not saved")) << messageOf (*alert);
    clickAlertButton (*alert, "OK");
    folder.deleteRecursively();
}

TEST_F (MidiMonitorEditorTest, ADenseStreamScrollsWithoutLosingAnything)
{
    // About 5,000 messages a second, rendered in real time on a thread of their own.
    for (int i = 0; i < 53; ++i)
        source->nextMidi.addEvent (juce::MidiMessage::noteOn (1 + i % 16, i, (juce::uint8) 90), i * 9);
    // The source then sends the same 53 notes in each block, at positions 0 to 52 * 9 = 468, all
    // within 512. It is set before the audio thread starts.
    source->keepScheduled = true;
    renderInRealTimeFor (2000, [this] { render(); });
    pumpMessages (400);

    EXPECT_EQ (block->display.getNumDropped(), 0u);
    EXPECT_EQ (block->getNumNotRecorded(), 0u);
    const auto lines = juce::StringArray::fromLines (editor->getListing().getText().trimEnd());
    // Far more lines arrived than are kept, so the listing stands exactly at its limit of 256.
    EXPECT_EQ (lines.size(), 256);
    // Guards against an empty success: 100 blocks are at least 5,300 notes. Real time would give
    // about 187, so a slow machine has room.
    EXPECT_GE (block->getBlockCount(), 100u);
    screenshot ("midi-monitor-dense");
}

//==============================================================================
class MonitorDebuggerEditorTest : public GeneratorEditorFixture<MonitorDebugger, MonitorDebugger::MonitorDebuggerEditor>
{
protected:
    void prepareGraph() override
    {
        NodeID s;
        source = &add (std::make_unique<SourceBlock> (0, 2), s);
        // The outputs go to the second and fifth value inputs, not to neighbouring ones, and the
        // inputs between stay unconnected.
        connect (s, InternalPlugin::valuePort, blockId, InternalPlugin::valuePort + 1);
        connect (s, InternalPlugin::valuePort + 1, blockId, InternalPlugin::valuePort + 4);
        prepare (512);
    }

    SourceBlock* source = nullptr;
};

TEST_F (MonitorDebuggerEditorTest, ShowsTheLinesOfFinishedBlocks)
{
    EXPECT_EQ (editor->getBounds().getWidth(), 522);
    EXPECT_EQ (editor->getBounds().getHeight(), 250);
    // A margin of 5 on each side: 512 + 10 = 522 wide and 240 + 10 = 250 high.
    EXPECT_EQ (editor->getText().getBounds(), juce::Rectangle<int> (5, 5, 512, 240));

    for (int b = 0; b < 30; ++b)
    {
        // Both inputs get one value at the same position, which makes one line per block. The last
        // round, b = 29, sends 14.50 and -29.00 at position 1.
        source->nextValues[0].add (b * 0.5, b % 7);
        source->nextValues[1].add (-b, b % 7);
        render();
        pumpMessages (20);
    }
    // Lines are shown for finished blocks, so one more block is needed before the last values can
    // appear.
    render();
    ASSERT_TRUE (pumpUntil ([&] { return editor->getText().getText().contains (" -29.00"); }));
    const auto lines = juce::StringArray::fromLines (editor->getText().getText().trimEnd());
    // Of the 30 lines the newest 20 stay, so the last one holds the values of the last round.
    EXPECT_EQ (lines.size(), 20);
    EXPECT_TRUE (lines[19].contains ("  14.50")) << lines[19];
    screenshot ("monitor-debugger");
    EXPECT_TRUE (editor->getLostLabel().getText().isEmpty());

    // Reopened: the same lines, recording went on meanwhile.
    mouse.reset();
    editor->removeFromDesktop();
    editor.reset();
    source->nextValues[0].add (99.0, 0.0);
    // The first render takes in the 99.0, the second finishes its block, both with no editor open.
    render();
    render();
    editor = showEditorWindow<MonitorDebugger::MonitorDebuggerEditor> (*block, { 300, 200 });
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return editor->getText().getText().contains ("  99.00"); }));
    auto reopened = juce::StringArray::fromLines (editor->getText().getText().trimEnd());
    ASSERT_EQ (reopened.size(), 20);
    EXPECT_TRUE (reopened[19].contains ("  99.00"));
    // Without the new last line here and the oldest line there, both lists hold the same 19 lines.
    reopened.remove (19);
    auto kept = lines;
    kept.remove (0);
    for (auto* list : { &reopened, &kept })
        for (auto& line : *list)
            line = line.trimEnd(); // the last line of a text lost its blank columns to trimEnd
    EXPECT_EQ (reopened, kept) << "the lines from before closing, the oldest trimmed for the new one";
}

} // namespace
} // namespace brivota::test

namespace brivota::test
{
namespace
{
TEST_F (MonitorDebuggerEditorTest, ValueSourcesForSecondsLoseNothing)
{
    // Eight events a block on two inputs, rendered in real time on a thread of their own.
    for (int i = 0; i < 8; ++i)
    {
        // The eighth event, i = 7, has the values 1.75 and -3.50 at position 420, inside the
        // 512-sample block.
        source->nextValues[0].add (i * 0.25, i * 60.0);
        source->nextValues[1].add (-i * 0.5, i * 60.0);
    }
    source->keepScheduled = true;
    renderInRealTimeFor (2000, [this] { render(); });
    pumpMessages (300);

    EXPECT_EQ (block->getNumDropped(), 0u);
    EXPECT_EQ (block->getNumOutOfRange(), 0u);
    EXPECT_GE (block->getBlockCounter(), 100);
    const auto lines = juce::StringArray::fromLines (editor->getText().getText().trimEnd());
    ASSERT_EQ (lines.size(), 20);
    // Each block repeats the same eight events, so whichever block came last, the last line is its
    // eighth event.
    EXPECT_TRUE (lines[19].contains ("   1.75 ") && lines[19].contains ("  -3.50") && lines[19].contains (" 420 ")) << lines[19];
    EXPECT_TRUE (editor->getLostLabel().getText().isEmpty());
    screenshot ("monitor-debugger-running");
}
} // namespace
} // namespace brivota::test
