#pragma once

#include <functional>

#include "framework/InternalPlugin.h"

namespace brivota
{

/** The port set a block whose ports follow a property rebuilds to. Audio ports are mono
    buses, one per port, named by the block base ("Input n" / "Output n"). */
struct PortSet
{
    int audioInputs = 0, audioOutputs = 0;
    int midiInputs = 0, midiOutputs = 0;
    int valueInputs = 0, valueOutputs = 0;
};

/** Rebuilds a block's ports to `ports`, on the message thread, for the block's ports handler:
    counts, buses, one own value copy per value input and one own MIDI buffer per MIDI input
    (existing ones kept, new ones reserved as the render path needs) and one last value per value input (kept inputs keep theirs, new
    ones start at 0). Runs under the block's callback lock, which the graph holds while it
    processes a block whose changesPortsWhileWired() is true, so a rebuild reached outside
    the canvas's hold (undo, preset recall, a restore into a live block) never overlaps its
    processing. Then makes room for the new port slots and posts "postRefreshPorts".
    Returns "": no wire is renumbered. `withPorts`, when given, runs under the same lock once
    the counts are set: for what processing reads together with them. */
juce::String rebuildPorts (InternalPlugin& block, const PortSet& ports, const std::function<void()>& withPorts = {});

} // namespace brivota
