/*
 * Keeps a tab bar and its own list of contents in step and swaps what is visible when the current
 * tab changes. The bar reports a change to tabChanged, which hides the old content, attaches or
 * creates the new one, then calls currentTabChanged to set the command bar, command target and tab
 * kind. Three sequences must agree: the bar's tabs, the contents at the same indices, and nodeIds,
 * which is one shorter because tab 0 has no entry. Restored editor tabs start without content and
 * get their editor when first shown. The property methods redirect to the current tab's graph node
 * while an editor is showing.
 */
#include "app/TabsComponent.h"

#include <optional>
#include <utility>

#include "hosting/ListBoxVarHeight.h"

#include "app/MultiEditor.h"
#include "app/MultiEditorShell.h"
#include "app/TitleBarComponent.h"
#include "app/UIRoot.h"
#include "engine/ProjectXml.h"
#include "editor/MainWindowLink.h"
#include "framework/HashName.h"
#include "framework/InternalPluginEditor.h"
#include "framework/TextPropertyComponent.h"
#include "framework/WindowPlacement.h"
#include "framework/XmlChildren.h"

namespace brivota
{

/** The tab bar: JUCE's, whose change runs the tab component's own handler. */
class TabsComponent::TabBar : public juce::TabbedButtonBar
{
public:
    explicit TabBar (TabsComponent& o) : juce::TabbedButtonBar (juce::TabbedButtonBar::TabsAtBottom), owner (o) {}

    // Calls tabChanged rather than the component's currentTabChanged, because the contents must be
    // swapped before the command bar and target are chosen; tabChanged calls currentTabChanged
    // itself at its end.
    void currentTabChanged (int newIndex, const juce::String& newName) override { owner.tabChanged (newIndex, newName); }
    void popupMenuClickOnTab (int index, const juce::String& name) override { owner.popupMenuClickOnTab (index, name); }

    // JUCE lays out every tab (measuring every name) each time one is added or renamed.
    void resized() override
    {
        if (! layoutHeld)
            juce::TabbedButtonBar::resized();
    }

    /** While it lives, tabs are added and renamed without a layout; one follows at its end. */
    struct HeldLayout
    {
        // The exchange sets the flag and remembers its former value, so holds can nest: an inner
        // one finds it already true.
        explicit HeldLayout (TabBar& b) : bar (b), wasHeld (std::exchange (b.layoutHeld, true)) {}
        ~HeldLayout()
        {
            bar.layoutHeld = wasHeld;
            // Only the outermost hold lays out the bar. An inner one puts back true and leaves the
            // layout to the hold around it.
            if (! wasHeld)
                bar.resized();
        }

        TabBar& bar;
        const bool wasHeld;
    };

private:
    TabsComponent& owner;
    bool layoutHeld = false;
};

TabsComponent::TabsComponent (UIRoot& o)
    : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtBottom),
      owner (o)
{
    title = "Tabs";
    // The base constructor has already made a bar and added it as a child. It is taken out before
    // the pointer is replaced, and the new bar must be added as a child by hand.
    removeChildComponent (tabs.get());
    tabs = std::make_unique<TabBar> (*this);
    addAndMakeVisible (tabs.get());

    owner.listenForProperties (*this);
}

TabsComponent::~TabsComponent()
{
    // Posted property reactions find the object gone.
    WithProperties::masterReference.clear();
    // Set before clearTabs, which changes the bar's current tab: tabChanged then returns at once
    // instead of reaching for contents that no longer exist.
    beingDeleted = true;
    currentContent = nullptr;
    // Multi-editors (with their frames) go first, while the tabs still exist.
    contents.clear();
    clearTabs();
}

//==============================================================================
void TabsComponent::addContentTab (const juce::String& name, juce::Component* content, bool owned, int insertIndex)
{
    Content entry;
    entry.component = content;
    if (owned)
        entry.owned.reset (content);

    // An index outside the present contents appends. With 3 contents, 1 inserts before the second,
    // while -1, 3 or 7 all give 3.
    const int at = juce::isPositiveAndBelow (insertIndex, (int) contents.size()) ? insertIndex : (int) contents.size();
    // The entry goes in before the tab, because JUCE selects the first tab added to an empty bar
    // at once, and tabChanged then looks up its content.
    contents.insert (contents.begin() + at, std::move (entry));

    // JUCE's own list of contents stays empty: the contents are ours.
    juce::TabbedComponent::addTab (boundName (name), UIRoot::getTabColour (getLookAndFeel()), nullptr, false, at);
}

