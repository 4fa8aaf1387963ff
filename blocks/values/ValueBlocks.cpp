/*
 * Hands the format one registration for each block type named below, which is what makes those
 * types known to it. The types travel as template arguments, so every one of them has to be fully
 * declared by the headers included here. Nothing is kept in this code: all the results live in the
 * format passed in.
 */
#include "blocks/values/ValueBlocks.h"

#include "blocks/values/ADSR.h"
#include "blocks/values/Accumulator.h"
#include "blocks/values/ArithmeticBlocks.h"
#include "blocks/values/Clock.h"
#include "blocks/values/AudioToValue.h"
#include "blocks/values/AutoMixer.h"
#include "blocks/values/Buffer.h"
#include "blocks/values/Click.h"
#include "blocks/values/Constant.h"
#include "blocks/values/Distributor.h"
#include "blocks/values/Fun1.h"
#include "blocks/values/Fun2.h"
#include "blocks/values/Gain.h"
#include "blocks/values/Gate.h"
#include "blocks/values/Geiger.h"
#include "blocks/values/Iterator.h"
#include "blocks/values/Macro.h"
#include "blocks/values/MacroPortBlocks.h"
#include "blocks/values/MidiValueBridges.h"
#include "blocks/values/Noise.h"
#include "blocks/values/Random.h"
#include "blocks/values/Readout.h"
#include "blocks/values/Selector.h"
#include "blocks/values/SendReceive.h"
#include "blocks/values/SmoothedValue.h"
#include "blocks/values/Trigger.h"
#include "blocks/values/VariableBlocks.h"
#include "blocks/values/WaveGen.h"
#include "framework/InternalPluginFormat.h"

namespace brivota
{

// A new block needs both its header above and a line here. One header can declare several blocks,
// as VariableBlocks.h does with ReadVariable and WriteVariable, so the registrations outnumber the
// includes.
void registerValueBlocks (InternalPluginFormat& format)
{
    format.registerBlock<MacroInput>();
    format.registerBlock<MacroOutput>();
    format.registerBlock<MacroInputAudio>();
    format.registerBlock<MacroOutputAudio>();
    format.registerBlock<MacroInputValue>();
    format.registerBlock<MacroOutputValue>();
    format.registerBlock<Macro>();
    format.registerBlock<Send>();
    format.registerBlock<Receive>();
    format.registerBlock<ValueAbs>();
    format.registerBlock<Sum>();
    format.registerBlock<Subtract>();
    format.registerBlock<Multiply>();
    format.registerBlock<Divide>();
    format.registerBlock<Const>();
    format.registerBlock<Readout>();
    format.registerBlock<UnpackMIDI>();
    format.registerBlock<PackMIDI>();
    format.registerBlock<MIDITrigger>();
    format.registerBlock<MIDIToGate>(); // by name only: the catalogue does not list it
    // The constructors of these two take a GlobalVariableStore pointer, whereas WaveGen's takes
    // nothing. No store is passed here, so it has to reach the blocks by way of the format, at the
    // time they are made.
    format.registerBlock<ReadVariable>();
    format.registerBlock<WriteVariable>();
    format.registerBlock<ADSR>();
    format.registerBlock<AudioToValue>();
    format.registerBlock<Gain>();
    format.registerBlock<Iterator>();
    format.registerBlock<Accumulator>();
    format.registerBlock<Trigger>();
    format.registerBlock<Random>();
    format.registerBlock<Geiger>();
    format.registerBlock<Fun1>();
    format.registerBlock<Fun2>();
    format.registerBlock<Clock>();
    format.registerBlock<Noise>();
    format.registerBlock<WaveGen>();
    format.registerBlock<SmoothedValue>();
    format.registerBlock<Selector>();
    format.registerBlock<Distributor>();
    format.registerBlock<Gate>();
    // Each variant is a type of its own and needs its own line, since a template argument names
    // exactly one type.
    format.registerBlock<AutoMixer4m>();
    format.registerBlock<AutoMixer4s>();
    format.registerBlock<AutoMixer8m>();
    format.registerBlock<AutoMixer8s>();
    format.registerBlock<AutoMixer16m>();
    format.registerBlock<AutoMixer16s>();
    format.registerBlock<Click>();
    format.registerBlock<Buffer>();
}

} // namespace brivota
