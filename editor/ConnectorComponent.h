#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/ComponentWithProperties.h"
#include "editor/Selectable.h"
#include "engine/AudioProcessorGraph.h"
#include "framework/PropertyComponentsExposer.h"

namespace brivota
{

class StructurePanel;

/** One wire on the structure canvas: the drawn form of one graph connection from an output pin
    to an input pin. A curve hanging below the blocks (vertical canvas) or a straight band
    (horizontal canvas); MIDI wires are dashed 5 px wide, value wires dashed 3 px, audio wires
    solid 2 px.

    The wire covers the whole canvas but answers the mouse only on a 12-px band along its
    centre line, so that clicks elsewhere reach the blocks and the canvas. Its outlines are
    built when its ends, kind or tension change, never while painting.

    Its properties "Colour" and "Tension" (shown in the side panel) are written into both graph
    entries of the connection; a new colour also recolours the pins at both ends.

    Message thread only. */
class ConnectorComponent : public juce::SettableTooltipClient,
                           public Selectable,
                           public juce::ComponentListener,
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
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    void propertyChanged (const juce::String& name, const juce::var& value) override;

    /** "Colour" and "Tension". */
    void getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target) override;

private:
    void rebuild (int withKind);
    void recolourEndPins();

    StructurePanel& panel;
    Connection connection;
    juce::Point<float> lastSourcePoint, lastDestinationPoint;
    juce::Path linePath, hitPath;
    int bend = 200;
    int kind = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConnectorComponent)
};

} // namespace brivota
