// Capturing editors on screen: scans with snapshots, takeSnapshot and captureThumbnail with the
// test plug-ins on the test X server.

#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

#include "hosting/ThumbnailMaker.h"
#include "hosting/VST3PluginFormatEx.h"
#include "hosting/WindowGrabber.h"
#include "plugins/TestPlugins.h"
#include "support/TestSupport.h"

using namespace brivota;
using namespace brivota::test;

namespace
{
// The test's own thread is the message thread and owns the snapshot window. Captures of plug-ins
// run on a worker, because they need this thread free to open the editor and paint it.
class ThumbnailCapture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile only picks an unused name, so the folder has to be made.
        base = juce::File::createTempFile ("capture");
        base.createDirectory();
        maker.setFolder (base);
        // Short, so that tests expecting no picture end soon. Tests that expect one raise it to
        // 10000.
        maker.setBlankBudgetMilliseconds (400);
        maker.createSnapshotWindow();
        maker.showSnapshotWindow();
        pumpUntil ([this] { return maker.getSnapshotWindow()->isVisible(); });
    }

    void TearDown() override
    {
        maker.deleteSnapshotWindow();
        base.deleteRecursively();
    }

    /** Runs the work on another thread while this one runs the message loop, as a scan does. */
    void runOffTheMessageThread (std::function<void()> work, int timeoutMs = 20000)
    {
        std::atomic<bool> done { false };
        // The flag is set last, so once it is seen the work is over. The thread is joined even
        // after a timeout, because destroying a joinable std::thread ends the program.
        std::thread worker ([&] { work(); done = true; });
        const bool finished = pumpUntil ([&] { return done.load(); }, timeoutMs);
        EXPECT_TRUE (finished) << "the work did not return";
        worker.join();
    }

    // Uses JUCE's plain format and not VST3PluginFormatEx, so describing a plug-in here takes no
    // snapshot. Gives an empty description when nothing is found.
    juce::PluginDescription scan (const juce::File& bundle)
    {
        juce::VST3PluginFormat plain;
        juce::OwnedArray<juce::PluginDescription> found;
        plain.findAllTypesForFile (found, bundle.getFullPathName());
        return found.isEmpty() ? juce::PluginDescription() : *found.getFirst();
    }

    // Null when the plug-in cannot be made, so each test asserts on the result before using it.
    std::unique_ptr<juce::AudioPluginInstance> load (const juce::File& bundle)
    {
        juce::VST3PluginFormat format;
        juce::String error;
        return format.createInstanceFromDescription (scan (bundle), 44100.0, 512, error);
    }

    // Lists every file directly in the folder whatever its name, so a stray file is noticed as
    // well as a missing one.
    juce::StringArray thumbnails() const
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (maker.getFolder(), false, "*"))
            names.add (entry.getFile().getFileName());
        return names;
    }

    juce::File base;
    ThumbnailMaker maker;
};

/** What the process writes to its standard error while this lives: JUCE reports its
    assertions there. */
class StandardErrorCapture
{
public:
    StandardErrorCapture()
    {
        // Text written earlier is flushed first, so that it goes to the real standard error and
        // not into the file. The descriptor is then redirected, with a copy kept to put it back.
        std::fflush (stderr);
        saved = ::dup (STDERR_FILENO);
        ::dup2 (::fileno (file), STDERR_FILENO);
    }

    ~StandardErrorCapture() { restore(); std::fclose (file); }

    juce::String finish()
    {
        // Standard error is put back first: that flushes the last text into the file before it is
        // read, and lets the copy printed below reach the real one.
        restore();
        std::rewind (file);
        juce::MemoryOutputStream text;
        char chunk[4096];
        for (size_t n; (n = std::fread (chunk, 1, sizeof (chunk), file)) > 0;)
            text.write (chunk, n);
        // Shown as well, as without the capture.
        std::fputs (text.toString().toRawUTF8(), stderr);
        return text.toString();
    }

private:
    void restore()
    {
        // Does nothing the second time, so the destructor may call it after finish().
        if (saved < 0)
            return;
        // Flushed while the descriptor still leads to the file, or the last text would miss it.
        std::fflush (stderr);
        ::dup2 (saved, STDERR_FILENO);
        ::close (saved);
        saved = -1;
    }

    std::FILE* file = std::tmpfile();
    int saved = -1;
};

/** A window of stripes on screen, for grabbing. */
class StripedWindow : public juce::Component
{
public:
    StripedWindow (int w, int h)
    {
        setOpaque (true);
        setBounds (100, 100, w, h);
        addToDesktop (0);
        setVisible (true);
    }

