#pragma once

#include <functional>
#include <juce_audio_processors/juce_audio_processors.h>

/*  The "Blocks" menu: the built-in blocks and device nodes by category (the "Core" blocks with
    submenus of their own), then the external plug-ins under "External", by manufacturer.

    The main window keeps one BlocksMenu. It calls rebuild() with its internalTypes and
    knownPluginList at the end of start-up, in its reaction to a change of the known list and
    after the device nodes changed, then tells its menu bar that the menus changed. Its
    getMenuForIndex and the canvas's context menu take createMenu() with the state of the
    moment; a chosen id (isItem) is turned back into the block's description by
    getChosenType(), whose ids follow the order of the last rebuild. */

namespace brivota
{

class BlocksMenu
{
public:
    /** Item firstItemId + i is entry i of the sorted built-in types; the known list's entries
        follow, firstItemId + number of built-in types + j for entry j. */
    static constexpr int firstItemId = 0x324503f5;

    struct Context
    {
        /** Device nodes are offered only while the content root exists. */
        bool contentRootExists = true;
        /** Macro-category blocks other than "Macro" itself go only inside a macro. */
        bool insideMacro = false;
    };

    /** Takes the built-in types, sorted by name (stable, code-point order), and a copy of the
        known list's entries. Replaces what an earlier rebuild took. */
    void rebuild (const juce::Array<juce::PluginDescription>& internalTypes, const juce::KnownPluginList& knownList);

    /** The menu for the moment's state. Empty before the first rebuild. */
    juce::PopupMenu createMenu (Context) const;

    bool isItem (int itemId) const noexcept;

    /** The description an item stands for; an empty one for an id of no entry. */
    juce::PluginDescription getChosenType (int itemId) const;

    const juce::Array<juce::PluginDescription>& getSortedInternalTypes() const noexcept { return internalTypes; }

    /** The plug-in edition's Blocks menu: seventeen flat category submenus ("Audio" ... "Panel",
        the device nodes, "Host Automation (Parameters)", "MIDI Transformers" ... "Core"), item
        firstItemId + i for block description i in its given order, a device or host node item
        disabled while nodeExists says the project has it; then "External" as createMenu. */
    static juce::PopupMenu createPluginEditionMenu (const juce::Array<juce::PluginDescription>& blockDescriptions,
                                                    const juce::Array<juce::PluginDescription>& knownTypes,
                                                    const std::function<bool (const juce::PluginDescription&)>& nodeExists);

    /** Item firstItemId + i is blockItems[i], then knownTypes follow; empty for other ids. */
    static juce::PluginDescription getChosenType (int itemId, const juce::Array<juce::PluginDescription>& blockItems,
                                                  const juce::Array<juce::PluginDescription>& knownTypes);

private:
    static void addExternal (juce::PopupMenu&, int numBlockItems, const juce::Array<juce::PluginDescription>& knownTypes);

    juce::Array<juce::PluginDescription> internalTypes, knownTypes;
    bool built = false;
};

} // namespace brivota
