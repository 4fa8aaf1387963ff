#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "framework/InternalPlugin.h"

namespace brivota
{

/** A block's channel to its component on the canvas. Sends "refreshLabel", "refreshPorts" and
    "postRefreshPorts" and holds the block's label, ports and mouse hooks.

    The audio thread asks for a label refresh only by setting labelDirty; the global timer
    turns that into one "refreshLabel" on the message thread.

    Blocks whose ports follow a property never change them in the property handler; the
    component (an ActionListener here) does it for them:
    - "refreshPorts": take the text (takePortsText) and call portsHandler with it; a non-empty
      result is the code of the port that replaced the text's port, and the block's wires are
      renumbered from one to the other.
    - "postRefreshPorts" (sent by portsHandler once counts, names and buses are final): rebuild
      the pins, mark the graph's topology changed, and re-pair Sends and Receives when the
      block is one of them. */
class InternalPlugin::CustomActions : public juce::ActionBroadcaster
{
public:
    class GlobalTimer;

    using MouseHook = std::function<void (const juce::MouseEvent&)>;

    explicit CustomActions (InternalPlugin* owner);
    ~CustomActions() override;

    /** Message thread: stores the text and sends "refreshPorts". */
    void refreshPorts (const juce::String& text);

    /** Sends "postRefreshPorts", once the ports are final. */
    void postRefreshPorts();

    /** Returns the stored ports text, clearing it, and gives the pending flag. */
    juce::String takePortsText (bool& pending);

    /** Sets labelDirty; safe on any thread. */
    void markLabelDirty() noexcept { labelDirty.store (1); }

    MouseHook onDoubleClick, onAltDoubleClick, onAltMouseDown, onAltDrag;

    /** The text the block wants on its label. */
    std::function<juce::String()> labelText;

    /** Rebuilds the block's ports from a text; returns the code of a changed port, or "". */
    std::function<juce::String (const juce::String&)> portsHandler;

    bool showNameInLabel = true;

    /** 1 when the label text changed; written on any thread, cleared by the global timer. */
    std::atomic<std::uint8_t> labelDirty { 0 };

    juce::String portsText;
    bool portsPending = false;

    InternalPlugin* const owner;

private:
    JUCE_DECLARE_NON_COPYABLE (CustomActions)
};

} // namespace brivota
