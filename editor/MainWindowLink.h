#pragma once

#include <optional>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota
{

/** What the structure editor needs of the main window, which the shell implements. The canvas
    finds it among a component's parents; without one, the calls that need it do nothing. */
class MainWindowLink
{
public:
    virtual ~MainWindowLink() = default;

    /** Triggers the window's asynchronous menu-bar update, which also refreshes command states. */
    virtual void menusChanged() = 0;

    /** A copy of the window's menu of built-in blocks and plug-ins (its "Blocks" menu); the
        canvas's own menu starts from it. */
    virtual juce::PopupMenu getBlockMenu() = 0;

    /** The block or plug-in of an item of that menu; an empty description for an ID the menu
        does not hold. */
    virtual juce::PluginDescription getChosenType (int itemId) = 0;

    /** The first main window among the component's parents (the component itself excluded). */
    static MainWindowLink* findAbove (const juce::Component* c)
    {
        return c != nullptr ? c->findParentComponentOfClass<MainWindowLink>() : nullptr;
    }
};

/** Tells the main window above the component that its menus and command states are stale. */
void notifyMenusChanged (const juce::Component*);

/** Whether the main mouse source is a touch screen: presses then wait for a long press instead
    of a right click. */
bool isTouchInput();

/** Makes isTouchInput answer as given (tests: the test display has no touch screen); none to
    ask the desktop again. */
void setTouchInputOverride (std::optional<bool>);

} // namespace brivota
