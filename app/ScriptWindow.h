#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota
{

class UIRoot;

/** What the graph functions exported for scripts need of a main window (the program's and the
    plug-in's). Scripts hold the window only as the address the blocks were handed: a window
    registers under that address while it can serve scripts, and an address that no live window
    registered is refused, never followed. Message thread. */
class ScriptWindow
{
public:
    virtual ~ScriptWindow();

    /** The content root (graph and canvas); null before it is made. */
    virtual UIRoot* getScriptContentRoot() = 0;

    /** Creates the first known block or plug-in of that name at the canvas point, on the level
        on show; false when nothing has the name. */
    virtual bool addScriptBlock (const juce::String& name, juce::Point<int> position) = 0;

    /** The commands a script may invoke; null without any. */
    virtual juce::ApplicationCommandManager* getScriptCommandManager() = 0;

    /** The window's size, for blocks placed at random. */
    virtual juce::Rectangle<int> getScriptWindowArea() = 0;

    /** The window registered under the address, or null. */
    static ScriptWindow* find (const void* handle);

protected:
    /** Registers under the address the blocks are handed (again: moves to the new one). */
    void registerForScripts (const void* handle);
    void unregisterForScripts();

private:
    const void* registeredHandle = nullptr;
};

/** Creates the first known type of exactly that name at a canvas point, on the level the
    canvas shows; false without a match or a content root. */
bool addKnownBlockByName (const juce::KnownPluginList&, UIRoot*, const juce::String& name, juce::Point<int> position);

} // namespace brivota
