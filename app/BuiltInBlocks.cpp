/*
 * Passes one format object through the register function of each block layer, so a further layer
 * needs its include and its call here.
 */
#include "app/BuiltInBlocks.h"

#include "blocks/curve_monitor/CurveMonitorBlocks.h"
#include "blocks/expression/ExpressionBlocks.h"
#include "blocks/midi_generators/MidiGeneratorBlocks.h"
#include "blocks/midi_transform/MidiTransformBlocks.h"
#include "blocks/panel/PanelBlocks.h"
#include "blocks/values/ValueBlocks.h"
#include "lua/LuaBlocks.h"

namespace brivota
{

void registerBuiltInBlocks (InternalPluginFormat& format)
{
    // The calls run in sequence, so the order of these lines is the order in which the format
    // receives the layers.
    registerMidiTransformBlocks (format);
    registerMidiGeneratorBlocks (format);
    registerValueBlocks (format);
    registerExpressionBlocks (format);
    registerPanelBlocks (format);
    registerCurveMonitorBlocks (format);
    registerLuaBlocks (format);
}

} // namespace brivota
