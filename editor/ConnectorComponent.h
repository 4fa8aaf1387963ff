#pragma once

#include <memory>
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/ComponentWithProperties.h"
#include "editor/Selectable.h"
#include "engine/AudioProcessorGraph.h"
#include "framework/PropertyComponentsExposer.h"

namespace brivota
{

class PinComponent;
class StructurePanel;

/** One wire on the structure canvas: the drawn form of one graph connection from an output pin
    to an input pin. A curve hanging below the blocks (vertical canvas) or a straight band
    (horizontal canvas); MIDI wires are dashed 5 px wide, value wires dashed 3 px, audio wires
    solid 2 px.

    The wire covers the whole canvas but answers the mouse only on a 12-px band along its
    centre line, so that clicks elsewhere reach the blocks and the canvas; where that band
    crosses a pin it does not end at, the pin takes the click. Its outlines are
    built when its ends, kind or tension change, never while painting.

    Its properties "Colour" and "Tension" (shown in the side panel) are written into both graph
    entries of the connection; a new colour also recolours the pins at both ends.

    Its menu deletes it. Pressed and moved, it comes off at the end nearer to the mouse: its
    connection is removed (an undoable step) and the canvas drags the wire by that end, to be
    plugged in elsewhere or dropped.

    Message thread only. */
class ConnectorComponent : public juce::SettableTooltipClient,
                           private juce::Timer,
                           public Selectable,
                           public PropertyComponentsExposer,
                           public ComponentWithProperties
{
public:
    using Connection = AudioProcessorGraph::Connection;
    using NodeAndChannel = AudioProcessorGraph::NodeAndChannel;
    using NodeID = AudioProcessorGraph::NodeID;

    /** The tension property of a new wire: a curve that flattens with distance. */
    static constexpr int defaultTension = 350;

    explicit ConnectorComponent (StructurePanel& panel);
    ~ConnectorComponent() override;

    //==============================================================================
    /** Copies the record and publishes "Tension" and "Colour" (the values the wire already has,
        else the record's), which a new wire thus announces once. */
    void setConnection (const Connection&);
    const Connection& getConnection() const noexcept { return connection; }

    /** Whether this wire shows that connection: same nodes and channels at both ends. */
    bool shows (const Connection&) const noexcept;

    /** Whether the wire ends at that block on the canvas: at either end's shown node. */
    bool touches (NodeID) const noexcept;

    /** Sets one end (an empty end: the end that follows the mouse) and rebuilds the outlines. */
    void setEnd (bool sourceEnd, const NodeAndChannel&);

    /** Where the loose end is (the mouse), with the kind to draw the wire with (-1 keeps it);
        rebuilds the outlines. */
    void moveLooseEnd (juce::Point<float> canvasPoint, int newKind);

    /** The end with node 0, which follows the mouse while the wire is dragged. */
    static bool isLoose (const NodeAndChannel& end) noexcept { return end.nodeID == 0; }

    /** An end made for nothing: node 0, channel 0, no visible end. */
    static NodeAndChannel makeLooseEnd();

    /** Recomputes the bend and rebuilds the outlines when the ends moved (always when forced).
        A kind other than -1 fixes the wire's kind from now on. */
    void update (int kind, bool force);

    /** Copies colour and tension into the connection's two entries in the graph (not an
        undoable edit), then rebuilds the outlines. */
    void writeToGraph();

    /** Where an end meets its pin on the canvas: the pin of the block shown for that end
        (the macro's, for an end inside a macro). The last point when the canvas has no such
        block; (-10000, -10000) when the block has no such pin. */
    juce::Point<float> findEndPoint (bool sourceEnd) const;

    /** The node shown for an end: its visible node when it has one, else its node. */
    static NodeID getShownNode (const NodeAndChannel&) noexcept;

    /** MIDI when either end is MIDI, else value when either is value, else audio. */
    static int deriveKind (const Connection&) noexcept;

    /** The curve's depth for two ends this far apart at this tension field (the negated
        "Tension" property). */
    static int computeBend (int tension, float distance) noexcept;

    int getBend() const noexcept { return bend; }
    int getKind() const noexcept { return kind; }
    juce::Colour getColour() const noexcept { return juce::Colour (connection.colour); }
    const juce::Path& getLinePath() const noexcept { return linePath; }
    const juce::Path& getHitPath() const noexcept { return hitPath; }
    juce::Point<float> getLastSourcePoint() const noexcept { return lastSourcePoint; }
    juce::Point<float> getLastDestinationPoint() const noexcept { return lastDestinationPoint; }

    /** The paint colour: the wire's colour, opaque while selected, else at alpha 145. */
    juce::Colour getPaintColour() const;

    /** An end taken from a mutable pin (set by a wire drag). */
    bool sourceMutable = false, destinationMutable = false;

    /** One end follows the mouse. */
    bool dragging = false;

    //==============================================================================
    void update (bool force) override { update (-1, force); }
    void resized() override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    void propertyChanged (const juce::String& name, const juce::var& value) override;

    /** "Colour" and "Tension". */
    void getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target) override;

    /** The wire's menu, shown asynchronously. */
    void showPopupMenu();
    juce::PopupMenu* getMenu() const noexcept { return menu.get(); }

    /** Menu item IDs. */
    enum MenuItem { deleteConnection = 1 };

private:
    void timerCallback() override;
    void rebuild (int withKind);
    void recolourEndPins();

    /** Takes the end nearer to the mouse off its pin and hands the wire to the canvas's drag. */
    void pickUpEnd (const juce::MouseEvent&);

    /** The pin the wire shows that end at on the canvas (the macro's, for an end inside a
        macro); null without block or pin. */
    PinComponent* findEndPin (const NodeAndChannel& end, bool isInput) const;

    /** Whether the pin at that end of the connection is mutable; false without block or pin. */
    bool isPinMutable (const NodeAndChannel& end, bool isInput) const;

    StructurePanel& panel;
    Connection connection;
    juce::Point<float> lastSourcePoint, lastDestinationPoint;
    juce::Path linePath, hitPath;
    int bend = 200;
    int kind = -1;
    std::unique_ptr<juce::PopupMenu> menu;
    bool publishingConnection = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConnectorComponent)
};

} // namespace brivota
