#pragma once

#include <memory>
#include <optional>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/BlockLayout.h"
#include "editor/ComponentWithProperties.h"
#include "editor/FilterButton.h"
#include "editor/PinComponent.h"
#include "editor/Selectable.h"
#include "engine/AudioProcessorGraph.h"
#include "framework/PropertyComponentsExposer.h"

namespace brivota
{

class GraphHolderDocument;
class InternalPlugin;
class StructurePanel;

/** One graph node on the structure canvas: a coloured box with the block's label, icon, power
    and edit buttons. The user selects, drags, bypasses and collapses ("compact view") the block
    through it, and edits its label, note and colour in its property rows.

    It keeps nothing that must be saved: position, label, note, colour, compact view, bypass and
    level live in the node's properties, written at once. It refers to its node by ID only and
    looks it up each time; while the node is gone (until the next synchronisation removes the
    component) every lookup does nothing and the getters give their defaults.

    Message thread only, except setProperty, which may be called on any thread. */
class ProcessingBlockComponent : public juce::Button::Listener,
                                 public juce::MultiTimer,
                                 public juce::TooltipClient,
                                 public juce::AudioProcessorParameter::Listener,
                                 public Selectable,
                                 public juce::ActionListener,
                                 public PropertyComponentsExposer,
                                 public ComponentWithProperties
{
public:
    using NodeID = AudioProcessorGraph::NodeID;

    /** Widths of label texts from here on are cut for tab names. */
    static constexpr int maximumTabTextWidth = 265;

    ProcessingBlockComponent (StructurePanel& panel, NodeID nodeId);
    ~ProcessingBlockComponent() override;

    //==============================================================================
    AudioProcessorGraph::Node* getNode() const;

    /** The node's processor, found anew; null while the node is missing. */
    juce::AudioProcessor* getProcessor() const;

    /** The processor's name; empty while the node is missing. */
    juce::String getBlockName() const;

    /** Whether the block is a "Send" or a "Receive", which the canvas pairs. */
    bool isSendOrReceive() const;

    /** The node's "displayName", or the block name when it has none. */
    juce::String getDisplayName() const;

    /** Stores the label (the block name for an empty text) unless it is unchanged and not forced. */
    void setDisplayName (const juce::String& text, bool force);

    /** Resizes the block to its label, re-places it, and renames its editor tabs to the label
        text cut to less than maximumTabTextWidth pixels. */
    void labelChanged();

    /** The block's size and the label's place for the current layout; true when the size changed. */
    bool updateSize (bool keepWidth);

    /** Counts the node's ports per kind and side, resizes the block and, when a count changed
        (or when forced), builds its pins anew; otherwise the pins stay as they are, with their
        labels, colours and activity. A "Macro" block's pins come from its port blocks. */
    void updatePins (bool forceRebuild = false);

    /** Gives every pin its bounds and its compact flag for the current layout. */
    void layoutPins();

    /** A "Macro" block's pins from the macro port blocks inside it, in the order audio, MIDI,
        value on each side, numbered from 1; when they are out of date or when forced. Sets the
        Macro's port counts. Nothing for other blocks. */
    void createMacroPins (bool force);

    /** The canvas point where a wire meets the pin of that channel (the visible channel of a
        pin standing for a port inside a macro); (-10000, -10000) when there is none. */
    juce::Point<float> getPinPosition (int channel, bool isInput) const;

    /** The first pin of that side answering to the channel as getPinPosition finds it. */
    PinComponent* findPin (int channel, bool isInput) const;

    /** The pin of that side whose endpoint is that end's node and channel. */
    PinComponent* findPinFor (const AudioProcessorGraph::NodeAndChannel& end, bool isInput) const;

    /** Gives every pin its wired state and colour from the connection entries of its port. */
    void showPinConnections();

    const juce::OwnedArray<PinComponent>& getPins() const noexcept { return pins; }

    /** The channel of a port reference: "a.2" gives 2, "m.0" 4096, "v.3" 8195, "" 8192. */
    static int parsePortReference (const juce::String& reference);

    /** Whether this block's port refresh currently holds processing paused. */
    bool isHoldingPortRefresh() const noexcept { return holdsSuspension; }

    /** Timers: a touch long press, and the bound on how long a port refresh may hold the
        engine paused. */
    enum TimerId { longPressTimer = 0, portRefreshTimer = 1 };

    /** Rebuilds the grey frame and the coloured body of the outline. */
    void buildOutline();

    /** Sets (explicitValue) or toggles compact view; a value equal to the current one changes
        nothing unless forced. */
    void setCompactView (bool compact, bool explicitValue, bool force);

    /** Puts the block inside a macro (null: the top level). A macro that is not a "Macro" block
        or that lies inside this block is refused: the block goes to the top level. */
    void setParentMacro (ProcessingBlockComponent* macro);
    ProcessingBlockComponent* getParentMacro() const noexcept { return parentMacro; }

    /** Bypasses the block, and with a "Macro" block every block inside it, nested ones too. */
    void setBypassed (bool shouldBeBypassed);

    //==============================================================================
    /** Items of the block menu. */
    enum MenuItem
    {
        deleteBlockItem = 1, disconnectItem = 2, toggleBypassItem = 3, toggleCompactItem = 4, renameItem = 5,
        exportItem = 6, noteItem = 7, showAsTabItem = 10, showProgramsItem = 11, showParametersItem = 12,
        showAsWindowItem = 13, configureItem = 14, configureBusesItem = 20
    };

    /** The block menu, shown asynchronously; opened by a right press (with its event, which the
        block keeps for "Configure") or by a long touch (none). Replaces the previous menu. */
    void showPopupMenu (const juce::MouseEvent* opening);

    /** Performs a menu item; nothing while the node is missing (but "Delete" and
        "Disconnect", which act on the selection). */
    void handleMenuResult (int itemId);

    juce::PopupMenu* getMenu() const noexcept { return menu.get(); }

    /** Opens the block's editor in a window or as a tab: where it already is, the same place
        (with warn, a window asked for an editor that has a tab of its own takes it out of the
        tab); a "Macro" block opens its inside; a block with parameters only, the generic
        editor; nothing for a block without any. */
    void showEditor (bool inWindow, bool warn);

    /** Opens one kind of editor (0 own, 1 generic, 2 programs, 3 buses) in a window, or asks for
        a tab: the node joins the document's editors waiting for a tab and the canvas announces
        a change. Where the document refuses (the editor is shown in the other place), the open
        window comes to the front. */
    void openEditor (int windowKind, bool inWindow);

    /** Moves the editor from its window into a tab; nothing when it has a tab of its own. */
    void attachEditorToTab();

    /** Moves the editor from its own tab into a window; refused with a warning while a custom
        tab shows it. */
    void detachEditorToWindow();

    /** The "Rename" dialog for the label. */
    void showRenameDialog();

    /** The "Add/edit a note" dialog for the node's "Note". */
    void showNoteDialog();

    static juce::Colour getBlockColour (const juce::String& category, const juce::String& blockName);

    //==============================================================================
    const NodeID nodeId;

    int midiIns = 0, midiOuts = 0, audioIns = 0, audioOuts = 0, valueIns = 0, valueOuts = 0;
    int getNumIns() const noexcept { return midiIns + audioIns + valueIns; }
    int getNumOuts() const noexcept { return midiOuts + audioOuts + valueOuts; }

    /** A "Macro" block's pins must be rebuilt from the port blocks inside it. */
    bool macroPinsOutOfDate = false;

    bool isCompact() const noexcept { return compact; }
    juce::Colour getDominantColour() const noexcept { return dominantColour; }
    const juce::String& getUuid() const noexcept { return uuid; }
    const juce::PluginDescription& getDescription() const noexcept { return description; }

    /** The processor this component was built for; compared, never called through. */
    const juce::AudioProcessor* getBuiltProcessor() const noexcept { return processor; }

    /** Whether this component was built for that node object and its processor. A node made
        anew under the same ID is another node, even where it took the old one's address. */
    bool isBuiltFor (AudioProcessorGraph::Node&) const;

    /** The label text as the editor tabs get it. */
    const juce::String& getTabText() const noexcept { return tabText; }

    juce::Label& getLabel() noexcept { return label; }
    FilterButton& getPowerButton() noexcept { return *powerButton; }
    FilterButton* getEditButton() noexcept { return editButton.get(); }
    juce::Drawable* getIcon() noexcept { return icon.get(); }
    const juce::Path& getFrame() const noexcept { return frame; }
    const juce::Path& getBody() const noexcept { return body; }

    /** The rules of the current layout. */
    BlockLayout getLayout() const;

    /** The grey frame's colour as paint fills it now: darker while hovered, darker still while
        pressed or selected, translucent while bypassed. */
    juce::Colour getFrameColour() const;

    /** What the frame shows behind the title and the pins now: its colour over the canvas
        where it is translucent. */
    juce::Colour getFrameFill() const;

    /** The ink of the title and the pins on that fill: the canvas's ink where text keeps 4.5:1
        against it, else black or white, whichever stands out more. */
    juce::Colour getInkColour() const;

    /** The label font at the current view's height. */
    juce::Font getLabelFont() const;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    bool hitTest (int x, int y) override;
    void update (bool) override { resized(); }

    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    void buttonClicked (juce::Button*) override;
    void actionListenerCallback (const juce::String& message) override;
    juce::String getTooltip() override;

    void timerCallback (int timerId) override;

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool) override {}