// Removes the entry and the tab but does not touch nodeIds, which the caller must keep in step.
// Content that is not owned survives and merely loses its tab.
void TabsComponent::removeContentTab (int index)
{
    if (! juce::isPositiveAndBelow (index, (int) contents.size()))
        return;

    // Out of the list before the tab bar changes its current tab, so that the change sees the
    // remaining tabs; deleted afterwards, once the change has let go of it.
    auto entry = std::move (contents[(size_t) index]);
    contents.erase (contents.begin() + index);
    juce::TabbedComponent::removeTab (index);

    // The owned content dies with the local entry at the end of this method, so the current
    // pointer must not go on naming it.
    if (entry.owned != nullptr && currentContent == entry.owned.get())
        currentContent = nullptr;
}

juce::Component* TabsComponent::getContent (int index) const
{
    // The entry holds a SafePointer, so an editor deleted elsewhere reads as null here, just like
    // one not made yet.
    return juce::isPositiveAndBelow (index, (int) contents.size()) ? contents[(size_t) index].component.getComponent() : nullptr;
}

MultiEditor* TabsComponent::getMultiEditor (int index) const
{
    return dynamic_cast<MultiEditor*> (getContent (index));
}

MultiEditor* TabsComponent::getCurrentMultiEditor() const
{
    return dynamic_cast<MultiEditor*> (getCurrentContent());
}

void TabsComponent::renameTab (int index, const juce::String& name)
{
    renameTabs ({ index }, name);
}

void TabsComponent::renameTabs (const juce::Array<int>& indices, const juce::String& name)
{
    // Each rename would otherwise lay out the whole bar; the hold ends when the method returns,
    // giving a single layout for the batch.
    const TabBar::HeldLayout held (getBar());
    const auto bounded = boundName (name);
    for (auto index : indices)
    {
        if (! juce::isPositiveAndBelow (index, getNumTabs()))
            continue;
        setTabName (index, bounded);
        if (auto* button = getTabbedButtonBar().getTabButton (index))
            button->setButtonText (bounded);
    }
}

juce::String TabsComponent::boundName (const juce::String& name)
{
    return name.substring (0, ProjectXml::maxTabNameLength);
}

TabsComponent::TabBar& TabsComponent::getBar()
{
    // The cast relies on the constructor having put a TabBar in place of JUCE's bar.
    return static_cast<TabBar&> (getTabbedButtonBar());
}

juce::Rectangle<int> TabsComponent::getContentArea() const
{
    // Assumes the bar lies along the bottom. The jmin keeps the height from going negative: with a
    // height of 20 and a bar depth of 30 it is 20 - 20 = 0.
    return { getWidth(), getHeight() - juce::jmin (getHeight(), getTabBarDepth()) };
}

bool TabsComponent::isEditor (juce::Component* c)
{
    return dynamic_cast<juce::AudioProcessorEditor*> (c) != nullptr;
}

//==============================================================================
bool TabsComponent::addEditorChild (juce::Component& editor, int zOrder)
{
    // An editor shown before stays a hidden child, so coming back to its tab ends here and keeps
    // its component ID and the limits stored under it.
    if (editor.getParentComponent() == this)
        return false;

    addChildComponent (editor, zOrder);
    editor.setComponentID (juce::Uuid().toString());
    // The limits are keyed by the component ID, so the new ID has to be set first.
    editorLimits[editor.getComponentID()] = EditorLimits::of (editor);
    return true;
}

void TabsComponent::removeEditorChild (NodeID id)
{
    auto* editor = owner.getDocument().getTabEditorFor (id);
    // A tab editor that currently has another parent is left alone, together with its limits.
    if (editor == nullptr || editor->getParentComponent() != this)
        return;

    editorLimits.erase (editor->getComponentID());
    removeChildComponent (editor);
}

EditorLimits TabsComponent::getEditorLimits (const juce::String& componentId) const
{
    auto found = editorLimits.find (componentId);
    return found != editorLimits.end() ? found->second : EditorLimits();
}

