#pragma once

namespace brivota
{

class InternalPluginFormat;

/** Registers the curve and monitor blocks ("MIDI Curve", "MIDI Monitor", "Monitor\\Debugger")
    with the built-in format. */
void registerCurveMonitorBlocks (InternalPluginFormat& format);

} // namespace brivota
