/*
 * Lays out the top bar, turns button presses into calls on the tabs, the document and the main
 * window, and keeps the list of editors in step with the graph. A document change arrives in
 * changeListenerCallback and fans out through refresh; a tab switch comes in through
 * updateForTabKind. The list is more than display: updateEditorList starts each item's text with
 * the node ID and addSelectedEditor reads it back, so the two share one text format. The lock's
 * toggle state decides both whether the editing controls show and which mode the multi-editor
 * gets.
 */
#include "app/TitleBarComponent.h"

#include <algorithm>
#include <map>
#include <vector>

#include "app/CommandBarItemFactory.h"
#include "app/MainHostWindowLink.h"
#include "app/MultiEditor.h"
#include "app/TransportBar.h"
#include "app/UIRoot.h"
#include "engine/AudioGraphIOProcessor.h"
#include "framework/IconRegistry.h"
#include "framework/InternalPlugin.h"

namespace brivota
{

// The transport bar takes the parameter, not the member: uiRoot is declared after transportBar, so
// it is not yet bound when the bar is built.
TitleBarComponent::TitleBarComponent (UIRoot& root)
    : transportBar (std::make_unique<TransportBar> (root)),
      uiRoot (root)
{
    // Toggle on means unlocked, that is edit mode, so the open lock is the toggled icon and the
    // closed one the normal icon.
    lockButton.toggledPath = getIconPath ("Unlocked");
    lockButton.useToggledPath = true;
    lockButton.setButtonText ("Edit");
    lockButton.setClickingTogglesState (true);
    removeEditorButton.setButtonText ("Remove");
    addEditorButton.setButtonText ("Add");
    editorList.setEditableText (false);

    addAndMakeVisible (*transportBar);
    for (auto* button : { &blocksButton, &settingsButton, &pluginsButton, &panicButton })
        addAndMakeVisible (button);
    // Added without being shown: updateForTabKind and showEditingControls decide when these four
    // appear.
    for (auto* c : std::initializer_list<juce::Component*> { &lockButton, &removeEditorButton, &addEditorButton, &editorList })
        addChildComponent (c);

    for (auto* button : { &blocksButton, &settingsButton, &pluginsButton, &panicButton, &lockButton,
                          &removeEditorButton, &addEditorButton })
        button->addListener (this);

    // A promise that paint covers the whole area, which its fillAll keeps; JUCE then need not draw
    // what lies behind.
    setOpaque (true);
    updateForTabKind (structureTab);
}

// Defined here, where TransportBar is a complete type: the header only declares it, and unique_ptr
// cannot delete an incomplete type.
TitleBarComponent::~TitleBarComponent() = default;

//==============================================================================
void TitleBarComponent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::Toolbar::backgroundColourId));
}

namespace
{
    /** A child of that size in its cell: centred across, centred down the bar, never beyond
        the cell. */
    juce::Rectangle<int> placeInCell (juce::Rectangle<int> cell, int width, int height, int barHeight)
    {
        // With a cell at x 4, 24 wide, and a bar 30 high, a 20 by 20 button lands at (6, 5). In a
        // bar only 16 high, y would be -2; the intersection cuts the button to the cell, 16 high
        // from y 0.
        return juce::Rectangle<int> (cell.getX() + (cell.getWidth() - width) / 2, (barHeight - height) / 2, width, height)
            .getIntersection (cell);
    }
}

void TitleBarComponent::resized()
{
    const int h = getHeight();
    auto area = getLocalBounds();

    // The margin, lock, list, add and remove take 4 + 24 + 160 + 24 + 24 = 236 of the 250 pixels.
    // The area is reserved even while these are hidden, so the transport bar does not move when
    // the tab changes.
    auto left = area.removeFromLeft (leftAreaWidth);
    left.removeFromLeft (margin);
    lockButton.setBounds (placeInCell (left.removeFromLeft (cellWidth), buttonSize, buttonSize, h));
    editorList.setBounds (placeInCell (left.removeFromLeft (editorListWidth), editorListWidth, editorListHeight, h));
    addEditorButton.setBounds (placeInCell (left.removeFromLeft (cellWidth), buttonSize, buttonSize, h));
    removeEditorButton.setBounds (placeInCell (left.removeFromLeft (cellWidth), buttonSize, buttonSize, h));

    transportBar->setBounds (area.removeFromLeft (transportWidth));

    area.removeFromRight (margin);
    // Cut from the right end inwards: the blocks button is outermost and panic ends up nearest the
    // transport bar.
    for (auto* button : { &blocksButton, &pluginsButton, &settingsButton, &panicButton })
        button->setBounds (placeInCell (area.removeFromRight (cellWidth), buttonSize, buttonSize, h));

    // An icon swap resizes the button to the icon: it goes back to these bounds.
    lockButton.fixedBounds = lockButton.getBounds();
    panicButton.fixedBounds = panicButton.getBounds();
}