//==============================================================================
std::unique_ptr<juce::XmlElement> TabsComponent::createXml()
{
    auto xml = std::make_unique<juce::XmlElement> ("TABS");
    xml->setAttribute ("currentTabIndex", getCurrentTabIndex());

    const auto names = getTabNames();
    XmlChildren::Appender tabs (*xml);
    // Starts at 1 because the structure tab is not written. The matching node is therefore
    // nodeIds[i - 1].
    for (int i = 1; i < getNumTabs(); ++i)
    {
        if (auto* multiEditor = getMultiEditor (i))
        {
            tabs.add (multiEditor->createXml (names[i]));
            continue;
        }

        const NodeID id = nodeIds[i - 1];
        if (id == 0)
            continue;

        // Written whether or not the editor was made yet.
        auto stored = editorSizes.find (id);
        auto* tab = tabs.addNew ("TAB");
        tab->setAttribute ("tabType", "Editor");
        tab->setAttribute ("nodeID", (int) id);
        // A size of 0 stands for none stored. restoreFromXml ignores a pair with a zero in it, so
        // the editor then keeps its own size.
        tab->setAttribute ("width", stored != editorSizes.end() ? (int) stored->second.width : 0);
        tab->setAttribute ("height", stored != editorSizes.end() ? (int) stored->second.height : 0);
        tab->setAttribute ("tabName", names[i]);
    }
    tabs.finish();
    return xml;
}

namespace
{
    // Sizes and positions from a file get the limits the property rows give them and, with a
    // screen, stay on the largest one (as the window's bounds do, which come onto a screen): a
    // window grown around them would reach far off it.
    struct Room
    {
        int width = TabsComponent::maximumSizeFromFile, height = TabsComponent::maximumSizeFromFile;
        bool onScreen = false;

        // The furthest left edge that keeps the whole width on the screen: with a room 1920 wide,
        // a width of 800 allows x up to 1120, and a width of 1920 or more allows only 0.
        int xFor (int w) const noexcept { return onScreen ? juce::jmax (0, width - w) : TabsComponent::maximumSizeFromFile; }
        int yFor (int h) const noexcept { return onScreen ? juce::jmax (0, height - h) : TabsComponent::maximumSizeFromFile; }
    };

    Room roomForEditors()
    {
        const auto screen = WindowPlacement::largestUserArea();
        // Without a usable screen the default Room applies, which limits by the fixed maximum
        // alone.
        if (screen.isEmpty())
            return {};
        return { juce::jmin (TabsComponent::maximumSizeFromFile, screen.getWidth()),
                 juce::jmin (TabsComponent::maximumSizeFromFile, screen.getHeight()), true };
    }

    int sizeFromFile (int value, int minimum, int maximum)
    {
        // The inner jmax keeps the range from turning inside out when the room is smaller than the
        // minimum. With a minimum of 10 and a maximum of 1920, 5000 becomes 1920 and -3 becomes
        // 10.
        return juce::jlimit (minimum, juce::jmax (minimum, maximum), value);
    }
}

