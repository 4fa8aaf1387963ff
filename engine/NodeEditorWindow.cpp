#include "engine/NodeEditorWindow.h"
#include "engine/ProjectXml.h"

namespace brivota
{

NodeEditorWindow::NodeEditorWindow (AudioProcessorGraph::Node::Ptr n, int k, const juce::String& title,
                                    juce::Colour backgroundColour, int requiredButtons)
    : DocumentWindow (title, backgroundColour, requiredButtons), node (std::move (n)), kind (k)
{
}

juce::String NodeEditorWindow::getTypeName (int kind)
{
    return ProjectXml::getWindowKindName (kind);
}

//==============================================================================
namespace
{
std::unique_ptr<NodeEditorFactory>& installedFactory()
{
    static std::unique_ptr<NodeEditorFactory> factory;
    return factory;
}
} // namespace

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
