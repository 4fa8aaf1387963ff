#pragma once

#include <memory>
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/EditorLimits.h"
#include "app/MultiEditor.h"
#include "editor/ComponentWithProperties.h"
#include "framework/PropertyComponentsExposer.h"

namespace brivota
{

/** The frame of one editor in a multi-editor: a sibling of the editor in the tab component,
    with the editor laid over its bounds. It moves and sizes the editor, draws the edit-mode
    cover, and mirrors its bounds in the node's "X", "Y", "Width" and "Height" (its property
    store is the node's).

    Stages: 1 without an editor, 2 holding one that is not shown (or given back), 3 set up and
    shown. */
class MultiEditor::Shell : public juce::Component,
                           public juce::ComponentListener,
                           public PropertyComponentsExposer,
                           public ComponentWithProperties
{
public:
    class Overlay;
    class GridComponentBoundsConstrainer;

    static constexpr int cornerSize = 24;
    static constexpr int minimumSize = 4;
    /** The largest frame (a 4K screen) painted through a cached image, which holds the whole
        frame: a larger one, as a file may ask for, is painted directly. */
    static constexpr juce::int64 largestBufferedArea = 3840 * 2160;

    /** Whether a component of that size may keep a cached image of itself. */
    static bool fitsABuffer (const juce::Component& c) noexcept
    {
        return (juce::int64) c.getWidth() * c.getHeight() <= largestBufferedArea;
    }

    Shell (MultiEditor&, NodeID, int zOrder);
    ~Shell() override;

    /** Takes the editor (stage 1 only): the editor gets the frame's bounds, or the frame the
        editor's size when it has none yet. */
    void attachEditor (juce::Component& editor);

    /** Shows the editor over the frame in the mode given (stage 2 only); the listener hears of
        the editor's moves and resizes. */
    void completeSetup (juce::ComponentListener* listener, int mode);

    /** Gives the editor back with its own resize settings (stage 3 only). */
    void releaseEditor (juce::ComponentListener* listener);

    void setMode (int newMode, bool force);
    void setSelected (bool shouldBeSelected, bool force);

    /** "EDITORITEM": node, bounds, and the editor's index among the children of the component
        holding the frame (-1 when it is not one). */
    std::unique_ptr<juce::XmlElement> createXml() const;

    void setCaption (const juce::String&);
    const juce::String& getCaption() const noexcept { return caption; }

    void setEditorLimits (const EditorLimits& limits) { editorLimits = limits; }
    const EditorLimits& getEditorLimits() const noexcept { return editorLimits; }

    juce::Component* getContent() const noexcept { return content.getComponent(); }
    bool isSelected() const noexcept { return selected; }
    int getMode() const noexcept { return mode; }
    int getStage() const noexcept { return stage; }
    int getZOrder() const noexcept { return zOrder; }
    bool hasPanelOverlay() const noexcept { return hasOverlay; }
    juce::Colour getColour() const noexcept { return colour; }
    Overlay* getOverlay() const noexcept { return overlay.get(); }
    juce::ResizableCornerComponent* getCorner() const noexcept { return corner.get(); }
    GridComponentBoundsConstrainer& getConstrainer() noexcept { return *constrainer; }

    const NodeID nodeId;

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void moved() override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    /** The node's rows (on this frame's store), the editor's own, "To front" and "To back". */
    void getPropertyComponents (juce::Array<juce::PropertyComponent*>&, WithProperties* target) override;
    void propertyChanged (const juce::String& name, const juce::var& value) override;
    void storeValue (const juce::String& name, const juce::var& value) override;
    juce::var fetchValue (const juce::String& name, const juce::var& defaultValue) override;

private:
    AudioProcessorGraph::Node* getNode() const;

    /** Writes a bound into the node without notification and refreshes the row showing it. */
    void mirrorInNode (const juce::String& name, int value);

    /** The node's current number for a name, or the value given when the node is gone. */
    double currentNumber (const juce::String& name, const juce::var& given);

    juce::Component::SafePointer<juce::Component> content;
    int mode = MultiEditor::lockedMode;
    juce::Colour colour;
    juce::ComponentDragger dragger;
    std::unique_ptr<GridComponentBoundsConstrainer> constrainer;
    MultiEditor& multiEditor;
    bool selected = false;
    bool buffered = true; // wanted; only while the frame fits a buffer
    juce::String caption;
    int stage = 1;
    std::unique_ptr<juce::ResizableCornerComponent> corner;
    std::unique_ptr<Overlay> overlay;
    bool hasOverlay = false;
    const int zOrder;
    EditorLimits editorLimits;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Shell)
};

//==============================================================================
/** The cover of a panel editor in edit mode: a child of the editor, over all of it, whose
    presses go to the frame. */
class MultiEditor::Shell::Overlay : public juce::Component
{
public:
    static constexpr juce::uint8 normalAlpha = 0x38;
    static constexpr juce::uint8 selectedAlpha = 0x78;

    explicit Overlay (Shell&);

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    juce::Colour colour = juce::Colours::white.withAlpha (normalAlpha);
    juce::String caption;

private:
    Shell& shell;
};

//==============================================================================
/** Limits of a frame's moves and resizes, snapping to a 16-pixel grid while the user setting
    "useGrid" is on; Shift held inverts it. */
class MultiEditor::Shell::GridComponentBoundsConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    static constexpr int gridSize = 16;

    explicit GridComponentBoundsConstrainer (juce::ApplicationProperties&);

    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                      const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                      bool isStretchingBottom, bool isStretchingRight) override;

    /** Whether the last check snapped. */
    bool isSnapping() const noexcept { return snapping; }

private:
    juce::ApplicationProperties& properties;
    bool snapping = false;
};

} // namespace brivota