void TabsComponent::restoreFromXml (const juce::XmlElement& tabsXml)
{
    auto& graph = owner.getGraph();

    // boundTabsXml changes the element it is given, so it works on a copy and the caller's element
    // stays as it was.
    auto xml = tabsXml;
    ProjectXml::boundTabsXml (xml);
    const auto room = roomForEditors();
    // An optional, so that the hold can be ended by hand before a tab is selected. It is built in
    // place because the destructor of a temporary would end the hold at once.
    std::optional<TabBar::HeldLayout> held (std::in_place, getBar());

    for (auto* tab : xml.getChildWithTagNameIterator ("TAB"))
    {
        const auto type = tab->getStringAttribute ("tabType");
        auto name = tab->getStringAttribute ("tabName");

        if (type == "Editor")
        {
            const auto id = (NodeID) tab->getIntAttribute ("nodeID");
            auto* node = graph.getNodeForId (id);
            if (node == nullptr)
                continue;

            // JUCE's tab bar adds no tab without a name, which would put the node list out of
            // step with the tabs: a nameless tab gets the name a new one gets.
            if (name.isEmpty())
                name = node->getProperty ("displayName", {}).toString();
            if (name.isEmpty() && node->getProcessor() != nullptr)
                name = node->getProcessor()->getName();
            if (name.isEmpty())
                name = "Editor";

            // The node goes into the list before its tab is added, so that entry i - 1 is already
            // there if a tab change looks it up.
            nodeIds.add (id);
            addContentTab (name, nullptr, false);

            // The editor is made when the tab is first shown.
            const int w = tab->getIntAttribute ("width"), h = tab->getIntAttribute ("height");
            // A missing attribute reads as 0, and either one being 0 stores nothing;
            // createRestoredEditor then records the editor's own size. Other values are clamped,
            // so a width of 4 becomes 10.
            if (w != 0 && h != 0)
                editorSizes[id] = { (double) sizeFromFile (w, minimumEditorSize, room.width),
                                    (double) sizeFromFile (h, minimumEditorSize, room.height) };
        }
        else if (type == "MultiEditor")
        {
            if (name.isEmpty())
                name = "Custom";
            // The 0 holds the place of this tab in the list, so that later editor tabs still find
            // their node at i - 1.
            nodeIds.add (0);
            auto* multiEditor = new MultiEditor (owner);
            // The tab owns the multi-editor from here on; the raw pointer stays valid below
            // because nothing in this loop removes a tab.
            addContentTab (name, multiEditor, true);
            multiEditor->addComponentListener (&owner);

            for (auto* item : tab->getChildWithTagNameIterator ("EDITORITEM"))
            {
                const auto id = (NodeID) item->getIntAttribute ("nodeID");
                if (graph.getNodeForId (id) == nullptr)
                    continue;

                // The size is settled before the position, since the position's range depends on
                // it. In a room 1920 wide, a stored width of 5000 becomes 1920, which leaves x
                // only the value 0, whatever the file says.
                const int w = sizeFromFile (item->getIntAttribute ("width"), MultiEditor::Shell::minimumSize, room.width);
                const int h = sizeFromFile (item->getIntAttribute ("height"), MultiEditor::Shell::minimumSize, room.height);
                const int x = juce::jlimit (0, room.xFor (w), item->getIntAttribute ("x", multiEditor->getX()));
                const int y = juce::jlimit (0, room.yFor (h), item->getIntAttribute ("y", multiEditor->getY()));
                auto* frame = multiEditor->createFrame (id, item->getIntAttribute ("zorder", -1));
                frame->setBounds (x, y, w, h);
            }

            // Without a stored mode the multi-editor is given the mode it already has.
            multiEditor->setMode (tab->getIntAttribute ("tabMode", multiEditor->getMode()));
            // Its editors come when its tab is first shown.
            multiEditor->detachEditors();
        }
    }

    // Ends the hold, so the bar is laid out once with all its tabs before one is selected.
    held.reset();
    owner.updateEditorList();

    const int current = xml.getIntAttribute ("currentTabIndex", 0);
    // An index the bar does not have falls back to the structure tab: a stored 5 with only 4 tabs
    // present selects 0.
    setCurrentTabIndex (juce::isPositiveAndBelow (current, getNumTabs()) ? current : 0, true);
}

//==============================================================================
void TabsComponent::resized()
{
    const int w = getWidth(), h = getHeight(), d = getTabBarDepth();
    switch (getOrientation())
    {
        case juce::TabbedButtonBar::TabsAtTop: tabs->setBounds (0, 0, w, juce::jmin (h, d)); break;
        case juce::TabbedButtonBar::TabsAtLeft: tabs->setBounds (0, 0, juce::jmin (w, d), h); break;
        case juce::TabbedButtonBar::TabsAtRight: tabs->setBounds (w - juce::jmin (w, d), 0, juce::jmin (w, d), h); break;
        case juce::TabbedButtonBar::TabsAtBottom:
        default: tabs->setBounds (0, h - juce::jmin (h, d), w, juce::jmin (h, d)); break;
    }
}