//==============================================================================
void TitleBarComponent::updateForTabKind (int kind)
{
    const bool multiEditorTabShown = kind == multiEditorTab;
    lockButton.setVisible (multiEditorTabShown);
    // The handler may be unset, and calling an empty std::function throws.
    if (multiEditorTabShown && lockButton.onStateChange != nullptr)
        lockButton.onStateChange();

    showEditingControls (multiEditorTabShown && lockButton.getToggleState());
}

void TitleBarComponent::showEditingControls (bool shouldShow)
{
    addEditorButton.setVisible (shouldShow);
    removeEditorButton.setVisible (shouldShow);
    editorList.setVisible (shouldShow);
}

void TitleBarComponent::setLockToggle (bool on)
{
    // Without a notification buttonClicked does not run, so the mode is not sent back to the
    // multi-editor. The editing controls stay as they are too; they follow at the next
    // updateForTabKind.
    lockButton.setToggleState (on, juce::dontSendNotification);
}

void TitleBarComponent::updateEditorList()
{
    editorList.clear (juce::dontSendNotification);

    auto* multiEditor = uiRoot.getTabs().getCurrentMultiEditor();
    auto& document = uiRoot.getDocument();

    using Entry = std::pair<AudioProcessorGraph::NodeID, juce::String>;
    std::vector<Entry> free, taken;
    std::map<AudioProcessorGraph::NodeID, juce::String> captions;

    for (auto* node : document.getGraph().getNodes())
    {
        auto* processor = node->getProcessor();
        // A block without an editor of its own still counts when it has parameters; one with
        // neither is left out of both the list and the captions.
        if (processor == nullptr || (! processor->hasEditor() && processor->getParameters().isEmpty()))
            continue;

        auto name = node->getProperty ("displayName", {}).toString();
        if (name.isEmpty())
            name = processor->getName();

        const auto id = node->nodeID;
        // Captions are gathered for free and taken blocks alike, for example "Reverb | 7" for node
        // 7.
        captions[id] = name + " | " + juce::String (id);

        if (multiEditor == nullptr)
            continue;

        // The ID has to come first, followed by a colon: addSelectedEditor takes the node from
        // this text, as in "7: Reverb".
        Entry entry { id, juce::String (id) + ": " + name };
        if (multiEditor->findFrame (id) != nullptr || document.getPluginWindowFor (id) != nullptr)
            taken.push_back (entry);
        else
            free.push_back (entry);
    }

    // The list was cleared above, so it stays empty on other tabs.
    if (multiEditor == nullptr)
        return;

    multiEditor->updateEditorNames (captions);

    const auto byNodeId = [] (const Entry& a, const Entry& b) { return a.first < b.first; };
    std::sort (free.begin(), free.end(), byNodeId);
    std::sort (taken.begin(), taken.end(), byNodeId);

    // Item IDs start at 1 because a ComboBox keeps 0 for "nothing selected". They only number the
    // rows and say nothing about the node.
    int itemId = 1;
    for (auto& entry : free)
        editorList.addItem (entry.second, itemId++);
    for (auto& entry : taken)
    {
        editorList.addItem (entry.second, itemId);
        editorList.setItemEnabled (itemId++, false);
    }
}

void TitleBarComponent::updateEngineButton()
{
    auto& commandBar = uiRoot.getCommandBar();
    // The button is looked up by item ID, so its place in the command bar does not matter; without
    // such an item nothing happens.
    for (int i = 0; i < commandBar.getNumItems(); ++i)
    {
        if (commandBar.getItemId (i) != CommandBarItemFactory::engineItemId)
            continue;

        if (auto* button = dynamic_cast<juce::ToolbarButton*> (commandBar.getItemComponent (i)))
        {
            // Set silently, so showing the state does not act like a press of the button.
            button->setToggleState (! uiRoot.getDocument().isProcessingSuspended(), juce::dontSendNotification);
            return;
        }
    }
}

void TitleBarComponent::refresh()
{
    updateEditorList();
    transportBar->updateFromDocument();
    updateEngineButton();
}

void TitleBarComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refresh();
}

