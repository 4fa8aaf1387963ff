// The main window's list of everything the user can place: external plug-ins, the built-in
// blocks and the device nodes, how start-up fills it and how it follows the devices.
#include "app/MainHostWindow.h"
#include "app/ScriptWindow.h"

#include "app/BuiltInBlocks.h"
#include "app/EnabledMidiDevices.h"
#include "app/UIRoot.h"
#include "engine/IOPluginFormat.h"
#include "framework/InternalPluginFormat.h"
#include "framework/SettingsKeys.h"
#include "hosting/VST3PluginFormatEx.h"

namespace brivota
{

namespace
{
    // Both are compared with pluginFormatName, which is how built-in blocks and device nodes are
    // told apart from external plug-ins.
    const juce::String internalFormatName ("Internal"), ioFormatName ("I/O");

    bool isMidiDeviceNode (const juce::PluginDescription& d)
    {
        return d.category == "MIDI Input" || d.category == "MIDI Output";
    }
}

// Walks a copy of the list, as getTypes returns one, so removing from knownPluginList cannot
// disturb the loop or skip an entry.
void MainHostWindow::removeKnownTypesWhere (const std::function<bool (const juce::PluginDescription&)>& shouldGo)
{
    const auto types = knownPluginList.getTypes();
    for (int i = types.size(); --i >= 0;)
        if (shouldGo (types.getReference (i)))
            knownPluginList.removeType (types.getReference (i));
}

void MainHostWindow::loadPlugins()
{
    auto& thumbnails = formatManager.thumbnailMaker;
    thumbnails.setFolder (formatManager.thumbnailBaseFolder);

    formatManager.addFormat (new VST3PluginFormatEx (thumbnails));

    internalFormat = new InternalPluginFormat (&settings);
    registerBuiltInBlocks (*internalFormat);
    formatManager.addFormat (internalFormat);

    ioFormat = new IOPluginFormat (&settings);
    formatManager.addFormat (ioFormat);

    // Without user settings or a saved list nothing is restored here; built-in blocks missing from
    // the list then count as new in the last loop.
    auto* user = settings.getUserSettings();
    if (user != nullptr)
        if (auto saved = settings::pluginList.get (*user))
            knownPluginList.recreateFromXml (*saved);

    // Device nodes follow the devices enabled now; nameless entries are of no use.
    removeKnownTypesWhere (isMidiDeviceNode);
    removeKnownTypesWhere ([] (const juce::PluginDescription& d) { return d.name.isEmpty(); });

    // Start-up uses the device names already held in midiInputNames and midiOutputNames, whereas
    // deviceNodesChanged asks the device manager for them afresh.
    const auto enabledInputs = enabledMidiInputsAmong (*deviceManager, midiInputNames);
    const auto enabledOutputs = enabledMidiOutputsAmong (*deviceManager, midiOutputNames);
    ioFormat->addIODescriptions (enabledInputs, enabledOutputs);

    internalTypes.clear();
    {
        // Device nodes go into both lists at once, so the last loop finds them already known and
        // does not treat them as new.
        juce::OwnedArray<juce::PluginDescription> io;
        ioFormat->getAllTypes (io);
        for (auto* d : io)
        {
            internalTypes.add (*d);
            knownPluginList.addType (*d);
        }
    }
    {
        juce::OwnedArray<juce::PluginDescription> blocks;
        internalFormat->addBlockDescriptions (blocks);
        for (auto* d : blocks)
            internalTypes.add (*d);
    }

    // A built-in block the program no longer has, or has in another version, is listed anew.
    removeKnownTypesWhere ([this] (const juce::PluginDescription& known)
    {
        // Returning false keeps the entry, so external plug-ins and device nodes pass through
        // untouched.
        if (known.pluginFormatName != internalFormatName)
            return false;
        // The identifier string looked up below holds no version, so an outdated entry would pass
        // for the current one unless removed here. A known block saved as 1.0 and now listed as
        // 1.1 gives true, goes, and is added again as 1.1 with a new thumbnail.
        for (const auto& type : internalTypes)
            if (type.name == known.name)
                return type.version != known.version;
        return true;
    });

    // Collects the names for which a thumbnail is asked: at once for new or forced ones, and for
    // repairs only when the stored picture proves unreadable.
    thumbnailRequests.clear();
    const bool makeEveryThumbnail = user != nullptr && settings::testLoadingPlugins.get (*user);
    for (const auto& type : internalTypes)
    {
        // A new type is listed and pictured; a known one is pictured again only if the setting
        // asks for all of them; otherwise a known built-in block just has its stored picture
        // checked.
        if (knownPluginList.getTypeForIdentifierString (type.createIdentifierString()) == nullptr)
        {
            knownPluginList.addType (type);
            postThumbnailTask (type);
        }
        else if (makeEveryThumbnail)
        {
            postThumbnailTask (type);
        }
        else if (type.pluginFormatName == internalFormatName)
        {
            postThumbnailRepair (type);
        }
    }

    knownPluginList.sort (juce::KnownPluginList::sortAlphabetically, true);
}

// The work waits for the message loop, so it does not hold up loadPlugins. By then the window may
// be gone, hence the SafePointer; the description is captured by value because the caller's
// reference will have ended.
void MainHostWindow::postThumbnailTask (const juce::PluginDescription& type)
{
    thumbnailRequests.add (type.name);

    juce::Component::SafePointer<MainHostWindow> safe (this);
    juce::MessageManager::callAsync ([safe, type]
    {
        if (safe != nullptr)
            safe->makeBlockThumbnail (type);
    });
}

void MainHostWindow::postThumbnailRepair (const juce::PluginDescription& type)
{
    // One block at a time, after start-up: each reads and decodes its file.
    juce::Component::SafePointer<MainHostWindow> safe (this);
    juce::MessageManager::callAsync ([safe, type]
    {
        if (safe != nullptr && safe->formatManager.thumbnailMaker.hasUnreadableThumbnail (type))
        {
            safe->thumbnailRequests.add (type.name);
            safe->makeBlockThumbnail (type);
        }
    });
}

void MainHostWindow::makeBlockThumbnail (const juce::PluginDescription& type)
{
    // Device nodes are not the internal format's: they give nothing.
    if (internalFormat == nullptr || type.pluginFormatName != internalFormatName)
        return;

    auto block = internalFormat->createBlock (type.name, type.category, 44100.0, 256);
    if (block == nullptr || ! block->hasEditor())
        return;

    // The editor is made only to be drawn; a block without one is left without a thumbnail.
    std::unique_ptr<juce::AudioProcessorEditor> editor (block->createEditor());
    if (editor == nullptr)
        return;

    formatManager.thumbnailMaker.saveComponentThumbnail (*editor, block->getName(), type.pluginFormatName);
    // An editor has to be destroyed before its processor. The explicit reset keeps that order even
    // if the declarations above are rearranged.
    editor.reset();
}

void MainHostWindow::knownPluginListChanged()
{
    menuItemsChanged();

    // The whole list is written on each change, and loadPlugins restores it from the same key at
    // the next start.
    if (auto* user = settings.getUserSettings())
    {
        if (auto xml = knownPluginList.createXml())
            settings::pluginList.set (*user, *xml);
        saveSettingsNow();
    }

    // Until buildBlocksMenu has run once there is no menu to bring up to date.
    if (blocksMenuBuilt)
        buildBlocksMenu();
}

void MainHostWindow::deviceNodesChanged()
{
    // Before loadPlugins has made the format there are no nodes to replace; loadPlugins lists the
    // enabled devices itself.
    if (ioFormat == nullptr)
        return;

    const auto inputs = enabledMidiInputsAmong (*deviceManager, deviceManager->getMidiInputDeviceNames());
    const auto outputs = enabledMidiOutputsAmong (*deviceManager, deviceManager->getMidiOutputDeviceNames());
    ioFormat->addIODescriptions (inputs, outputs);

    // Dropping the old nodes from both lists first is what makes a disabled or unplugged device
    // disappear; the loops below only add.
    internalTypes.removeIf ([] (const juce::PluginDescription& d) { return d.pluginFormatName == ioFormatName; });
    removeKnownTypesWhere ([] (const juce::PluginDescription& d) { return d.pluginFormatName == ioFormatName; });

    juce::OwnedArray<juce::PluginDescription> io;
    ioFormat->getAllTypes (io);
    for (auto* d : io)
        internalTypes.add (*d);

    for (const auto& type : internalTypes)
        if (knownPluginList.getTypeForIdentifierString (type.createIdentifierString()) == nullptr)
            knownPluginList.addType (type);

    buildBlocksMenu();
    menuItemsChanged();
}

void MainHostWindow::buildBlocksMenu()
{
    blocksMenu.rebuild (internalTypes, knownPluginList);
    blocksMenuBuilt = true;
    // An open menu bar fetches the Blocks menu again.
    menuItemsChanged();
}

juce::PluginDescription MainHostWindow::getChosenType (int itemId)
{
    return blocksMenu.getChosenType (itemId);
}

// Looks the name up in knownPluginList, not among the menu's items, so it does not depend on the
// Blocks menu having been built.
bool MainHostWindow::addBlockByName (const juce::String& name, juce::Point<int> position)
{
    return addKnownBlockByName (knownPluginList, uiRoot.get(), name, position);
}

} // namespace brivota
