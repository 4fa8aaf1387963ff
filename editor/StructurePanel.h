#pragma once

#include <atomic>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/ConnectorComponent.h"
#include "editor/ContentRootLink.h"
#include "editor/SelectedSet.h"
#include "editor/UndoHistory.h"
#include "editor/UndoableAction.h"
#include "engine/GraphHolderDocument.h"

namespace brivota
{

namespace settings { struct BoolKey; }

class MainHostWindow;
class PinComponent;
class ProcessingBlockComponent;

/** What a block creation asks for besides the block: its editor shown in the current custom
    tab, centred on a point there. */
struct NewBlockOptions
{
    bool addToCustomTab = false;
    juce::Point<int> editorPosition;
};

/** The structure canvas: one level of the project's graph (the top level or the inside of one
    "Macro" block) as block components over a grid, inside a scrollable viewport.

    It owns a block component for every node of every level and a wire component for every
    connection, and keeps them in line with the graph (updateComponents); only the blocks of
    the shown level, and the wires whose shown ends both lie on it, are visible. Each level keeps
    its canvas size and scroll position in "panelWidth", "panelHeight", "panelX" and "panelY":
    the document's properties for the top level, the "Macro" node's for a macro level.

    Every structure edit made here (wires added and removed, blocks created and deleted) is
    an undoable step in the canvas's history (getUndoManager), restored from snapshots of the
    whole project. A wire is made by dragging from a pin to another pin; the canvas owns the
    wire being dragged, snaps its loose end to pins the graph would accept, and connects it
    where it is dropped.

    On its empty area a press clears the selection, a drag draws a lasso that selects the
    blocks it touches, a double click goes up one level and a right click (or a long touch)
    opens the block menu. Arrow keys move the selected blocks. Every 100 ms the pins of ports
    that carried events light up.

    Copied blocks stay in the canvas's own clipboard (not the system's) across projects; a
    paste, or a macro file read in, adds them to the shown level as one undoable step. Sends
    and Receives of one label and kind are joined by hidden connections (pairSendReceive).
    Selected blocks are grouped into a new "Macro" block, and a macro dissolved again, by
    toggleMacro.

    Its commands (the Commands enum) are registered with the document's command manager when
    the canvas is made; key presses, menus and the command bar reach them while the canvas is
    the manager's first target, or the focus is inside it.

    Message thread only. */
class StructurePanel : public juce::Component,
                       public juce::ChangeListener,
                       public juce::MultiTimer,
                       public juce::ChangeBroadcaster,
                       public juce::ApplicationCommandTarget
{
public:
    using NodeID = AudioProcessorGraph::NodeID;
    using NodeAndChannel = AudioProcessorGraph::NodeAndChannel;
    using Connection = AudioProcessorGraph::Connection;

    enum Orientation
    {
        vertical = 0,   // pins along the bottom of each block
        horizontal = 1  // inputs left, outputs right
    };

    /** Arguments of updateComponents besides a node ID. */
    static constexpr juce::int64 synchroniseAll = -1;
    static constexpr juce::int64 repaintAllPins = -3;

    class Grid : public juce::Component
    {
    public:
        Grid();
        void paint (juce::Graphics&) override;

        /** The colour of the grid lines over the given look-and-feel. */
        static juce::Colour getLineColour (juce::LookAndFeel&);
    };

    class PanelViewport : public juce::Viewport
    {
    public:
        explicit PanelViewport (StructurePanel&);
        void visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea) override;
        void resized() override;

    private:
        StructurePanel& panel;
    };

    /** The canvas's commands, in the order getAllCommands lists them. */
    enum Commands : juce::CommandID
    {
        undoCommand = 0x30800,
        redoCommand = 0x30900,
        deleteCommand = 0x30700,
        toggleCompactCommand = 0x31000,
        toggleAllCompactCommand = 0x31100,
        allowMultipleWiresCommand = 0x30510,
        showPortsActivityCommand = 0x39100,
        verticalLayoutCommand = 0x30520,
        horizontalLayoutCommand = 0x30530,
        toggleMacroCommand = 0x31300,
        showParentLevelCommand = 0x31400,
        exportMacroCommand = 0x34050,
        importMacroCommand = 0x34000,
        showGuiAsTabCommand = 0x31500,
        showGuiAsWindowCommand = 0x31600,
        copyCommand = 0x30710,
        cutCommand = 0x30720,
        pasteCommand = 0x30730,
        renameCommand = 0x30740,
        showConnectorsCommand = 0x32100
    };

