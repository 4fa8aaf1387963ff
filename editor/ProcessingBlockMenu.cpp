// The block component's menu, double click, editors (in windows and tabs) and its rename and
// note dialogs.

#include "editor/ContentRootLink.h"
#include "editor/ProcessingBlockComponent.h"
#include "editor/RenameQuestion.h"
#include "editor/StructurePanel.h"
#include "engine/GraphHolderDocument.h"
#include "framework/ContextMenuOptions.h"
#include "framework/CustomActions.h"
#include "framework/InternalPlugin.h"

namespace brivota
{

namespace
{
    /** The editor kind the "Show GUI" items open: the processor's own, else the generic one;
        -1 for a processor with neither. */
    int getGuiKind (juce::AudioProcessor& p)
    {
        // An editor of its own wins over parameters: a processor with an editor and 40 parameters
        // gives normal, one with the 40 parameters alone gives generic. Callers test for kind >=
        // 0, so -1 opens nothing.
        if (p.hasEditor())
            return NodeEditorWindow::normal;
        return p.getParameters().size() > 0 ? NodeEditorWindow::generic : -1;
    }

    bool firstBusHasChannels (juce::AudioProcessor& p, bool isInput)
    {
        // getBus() gives null when the processor has no bus in that direction, and a disabled bus
        // has 0 channels; both answer false.
        auto* bus = p.getBus (isInput, 0);
        return bus != nullptr && bus->getNumberOfChannels() > 0;
    }
}

bool ProcessingBlockComponent::hasEditorOrParameters() const
{
    // A block without a processor answers false, so callers need no null check first.
    auto* p = getProcessor();
    return p != nullptr && (p->hasEditor() || p->getParameters().size() > 0);
}

//==============================================================================
void ProcessingBlockComponent::showPopupMenu (const juce::MouseEvent* opening)
{
    menu = std::make_unique<juce::PopupMenu>();
    // The event is copied because "Configure" needs it after the mouse handler has returned. A
    // juce::MouseEvent cannot be assigned, hence reset and emplace; the reset also keeps the event
    // of an earlier opening from being used when this one has none.
    menuEvent.reset();
    if (opening != nullptr)
        menuEvent.emplace (*opening);

    menu->addItem (deleteBlockItem, "Delete");
    menu->addItem (disconnectItem, "Disconnect");
    menu->addItem (toggleBypassItem, "Toggle bypass");
    menu->addItem (toggleCompactItem, "Toggle compact view");
    menu->addItem (renameItem, "Rename");
    menu->addItem (noteItem, "Add/edit a note");
    menu->addSeparator();

    // A macro is told by its block name, here and in showEditor().
    if (getBlockName() == "Macro")
        menu->addItem (exportItem, "Export to file");

    if (auto* p = getProcessor())
    {
        // A processor with an editor but no parameters gets the two GUI items without "Show
        // parameters". Programs alone do not lead in here: a processor with nothing else gets none
        // of these four items.
        if (hasEditorOrParameters())
        {
            menu->addItem (showAsWindowItem, "Show GUI as a window");
            menu->addItem (showAsTabItem, "Show GUI as a tab");
            if (p->getParameters().size() > 0)
                menu->addItem (showParametersItem, "Show parameters");
            if (p->getNumPrograms() != 0)
                menu->addItem (showProgramsItem, "Show programs");
        }

        auto* block = getBlock();
        // The action takes a mouse event, so a menu opened without one leaves the item out.
        if (block != nullptr && block->customActions != nullptr && block->customActions->onDoubleClick && opening != nullptr)
            menu->addItem (configureItem, "Configure");

        // One side with channels is enough: 0 in and 2 out gets the item, 0 in and 0 out does not.
        if (firstBusHasChannels (*p, true) || firstBusHasChannels (*p, false))
            menu->addItem (configureBusesItem, "Configure Audio/MIDI");
    }

    // The block may be deleted while the menu is open: its answer is then dropped.
    juce::Component::SafePointer<ProcessingBlockComponent> safe (this);
    showContextMenu (*menu, contextMenuOptions(), [safe] (int result)
    {
        if (safe != nullptr)
            safe->handleMenuResult (result);
    });
}

// Runs once the menu has answered, so what was true when the items were added is looked up again.
// The selection items come first and return at once, since nothing of this object may be touched
// after them; the others need the node and its processor.
void ProcessingBlockComponent::handleMenuResult (int itemId)
{
    // Both act on the selection, which this block joined when it was pressed; either may
    // delete this component.
    if (itemId == deleteBlockItem)
    {
        panel.deleteSelection();
        return;
    }
    if (itemId == disconnectItem)
    {
        panel.deleteSelectedConnections();
        return;
    }

    // The node may have gone while the menu was open; the items below then do nothing.
    auto* node = getNode();
    auto* p = node != nullptr ? node->getProcessor() : nullptr;
    if (p == nullptr)
        return;

    switch (itemId)
    {
        case toggleBypassItem:
            // Unlike the power button: the node alone, not the buttons, nor a macro's inside.
            node->setBypassed (! node->isBypassed());
            repaint();
            document.setChangedFlag (true);
            break;

        case toggleCompactItem:
            setCompactView (false, false, true);
            document.setChangedFlag (true);
            break;

        case renameItem:
            showRenameDialog();
            break;

        case exportItem:
            panel.exportMacro (nodeId);
            break;

        case noteItem:
            showNoteDialog();
            break;

        case showAsTabItem:
            // An editor on show in a window moves into the tab.
            if (document.getPluginWindowFor (nodeId) != nullptr)
                attachEditorToTab();
            else if (const int kind = getGuiKind (*p); kind >= 0)
                openEditor (kind, false);
            break;

        case showAsWindowItem:
        {
            // An editor in a tab of its own moves into the window; one that a custom tab
            // shows stays there, with a warning.
            auto* root = panel.findContentRoot();
            // The order matters: opening a window straight away would pass over the tab that
            // already shows the editor. Without a content root there are no tabs to ask about, and
            // the window is opened directly.
            if (root != nullptr && (root->findBlockTab (nodeId) >= 0 || root->isBlockInCustomTab (nodeId)))
                detachEditorToWindow();
            else if (const int kind = getGuiKind (*p); kind >= 0)
                openEditor (kind, true);
            break;
        }

        // These three name their kind instead of asking getGuiKind(), so "Show parameters" gives
        // the generic editor even for a processor that has its own.
        case showParametersItem: openEditor (NodeEditorWindow::generic, true); break;
        case showProgramsItem:   openEditor (NodeEditorWindow::programs, true); break;
        case configureBusesItem: openEditor (NodeEditorWindow::io, true); break;

        case configureItem:
            // The conditions of showPopupMenu() are tested again, as the block's actions may have
            // changed since the item was added.
            if (auto* block = node->getBlock(); block != nullptr && block->customActions != nullptr
                                                && block->customActions->onDoubleClick && menuEvent.has_value())
                block->customActions->onDoubleClick (*menuEvent);
            break;

        default:
            break;
    }
}

void ProcessingBlockComponent::onDoubleClick (const juce::MouseEvent& e)
{
    if (auto* block = getBlock(); block != nullptr && block->customActions != nullptr)
    {
        auto& actions = *block->customActions;
        // With custom actions present, an Alt double click ends here even if no Alt action is set;
        // it never falls back to the plain action or the editor. A block without custom actions
        // treats it as a plain double click.
        if (e.mods.isAltDown())
        {
            if (actions.onAltDoubleClick)
                actions.onAltDoubleClick (e);
            return;
        }
        if (actions.onDoubleClick)
        {
            actions.onDoubleClick (e);
            return;
        }
    }

    auto* p = getProcessor();
    if (p == nullptr)
        return;

    // The test is for an own editor, not for parameters: a block with parameters alone gets the
    // rename dialog, and so does a macro without an editor.
    if (p->hasEditor())
        showEditor (true, true);
    else
        showRenameDialog();
}

//==============================================================================
void ProcessingBlockComponent::showEditor (bool inWindow, bool warn)
{
    // A window is asked for, but a tab may hold the editor already. With warn set, a block in its
    // own tab alone is moved out to a window; without warn, or when a custom tab shows it, the
    // request becomes one for a tab.
    if (inWindow)
    {
        if (auto* root = panel.findContentRoot())
        {
            const bool ownTab = root->findBlockTab (nodeId) >= 0;
            const bool inCustomTab = root->isBlockInCustomTab (nodeId);

            if (ownTab && ! inCustomTab && warn)
            {
                detachEditorToWindow();
                return;
            }
            // The tab that shows it already is used instead.
            if (ownTab || inCustomTab)
                inWindow = false;
        }
    }

    // Reached with inWindow false from the caller or from the block above. An open window gives
    // its editor to the tab, so the node does not end up shown in both.
    if (! inWindow && document.getPluginWindowFor (nodeId) != nullptr)
    {
        attachEditorToTab();
        return;
    }

    auto* p = getProcessor();
    if (p == nullptr)
        return;

    // An own editor comes before the macro test, so a macro that has one shows it rather than its
    // inner level. Parameters come last, as the fallback.
    if (p->hasEditor())
        openEditor (NodeEditorWindow::normal, inWindow);
    else if (getBlockName() == "Macro")
        panel.showLevel (this);
    else if (p->getParameters().size() > 0)
        openEditor (NodeEditorWindow::generic, inWindow);
}

// Each way falls back on the other: a window that cannot be had leads to a tab, and a tab that
// cannot be had leads to a window. The io kind is the exception: asked for in a window, it stops
// there instead of trying a tab.
void ProcessingBlockComponent::openEditor (int windowKind, bool inWindow)
{
    auto* node = getNode();
    if (node == nullptr)
        return;

    if (inWindow)
    {
        if (auto* window = document.getOrCreateWindowFor (node, windowKind))
        {
            window->toFront (true);
            return;
        }
        if (windowKind == NodeEditorWindow::io)
            return;
    }

    if (document.getOrCreateTabEditorFor (node, windowKind) == nullptr)
    {
        // A window shows it: that window comes to the front.
        if (auto* window = document.getOrCreateWindowFor (node, windowKind))
            window->toFront (true);
        return;
    }

    // The content root switches to the node's tab, or adds one.
    document.getEditorsWaitingForTab().add (nodeId);
    panel.sendChangeMessage();
}

void ProcessingBlockComponent::attachEditorToTab()
{
    // A tab of its own is there already, so there is nothing to move.
    if (auto* root = panel.findContentRoot(); root != nullptr && root->findBlockTab (nodeId) >= 0)
        return;

    // The editor on show moves over as it is, instead of being made anew for the tab.
    if (auto* entry = document.moveWindowEditorToTab (nodeId))
        openEditor (entry->kind, false);
}

void ProcessingBlockComponent::detachEditorToWindow()
{
    auto* root = panel.findContentRoot();
    // Custom tabs are checked before anything is closed, so a refusal leaves tabs and editors as
    // they were.
    if (root != nullptr && root->isBlockInCustomTab (nodeId))
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Cannot detach GUI to window",
                                                "There are some custom tabs containing this plugin's GUI - remove them first and try again please.",
                                                "OK", this);
        return;
    }

    if (root == nullptr || document.getPluginWindowFor (nodeId) != nullptr || ! document.hasTabEditorFor (nodeId))
        return;

    // The index counts from 0 and closeTab() is given one more: entry 2 closes tab 3.
    const int entry = root->findBlockTab (nodeId);
    if (entry < 0)
        return;

    root->closeTab (entry + 1, false);
    // No window is open for the node: this drops its tab editor.
    document.closeCurrentlyOpenWindowsFor (nodeId);
    // The tab has to be gone by now, or showEditor() would take its branch for tabs again. It also
    // picks the kind afresh: a generic tab of a processor with its own editor comes back as a
    // normal window.
    showEditor (true, true);
}

