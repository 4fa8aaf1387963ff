/*
 * Pins editor windows, and keeps a node alive past the deletion of its editor. closeNodeEditor
 * gives ClosingEditors a callback that holds the node; when called, it passes the node on to
 * keepNodeWhileItsEditorCloses, which parks a reference in a process-wide LaterRoundCalls. The
 * window factory is process-wide too.
 */
#include "engine/NodeEditorWindow.h"
#include "engine/LaterRoundCalls.h"
#include "engine/ProjectXml.h"
#include "framework/ClosingEditors.h"

namespace brivota
{

NodeEditorWindow::NodeEditorWindow (AudioProcessorGraph::Node::Ptr n, int k, const juce::String& title,
                                    juce::Colour backgroundColour, int requiredButtons)
    : DocumentWindow (title, backgroundColour, requiredButtons), node (std::move (n)), kind (k)
{
}

NodeEditorWindow::~NodeEditorWindow()
{
    // Its editor goes with it, or has gone just before.
    keepNodeWhileItsEditorCloses (node);
}

void NodeEditorWindow::setAlwaysOnTopKeepingEditor (bool shouldBeOnTop)
{
    if (shouldBeOnTop != isAlwaysOnTop())
    {
        // Node editors are never owned by their window.
        juce::Component::SafePointer<juce::Component> editor (getContentComponent());
        // Clearing only detaches the editor; the SafePointer turns null should it be deleted
        // before it is put back.
        clearContentComponent();
        setAlwaysOnTop (shouldBeOnTop);
        // Node windows follow their editor's size, as they were made: an editor that resizes
        // itself (a program of another size) must not end up cut off.
        if (editor != nullptr)
            setContentNonOwned (editor, true);
    }

    // Done even when the window already had that state, so the button cannot disagree with it.
    if (auto* button = getAlwaysOnTopButton())
        button->setToggleState (shouldBeOnTop, juce::dontSendNotification);
}

juce::String NodeEditorWindow::getTypeName (int kind)
{
    return ProjectXml::getWindowKindName (kind);
}

//==============================================================================
namespace
{
LaterRoundCalls& nodesOfClosedEditors()
{
    static LaterRoundCalls calls;
    return calls;
}

bool isVST3 (juce::AudioProcessor* processor)
{
    auto* plugin = dynamic_cast<juce::AudioPluginInstance*> (processor);
    // The cast gives null for a missing processor or one that is no plug-in instance: such nodes
    // are not held.
    return plugin != nullptr && plugin->getPluginDescription().pluginFormatName == "VST3";
}
} // namespace

void keepNodeWhileItsEditorCloses (AudioProcessorGraph::Node::Ptr node)
{
    // The function does nothing: its captured reference holds the node, and goes when Call::run
    // lets go of the function.
    if (node != nullptr && isVST3 (node->getProcessor()))
        nodesOfClosedEditors().add ([node] {});
}

void closeNodeEditor (std::unique_ptr<juce::Component> editor, AudioProcessorGraph::Node::Ptr node)
{
    ClosingEditors::close (std::move (editor), [node] { keepNodeWhileItsEditorCloses (node); });
}

void releaseNodesOfClosedEditors()
{
    // Editors first: their callbacks may still add nodes, which callAllNow then releases.
    ClosingEditors::deleteAllNow();
    nodesOfClosedEditors().callAllNow();
}

namespace
{
std::unique_ptr<NodeEditorFactory>& installedFactory()
{
    static std::unique_ptr<NodeEditorFactory> factory;
    return factory;
}
} // namespace

// The previous factory is deleted here, so pointers from getInstalled must not be kept across an
// install.
void NodeEditorFactory::install (std::unique_ptr<NodeEditorFactory> factory)
{
    JUCE_ASSERT_MESSAGE_THREAD
    installedFactory() = std::move (factory);
}

NodeEditorFactory* NodeEditorFactory::getInstalled() noexcept
{
    return installedFactory().get();
}

} // namespace brivota