    void paint (juce::Graphics& g) override
    {
        // Each stripe is 10 wide and its hue is x divided by the width, so in a window 200 wide
        // the second stripe has the hue 10 / 200 = 0.05.
        for (int x = 0; x < getWidth(); x += 10)
        {
            g.setColour (juce::Colour::fromHSV ((float) x / (float) getWidth(), 0.9f, 0.9f, 1.0f));
            g.fillRect (x, 0, 10, getHeight());
        }
    }
};
} // namespace

// The same scan is run twice, first without and then with snapshots wanted, so the file can only
// come from the second.
TEST_F (ThumbnailCapture, AScanWithSnapshotsWritesTheEditorOfEachPluginItLoads)
{
    VST3PluginFormatEx format (maker);
    juce::OwnedArray<juce::PluginDescription> found;

    // Without snapshots wanted a scan only describes.
    runOffTheMessageThread ([&] { format.findAllTypesForFile (found, plugins::midiEffect().getFullPathName()); });
    ASSERT_EQ (found.size(), 1);
    EXPECT_TRUE (thumbnails().isEmpty());

    // A scan adds to the list, so the first result is cleared before counting again.
    found.clear();
    maker.snapshotsWanted = true;
    // The capture should succeed this time, so a slow window gets more than the 400 ms of SetUp.
    maker.setBlankBudgetMilliseconds (10000);
    runOffTheMessageThread ([&] { format.findAllTypesForFile (found, plugins::midiEffect().getFullPathName()); });
    ASSERT_EQ (found.size(), 1);
    EXPECT_EQ (found.getFirst()->name, plugins::midiEffectName);

    // The scan does not wait for the file, which follows a moment later.
    const auto file = maker.getPluginThumbnailFile (found.getFirst()->createIdentifierString());
    ASSERT_TRUE (pumpUntil ([&] { return file.existsAsFile(); }, 5000)) << file.getFullPathName();
    EXPECT_EQ (thumbnails(), juce::StringArray (file.getFileName()));

    const auto picture = juce::ImageFileFormat::loadFrom (file);
    // Scaled to a height of 160, the width becomes 400 x 160 / 300 = 213.3, cut to 213.
    EXPECT_EQ (picture.getBounds(), juce::Rectangle<int> (213, 160));   // the 400 x 300 editor
    EXPECT_FALSE (ThumbnailMaker::isBlankImage (picture));
    EXPECT_TRUE (maker.hasThumbnail (*found.getFirst()));
    saveScreenshot (picture, "thumbnail-midi-effect");

    // The editor was closed again; the snapshot window is back to one pixel.
    EXPECT_EQ (maker.getSnapshotWindow()->getContentComponent(), nullptr);
    EXPECT_EQ (maker.getSnapshotWindow()->getBounds().getWidth(), 1);
}

TEST_F (ThumbnailCapture, ABlankEditorGetsNoThumbnailAndTheCallerReturnsEitherWay)
{
    auto plain = load (plugins::plain());
    ASSERT_NE (plain, nullptr);

    for (bool waitForFile : { false, true })
    {
        // Starts as true, so the false checked below must come from the call itself.
        bool captured = true;
        runOffTheMessageThread ([&] { captured = maker.takeSnapshot (*plain, waitForFile); }, 10000);
        EXPECT_FALSE (captured) << waitForFile;
        EXPECT_EQ (plain->getActiveEditor(), nullptr) << waitForFile;
    }
    // Gives a file written late the time to turn up before the folder is checked.
    pumpMessages (50);
    EXPECT_TRUE (thumbnails().isEmpty());
    EXPECT_FALSE (maker.hasThumbnail (plain->getPluginDescription()));
}

// The difference from a scan, whose file follows later: with true as the second argument the call
// returns only when the file is there.
TEST_F (ThumbnailCapture, ACallerWaitingForTheFileFindsItWrittenOnReturn)
{
    auto effect = load (plugins::midiEffect());
    ASSERT_NE (effect, nullptr);
    const auto file = maker.getPluginThumbnailFile (effect->getPluginDescription().createIdentifierString());
    // This capture should succeed: it gets the program's budget for a window slow to show.
    maker.setBlankBudgetMilliseconds (10000);

    bool captured = false, existedOnReturn = false;
    runOffTheMessageThread ([&]
    {
        captured = maker.takeSnapshot (*effect, true);
        // Looked up on the worker straight after the call, before this thread can go on and hide a
        // file that came late.
        existedOnReturn = file.existsAsFile();
    });
    EXPECT_TRUE (captured);
    EXPECT_TRUE (existedOnReturn);
    EXPECT_EQ (effect->getActiveEditor(), nullptr);
}