//==============================================================================
void ProcessingBlockComponent::showRenameDialog()
{
    askRenameQuestion (*this, getDisplayName(), false, "Rename", "Name", &ProcessingBlockComponent::renameTo);
}

void ProcessingBlockComponent::renameTo (const juce::String& text)
{
    // The node may have gone while the dialog was open.
    auto* node = getNode();
    if (node == nullptr)
        return;

    // The stored name is compared before and after, not with the text, so the document counts as
    // changed only if setDisplayName() really altered the property.
    const auto before = node->getProperty ("displayName", {}).toString();
    setDisplayName (text, false);
    if (node->getProperty ("displayName", {}).toString() != before)
        document.setChangedFlag (true);
}

void ProcessingBlockComponent::showNoteDialog()
{
    if (auto* node = getNode())
        askRenameQuestion (*this, node->getProperty ("Note", {}).toString(), true, "Add/edit a note", "Note",
                           &ProcessingBlockComponent::setNote);
}

void ProcessingBlockComponent::setNote (const juce::String& text)
{
    auto* node = getNode();
    if (node == nullptr)
        return;

    // Compared before the property is overwritten. A missing note reads as an empty string, so
    // confirming an empty dialog on a block without a note does not mark the document as changed.
    const bool changed = node->getProperty ("Note", {}).toString() != text;
    node->setProperty ("Note", text, true);
    repaint();
    if (changed)
        document.setChangedFlag (true);
}

} // namespace brivota