// Leaves the old content a hidden child rather than removing it, so returning to its tab only has
// to show it again.
void TabsComponent::tabChanged (int newIndex, const juce::String& newName)
{
    if (beingDeleted)
        return;

    auto* newContent = getContent (getCurrentTabIndex());

    // The second test is for custom tabs without content. Going from one whose editor could not be
    // made to another not shown yet compares null with null, yet the new tab still needs its
    // editor created.
    if (newContent != currentContent.getComponent() || (newContent == nullptr && getCurrentTabIndex() >= 1))
    {
        if (auto* old = currentContent.getComponent())
        {
            if (old->isVisible())
                old->setVisible (false);
            // Comes after the hiding and before the detaching, so the owner is still registered
            // when the visibility changes but no longer when the multi-editor gives up its
            // editors.
            old->removeComponentListener (&owner);
            if (auto* multiEditor = dynamic_cast<MultiEditor*> (old))
                multiEditor->detachEditors();
        }

        currentContent = newContent;

        if (newContent != nullptr)
        {
            // Processor editors need the component ID and limits that addEditorChild sets up;
            // other contents are plain children.
            if (isEditor (newContent))
                addEditorChild (*newContent, -1);
            else
                addChildComponent (newContent);

            newContent->setVisible (true);
            newContent->toFront (true);
            newContent->addComponentListener (&owner);

            if (auto* multiEditor = dynamic_cast<MultiEditor*> (newContent))
            {
                // Takes the editors back that were detached when this multi-editor was last left
                // or when it was restored.
                multiEditor->attachEditors (*this);
                owner.getTitleBar().setLockToggle (multiEditor->getMode() == MultiEditor::editMode);
            }
        }
        else if (auto* editor = createRestoredEditor (getCurrentTabIndex()))
        {
            currentContent = editor;
            editor->toFront (true);
            editor->addComponentListener (&owner);
        }

        repaint();
    }

    resized();
    // Runs even when the content did not change, so the command bar, command target and tab kind
    // are set again on each change reported here.
    currentTabChanged (newIndex, newName);
}

// Obtains the editor through the document and keeps only a SafePointer to it in contents. Any step
// that fails returns null and leaves the tab empty, to be tried again at the next tab change to
// it.
juce::Component* TabsComponent::createRestoredEditor (int index)
{
    if (index < 1)
        return nullptr;

    const NodeID id = nodeIds[index - 1];
    auto* node = owner.getGraph().getNodeForId (id);
    if (node == nullptr || node->getProcessor() == nullptr)
        return nullptr;

    // A processor without an editor of its own gets the generic kind.
    const int kind = node->getProcessor()->hasEditor() ? NodeEditorWindow::normal : NodeEditorWindow::generic;
    auto* entry = owner.getDocument().getOrCreateTabEditorFor (node, kind);
    auto* editor = entry != nullptr ? entry->editor.get() : nullptr;
    if (editor == nullptr)
        return nullptr;

    // Made a child before it is sized, because JUCE's constrainer takes its limits from the
    // parent's size.
    addEditorChild (*editor, -1);
    editor->setVisible (true);

    auto stored = editorSizes.find (id);
    if (stored != editorSizes.end() && (int) stored->second.width != 0 && (int) stored->second.height != 0)
    {
        const juce::Rectangle<int> wanted (editor->getX(), editor->getY(), (int) stored->second.width, (int) stored->second.height);
        auto* processorEditor = dynamic_cast<juce::AudioProcessorEditor*> (editor);
        // Going through the constrainer applies the editor's own size rules to the stored size.
        // The flags say that the bottom and right edges are being stretched, so the top left
        // corner is the one held still.
        if (auto* constrainer = processorEditor != nullptr ? processorEditor->getConstrainer() : nullptr)
            constrainer->setBoundsForComponent (editor, wanted, false, false, true, true);
        else
            editor->setBounds (wanted);
    }
    else
    {
        // With nothing usable stored, the editor's own size is recorded, so that createXml can
        // write it and currentTabChanged finds it.
        editorSizes[id] = { (double) editor->getWidth(), (double) editor->getHeight() };
    }

    // From now on getContent finds the editor, and later visits to the tab skip this method for as
    // long as it lives.
    contents[(size_t) index].component = editor;
    return editor;
}