    /** "Name | ID", "Label", "Note", "Colour", then the processor's own rows; all edit the node. */
    void getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target) override;

    /** Off the message thread the whole set is handed to it: the node is found through the
        graph, which only the message thread walks. */
    void setProperty (const juce::String& name, const juce::var& value, bool notify) override;
    void storeValue (const juce::String& name, const juce::var& value) override;
    juce::var fetchValue (const juce::String& name, const juce::var& defaultValue) override;
    void propertyChanged (const juce::String& name, const juce::var& value) override;

private:
    friend class StructurePanel;

    InternalPlugin* getBlock() const;

    /** The label when the block provides its text: "name = text", or the text alone when the
        block says so. False when the block has no provider, or (skipEmptyText) its text is empty. */
    bool composeProvidedLabel (juce::String& result, bool skipEmptyText) const;

    void buildPins (juce::AudioProcessor&);
    void addBlockPins (InternalPlugin&, bool isInput);
    void addProcessorPins (juce::AudioProcessor&, bool isInput);
    void addPin (int channel, int visibleChannel, const juce::String& name, const juce::String& label,
                 bool isInput, int index, bool isMutable);
    void refreshPorts();
    void portsRefreshed();
    void releasePortRefreshHold();

    void onDoubleClick (const juce::MouseEvent&);
    void renameTo (const juce::String& text);
    void setNote (const juce::String& text);
    bool hasEditorOrParameters() const;

    void createIcon();
    void fitIcon();

    /** Gives the title and the pins the ink of the frame's current colour. */
    void applyInk();
    void applyBypass (bool shouldBeBypassed);
    void stopListeningToProcessor();

    StructurePanel& panel;
    GraphHolderDocument& document;
    juce::String uuid;
    juce::Label label;
    juce::AudioProcessor* processor = nullptr;
    juce::WeakReference<WithProperties> builtNode;
    ProcessingBlockComponent* parentMacro = nullptr;
    std::unique_ptr<FilterButton> powerButton, editButton;
    juce::Point<int> dragStart;
    juce::Point<int> positionAtPress;
    juce::Font font;
    std::unique_ptr<juce::Drawable> icon;
    bool compact = false;
    juce::PluginDescription description;
    juce::Path frame, body;
    juce::Colour dominantColour;
    juce::Colour ink;
    juce::String tabText;
    bool movedSinceMouseDown = false;
    juce::OwnedArray<PinComponent> pins;
    bool holdsSuspension = false;
    std::unique_ptr<juce::PopupMenu> menu;

    // The event that opened the menu, for "Configure": the menu's answer comes long after
    // that event's dispatch ended.
    std::optional<juce::MouseEvent> menuEvent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessingBlockComponent)
};

} // namespace brivota
