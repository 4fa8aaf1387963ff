// app/'s share of the functions exported for scripts: the graph functions, which need the main
// window. Each takes the window's address as the blocks were handed it, refused unless a live
// window registered it. On the message thread they act at once, except setting a property and
// the calls that can remove the script's own block (deleting a block or the selection, and
// commands: clearing or opening a project, undo), which always wait for the running call to
// end, and any call made while a block asked for is still on its way; from any other thread
// every change is posted (ScriptGraphJobs).
#include <string>

#include "app/ScriptGraphJobs.h"
#include "app/ScriptWindow.h"
#include "app/UIRoot.h"
#include "editor/ProcessingBlockComponent.h"
#include "editor/StructurePanel.h"
#include "lua/LuaText.h"
#include "lua/exports/ScriptExports.h"
#include "lua/exports/ScriptRefusals.h"

namespace brivota
{
namespace
{
using Kind = ScriptGraphJobs::Kind;
using NodeID = AudioProcessorGraph::NodeID;

bool onMessageThread() noexcept
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

StructurePanel* canvasOf (ScriptWindow* window)
{
    auto* root = window != nullptr ? window->getScriptContentRoot() : nullptr;
    return root != nullptr ? &root->getCanvas() : nullptr;
}

AudioProcessorGraph::Node* nodeOf (ScriptWindow* window, int blockId)
{
    auto* root = window != nullptr ? window->getScriptContentRoot() : nullptr;
    return root != nullptr && blockId > 0 ? root->getGraph().getNodeForId ((NodeID) blockId) : nullptr;
}

/** The wire between two pins as the canvas adds it; nullopt when a pin does not exist. */
std::optional<AudioProcessorGraph::Connection> wireBetween (StructurePanel& canvas, const int* n)
{
    if (n[0] <= 0 || n[2] <= 0)
        return std::nullopt;
    const int source = canvas.getPinChannel ((NodeID) n[0], n[1]);
    const int destination = canvas.getPinChannel ((NodeID) n[2], n[3]);
    if (source < 0 || destination < 0)
        return std::nullopt;
    AudioProcessorGraph::Connection c;
    c.source.nodeID = (NodeID) n[0];
    c.source.channel = source;
    c.destination.nodeID = (NodeID) n[2];
    c.destination.channel = destination;
    return c;
}

bool run (Kind kind, ScriptWindow* window, const int* n, bool flag, const char* name, const char* value)
{
    if (window == nullptr)
        return false;

    switch (kind)
    {
        case Kind::setProperty:
            if (auto* node = nodeOf (window, n[0]))
            {
                node->setProperty (textFromLatin1 (name), textFromLatin1 (value), true);
                return true;
            }
            return false;

        case Kind::addBlock:
        {
            juce::Point<int> at (n[0], n[1]);
            if (flag)
            {
                const auto area = window->getScriptWindowArea();
                auto& random = juce::Random::getSystemRandom();
                const float r1 = random.nextFloat(), r2 = random.nextFloat();
                at = { juce::roundToInt ((0.3f + 0.6f * r1) * (float) area.getWidth()),
                       juce::roundToInt ((0.3f + 0.6f * r2) * (float) area.getHeight()) };
            }
            if (! window->addScriptBlock (textFromLatin1 (name), at))
                return false;
            // The block arrives by a message: later calls wait for it, so that they can reach
            // it and an undoable one does not take it into its step.
            ScriptGraphJobs::getInstance().holdUntilPostedMessagesDelivered();
            return true;
        }

        case Kind::invokeCommand:
            // Already after the script's call: at once, so that it cannot land inside another.
            if (auto* commands = window->getScriptCommandManager())
                return commands->invoke (juce::ApplicationCommandTarget::InvocationInfo (n[0]), false);
            return false;

        case Kind::showEditor:
            if (auto* canvas = canvasOf (window))
            {
                auto* block = n[0] > 0 ? canvas->findBlock ((NodeID) n[0]) : nullptr;
                // Only the level on show: a block inside a closed macro has no place to open from.
                if (block == nullptr || block->getParentMacro() != canvas->getShownLevel())
                    return false;
                block->showEditor (! flag, true);
                return true;
            }
            return false;

        case Kind::addRouting:
        case Kind::removeRouting:
            if (auto* canvas = canvasOf (window))
            {
                auto wire = wireBetween (*canvas, n);
                if (! wire.has_value())
                    return false;
                if (kind == Kind::removeRouting)
                    return canvas->removeConnection (*wire);
                auto& random = juce::Random::getSystemRandom();
                const auto r = (juce::uint8) random.nextInt (256), g = (juce::uint8) random.nextInt (256),
                           b = (juce::uint8) random.nextInt (256);
                wire->colour = juce::Colour (r, g, b).getARGB();
                wire->tension = -200;
                return canvas->addConnection (*wire);
            }
            return false;

        case Kind::deleteBlock:
            if (auto* canvas = canvasOf (window))
                return nodeOf (window, n[0]) != nullptr && canvas->removeBlock ((NodeID) n[0]);
            return false;

        case Kind::deleteSelected:
            if (auto* canvas = canvasOf (window))
            {
                canvas->deleteSelection();
                return true;
            }
            return false;
    }
    return false;
}

/** At once on the message thread (unless it must wait), else posted. 1 done or posted, 0 refused. */
int request (Kind kind, void* window, std::initializer_list<int> numbers, bool flag = false,
             const char* name = nullptr, const char* value = nullptr, bool alwaysPost = false)
{
    if (window == nullptr)
        return 0;
    if (! onMessageThread() || alwaysPost || ScriptGraphJobs::getInstance().isHolding())
    {
        // On the message thread a window that is not known is refused at once.
        if (onMessageThread() && ScriptWindow::find (window) == nullptr)
            return 0;
        return ScriptGraphJobs::getInstance().post (kind, window, numbers, flag, name, value) ? 1 : 0;
    }
    int n[4] {};
    int i = 0;
    for (auto v : numbers)
        n[i++] = v;
    return run (kind, ScriptWindow::find (window), n, flag, name, value) ? 1 : 0;
}
} // namespace

void runScriptGraphJob (const ScriptGraphJobs::Job& job)
{
    run (job.kind, ScriptWindow::find (job.window), job.numbers, job.flag, job.name, job.value);
}

} // namespace brivota

