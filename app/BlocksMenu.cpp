/*
 * Builds the popup menus that offer blocks and external plug-ins, and turns a chosen item id back
 * into a plug-in description. An id is firstItemId plus a position: the block list comes first,
 * then the known list counts on from its end. Menu and lookup therefore need the same two lists in
 * the same order. rebuild() stores such a pair for createMenu(), isItem() and the one-argument
 * getChosenType(), while the static functions take the lists from their caller.
 */
#include "app/BlocksMenu.h"

#include <algorithm>
#include <map>

namespace brivota
{

namespace
{

// The values index groups[] and the submenu arrays, and several loops run over ranges of them, so
// the order matters: the four device groups, midiTransformers to core, and coreAudio to corePanel
// must each stay contiguous.
enum Group
{
    audioInputs, audioOutputs, midiInputs, midiOutputs,
    midiTransformers, midiGenerators, midiMonitors, midiLogic, macros, teleports, core,
    coreAudio, coreDsp, coreUniversal, coreEvents, corePanel,
    hostParameters,
    numGroups
};

struct GroupInfo
{
    const char* category;
    const char* menuName;
};

// One row per Group value, in the same order. A missing row would still compile and leave null
// names at the end.
constexpr GroupInfo groups[numGroups] = {
    { "Audio Input", "Audio Inputs" },
    { "Audio Output", "Audio Outputs" },
    { "MIDI Input", "MIDI Inputs" },
    { "MIDI Output", "MIDI Outputs" },
    { "MIDI Transformer", "MIDI Transformers" },
    { "MIDI Generator", "MIDI Generators" },
    { "MIDI Monitor", "MIDI Monitors" },
    { "MIDI Logic", "MIDI Logic" },
    { "Macro", "Macros" },
    { "Teleport", "Teleports" },
    { "Core", "Core" },
    { "Audio", "Audio" },
    { "DSP", "DSP" },
    { "Universal", "Universal" },
    { "Events", "Events" },
    { "Panel", "Panel" },
    { "Parameters", "Host Automation (Parameters)" },
};

// The plug-in edition's seventeen submenus, flat, in this order.
constexpr Group pluginEditionOrder[] = {
    coreAudio, coreDsp, coreUniversal, coreEvents, corePanel,
    audioInputs, audioOutputs, midiInputs, midiOutputs, hostParameters,
    midiTransformers, midiGenerators, midiMonitors, midiLogic, macros, teleports, core
};

// The match is exact, including case: "MIDI Logic" gives 7 and "Audio" gives 11. Callers skip the
// entry on -1.
int groupOf (const juce::String& category)
{
    for (int g = 0; g < numGroups; ++g)
        if (category == groups[g].category)
            return g;
    return -1;
}

bool isDeviceGroup (int g) noexcept { return g >= audioInputs && g <= midiOutputs; }

} // namespace

void BlocksMenu::rebuild (const juce::Array<juce::PluginDescription>& internal, const juce::KnownPluginList& knownList)
{
    internalTypes = internal;
    // Sorting has to come before any menu is made, because an entry's index in the sorted array
    // becomes its item id.
    std::stable_sort (internalTypes.begin(), internalTypes.end(), [] (const juce::PluginDescription& a, const juce::PluginDescription& b)
    {
        return a.name.compare (b.name) < 0;
    });
    knownTypes = knownList.getTypes();   // copied under the list's lock: a scan may be changing it
    built = true;
}

juce::PopupMenu BlocksMenu::createMenu (Context context) const
{
    juce::PopupMenu menu;
    if (! built)
        return menu;

    // addSubMenu takes its menu by value, so each submenu must be complete before it is attached
    // to its parent.
    juce::PopupMenu sub[numGroups];
    for (int i = 0; i < internalTypes.size(); ++i)
    {
        const auto& d = internalTypes.getReference (i);
        const auto g = groupOf (d.category);
        // A skipped entry still uses up its index: if entry 1 is left out, entry 2 keeps
        // firstItemId + 2. Ids therefore do not depend on the context.
        if (g < 0 || (isDeviceGroup (g) && ! context.contentRootExists))
            continue;
        const bool enabled = g != macros || d.name == "Macro" || context.insideMacro;
        sub[g].addItem (firstItemId + i, d.name, enabled, false);
    }

    // Goes after the Core group's own items and before the loop below copies sub[core] into the
    // menu.
    for (int g = coreAudio; g <= corePanel; ++g)
        sub[core].addSubMenu (groups[g].menuName, sub[g], true);

    for (int g = audioInputs; g <= midiOutputs; ++g)
        menu.addSubMenu (groups[g].menuName, sub[g], true);
    menu.addSeparator();
    // Stops at core, so the five groups after it appear only inside Core, and host parameter
    // blocks get no submenu in this menu.
    for (int g = midiTransformers; g <= core; ++g)
        menu.addSubMenu (groups[g].menuName, sub[g], true);
    menu.addSeparator();

    addExternal (menu, internalTypes.size(), knownTypes);
    return menu;
}

void BlocksMenu::addExternal (juce::PopupMenu& menu, int numBlockItems, const juce::Array<juce::PluginDescription>& knownTypes)
{
    std::map<juce::String, juce::PopupMenu> byManufacturer;
    juce::StringArray manufacturers;
    // The id counts every known entry, including those skipped below: with 40 block items, entry 3
    // gets firstItemId + 43.
    for (int j = 0; j < knownTypes.size(); ++j)
    {
        const auto& d = knownTypes.getReference (j);
        if (d.pluginFormatName == "Internal" || d.pluginFormatName == "I/O")
            continue;
        // Must be tested before operator[] below creates the map entry, or no manufacturer would
        // ever be listed.
        if (byManufacturer.find (d.manufacturerName) == byManufacturer.end())
            manufacturers.add (d.manufacturerName);
        byManufacturer[d.manufacturerName].addItem (firstItemId + numBlockItems + j, d.name, true, false);
    }
    // Only the manufacturers are sorted; the plug-ins within each submenu keep the known list's
    // order.
    std::sort (manufacturers.begin(), manufacturers.end(), [] (const juce::String& a, const juce::String& b) { return a.compare (b) < 0; });

    juce::PopupMenu external;
    for (const auto& m : manufacturers)
        external.addSubMenu (m, byManufacturer[m], true);
    menu.addSubMenu ("External", external, true);
}

juce::PopupMenu BlocksMenu::createPluginEditionMenu (const juce::Array<juce::PluginDescription>& blockDescriptions,
                                                     const juce::Array<juce::PluginDescription>& knownTypes,
                                                     const std::function<bool (const juce::PluginDescription&)>& nodeExists)
{
    juce::PopupMenu sub[numGroups];
    for (int i = 0; i < blockDescriptions.size(); ++i)
    {
        const auto& d = blockDescriptions.getReference (i);
        const auto g = groupOf (d.category);
        if (g < 0)
            continue;
        // A device or host node is there once per project.
        const bool enabled = d.pluginFormatName != "I/O" || nodeExists == nullptr || ! nodeExists (d);
        // The index in the caller's unsorted list makes the id, so the same list has to be passed
        // to the static getChosenType().
        sub[g].addItem (firstItemId + i, d.name, enabled, false);
    }

    juce::PopupMenu menu;
    // Core's five subgroups are attached directly to the top level here, so sub[core] holds just
    // its own items.
    for (auto g : pluginEditionOrder)
        menu.addSubMenu (groups[g].menuName, sub[g], true);
    menu.addSeparator();
    addExternal (menu, blockDescriptions.size(), knownTypes);
    return menu;
}

juce::PluginDescription BlocksMenu::getChosenType (int itemId, const juce::Array<juce::PluginDescription>& blockItems,
                                                   const juce::Array<juce::PluginDescription>& knownTypes)
{
    // Widened to 64 bits so that subtracting from a very negative id cannot overflow. With 3
    // blocks and 2 known entries, firstItemId + 4 gives index 4, then j = 1, the second known
    // entry.
    const auto index = (juce::int64) itemId - firstItemId;
    if (index >= 0 && index < blockItems.size())
        return blockItems[(int) index];
    const auto j = index - blockItems.size();
    if (j >= 0 && j < knownTypes.size())
        return knownTypes[(int) j];
    return {};
}

bool BlocksMenu::isItem (int itemId) const noexcept
{
    // Accepts exactly the ids that getChosenType() can resolve; the sum is widened for the same
    // reason as there.
    return itemId >= firstItemId && (juce::int64) itemId < (juce::int64) firstItemId + internalTypes.size() + knownTypes.size();
}

// Reads the lists of the latest rebuild, so an id from a menu made earlier has to be resolved
// before the lists change.
juce::PluginDescription BlocksMenu::getChosenType (int itemId) const
{
    return getChosenType (itemId, internalTypes, knownTypes);
}

} // namespace brivota