    explicit StructurePanel (GraphHolderDocument&);
    ~StructurePanel() override;

    //==============================================================================
    /** Groups or dissolves, as one undoable step (none when the project did not change):
        - inside a macro, with anything selected: the shown macro is dissolved; what it held
          goes up to the level around it (its macro port blocks too, as pins of that level's
          macro, except on the top level, where they go), is selected there, and that level is
          shown;
        - on the top level, with one "Macro" block selected: that macro is dissolved the same
          way, the wires at its pins go, and its blocks are selected;
        - with other blocks selected: they move into a new "Macro" block at their centre;
          wires between them stay, wires from them to blocks outside go, and Sends and
          Receives are paired again. When the "Macro" block cannot be made the user is told
          so and nothing moves.
        The level label is rewritten in every case. */
    void toggleMacro();

    /** The first selected item, when it is a block, shows its editor in a window or as a tab
        (a "Macro" block opens its level). */
    void showSelectedBlockEditor (bool inWindow);

    /** The state "Toggle all blocks compact view" last set. */
    bool areAllBlocksCompact() const noexcept { return allBlocksCompact; }

    /** Hands the main window to every built-in block; null at shut-down. */
    void setMainHostWindow (MainHostWindow*);
    MainHostWindow* getMainHostWindow() const noexcept { return mainHostWindow; }

    /** Clears the undo history and the selection and tells the listeners; with deleteComponents
        (before another project is loaded) every block component goes too. */
    void clear (bool deleteComponents);

    /** Applies the shown level's stored size and scroll position. */
    void restorePanelLayout();

    /** Shows the inside of a "Macro" block. */
    void showLevel (ProcessingBlockComponent* macro);

    /** Shows the level around the shown macro and selects that macro; nothing at the top. */
    void showParentLevel();

    /** "Top", then " -> " and the label of each macro from the outermost to the shown one. */
    void updateLevelLabel();

    /** Fits the canvas to the shown blocks, never smaller than the visible area. */
    void updatePanelSize();

    /** Brings the components in line with the graph: -1 everything, -3 every pin repainted, a
        node ID that block re-placed and brought to the front with its wires just under it;
        anything else does nothing. Nothing happens before the canvas has a width. */
    void updateComponents (juce::int64 what);

    /** Builds the node's pins anew (after its buses or ports changed) and brings every wire in
        line with the graph: wires the graph no longer has go, the others meet the new pins.
        With node 0 only the wires. */
    void rebuildPinsAndWires (NodeID);

    /** Takes every wire touching the node (at either end, or shown there) out of the selection. */
    void deselectWiresOf (NodeID);

    //==============================================================================
    /** Asks the document to create the block at a canvas position; once the node exists,
        initialiseNewBlock puts it on the level of parentMacro (0: the top level). */
    void createNewPlugin (const juce::PluginDescription&, juce::Point<int> position, NodeID parentMacro,
                          NewBlockOptions options = {});

    /** Gives a node made by createNewPlugin its component on its level and selects it. */
    void initialiseNewBlock (NodeID node, NodeID parentMacro, NewBlockOptions options);

    /** createNewPlugin as one undoable step, on the shown level. An input or output node whose
        device already has a node (the same name) is refused: false, and nothing recorded. */
    bool createNewPluginUndoable (juce::Point<int> position, const juce::PluginDescription&);

    /** createNewPlugin as one undoable step at a random point between 30 % and 90 % of the
        canvas's width and height, on the shown level. */
    bool createNewPluginAtRandomPosition (const juce::PluginDescription&, NewBlockOptions options);

    void selectBlock (NodeID);

    /** Tells the menus and the properties view about the current selection, and starts the
        port-activity display. */
    void selectionChanged();

    /** The document's processing-suspended flag, changed only when it differs; the
        port-activity display stops while processing is suspended and starts again after. */
    void setProcessingSuspended (bool shouldBeSuspended);

