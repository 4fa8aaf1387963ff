#include "hosting/PluginListWindow.h"
#include "hosting/PluginListSettings.h"

namespace brivota
{

namespace
{
/** A stored state "[fs ]x y w h frame top left bottom right" as the position to ask for: the
    window manager puts the frame's corner where the window asks to be. JUCE's own reading of
    the frame part shrinks the window by the frame at every opening. */
juce::String placedForItsFrame (const juce::String& state)
{
    juce::StringArray tokens;
    tokens.addTokens (state, false);
    tokens.removeEmptyStrings();
    const int first = tokens[0] == "fs" ? 1 : 0;
    if (tokens.size() != first + 9 || tokens[first + 4] != "frame")
        return state;

    const int x = tokens[first].getIntValue() - tokens[first + 6].getIntValue();
    const int y = tokens[first + 1].getIntValue() - tokens[first + 5].getIntValue();
    return (first == 1 ? "fs " : "") + juce::String (x) + " " + juce::String (y) + " " + tokens[first + 2] + " " + tokens[first + 3];
}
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

    restoreWindowStateFromString (placedForItsFrame (settings::listWindowPos.get (settings)));
    setVisible (true);

    // Editors are captured in the snapshot window while this window is open.
    formatManager.thumbnailMaker.showSnapshotWindow();
}

PluginListWindow::~PluginListWindow()
{
    formatManager.thumbnailMaker.hideSnapshotWindow();
    settings::listWindowPos.set (settings, getWindowStateAsString());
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