// The capture needs the message loop, which stands still while a call blocks this thread, so the
// call gives false at once even when asked to wait.
TEST_F (ThumbnailCapture, OnTheMessageThreadTakeSnapshotReturnsAtOnce)
{
    auto effect = load (plugins::midiEffect());
    ASSERT_NE (effect, nullptr);
    EXPECT_FALSE (maker.takeSnapshot (*effect, true));
    EXPECT_EQ (effect->getActiveEditor(), nullptr);
    // Shows that no capture was merely put off until the loop runs again.
    pumpMessages (100);
    EXPECT_TRUE (thumbnails().isEmpty());
}

// A window that is not visible has nothing to grab, so the capture has to give up by itself and
// close the editor it opened.
TEST_F (ThumbnailCapture, AHiddenSnapshotWindowEndsTheCaptureWithinTheBudget)
{
    maker.hideSnapshotWindow();
    ASSERT_TRUE (pumpUntil ([this] { return ! maker.getSnapshotWindow()->isVisible(); }));

    auto effect = load (plugins::midiEffect());
    ASSERT_NE (effect, nullptr);
    bool captured = true;
    runOffTheMessageThread ([&] { captured = maker.takeSnapshot (*effect, true); }, 10000);
    EXPECT_FALSE (captured);
    EXPECT_TRUE (thumbnails().isEmpty());
    EXPECT_EQ (effect->getActiveEditor(), nullptr);
}

// TearDown deletes the window again, so deleting must also work when there is none.
TEST_F (ThumbnailCapture, WithoutASnapshotWindowNothingIsCaptured)
{
    maker.deleteSnapshotWindow();
    auto effect = load (plugins::midiEffect());
    ASSERT_NE (effect, nullptr);
    bool captured = true;
    runOffTheMessageThread ([&] { captured = maker.takeSnapshot (*effect, false); });
    EXPECT_FALSE (captured);
    EXPECT_EQ (effect->getActiveEditor(), nullptr);
}

TEST_F (ThumbnailCapture, CapturingAWindowCropsItsTop)
{
    StripedWindow window (300, 330);
    ASSERT_TRUE (pumpUntil ([&] { return WindowGrabber::grab (window.getWindowHandle()).isValid(); }));
    // A valid grab shows that the window is on screen; this leaves time for the stripes to be
    // painted too.
    pumpMessages (50);

    // The name is the format, a dash and the plug-in's name, so the description built below with
    // "Internal" and "Striped" finds the same file. The 26 is cut off the top: 330 - 26 = 304.
    EXPECT_TRUE (maker.captureThumbnail (window.getWindowHandle(), "Internal-Striped", 26));
    const auto picture = maker.loadThumbnail ([]
    {
        juce::PluginDescription d;
        d.name = "Striped";
        d.pluginFormatName = "Internal";
        return d;
    }());
    EXPECT_EQ (picture.getBounds(), juce::Rectangle<int> (160, 160));   // 300 x 304 after the crop
    EXPECT_FALSE (ThumbnailMaker::isBlankImage (picture));
}

TEST_F (ThumbnailCapture, TheSnapshotWindowIsLaidOutBeforeItFirstPaints)
{
    // The window made in SetUp has already painted, so a new one is needed to watch a first paint.
    maker.deleteSnapshotWindow();
    // Starts before the window is made, so that an assertion at its very first paint is caught.
    // The text looked for names a place in JUCE's source and has to match the JUCE in use.
    StandardErrorCapture errors;
    maker.createSnapshotWindow();
    maker.showSnapshotWindow();
    auto* window = maker.getSnapshotWindow();
    ASSERT_TRUE (pumpUntil ([&] { return window->isVisible() && WindowGrabber::grab (window->getWindowHandle()).isValid(); }));
    window->repaint();
    pumpMessages (100);

    // JUCE's check that a window painted has been laid out first.
    EXPECT_FALSE (errors.finish().contains ("juce_ResizableWindow.cpp:385"));
}