    //==============================================================================
    /** Timers: a touch long press on the empty canvas, and the port-activity refresh. */
    enum TimerId { longPressTimer = 0, portsActivityTimer = 1 };

    /** Off: stops the display, turns every processor's activity switch off and darkens every
        pin. On: when the setting "showPortsActivity" allows it, processing is not suspended and
        the display is not running, turns the switches on and refreshes every 100 ms. */
    void updatePortsActivity (bool on);

    bool isShowingPortsActivity() const { return isTimerRunning (portsActivityTimer); }

    /** One pass of the display: every MIDI and value pin shows whether its port carried events
        within the last 100 ms; a macro's pin shows the port block inside it. */
    void refreshPortsActivity();

    /** The canvas menu at a canvas point: the main window's block menu and "Import macro from
        file"; a block chosen there is created at the point, as one undoable step. Nothing
        without a main window above the canvas. */
    void showCanvasMenu (juce::Point<int> canvasPoint);

    juce::PopupMenu* getCanvasMenu() const noexcept { return canvasMenu.get(); }

    /** Where the last press on the empty canvas was. */
    juce::Point<int> getLastMouseDown() const noexcept { return lastMouseDown; }

    bool isLassoActive() const noexcept { return lasso.active; }

    /** The lasso as the selection reads it: from the integer parts of its two corners. */
    juce::Rectangle<int> getLassoBounds() const;

    //==============================================================================
    /** Copies the selected blocks (with everything inside selected macros) and the wires among
        them into the canvas's clipboard, replacing what it held. The clipboard stays when
        another project is opened. */
    void copySelection();

    /** Copies the selection, then deletes it as one undoable step. */
    void cutSelection();

    /** Whether the clipboard holds a fragment to paste. */
    bool canPaste() const noexcept { return clipboard != nullptr; }
    const juce::XmlElement* getClipboard() const noexcept { return clipboard.get(); }

    /** The fragment ("FILTERGRAPH") of the selected blocks, each macro followed by the blocks
        inside it at every depth, with the wires among them. */
    std::unique_ptr<juce::XmlElement> createSelectionXml() const;

    /** The fragment of one block and, for a "Macro" block, everything inside it. */
    std::unique_ptr<juce::XmlElement> createMacroXml (NodeID) const;

    /** Pastes the fragment (the clipboard when none is given) into the shown level as one
        undoable step: fresh IDs, the new blocks selected and their centre moved onto the last
        point pressed on the empty canvas. Blocks that could not be created are named in an
        alert. Returns whether anything was pasted. */
    bool pasteXml (const juce::XmlElement* fragment = nullptr);

    /** What each perform of a paste does (a redo pastes again); returns whether blocks came. */
    bool insertGraphXml (const juce::XmlElement& fragment);

    /** Asks for a ".tqw" file and pastes it. */
    void importMacro();

    /** Asks for a file name and writes the macro (0: the one selected "Macro" block) to it, as
        the macro is now; nothing without such a macro. */
    void exportMacro (NodeID macro = 0);

    /** The "Macro" block when it is the only selected block (the wires a selected block
        brings along do not count); 0 otherwise. */
    NodeID getSelectedMacro() const;

    /** Reads a macro file and pastes it: a file that cannot be read, is not XML, declares a
        document type or has another root than "FILTERGRAPH" changes nothing and is refused
        with an alert naming the file and the reason. */
    juce::Result importMacroFile (const juce::File&);

    /** Writes a fragment as a macro file through a temporary file; ".tqw" is added to a name
        without it. A failure leaves any file there as it was and is shown in an alert naming
        the file and the reason. */
    juce::Result exportMacroFile (const juce::XmlElement& fragment, juce::File);

    /** The dialog of the last import or export; null before the first. */
    juce::FileChooser* getFileChooser() const noexcept { return fileChooser.get(); }

    /** Whether import and export ask through the desktop's own file dialog (when it has one)
        rather than the program's. */
    void setUseNativeFileDialogs (bool useNative) noexcept { nativeFileDialogs = useNative; }

