/*
 * Shows one editor of a graph node in a desktop window and keeps the window's state in the node's
 * properties. Construction reads the stored bounds, builds the editor through createEditor and
 * marks the window open; moves, resizes and the on-top button then write the properties again.
 * Closing detaches the editor first, then removes the window from the list that owns it, and only
 * then passes the editor to closeNodeEditor. The factory at the end supplies these windows and the
 * editors for tabs.
 */
#include "hosting/PluginWindow.h"
#include "framework/ClosingEditors.h"
#include "framework/SettingsKeys.h"
#include "framework/WindowPlacement.h"
#include "hosting/FilterIOConfigurationWindow.h"

namespace brivota
{

PluginWindow::PluginWindow (AudioProcessorGraph::Node::Ptr n, int k, juce::OwnedArray<NodeEditorWindow>& windows,
                            juce::ApplicationProperties* appProperties)
    : NodeEditorWindow (n, k, n->getProcessor()->getName(),
                        juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                        minimiseButton | closeButton | alwaysOnTopButton | attachAsTabButton),
      activeWindows (windows)
{
    // A random place in the top left, kept on the displays.
    const auto displays = juce::Desktop::getInstance().getDisplays().getTotalBounds (true);
    auto& random = juce::Random::getSystemRandom();
    // nextInt (500) gives 0 to 499. The outer jmax keeps the place at 0 when the window is larger
    // than the displays and the difference turns negative.
    const int defaultX = juce::jmax (0, juce::jmin (random.nextInt (500), displays.getWidth() - getWidth()));
    const int defaultY = juce::jmax (0, juce::jmin (random.nextInt (500), displays.getHeight() - getHeight()));

    // All four values are read before the first setBounds, because moved() and resized() overwrite
    // the same properties. A size of 0 stands for "none stored".
    const int x = node->getProperty (getLastXProp (kind), defaultX);
    const int y = node->getProperty (getLastYProp (kind), defaultY);
    int w = node->getProperty (getLastWProp (kind), 0);
    int h = node->getProperty (getLastHProp (kind), 0);
    setBounds (defaultX, defaultY, 400, 300);

    // The window takes the editor's size here but not its ownership, so the released pointer has
    // to be collected again in takeEditorAndClose or the destructor.
    if (auto editor = createEditor (*node->getProcessor(), kind))
        setContentNonOwned (editor.release(), true);

    // A stored size wins over the editor's own.
    if (w < 1)
        w = getWidth();
    // Each side is decided alone: with no width and a height of 500 stored, the width comes from
    // the window as the editor sized it and the height stays 500.
    if (h < 1)
        h = getHeight();
    // Stored by hand or on larger screens, the place may be far off the screens or the size
    // larger than them.
    const auto fitted = WindowPlacement::fitBoundsOntoScreens ({ x, y, w, h });
    // An empty result from the fitting falls back to the unfitted bounds, so the window does not
    // end up without a size.
    setBounds (fitted.isEmpty() ? juce::Rectangle<int> (x, y, w, h) : fitted);

    node->setProperty (getOpenProp (kind), true, false);
    setVisible (true);
    toFront (false);

    const auto onTopProp = getAlwaysOnTopProp (kind);
    // The node's own choice comes first, then the user setting. Without any settings to ask, the
    // window goes on top.
    const bool onTop = node->getPropertyValues().contains (onTopProp)
                           ? (bool) node->getProperty (onTopProp, true)
                           : (appProperties == nullptr || appProperties->getUserSettings() == nullptr
                                  || settings::pluginWindowsAlwaysOnTop.get (*appProperties->getUserSettings()));
    setAlwaysOnTopKeepingEditor (onTop);
}

PluginWindow::~PluginWindow()
{
    // Deleted by its list without being closed first: the editor goes with it.
    std::unique_ptr<juce::Component> editor (getContentComponent());
    clearContentComponent();
    // After takeEditorAndClose the content is already cleared, so on that path the editor passed
    // here is null.
    closeNodeEditor (std::move (editor), node);
}

std::unique_ptr<juce::Component> PluginWindow::createEditor (juce::AudioProcessor& processor, int kind)
{
    switch (kind)
    {
        case normal:
            // A processor that reports an editor but then returns null falls through to the
            // generic one.
            if (processor.hasEditor())
                if (auto* own = processor.createEditorIfNeeded())
                {
                    // Closed in this round, it is still the processor's editor until it goes.
                    if (auto back = ClosingEditors::takeBack (own))
                        return back;
                    return std::unique_ptr<juce::Component> (own);
                }
            return std::make_unique<juce::GenericAudioProcessorEditor> (processor);
        case generic: return std::make_unique<juce::GenericAudioProcessorEditor> (processor);
        case programs: return std::make_unique<ProgramAudioProcessorEditor> (processor);
        case io: return std::make_unique<FilterIOConfigurationWindow> (processor);
        default: return nullptr;
    }
}

std::unique_ptr<juce::Component> PluginWindow::takeEditorAndClose()
{
    node->setProperty (getOpenProp (kind), false, false);
    // Ownership moves to this local before the window is deleted; otherwise the destructor would
    // find the editor and close it too.
    std::unique_ptr<juce::Component> editor (getContentComponent());
    clearContentComponent();
    // This deletes the window. Only locals may be used from here on.
    activeWindows.removeObject (this, true);
    return editor;
}

void PluginWindow::close()
{
    // A live bus-layout editor would keep the processor suspended: editors never outlive
    // their window unless a tab takes them. The window is gone after the take.
    const auto closedNode = node;
    // The node is held in a local because the member goes with the window while the arguments of
    // this call are evaluated.
    closeNodeEditor (takeEditorAndClose(), closedNode);
}

void PluginWindow::closeButtonPressed()
{
    close();
}

void PluginWindow::moved()
{
    NodeEditorWindow::moved();
    node->setProperty (getLastXProp (kind), getX(), false);
    node->setProperty (getLastYProp (kind), getY(), false);
}

void PluginWindow::resized()
{
    NodeEditorWindow::resized();
    node->setProperty (getLastWProp (kind), getWidth(), false);
    node->setProperty (getLastHProp (kind), getHeight(), false);
}

void PluginWindow::alwaysOnTopButtonPressed()
{
    const bool onTop = ! isAlwaysOnTop();
    setAlwaysOnTopKeepingEditor (onTop);
    // Once stored, this value takes precedence over the user setting the next time the window is
    // built.
    node->setProperty (getAlwaysOnTopProp (kind), onTop, false);
}

void PluginWindow::attachAsTabButtonPressed()
{
    // The message names the node but not the kind of editor: node 7 sends "attach_7".
    sendActionMessage ("attach_" + juce::String (node->nodeID));
}

void PluginWindow::ProgramAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff808080));
}

//==============================================================================
namespace
{
class PluginWindowFactory : public NodeEditorFactory
{
public:
    NodeEditorWindow* createWindow (AudioProcessorGraph::Node::Ptr node, int kind,
                                    juce::OwnedArray<NodeEditorWindow>& activeWindows,
                                    juce::ApplicationProperties* appProperties) override
    {
        return new PluginWindow (node, kind, activeWindows, appProperties);
    }

    std::unique_ptr<juce::Component> createTabEditor (juce::AudioProcessor& processor, int kind) override
    {
        // In a tab the program list has its own class with another background; the other kinds
        // share createEditor with the window.
        if (kind == NodeEditorWindow::programs)
            return std::make_unique<PluginEditor::ProgramAudioProcessorEditor> (processor);
        return PluginWindow::createEditor (processor, kind);
    }
};
} // namespace

void PluginWindow::installAsNodeEditorFactory()
{
    NodeEditorFactory::install (std::make_unique<PluginWindowFactory>());
}

} // namespace brivota
