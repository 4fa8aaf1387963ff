/*
 * Names each block class as a template argument to the format passed in; a further block needs its
 * own line and include here.
 */
#include "blocks/curve_monitor/CurveMonitorBlocks.h"

#include "blocks/curve_monitor/MidiCurve.h"
#include "blocks/curve_monitor/MidiMonitorPlugin.h"
#include "blocks/curve_monitor/MonitorDebugger.h"
#include "framework/InternalPluginFormat.h"

namespace brivota
{

void registerCurveMonitorBlocks (InternalPluginFormat& format)
{
    format.registerBlock<MidiCurve>();
    format.registerBlock<MidiMonitorPlugin>();
    format.registerBlock<MonitorDebugger>();
}

} // namespace brivota