    /** Alerts about macro files and pasted blocks; without it they are shown in an alert box
        over the canvas. */
    std::function<void (const juce::String& title, const juce::String& message)> onAlert;

    //==============================================================================
    /** Throws away every hidden connection and links every "Send" to every "Receive" of the
        same "displayName" and "SignalType", on every level. Not undoable by itself: edits
        that change names, kinds or blocks call it. During a synchronisation the requests are
        gathered and carried out once at its end. */
    void pairSendReceive();

    /** Hidden links made by the last pairing. */
    int getNumPairedLinks() const noexcept { return pairedLinks; }

    //==============================================================================
    /** A block starts rebuilding its ports: processing pauses until every block that holds the
        pause has finished. Returns whether the caller takes a hold now (never a second one, and
        none while the user has paused processing). */
    bool pauseForPortRefresh (bool callerHolds);

    /** Gives back one hold; the last one resumes processing. */
    void endPortRefresh();

    /** Holds on processing taken by port refreshes and not given back yet. */
    int getPendingPortRefreshes() const noexcept { return pendingPortRefreshes.load(); }

    /** How long a port refresh may keep processing paused before it is given up. */
    int getPortRefreshTimeout() const noexcept { return portRefreshTimeoutMs; }
    void setPortRefreshTimeout (int milliseconds) noexcept { portRefreshTimeoutMs = milliseconds; }

    /** Tells every built-in block, in graph order, that a project has finished loading. */
    void notifyProjectLoaded();

    ProcessingBlockComponent* findBlock (NodeID) const;
    juce::Array<NodeID> getSelectedBlockIds() const;

    /** The centre of the selected blocks' stored positions; the canvas's centre without any. */
    juce::Point<int> getSelectionCentre() const;

    //==============================================================================
    /** Starts dragging a wire: a new one from a pin, or one whose end was taken off its pin
        (the event's component). One of the two ends is loose (node 0); the mutable flags say
        whether each end comes from a mutable pin. */
    void beginConnectorDrag (const NodeAndChannel& source, const NodeAndChannel& destination,
                             bool sourceMutable, bool destinationMutable, const juce::MouseEvent&);

    /** Moves the dragged wire's loose end to the mouse, snapped to a pin the graph would accept
        there. */
    void dragConnector (const juce::MouseEvent&);

    /** Ends the drag: over a pin of the other direction that the graph accepts, the wire's
        connection is added (an undoable step); anywhere else the wire goes. */
    void endDraggingConnector (const juce::MouseEvent&);

    /** The visible pin at a canvas point, searching the blocks in order. */
    PinComponent* findPinAt (juce::Point<float> canvasPoint) const;

    /** Where a loose end over that pin is drawn. */
    juce::Point<float> getSnapPoint (const PinComponent&) const;

    ConnectorComponent* getDraggedConnector() const noexcept { return draggedConnector.get(); }

    /** The colour of a new wire from a block of that colour: a lighter shade of it. */
    static juce::Colour getNewWireColour (juce::Colour blockColour) noexcept { return blockColour.brighter (0.4f); }

    /** The tension field of a new wire (its "Tension" shows the default). */
    static constexpr int newWireTension = -ConnectorComponent::defaultTension;

    //==============================================================================
    /** Whether the graph would take the connection: with mutable ends, two distinct nodes and
        ports of some kind; otherwise ports of one kind; a second equal wire only when several
        wires per port are allowed. */
    bool canAddConnection (const Connection&) const;

    /** Adds the connection as one undoable step. False, and nothing recorded, when the graph
        refuses it. */
    bool addConnection (const Connection&);

    /** Removes the connection as one undoable step and tells its end blocks that their ports
        were disconnected. False, and nothing recorded, when there is no such connection. */
    bool removeConnection (const Connection&);

    /** Removes the connections of the selected wires as one undoable step. */
    bool deleteSelectedConnections();

    /** Deletes the selected wires and then the selected blocks, as one undoable step. */
    void deleteSelection();

    /** The connections of the selected wires, in selection order. */
    juce::Array<Connection> getSelectedConnections() const;

    /** The graph channel of the block's pin with that number (its place in the block's pins);
        -1 when there is no such block or pin. */
    int getPinChannel (NodeID, int pinNumber) const;

