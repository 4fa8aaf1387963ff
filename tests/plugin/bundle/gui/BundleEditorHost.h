#pragma once
// What the bundle's editor tests share: a minimal JUCE host that loads the built Tessel.vst3,
// shows its editor in a window of its own under the test X server's window manager, and reads
// the project back from the host's state.
#include <gtest/gtest.h>

#include <unistd.h>

#include "framework/ClosingEditors.h"
#include "plugin/bundle/BundleHost.h"
#include "support/TestSupport.h"

namespace brivota::test
{

/** The host's window around the plug-in's editor. Deleted, it deletes the editor as a host
    must and returns once it has: after the work JUCE posted for the plug-in's embedded window
    (ClosingEditors), so that the instance may go next. */
class HostWindow : public juce::DocumentWindow
{
public:
    explicit HostWindow (juce::AudioProcessorEditor* editor)
        : juce::DocumentWindow ("Host", juce::Colours::darkgrey, juce::DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar (true);
        setContentNonOwned (editor, true);
    }

    ~HostWindow() override
    {
        std::unique_ptr<juce::Component> editor (getContentComponent());
        clearContentComponent();
        auto closed = std::make_shared<bool> (false);
        ClosingEditors::close (std::move (editor), [closed] { *closed = true; });
        EXPECT_TRUE (pumpUntil ([closed] { return *closed; })) << "the editor is never deleted";
    }

    void closeButtonPressed() override {}
};

/** The X windows of this process (the bundle's too: it runs in the host's) that the server
    shows now. */
inline juce::StringArray shownWindows()
{
    auto ids = juce::StringArray::fromLines (toolOutput ({ "xdotool", "search", "--onlyvisible", "--pid", juce::String ((int) getpid()),
                                                           "--name", "" }));
    ids.removeEmptyStrings();
    return ids;
}

/** Those of the shown windows whose title is exactly that. */
inline juce::StringArray shownWindowsNamed (const juce::String& title)
{
    juce::StringArray named;
    for (const auto& w : shownWindows())
        if (toolOutput ({ "xdotool", "getwindowname", w }) == title)
            named.add (w);
    return named;
}

/** Where the X server shows a window on the screen; empty when it does not. */
inline juce::Rectangle<int> windowArea (const juce::String& window)
{
    juce::StringPairArray values;
    for (const auto& line : juce::StringArray::fromLines (toolOutput ({ "xdotool", "getwindowgeometry", "--shell", window })))
        values.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));
    return { values["X"].getIntValue(), values["Y"].getIntValue(), values["WIDTH"].getIntValue(), values["HEIGHT"].getIntValue() };
}

/** Where the X server shows a window's top-left on the screen, whatever frames it. */
inline juce::Point<int> serverPosition (juce::Component& window)
{
    auto* peer = window.getPeer();
    if (peer == nullptr)
        return { -1, -1 };
    const auto info = toolOutput ({ "xwininfo", "-id", juce::String ((juce::int64) (juce::pointer_sized_int) peer->getNativeHandle()) });
    const auto value = [&info] (const char* key)
    {
        return info.fromFirstOccurrenceOf (key, false, false).upToFirstOccurrenceOf ("\n", false, false).trim().getIntValue();
    };
    return { value ("Absolute upper-left X:"), value ("Absolute upper-left Y:") };
}

/** Waits until the window's place on screen as the X server has it is also its place here,
    unchanged for a moment: the window manager moves a window it frames after it showed, and
    JUCE learns of that only from a later configure event. */
inline bool waitForPlacement (juce::Component& window, int timeoutMilliseconds = 5000)
{
    auto heldSince = juce::Time::getMillisecondCounter();
    juce::Point<int> last (-1, -1);
    return pumpUntilDelivered (window, [&]
    {
        const auto now = juce::Time::getMillisecondCounter();
        const auto onServer = serverPosition (window);
        if (onServer != window.getScreenPosition() || onServer != last)
            heldSince = now;
        last = onServer;
        return now - heldSince >= 200;
    }, timeoutMilliseconds);
}

/** The real pointer moved there, pressed and let go, each button state held long enough for
    JUCE's polling to see it. */
inline bool clickWithThePointer (juce::Point<int> p)
{
    bool ok = runXdotool ("mousemove " + juce::String (p.x) + " " + juce::String (p.y));
    pumpMessages (150);
    ok = runXdotool ("mousedown 1") && ok;
    pumpMessages (150);
    ok = runXdotool ("mouseup 1") && ok;
    pumpMessages (300);
    return ok;
}

/** A minimal host's instance of the bundle and the window it shows the bundle's editor in. */
class BundleEditorFixture : public ::testing::Test
{
protected:
    void SetUp() override { load(); }

    /** A new instance of the bundle, with that host state when given. */
    void load (const juce::MemoryBlock& state = {})
    {
        window.reset();
        instance.reset();
        juce::PluginDescription description;
        describeTesselBundle (format, description);
        if (HasFatalFailure())
            return;
        juce::String error;
        instance = format.createInstanceFromDescription (description, 48000.0, 512, error);
        ASSERT_NE (instance, nullptr) << error;
        instance->enableAllBuses();
        if (state.getSize() > 0)
            instance->setStateInformation (state.getData(), (int) state.getSize());
        instance->prepareToPlay (48000.0, 512);
    }

    void TearDown() override
    {
        window.reset();
        if (instance != nullptr)
            instance->releaseResources();
        instance.reset();
    }

    HostWindow& openEditor()
    {
        auto* editor = instance->createEditorIfNeeded();
        EXPECT_NE (editor, nullptr);
        window = std::make_unique<HostWindow> (editor);
        window->setTopLeftPosition (20, 20);
        EXPECT_TRUE (showOnDesktop (*window));
        // The window manager frames, places and focuses the window some time after it shows
        // (slowest for a server's first window); the pointer's targets are worked out from where
        // it then is, so wait until this side knows that place too.
        EXPECT_TRUE (waitForActiveWindow (*window, 10000));
        EXPECT_TRUE (waitForPlacement (*window));
        // The bundle paints on its own message thread: give it time to fill the catalogue.
        pumpMessages (1500);
        return *window;
    }

    juce::VST3PluginFormat format;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<HostWindow> window;
};

} // namespace brivota::test
