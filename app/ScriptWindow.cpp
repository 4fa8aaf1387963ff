/*
 * Keeps a process-wide map from the address scripts hold to the window registered under it, and
 * creates blocks by name. Registering adds an entry and starts the polling of the job ring;
 * unregistering takes it out and stops the polling once the map is empty. The map has no lock, so
 * it belongs to the message thread.
 */
#include "app/ScriptWindow.h"

#include <map>

#include "app/ScriptGraphJobs.h"
#include "app/UIRoot.h"
#include "editor/StructurePanel.h"

namespace brivota
{
namespace
{
std::map<const void*, ScriptWindow*>& registry()
{
    static std::map<const void*, ScriptWindow*> windows;
    return windows;
}
} // namespace

ScriptWindow::~ScriptWindow()
{
    unregisterForScripts();
}

ScriptWindow* ScriptWindow::find (const void* handle)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (handle == nullptr)
        return nullptr;
    // The address is only compared as a key, never dereferenced.
    const auto found = registry().find (handle);
    return found != registry().end() ? found->second : nullptr;
}

void ScriptWindow::registerForScripts (const void* handle)
{
    JUCE_ASSERT_MESSAGE_THREAD
    unregisterForScripts();
    if (handle == nullptr)
        return;
    // Made here, on the message thread, before any script can post to it.
    registry()[handle] = this;
    registeredHandle = handle;
    ScriptGraphJobs::getInstance().setWatching (true);
}

void ScriptWindow::unregisterForScripts()
{
    if (registeredHandle == nullptr)
        return;
    const auto found = registry().find (registeredHandle);
    // Another window may have registered under the same address since; its entry must stay.
    if (found != registry().end() && found->second == this)
        registry().erase (found);
    registeredHandle = nullptr;
    // The last window gone: no job could find its window any more.
    if (registry().empty())
        ScriptGraphJobs::getInstance().setWatching (false);
}

bool addKnownBlockByName (const juce::KnownPluginList& known, UIRoot* root, const juce::String& name, juce::Point<int> position)
{
    if (root == nullptr)
        return false;

    for (const auto& type : known.getTypes())
    {
        if (type.name == name)
        {
            auto& canvas = root->getCanvas();
            // The outcome is not looked at: true means that the name was found and creation asked
            // for.
            canvas.createNewPlugin (type, position, (AudioProcessorGraph::NodeID) canvas.getShownLevelId());
            return true;
        }
    }
    return false;
}

} // namespace brivota