    /** Deletes one item: a block through removeBlock; a wire's connection leaves the graph (its
        component goes with the next synchronisation). The item is deselected. Returns whether
        the graph changed. Not an undoable step by itself. */
    bool deleteItem (Selectable*);

    /** Removes a node: a "Macro" block is emptied first, from the innermost level out; the
        node is noted as removed in the document, the canvas's listeners hear of it at once,
        its editors close and the graph lets it go. False when there is no such node. */
    bool removeBlock (NodeID);

    //==============================================================================
    /** The node ID of the shown macro level; 0 at the top level. */
    juce::int64 getShownLevelId() const noexcept;

    /** Shows the level of that "Macro" node (the top level for 0, or when it is gone), unless
        it is already shown. */
    void returnToLevel (juce::int64 levelId);

    /** Brings the project back to a snapshot (undo and redo): the selection goes, the graph
        follows the XML in place, every pin repaints, and the document is changed. */
    void restoreProject (const juce::XmlElement& projectXml);

    /** What every undoable edit ends with: menus, canvas size, and a changed document when
        the edit changed something. */
    void finishEdit (bool changedSomething);

    //==============================================================================
    GraphHolderDocument& getDocument() noexcept { return document; }
    SelectedSet& getSelection() noexcept { return selection; }
    UndoHistory& getUndoManager() noexcept { return undoManager; }
    PanelViewport& getViewport() noexcept { return viewport; }
    Grid& getGrid() noexcept { return grid; }
    juce::Label& getLevelLabel() noexcept { return levelLabel; }
    const juce::OwnedArray<ProcessingBlockComponent>& getBlocks() const noexcept { return blocks; }
    const juce::OwnedArray<ConnectorComponent>& getConnectors() const noexcept { return connectors; }

    /** The wire showing that connection (same nodes and channels), or null. */
    ConnectorComponent* findConnector (const AudioProcessorGraph::Connection&) const;

    /** The "Macro" block whose inside is shown; null at the top level. */
    ProcessingBlockComponent* getShownLevel() const noexcept { return shownLevel; }

    int getOrientation() const noexcept { return orientation; }
    bool isHorizontal() const noexcept { return orientation == horizontal; }

    bool getAllowMultipleWires() const noexcept { return allowMultipleWires; }
    void setAllowMultipleWires (bool allow) noexcept { allowMultipleWires = allow; }
    bool getShowConnectors() const noexcept { return showConnectors; }
    void setShowConnectors (bool show) noexcept { showConnectors = show; }

    /** The user settings (the document's application properties); null when none can be opened. */
    juce::PropertiesFile* getUserSettings() const;

    /** Whether dragged blocks snap to the grid (the user setting "useGrid"). */
    bool isGridOn() const;

    /** The content root above the canvas, or null. */
    ContentRootLink* findContentRoot() const;

    //==============================================================================
    void resized() override;
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void timerCallback (int timerId) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** The first command target among the parent components. */
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>&) override;
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override;

    /** Runs one of the canvas's commands; a disabled one does nothing. True for the canvas's
        commands, whatever they did; the menus are told after each. */
    bool perform (const InvocationInfo&) override;

    /** Taken while pins are rebuilt or their activity is read. */
    juce::CriticalSection activityLock;