TEST_F (ThumbnailCapture, GrabbingAWindowThatIsNotOnScreenGivesNothing)
{
    StripedWindow window (200, 100);
    const auto firstStripe = juce::Colour::fromHSV (0.0f, 0.9f, 0.9f, 1.0f);
    juce::Image shown;
    // Waits for the first stripe's colour and not just for a valid grab, since a window can be on
    // screen before it has painted.
    EXPECT_TRUE (pumpUntil ([&]
    {
        shown = WindowGrabber::grab (window.getWindowHandle());
        return shown.isValid() && shown.getPixelAt (5, 50) == firstStripe;
    }));
    EXPECT_EQ (shown.getBounds(), juce::Rectangle<int> (200, 100));
    // x = 15 lies in the second stripe, which starts at 10.
    EXPECT_EQ (shown.getPixelAt (15, 50), juce::Colour::fromHSV (10.0f / 200.0f, 0.9f, 0.9f, 1.0f));

    window.setVisible (false);
    ASSERT_TRUE (pumpUntil ([&] { return ! WindowGrabber::grab (window.getWindowHandle()).isValid(); }));

    // Partly off the screen.
    window.setVisible (true);
    // 50 of the 200 columns lie left of the screen. A window only partly visible gives no picture
    // at all rather than a cut one.
    window.setTopLeftPosition (-50, 100);
    EXPECT_TRUE (pumpUntil ([&] { return ! WindowGrabber::grab (window.getWindowHandle()).isValid(); }));
    EXPECT_FALSE (WindowGrabber::grab (nullptr).isValid());
}

TEST_F (ThumbnailCapture, ABlockEditorIsRenderedWithoutBeingShown)
{
    // The constructor puts the window on the desktop, so it is taken off again: what is rendered
    // here has no native window to grab.
    StripedWindow shown (10, 10);
    shown.removeFromDesktop();
    shown.setSize (500, 250);

    EXPECT_TRUE (maker.saveComponentThumbnail (shown, "MIDI Striper", "Internal"));
    juce::PluginDescription d;
    d.name = "MIDI Striper";
    d.pluginFormatName = "Internal";
    const auto picture = maker.loadThumbnail (d);
    // The height of 250 becomes 160, a factor of 0.64, and 500 x 0.64 = 320.
    EXPECT_EQ (picture.getBounds(), juce::Rectangle<int> (320, 160));
    EXPECT_TRUE (maker.getBlockThumbnailFile ("Internal", "MIDI Striper").existsAsFile());
}

// The capture must judge only what lies below the title bar, or the painted bar would pass for a
// finished editor.
TEST_F (ThumbnailCapture, AWindowWhoseEditorIsNotPaintedYetIsWaitedForBelowItsTitleBar)
{
    // A title bar already painted above an editor that is still black.
    struct LateWindow : StripedWindow
    {
        LateWindow() : StripedWindow (300, 330) {}
        // Until editorPainted is set the stripes show only in the top 30 pixels, and all below is
        // one flat colour.
        void paint (juce::Graphics& g) override
        {
            StripedWindow::paint (g);
            if (! editorPainted)
                g.fillRect (0, 30, getWidth(), getHeight() - 30);
        }
        // Atomic, so that it may be set and read from different threads.
        std::atomic<bool> editorPainted { false };
    } window;
    ASSERT_TRUE (pumpUntil ([&] { return WindowGrabber::grab (window.getWindowHandle()).isValid(); }));
    pumpMessages (50);

    // The handle and the scale are read here on the message thread, before the worker starts.
    const auto handle = window.getWindowHandle();
    const auto scale = ThumbnailMaker::getWindowScale (handle);
    std::atomic<bool> done { false };
    bool captured = false;
    // The crop of 30 is the height of the painted bar, so the worker sees only the flat part at
    // first.
    std::thread capture ([&] { captured = maker.captureThumbnail (handle, "Internal-Late", 30, scale); done = true; });

    // 300 ms is less than the budget of 400, so the capture must still be waiting here, with about
    // 100 ms left for the repaint to be seen.
    pumpMessages (300);
    EXPECT_FALSE (done.load()) << "taken while only the title bar was painted";
    window.editorPainted = true;
    window.repaint();
    EXPECT_TRUE (pumpUntil ([&] { return done.load(); }, 5000));
    // captured is a plain bool written by the worker, so it is read only after the join.
    capture.join();

    EXPECT_TRUE (captured);
    juce::PluginDescription d;
    d.name = "Late";
    d.pluginFormatName = "Internal";
    EXPECT_FALSE (ThumbnailMaker::isBlankImage (maker.loadThumbnail (d)));
}