using brivota::ScriptGraphJobs;

int set_block_property (void* window, int blockId, const char* name, const char* value)
{
    if (name == nullptr)
        return 0;
    return brivota::request (ScriptGraphJobs::Kind::setProperty, window, { blockId }, false, name, value, true);
}

const char* get_block_property (void* window, int blockId, const char* name)
{
    // Read on the message thread only, and kept there until the next call: the script copies it
    // at once (ffi.string). Not thread_local: the plug-in's thread-local destructor upset the order
    // in which a host's exit unloads the bundle, and the host crashed in the bundle's code.
    static std::string text;
    if (! brivota::onMessageThread())
        return "";
    auto* node = name != nullptr ? brivota::nodeOf (brivota::ScriptWindow::find (window), blockId) : nullptr;
    if (node == nullptr)
        return "";
    text = node->getProperty (brivota::textFromLatin1 (name), juce::var()).toString().toStdString();
    return text.c_str();
}

double get_var (void*)
{
    return 0.0;
}

void set_var (void*)
{
}

int add_block (void* window, const char* blockName)
{
    return blockName != nullptr ? brivota::request (ScriptGraphJobs::Kind::addBlock, window, {}, true, blockName) : 0;
}

int add_block_xy (void* window, const char* blockName, int x, int y)
{
    if (! brivota::scriptexports::areCoordinates ("add_block_xy", { x, y }))
        return 0;
    return blockName != nullptr ? brivota::request (ScriptGraphJobs::Kind::addBlock, window, { x, y }, false, blockName) : 0;
}

int invoke_menu_cmd (void* window, int commandId)
{
    return brivota::request (ScriptGraphJobs::Kind::invokeCommand, window, { commandId }, false, nullptr, nullptr, true);
}

int show_editor (void* window, int blockId, bool inTab)
{
    return brivota::request (ScriptGraphJobs::Kind::showEditor, window, { blockId }, inTab);
}

int add_routing (void* window, int srcBlockId, int srcPin, int dstBlockId, int dstPin)
{
    return brivota::request (ScriptGraphJobs::Kind::addRouting, window, { srcBlockId, srcPin, dstBlockId, dstPin });
}

int remove_routing (void* window, int srcBlockId, int srcPin, int dstBlockId, int dstPin)
{
    return brivota::request (ScriptGraphJobs::Kind::removeRouting, window, { srcBlockId, srcPin, dstBlockId, dstPin });
}

int delete_block (void* window, int blockId)
{
    return brivota::request (ScriptGraphJobs::Kind::deleteBlock, window, { blockId }, false, nullptr, nullptr, true);
}

int delete_selected (void* window)
{
    return brivota::request (ScriptGraphJobs::Kind::deleteSelected, window, {}, false, nullptr, nullptr, true);
}
