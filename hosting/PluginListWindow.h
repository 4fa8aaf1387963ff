#pragma once

#include <functional>

#include "framework/DocumentWindow.h"
#include "hosting/BlocksManager.h"

namespace brivota
{

/** "Available Plugins": the window of the plug-in list manager, which the main window opens on
    demand and owns. Its dead-man's-pedal file is "RecentlyCrashedPluginsList" beside the user
    settings file; its position and size are kept under "listWindowPos". While it is open the
    thumbnail maker's snapshot window is shown, so scans can capture editors. */
class PluginListWindow : public DocumentWindow,
                         private juce::Timer
{
public:
    /** The program's window is centred and darker; the plug-in edition's sits at (60, 60) in a
        drawn frame and may be smaller. */
    enum class Edition
    {
        program,
        plugin
    };

    PluginListWindow (HostFormatManager&, juce::KnownPluginList&, juce::PropertiesFile& userSettings,
                      Edition = Edition::program);
    ~PluginListWindow() override;

    /** The close button only asks: the owner deletes the window. */
    void closeButtonPressed() override;

    std::function<void()> onCloseButton;
    /** Called as the window goes (the main window refreshes its menu bar). */
    std::function<void()> onDeleted;

    BlocksManager& getManager() const;

    static juce::File getDeadMansPedalFile (const juce::PropertiesFile& userSettings);
    static juce::Colour getBackground (Edition);

private:
    void timerCallback() override;

    HostFormatManager& formatManager;
    juce::PropertiesFile& settings;
    juce::String storedState;
    juce::Rectangle<int> storedBounds;
    int framePolls = 0;
    int framedPollsInPlace = -1;     // -1 until the frame is known

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginListWindow)
};

} // namespace brivota
