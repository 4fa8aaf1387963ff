/*
 * Hands eleven block types to the format it is given, one template call per type. The concrete
 * block headers meet here, so a further block of this layer needs both its include and its call in
 * this list.
 */
#include "blocks/midi_generators/MidiGeneratorBlocks.h"

#include "blocks/midi_generators/MIDIClock.h"
#include "blocks/midi_generators/MIDIController.h"
#include "blocks/midi_generators/MIDIKeyboard.h"
#include "blocks/midi_generators/MIDINRPN.h"
#include "blocks/midi_generators/MIDIPlayer.h"
#include "blocks/midi_generators/MIDIProgram.h"
#include "blocks/midi_generators/MIDIRandomGenerator.h"
#include "blocks/midi_generators/MIDISendMessage.h"
#include "blocks/midi_generators/MIDISysEx.h"
#include "blocks/midi_generators/MIDITransport.h"
#include "blocks/midi_generators/TimeDisplay.h"
#include "framework/InternalPluginFormat.h"

namespace brivota
{

// The matching header only forward declares InternalPluginFormat, so callers need none of the
// block headers; the calls below need the full class.
void registerMidiGeneratorBlocks (InternalPluginFormat& format)
{
    format.registerBlock<MIDISendMessage>();
    format.registerBlock<MIDIProgram>();
    format.registerBlock<MIDINRPN>();
    format.registerBlock<MIDIKeyboard>();
    format.registerBlock<MIDIController>();
    format.registerBlock<MIDISysEx>();
    format.registerBlock<MIDIClock>();
    format.registerBlock<MIDIPlayer>();
    format.registerBlock<MIDIRandomGenerator>();
    format.registerBlock<MIDITransport>();
    format.registerBlock<TimeDisplay>();
}

} // namespace brivota