//==============================================================================
void TitleBarComponent::buttonClicked (juce::Button* button)
{
    if (button == &pluginsButton || button == &settingsButton)
    {
        // With no main window link found above this component, both buttons do nothing.
        if (auto* window = MainHostWindowLink::findAbove (this))
        {
            if (button == &pluginsButton)
                window->showPluginListWindow();
            else
                window->showAudioSettings();
        }
    }
    else if (button == &lockButton)
    {
        // The click has already flipped the toggle, so this is the new state.
        const bool on = lockButton.getToggleState();
        showEditingControls (on);
        if (auto* multiEditor = uiRoot.getTabs().getCurrentMultiEditor())
            multiEditor->setMode (on ? MultiEditor::editMode : MultiEditor::lockedMode);
    }
    else if (button == &addEditorButton)
    {
        addSelectedEditor();
    }
    else if (button == &removeEditorButton)
    {
        removeSelectedEditor();
    }
    else if (button == &panicButton)
    {
        sendMidiPanic();
    }
    else if (button == &blocksButton)
    {
        // Shows the panel; it never hides it.
        uiRoot.showRightPanel (false);
    }
}

void TitleBarComponent::addSelectedEditor()
{
    // Empty when no item is chosen, as after each refill of the list.
    const auto text = editorList.getText();
    if (text.isEmpty())
        return;

    // Cut at the first colon, so a name may hold colons itself: "12: Delay: Long" gives 12.
    const auto id = (AudioProcessorGraph::NodeID) text.upToFirstOccurrenceOf (":", false, false).getIntValue();
    auto& random = juce::Random::getSystemRandom();
    const auto r1 = random.nextDouble(), r2 = random.nextDouble();
    // A random spot in the middle fifth of the root, so that editors added in turn seldom cover
    // each other exactly: at a width of 1000, x lies between 400 and 600.
    const juce::Point<int> position (juce::roundToInt ((0.4 + 0.2 * r1) * uiRoot.getWidth()),
                                     juce::roundToInt ((0.4 + 0.2 * r2) * uiRoot.getHeight()));
    uiRoot.addEditorToCustomTab (id, position);
    // Filled anew so that a block now shown moves to the disabled group.
    updateEditorList();
}

void TitleBarComponent::removeSelectedEditor()
{
    if (auto* multiEditor = uiRoot.getTabs().getCurrentMultiEditor())
        uiRoot.removeEditorFromCustomTab (multiEditor->getSelectedNodeId());
    updateEditorList();
}

void TitleBarComponent::sendMidiPanic()
{
    using IO = AudioGraphIOProcessor;
    auto& document = uiRoot.getDocument();
    auto& graph = document.getGraph();

    // The graph renders silence while the collectors are emptied.
    const bool wasSuspended = document.isProcessingSuspended();
    // The state from before is kept and put back at the end, so a graph that was already suspended
    // stays so.
    document.setProcessingSuspended (true);

    juce::MidiBuffer dropped;
    const juce::WeakReference<AudioProcessorGraph> weakGraph (&graph);

    for (auto* node : graph.getNodes())
    {
        auto* processor = node->getProcessor();
        if (processor == nullptr)
            continue;

        if (auto* collector = dynamic_cast<juce::MidiMessageCollector*> (processor))
        {
            // The waiting messages go into a scratch buffer that is thrown away, so they never
            // reach the graph. The buffer is cleared to serve the next collector.
            collector->removeNextBlockOfMessages (dropped, panicDrainSamples);
            dropped.clear();
        }

        // Posted: each finds its node again, or nothing when it went meanwhile.
        const auto id = node->nodeID;
        auto* io = dynamic_cast<IO*> (processor);
        if (io != nullptr)
        {
            // Device input waits in a queue of the input node's own.
            io->dropPendingDeviceMessages();

            const auto type = io->getType();
            // The aggregated output too: devices reached only through it must hear the panic.
            if (type == IO::midiOutputNode || type == IO::midiOutputToHostNode || type == IO::midiOutputAggregatedNode)
            {
                // Runs from the message loop, so after this method has returned and processing is
                // back as it was. The io pointer is only compared until the node is found again; a
                // match shows that the processor is still there and that the ID has not passed to
                // another one.
                juce::MessageManager::callAsync ([weakGraph, id, io]
                {
                    auto* g = weakGraph.get();
                    auto* n = g != nullptr ? g->getNodeForId (id) : nullptr;
                    if (n != nullptr && n->getProcessor() == io)
                        io->sendMidiPanicToOutputs();
                });
            }
        }
        else if (dynamic_cast<InternalPlugin*> (processor) == nullptr)
        {
            // Reached by processors that are neither graph inputs or outputs nor internal
            // plug-ins, with the same check before the pointer's node is used.
            juce::MessageManager::callAsync ([weakGraph, id, processor]
            {
                auto* g = weakGraph.get();
                auto* n = g != nullptr ? g->getNodeForId (id) : nullptr;
                if (n != nullptr && n->getProcessor() == processor)
                    midiPanicMessages (*g, *n);
            });
        }
    }

    document.setProcessingSuspended (wasSuspended);
}

} // namespace brivota