void TabsComponent::currentTabChanged (int index, const juce::String&)
{
    auto& canvas = owner.getCanvas();

    // The bar reports a negative index when no tab is current. Selecting tab 0 runs the whole
    // change again for that tab, so this pass has nothing more to do.
    if (index < 0)
    {
        if (getNumTabs() > 0)
            setCurrentTabIndex (0, true);
        return;
    }

    auto* content = getCurrentContent();

    if (auto* viewport = dynamic_cast<juce::Viewport*> (content))
    {
        viewport->setBounds (getContentArea());
        if (viewport->getViewedComponent() == &canvas)
        {
            owner.fillCommandBar (CommandBarItemFactory::structureMode);
            tabKind = structureTab;
            // The canvas's commands come first; the content root follows it in the chain.
            auto* canvasTarget = dynamic_cast<juce::ApplicationCommandTarget*> (&canvas);
            // A canvas that is no command target gives null in the cast; the owner then takes its
            // place.
            owner.getCommandManager().setFirstCommandTarget (canvasTarget != nullptr ? canvasTarget : &owner);
            canvas.selectionChanged();
            owner.showTabKindInTitleBar (tabKind);
            // Returns before the end of the method, which would switch off the canvas's port
            // activity while the canvas is the thing being shown.
            return;
        }
    }
    else if (auto* multiEditor = dynamic_cast<MultiEditor*> (content))
    {
        owner.fillCommandBar (CommandBarItemFactory::multiEditorMode);
        tabKind = multiEditorTab;
        owner.updateEditorList();
        multiEditor->refreshFrames();
        owner.getCommandManager().setFirstCommandTarget (multiEditor);
    }
    else if (isEditor (content))
    {
        // A size stored for the tab's node wins; without one the editor keeps its own.
        const NodeID id = nodeIds[index - 1];
        if (auto stored = editorSizes.find (id); stored != editorSizes.end())
            content->setSize ((int) stored->second.width, (int) stored->second.height);

        owner.fillCommandBar (dynamic_cast<InternalPluginEditor*> (content) != nullptr ? CommandBarItemFactory::blockEditorMode
                                                                                     : CommandBarItemFactory::pluginEditorMode);
        tabKind = editorTab;
        owner.getCommandManager().setFirstCommandTarget (&owner);
        sendChangeMessage();
    }

    // A tab without content matched none of the branches above, so tabKind still holds the
    // previous tab's value. The null test keeps that old value from being acted on.
    if (tabKind == editorTab && content != nullptr)
    {
        const auto area = getContentArea();
        // Centres the editor in the area above the bar: with 800 by 430 and a bar depth of 30 the
        // centre is 400, 200, which puts an editor of 300 by 200 at 250, 100.
        content->setCentrePosition (juce::roundToInt (area.getWidth() * 0.5), juce::roundToInt (area.getHeight() * 0.5));
    }

    notifyMenusChanged (&canvas);
    owner.showTabKindInTitleBar (tabKind);
    // The canvas is out of sight: its pins need not follow the traffic.
    if (tabKind != structureTab)
        canvas.updatePortsActivity (false);
}

void TabsComponent::mouseDown (const juce::MouseEvent&)
{
    if (auto* multiEditor = getCurrentMultiEditor())
        multiEditor->deselectAllExcept (0);
}

//==============================================================================
bool TabsComponent::isBlockListDrag (const SourceDetails& details)
{
    // The side panel's block list (or a plain list box); its drags describe "PLUGIN: " + index.
    auto* source = details.sourceComponent.get();
    return (dynamic_cast<ListBoxVarHeight*> (source) != nullptr || dynamic_cast<juce::ListBox*> (source) != nullptr)
           && details.description.toString().startsWith ("PLUGIN");
}

bool TabsComponent::isInterestedInDragSource (const SourceDetails& details)
{
    auto* viewport = dynamic_cast<juce::Viewport*> (getCurrentContent());
    const bool structure = viewport != nullptr && viewport->getViewedComponent() == &owner.getCanvas();
    // Editor tabs take no blocks; only the canvas and multi-editors do.
    return (structure || getCurrentMultiEditor() != nullptr) && isBlockListDrag (details);
}

void TabsComponent::itemDropped (const SourceDetails& details)
{
    const int index = details.description.toString().fromFirstOccurrenceOf ("PLUGIN: ", false, false).getIntValue();
    // A local array that has to last to the end of the method, because description below is a
    // reference into it.
    const auto types = owner.getKnownPlugins().getTypes();
    // The list may have changed while the drag was under way: an index it no longer has is ignored.
    if (! juce::isPositiveAndBelow (index, types.size()))
        return;

    const auto& description = types.getReference (index);
    auto& canvas = owner.getCanvas();

    // Each device's input or output block exists once; macro port blocks only inside macros.
    if (description.pluginFormatName == "I/O" && owner.getDocument().getNodeForName (description.descriptiveName) != nullptr)
        return;
    if (canvas.getShownLevelId() == 0 && description.name.startsWith ("Macro "))
        return;

    // Asked only after the checks above, so they hold for drops on a multi-editor as well.
    if (auto* multiEditor = getCurrentMultiEditor())
    {
        multiEditor->itemDropped (details);
        return;
    }

    auto* viewport = dynamic_cast<juce::Viewport*> (getCurrentContent());
    // The drop position is relative to this component and the canvas may be scrolled: with an
    // unscaled canvas scrolled 300 to the right, a drop at x = 100 lands at x = 400 on it.
    if (viewport != nullptr && viewport->getViewedComponent() == &canvas)
        canvas.createNewPluginUndoable (canvas.getLocalPoint (this, details.localPosition), description);
}

