#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota
{

/** What the content root's bars ask of the main window, which implements it. The title bar
    finds it among its parents; without one, its plug-ins and settings buttons do nothing. */
class MainHostWindowLink
{
public:
    virtual ~MainHostWindowLink() = default;

    /** Shows the window of known plug-ins and blocks, made on first use. */
    virtual void showPluginListWindow() = 0;

    /** Opens the "MIDI/Audio Devices" dialog. */
    virtual void showAudioSettings() = 0;

    /** Applies a project's "windowBounds" itself; false leaves it to the content root, which
        places the window (the standalone's). */
    virtual bool restoreWindowBounds (const juce::String& /*boundsText*/) { return false; }

    /** Sets the project's "windowBounds" to where the window is now (without marking the
        project as changed). */
    virtual void storeWindowBounds() {}

    /** The first main window among the component's parents (the component itself excluded). */
    static MainHostWindowLink* findAbove (const juce::Component* c)
    {
        return c != nullptr ? c->findParentComponentOfClass<MainHostWindowLink>() : nullptr;
    }
};

} // namespace brivota