private:
    friend class ProcessingBlockComponent;

    void synchroniseAllComponents();

    /** The component of a node just added to the graph (a synchronisation may have made it
        already). */
    ProcessingBlockComponent* componentForNewNode (AudioProcessorGraph::Node&);

    /** Moves every block inside the macro to the level given (null: the top level) and
        returns them; its macro port blocks are removed instead when that is the top level. */
    juce::Array<ProcessingBlockComponent*> moveInsideUp (ProcessingBlockComponent& macro, ProcessingBlockComponent* level);

    /** Removes a dissolved macro's node and the wires that were shown at its pins. */
    void removeDissolvedMacro (NodeID);

    /** The grouping step of toggleMacro; false when the macro could not be made. */
    bool groupSelection();

    /** Orientation as the menus show it: the project's when it has one, else the setting's. */
    int getStoredOrientation() const;
    void setOrientation (int);

    /** Deletes every block component and builds them again, on the same level. */
    void rebuildAllBlocks();

    /** Stores the negation of a setting and saves the file; false (and nothing stored) when
        the settings cannot be opened. */
    bool toggleSetting (const settings::BoolKey&, bool currentValue, bool& newValue);

    /** A new Send or Receive takes the label and kind of the latest one, else "Tp". */
    void nameNewTeleport (ProcessingBlockComponent&);
    /** A block's ID, then, for a "Macro", those inside it, depth first in blocks order. */
    void collectWithInside (NodeID, juce::Array<NodeID>&) const;
    void showAlert (const juce::String& title, const juce::String& message);
    void handleCanvasMenuResult (int result, juce::Point<int> canvasPoint);
    void dragLasso (juce::Point<float> end);
    bool isPortsActivitySettingOn() const;
    void setActivitySwitches (bool on);
    bool deleteConnections (const juce::Array<Connection>&);
    bool deleteBlocks (const juce::Array<NodeID>&);

    /** Tells the canvas's listeners now, instead of with the pending change message. */
    void announceNow();
    void synchroniseWires();
    void tellPortDisconnected (const AudioProcessorGraph::NodeAndChannel&, bool isInput);
    void placeBlockOnTop (NodeID);
    /** The same as placeBlockOnTop for each block in turn, in time linear in the canvas: for
        blocks just made (a paste), which are not under the mouse nor have the focus. */
    void placeBlocksOnTop (const juce::Array<NodeID>&);
    ProcessingBlockComponent* addBlockComponent (NodeID);
    void removeBlockAt (int index);
    /** removeBlockAt for each block listed, in one pass over the blocks and the children. */
    void removeBlocks (const std::unordered_set<juce::Component*>&);
    /** Takes the listed children out of the canvas in one pass. */
    void detachChildren (const std::unordered_set<juce::Component*>&);
    /** Deletes the listed items (detached first), the others keeping their order. */
    template <typename Item>
    static void deleteListed (juce::OwnedArray<Item>&, const std::unordered_set<juce::Component*>&);
    void updateNesting();

    /** Whether a block may sit inside the given macro: a "Macro" block that does not lie inside
        the block itself. */
    bool canHold (const ProcessingBlockComponent& macro, const ProcessingBlockComponent& block) const;

    void readOrientation();
    void applyLevelLayout (juce::Point<int> fallbackSize);
    juce::var getLevelProperty (const juce::String& name) const;
    void setLevelProperty (const juce::String& name, const juce::var& value);

    /** Reprepares every processor with the device's rate and block size, with processing
        suspended meanwhile. */
    void prepareProcessorsFor (const juce::AudioDeviceManager::AudioDeviceSetup&);

    Grid grid;
    GraphHolderDocument& document;
    UndoHistory undoManager;
    ProcessingBlockComponent* shownLevel = nullptr;
    bool allowMultipleWires = false;
    MainHostWindow* mainHostWindow = nullptr;
    int orientation = vertical;
    bool showConnectors = true;
    PanelViewport viewport { *this };
    SelectedSet selection { *this };
    juce::OwnedArray<ProcessingBlockComponent> blocks;
    std::unordered_map<NodeID, ProcessingBlockComponent*> blocksById;
    juce::OwnedArray<ConnectorComponent> connectors;
    std::unique_ptr<ConnectorComponent> draggedConnector;
    juce::Label levelLabel;
    juce::Array<NodeID> macrosBeingEmptied;
    std::atomic<int> pendingPortRefreshes { 0 };
    int portRefreshTimeoutMs = 5000;

    bool allBlocksCompact = false;

    juce::Point<int> lastMouseDown, longPressPoint;
    struct Lasso
    {
        bool active = false;
        juce::Point<float> start, end;
    } lasso;
    std::unique_ptr<juce::PopupMenu> canvasMenu;

    std::unique_ptr<juce::XmlElement> clipboard;
    std::unique_ptr<juce::FileChooser> fileChooser;
    bool nativeFileDialogs = true;
    juce::StringArray pasteLeftOut;
    int pairingHeld = 0, pairedLinks = 0;
    bool pairingAsked = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StructurePanel)
};

} // namespace brivota