//==============================================================================
AudioProcessorGraph::Node* TabsComponent::getCurrentTabNode() const
{
    const int index = getCurrentTabIndex();
    return index >= 1 ? owner.getGraph().getNodeForId (nodeIds[index - 1]) : nullptr;
}

bool TabsComponent::presentsNode() const
{
    // The content is tested as well because tabKind keeps its last value on a tab whose editor
    // could not be made.
    return tabKind == editorTab && getCurrentContent() != nullptr;
}

void TabsComponent::getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties*)
{
    auto* node = presentsNode() ? getCurrentTabNode() : nullptr;
    if (node == nullptr)
        return;

    // The node's rows are gathered apart from the caller's, so that filtering cannot touch rows
    // already in components.
    juce::Array<juce::PropertyComponent*> rows;
    node->getPropertyComponents (rows, nullptr);
    for (auto* row : rows)
    {
        const auto* monitor = dynamic_cast<PropertyMonitor*> (row);
        // A row that is a PropertyMonitor is matched by the property it stands for, which need not
        // be the name it displays.
        const auto name = monitor != nullptr ? monitor->propertyName : row->getName();
        if (name == "X" || name == "Y" || name == "Width" || name == "Height")
            delete row;
        else
            components.add (row);
    }

    auto* content = getCurrentContent();
    auto* blockEditor = dynamic_cast<InternalPluginEditor*> (content);
    auto* processorEditor = dynamic_cast<juce::AudioProcessorEditor*> (content);
    const bool editable = blockEditor != nullptr || (processorEditor != nullptr && processorEditor->isResizable());
    // Built on this component rather than the node, so that edits arrive at storeValue and
    // propertyChanged here and can resize the editor.
    components.add (new NumericalPropertyComponent (this, "Width", "Width", editable));
    components.add (new NumericalPropertyComponent (this, "Height", "Height", editable));
    // Given the list before the block editor adds its rows, so the node sees its own remaining
    // rows and the two size rows, after whatever the caller had put in.
    node->setPropertyComponents (components);

    if (blockEditor != nullptr)
        blockEditor->getPropertyComponents (components, nullptr);
}

void TabsComponent::storeValue (const juce::String& name, const juce::var& value)
{
    // While an editor tab is showing, values live in the node, and fetchValue reads them back
    // under the same condition; the two tests must stay alike. Otherwise the component's own
    // storage is used.
    if (auto* node = presentsNode() ? getCurrentTabNode() : nullptr)
        node->setProperty (name, value, true);
    else
        ComponentWithProperties::storeValue (name, value);
}

juce::var TabsComponent::fetchValue (const juce::String& name, const juce::var& defaultValue)
{
    if (auto* node = presentsNode() ? getCurrentTabNode() : nullptr)
        return node->getProperty (name, defaultValue);
    return ComponentWithProperties::fetchValue (name, defaultValue);
}

void TabsComponent::propertyChanged (const juce::String& name, const juce::var& value)
{
    const auto hash = hashName (name);
    if (hash != hashName ("Width") && hash != hashName ("Height"))
        return;

    const double v = (double) value;
    if (v < minimumEditorSize)
    {
        // A value below the minimum is replaced by the minimum and this call resizes nothing: 4 is
        // written back as 10. Text that is not a number converts to 0 and ends here too.
        setProperty (name, minimumEditorSize, true);
        return;
    }

    if (auto* content = getCurrentContent())
    {
        // Each property changes one dimension and passes the present value of the other along.
        if (hash == hashName ("Width"))
            content->setSize ((int) v, content->getHeight());
        else
            content->setSize (content->getWidth(), (int) v);
    }
}

} // namespace brivota
