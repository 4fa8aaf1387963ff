#pragma once

#include <map>
#include <memory>
#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/AudioProcessorGraph.h"

namespace brivota
{

class TabsComponent;
class UIRoot;

/** The content of a custom tab that gathers several block editors, each held by a frame
    (Shell), into a panel the user arranges.

    The frames and their editors are children of the tab component, laid over the multi-editor;
    the multi-editor keeps the list of frames, takes their extent as its size, answers the tab's
    "Delete" command and drops, and follows the clicks made inside its editors.

    Two modes: edit (0), where the frames take the mouse, are dragged, resized at their corner,
    selected, and cover their editors (panel editors stay visible under a translucent overlay);
    locked (1), where the frames draw nothing and take no clicks, so the editors work as usual.

    While its tab is not current the multi-editor is detached: its frames have given their
    editors back. Message thread only. */
class MultiEditor : public juce::Component,
                    public juce::ComponentListener,
                    public juce::DragAndDropTarget,
                    public juce::ApplicationCommandTarget,
                    public juce::ChangeBroadcaster,
                    public juce::Timer
{
public:
    class Shell;
    using NodeID = AudioProcessorGraph::NodeID;

    enum Mode
    {
        editMode = 0,
        lockedMode = 1
    };

    static constexpr juce::CommandID deleteCommand = 0x30700;

    /** How often the clicks made inside the editors are looked at. */
    static constexpr int clickTrackingInterval = 333;

    explicit MultiEditor (UIRoot& owner);
    ~MultiEditor() override;

    //==============================================================================
    /** A new frame for the node, added to the tab component at that child index (-1: on top). */
    Shell* createFrame (NodeID, int zOrder);

    /** Shows an editor in the node's frame, made when there is none yet with the editor's size
        centred on the position (never above or left of the origin); the frame is set up in
        this multi-editor's mode and selected. */
    Shell* addEditor (juce::Component& editor, NodeID, juce::Point<int> position);

    /** Deselects the frame, takes its editor back, deletes it and fits the size to the rest. */
    void removeFrame (NodeID);

    /** Deselects every frame, takes their editors back, deletes them; the multi-editor is
        left detached (its tab is closing). */
    void removeAllFrames();

    Shell* findFrame (NodeID) const;

    /** The node of the first selected frame; 0 when none is. */
    NodeID getSelectedNodeId() const;

    /** Deselects every frame of another node. */
    void deselectAllExcept (NodeID);

    /** Tells the menus and the properties view about the selection. */
    void selectionChanged();

    /** Takes the extent of the frames as size (0 x 0 without any). */
    void fitToFrames();

    /** Run when the tab becomes current: frames of nodes gone are dropped, the others get their
        editors from the document and are set up; click tracking starts. */
    void attachEditors (TabsComponent&);

    /** Run when the tab stops being current: every frame gives its editor back. */
    void detachEditors();

    void setMode (int newMode);
    int getMode() const noexcept { return mode; }

    /** Redraws the selected frames and shows the properties of the first of them. */
    void refreshFrames();

    /** Gives each frame the caption of its node from the map (none: empty). */
    void updateEditorNames (const std::map<NodeID, juce::String>& names);

    /** "TAB" with its name and mode, and one "EDITORITEM" per frame. */
    std::unique_ptr<juce::XmlElement> createXml (const juce::String& tabName) const;

    bool isAttached() const noexcept { return attached; }
    const juce::OwnedArray<Shell>& getFrames() const noexcept { return frames; }
    UIRoot& getOwner() noexcept { return owner; }

    //==============================================================================
    void resized() override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void timerCallback() override;

    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>&) override;
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override;
    bool perform (const InvocationInfo&) override;

    bool isInterestedInDragSource (const SourceDetails&) override;

    /** In edit mode, creates the dragged block on the canvas as one undoable edit; once it
        exists, its editor comes into a new frame centred on the drop position (in the tab
        component's coordinates). */
    void itemDropped (const SourceDetails&) override;

private:
    juce::OwnedArray<Shell> frames;
    bool attached = true;
    int mode = editMode;
    UIRoot& owner;
    int lastClickCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiEditor)
};

} // namespace brivota
