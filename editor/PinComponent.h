#pragma once

#include <memory>
#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/AudioProcessorGraph.h"

namespace brivota
{

class StructurePanel;

/** One port of a block on the structure canvas: a small child of the block component that
    draws the port's kind and direction, its label, whether it is wired and whether it carries
    events, and opens the port's menu ("Rename port", "Set default name", "Add/edit a note").

    The port's label and note live in the node named by the endpoint, under
    ("In" | "Out") + "Pin." + index + "." + ("Label" | "Note"); for a macro's pin that node is
    the macro port block inside it. The pin itself keeps nothing that must be saved.

    A left press starts a wire from the pin (refused on a wired port unless several wires per
    port are allowed); the canvas drags it and connects it where it is dropped.

    Message thread only. */
class PinComponent : public juce::Component,
                     public juce::SettableTooltipClient,
                     private juce::Timer
{
public:
    using NodeAndChannel = AudioProcessorGraph::NodeAndChannel;
    using NodeID = AudioProcessorGraph::NodeID;

    /** index: the pin's number on its side; for a built-in block its port position. */
    PinComponent (StructurePanel& panel, const NodeAndChannel& endpoint, bool isInput, int index, bool isMutable);
    ~PinComponent() override;

    //==============================================================================
    /** Stores the wired state; the pin takes the wire's colour while connected, the canvas's
        ink otherwise. */
    void setConnected (bool connected, juce::Colour wireColour);
    bool isConnected() const noexcept { return connected; }
    juce::Colour getColour() const noexcept { return colour; }

    /** Drawn small (compact view); repaints when it changes. */
    void setCompact (bool shouldBeCompact);
    bool isCompact() const noexcept { return compact; }

    /** The port's activity as shown; repaints when it changes. */
    void setActive (bool shouldBeActive);
    bool isActive() const noexcept { return endpoint.pinLit; }

    const NodeAndChannel& getEndpoint() const noexcept { return endpoint; }

    /** The channel, or the visible channel when the channel is negative. */
    int getEffectiveChannel() const noexcept { return endpoint.channel >= 0 ? endpoint.channel : endpoint.visibleChannel; }

    /** The channel this pin answers to on its block: the visible one for a pin that stands for
        a port inside a macro. */
    int getShownChannel() const noexcept { return endpoint.visibleNodeID != 0 ? endpoint.visibleChannel : endpoint.channel; }

    int getKind() const noexcept { return AudioProcessorGraph::getChannelKind (getEffectiveChannel()); }
    bool isMidi() const noexcept { return getKind() == AudioProcessorGraph::midiChannelBase; }
    bool isValue() const noexcept { return getKind() == AudioProcessorGraph::valueChannelBase; }
    bool isAudio() const noexcept { return getKind() == 0; }

    /** The node that holds the port's label and note, or null when it is gone. */
    AudioProcessorGraph::Node* getNode() const;

    /** The label property, or the default label when the node has none. */
    juce::String getLabel() const;
    juce::String getNote() const;
    const juce::String& getDefaultLabel() const noexcept { return defaultLabel; }
    juce::String getLabelKey() const { return propertyPrefix + "Label"; }
    juce::String getNoteKey() const { return propertyPrefix + "Note"; }

    /** For an audio pin of a hosted plug-in or I/O node: the bus holding its channel. */
    int getBusIndex() const noexcept { return busIndex; }

    /** Whether the port carries a wire (hidden links included), as the graph has it. */
    bool isWired() const;

    /** Rebuilds the tooltip from the label and the note. */
    void refreshTooltip();

    /** The port menu, shown asynchronously. */
    void showPopupMenu();
    juce::PopupMenu* getMenu() const noexcept { return menu.get(); }

    /** The fill of the shape in the current state: while not lit, the wire's colour darkened,
        or the ink of the block's frame while unconnected. */
    juce::Colour getFillColour() const;

    /** The ink of the block's frame as it is now (the canvas's ink outside a block). */
    juce::Colour getInk() const;

    /** The label's colour: the ink, or while connected the wire's colour darkened where that
        reads on the frame (4.5:1). */
    juce::Colour getLabelColour() const;

    /** The shape as paint fills it, in the pin's coordinates. */
    juce::Path getShape() const;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    const bool isInput;
    const int index;
    const bool isMutable;

    /** Menu item IDs. */
    enum MenuItem { renamePort = 1, setDefaultName = 2, addNote = 3 };

private:
    void timerCallback() override;
    void handleMenuResult (int result);
    void rename (const juce::String& text);
    void setNote (const juce::String& text);
    juce::String makeTooltipBase (AudioProcessorGraph::Node&) const;

    juce::Font font;
    StructurePanel& panel;
    NodeAndChannel endpoint;
    int busIndex = 0;
    bool compact = false;
    bool connected = false;
    std::unique_ptr<juce::PopupMenu> menu;
    juce::String defaultLabel;
    juce::String tooltipBase;
    juce::String propertyPrefix;
    juce::Colour colour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PinComponent)
};

} // namespace brivota
