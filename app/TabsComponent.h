#pragma once

#include <memory>
#include <unordered_map>
#include <vector>
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/EditorLimits.h"
#include "editor/ComponentWithProperties.h"
#include "engine/AudioProcessorGraph.h"
#include "framework/PropertyComponentsExposer.h"

namespace brivota
{

class MultiEditor;
class UIRoot;

/** The tabs of the content root, along its bottom edge. Tab 0, "Structure", shows the canvas's
    viewport; each further tab (a custom tab) shows either the editor of one node (a block editor
    tab) or a multi-editor. Custom tab i is described by entry i - 1 of nodeIds: the node whose
    editor it shows, or 0 for a multi-editor.

    The tab change is ours: the component has a tab bar of its own (JUCE draws it) whose change
    swaps the content, attaches and detaches multi-editors, creates a restored editor tab's
    editor when first shown, and sets the command target. JUCE's own content list is not used:
    contents are kept here (getContent), multi-editors owned, editors not.

    It accepts blocks dragged from the block list, presents an editor tab's size as properties,
    and writes and reads the custom tabs as the project's "TABS" element. Message thread only. */
class TabsComponent : public juce::TabbedComponent,
                      public juce::DragAndDropTarget,
                      public PropertyComponentsExposer,
                      public ComponentWithProperties
{
public:
    using NodeID = AudioProcessorGraph::NodeID;

    enum TabKind
    {
        structureTab = 0,
        editorTab = 1,
        multiEditorTab = 2
    };

    static constexpr int tabBarDepth = 30;
    static constexpr int minimumEditorSize = 10;

    /** The largest size a "TABS" element may give an editor or a frame: a damaged file must not
        ask for components (and their cached images) of any size. */
    static constexpr int maximumSizeFromFile = 16384;

    struct EditorSize
    {
        double width = 0.0, height = 0.0;
    };

    explicit TabsComponent (UIRoot& owner);
    ~TabsComponent() override;

    //==============================================================================
    /** Appends (or inserts) a tab showing the content; an owned content is deleted with its tab. */
    void addContentTab (const juce::String& name, juce::Component* content, bool owned, int insertIndex = -1);

    /** Removes a tab (deleting its content when owned); the tab bar picks the next current tab. */
    void removeContentTab (int index);

    /** The content of a tab; null for a restored editor tab not shown yet, or outside the tabs. */
    juce::Component* getContent (int index) const;

    /** The content of the current tab. */
    juce::Component* getCurrentContent() const noexcept { return currentContent.getComponent(); }

    /** The multi-editor of a tab, or null. */
    MultiEditor* getMultiEditor (int index) const;
    MultiEditor* getCurrentMultiEditor() const;

    /** Renames a tab and its button. */
    void renameTab (int index, const juce::String& name);

    /** Renames tabs and their buttons, laying out the tab bar once. */
    void renameTabs (const juce::Array<int>& indices, const juce::String& name);

    /** A name as a tab shows it: cut to ProjectXml::maxTabNameLength characters. */
    static juce::String boundName (const juce::String& name);

    /** 0 structure tab, 1 block editor tab, 2 multi-editor tab. */
    int getTabKind() const noexcept { return tabKind; }

    /** The area below the content's top-left: the component without the tab bar. */
    juce::Rectangle<int> getContentArea() const;

    //==============================================================================
    /** Makes an editor a child at that child index (-1: on top) with a fresh component ID, under
        which its resize settings are kept; false when it is a child already. */
    bool addEditorChild (juce::Component& editor, int zOrder);

    /** Takes the node's tab editor out of the children and forgets its settings. */
    void removeEditorChild (NodeID);

    /** The resize settings kept for an editor's component ID (defaults when none are). */
    EditorLimits getEditorLimits (const juce::String& componentId) const;
    bool hasEditorLimits (const juce::String& componentId) const { return editorLimits.count (componentId) > 0; }
    void forgetEditorLimits (const juce::String& componentId) { editorLimits.erase (componentId); }

    //==============================================================================
    /** The "TABS" element of the custom tabs (the caller owns it). */
    std::unique_ptr<juce::XmlElement> createXml();

    /** Appends the custom tabs a "TABS" element describes (tabs of nodes that are gone left out,
        and what ProjectXml::boundTabsXml leaves out) and selects its current tab. Existing custom
        tabs are kept: callers remove them first. */
    void restoreFromXml (const juce::XmlElement& tabs);

    //==============================================================================
    void resized() override;
    void currentTabChanged (int newIndex, const juce::String& newName) override;
    void mouseDown (const juce::MouseEvent&) override;
    void popupMenuClickOnTab (int, const juce::String&) override {}

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    /** While a block editor tab is current: the node's rows without its position and size, then
        the tab's own "Width" and "Height", then a block editor's rows. */
    void getPropertyComponents (juce::Array<juce::PropertyComponent*>&, WithProperties* target) override;
    void propertyChanged (const juce::String& name, const juce::var& value) override;
    void storeValue (const juce::String& name, const juce::var& value) override;
    juce::var fetchValue (const juce::String& name, const juce::var& defaultValue) override;

    /** Whether a drag comes from the block list of the side panel. */
    static bool isBlockListDrag (const SourceDetails&);

    //==============================================================================
    /** Entry i - 1 for custom tab i: the node of a block editor tab, 0 for a multi-editor. */
    juce::Array<NodeID> nodeIds;

    /** The stored editor sizes of block editor tabs, by node. */
    std::unordered_map<NodeID, EditorSize> editorSizes;

private:
    class TabBar;
    struct Content
    {
        juce::Component::SafePointer<juce::Component> component;
        std::unique_ptr<juce::Component> owned;
    };

    TabBar& getBar();

    /** What the tab bar's change runs, in place of juce::TabbedComponent's. */
    void tabChanged (int newIndex, const juce::String& newName);

    /** The content of a restored editor tab, made now that the tab is shown; null when the
        node is gone or gives no editor. */
    juce::Component* createRestoredEditor (int index);

    /** The graph node of the current block editor tab, or null. */
    AudioProcessorGraph::Node* getCurrentTabNode() const;

    /** Whether the properties go to the current tab's node. */
    bool presentsNode() const;

    static bool isEditor (juce::Component*);

    UIRoot& owner;
    std::vector<Content> contents;
    juce::Component::SafePointer<juce::Component> currentContent;
    std::unordered_map<juce::String, EditorLimits> editorLimits;
    int tabKind = structureTab;
    // Tab changes while the tabs are torn down reach nothing.
    bool beingDeleted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TabsComponent)
};

} // namespace brivota
