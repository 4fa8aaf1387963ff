/*
 * Opens an editor of a graph node in its own window and keeps position, size, on-top and open
 * state as properties of the node. Each key ends in the window kind's name, so the kinds of one
 * node remember their places separately. Construction restores the saved state before showing the
 * window; later moves and resizes write it back.
 */
#include "engine/PluginWindow.h"
#include "engine/PluginEditors.h"
#include "engine/ProjectXml.h"

namespace brivota
{

PluginWindow::PluginWindow (AudioProcessorGraph::Node::Ptr n, int k, juce::OwnedArray<PluginWindow>& windows,
                            juce::ApplicationProperties* properties)
    : DocumentWindow (n->getProcessor()->getName(), juce::Colours::darkgrey, closeButton | alwaysOnTopButton),
      node (n), kind (k), activeWindows (windows), appProperties (properties)
{
    // Sizing to the content and the placement below call resized() and moved(). storeBounds
    // ignores both while the window is hidden, so the saved position survives until setVisible.
    if (auto editor = createEditor (*node->getProcessor(), kind))
        setContentOwned (editor.release(), true);

    const auto kindName = ProjectXml::getWindowKindName (kind);
    setTopLeftPosition ((int) node->getProperty ("uiLastX_" + kindName, 100),
                        (int) node->getProperty ("uiLastY_" + kindName, 100));

    const bool onTop = (bool) node->getProperty ("uiAlwaysOnTop_" + kindName, false);
    setAlwaysOnTop (onTop);
    if (auto* b = getAlwaysOnTopButton())
        b->setToggleState (onTop, juce::dontSendNotification);

    setVisible (true);
    node->setProperty ("uiopen_" + kindName, true, false);
}

PluginWindow::~PluginWindow()
{
    // Members go before the base class, so without this the editor could outlive the node
    // reference that keeps its processor.
    clearContentComponent();
}

std::unique_ptr<juce::Component> PluginWindow::createEditor (juce::AudioProcessor& processor, int kind)
{
    switch (kind)
    {
        case 0:
            // A processor that has no editor, or returns none, falls through to the generic one.
            if (processor.hasEditor())
                if (auto* own = processor.createEditorIfNeeded())
                    return std::unique_ptr<juce::Component> (own);
            return std::make_unique<juce::GenericAudioProcessorEditor> (processor);
        case 1: return std::make_unique<juce::GenericAudioProcessorEditor> (processor);
        case 2: return std::make_unique<PluginEditor::ProgramAudioProcessorEditor> (processor);
        case 3: return std::make_unique<FilterIOConfigurationWindow> (processor);
        default: return nullptr;
    }
}

void PluginWindow::close()
{
    clearContentComponent();
    node->setProperty ("uiopen_" + ProjectXml::getWindowKindName (kind), false, false);
    // Deletes this object, so nothing may touch a member afterwards. The window must be in the
    // list, or it stays alive without its content.
    activeWindows.removeObject (this, true);
}

void PluginWindow::alwaysOnTopButtonPressed()
{
    DocumentWindow::alwaysOnTopButtonPressed();
    // The base handler has run by now, so this stores the resulting state.
    node->setProperty ("uiAlwaysOnTop_" + ProjectXml::getWindowKindName (kind), isAlwaysOnTop(), false);
}

void PluginWindow::storeBounds()
{
    // Only a window the user sees: the first placement is not a user's choice yet.
    if (! isVisible())
        return;

    const auto kindName = ProjectXml::getWindowKindName (kind);
    node->setProperty ("uiLastX_" + kindName, getX(), false);
    node->setProperty ("uiLastY_" + kindName, getY(), false);
    node->setProperty ("uiLastW_" + kindName, getWidth(), false);
    node->setProperty ("uiLastH_" + kindName, getHeight(), false);
}

void PluginWindow::moved()
{
    DocumentWindow::moved();
    storeBounds();
}

void PluginWindow::resized()
{
    DocumentWindow::resized();
    storeBounds();
}

} // namespace brivota
