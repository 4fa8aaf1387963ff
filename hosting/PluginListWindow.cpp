#include "hosting/PluginListWindow.h"
#include "framework/WindowPlacement.h"
#include "hosting/PluginListSettings.h"

namespace brivota
{

namespace
{
constexpr int framePollMs = 20;
constexpr int framePollLimit = 250;     // 5 s: a busy window manager frames late
constexpr int framePollsToSettle = 10;
} // namespace

PluginListWindow::PluginListWindow (HostFormatManager& manager, juce::KnownPluginList& list,
                                    juce::PropertiesFile& userSettings, Edition edition)
    : DocumentWindow ("Available Plugins", getBackground (edition), minimiseButton | closeButton),
      formatManager (manager),
      settings (userSettings)
{
    setContentOwned (new BlocksManager (manager, list, getDeadMansPedalFile (userSettings), &userSettings), true);
    setResizable (true, false);

    if (edition == Edition::program)
    {
        setResizeLimits (640, 480, 1600, 900);
        centreWithSize (640, 480);
        setUsingNativeTitleBar (true);
    }
    else
    {
        setResizeLimits (480, 320, 1600, 900);
        setBounds (60, 60, 640, 480);
    }

    // The stored bounds are the window's own; JUCE's reading of the frame part of the state
    // shrinks the window by its frame at every opening.
    // Fitted onto the screens first: JUCE's reading of a stored position neither bounds its
    // numbers nor keeps more than a strip of the window on screen.
    storedState = WindowPlacement::fitOntoScreens (settings::listWindowPos.get (settings).upToFirstOccurrenceOf (" frame", false, false));
    restoreWindowStateFromString (storedState);
    storedBounds = getBounds();
    setVisible (true);
    // Until the window manager has framed the window, X11 places the frame where the window
    // asked to be: placed again once the frame is known.
    if (storedState.isNotEmpty())
        startTimer (framePollMs);

    // Editors are captured in the snapshot window while this window is open.
    formatManager.thumbnailMaker.showSnapshotWindow();
}

PluginListWindow::~PluginListWindow()
{
    formatManager.thumbnailMaker.hideSnapshotWindow();
    // Closed before it was placed: where it stands is the window manager's first guess.
    const bool placed = ! isTimerRunning();
    stopTimer();
    settings::listWindowPos.set (settings, placed ? getWindowStateAsString() : storedState);
    clearContentComponent();
    if (onDeleted != nullptr)
        onDeleted();
}

void PluginListWindow::closeButtonPressed()
{
    // A copy: the owner deletes this window, and the function with it.
    if (auto callback = onCloseButton)
        callback();
}

void PluginListWindow::timerCallback()
{
    // The frame's extents can be known before the window manager's move of the frame arrives:
    // placed again until the window has stayed where it was for a few polls.
    auto* peer = getPeer();
    if (peer != nullptr && peer->getFrameSizeIfPresent())
    {
        if (framedPollsInPlace < 0 || getBounds() != storedBounds)
        {
            restoreWindowStateFromString (storedState);
            framedPollsInPlace = 0;
        }
        else if (++framedPollsInPlace >= framePollsToSettle)
        {
            stopTimer();
            return;
        }
    }
    if (++framePolls >= framePollLimit)
        stopTimer();
}

BlocksManager& PluginListWindow::getManager() const
{
    return *static_cast<BlocksManager*> (getContentComponent());
}

juce::File PluginListWindow::getDeadMansPedalFile (const juce::PropertiesFile& userSettings)
{
    return userSettings.getFile().getSiblingFile ("RecentlyCrashedPluginsList");
}

juce::Colour PluginListWindow::getBackground (Edition edition)
{
    const auto colour = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    return edition == Edition::program ? colour.darker (0.4f) : colour;
}

} // namespace brivota
