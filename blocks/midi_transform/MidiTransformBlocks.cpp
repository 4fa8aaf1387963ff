/*
 * Makes the MIDI transform blocks known to the plugin format, one registerBlock call per type. The
 * types are passed as template arguments and no instance is handed over, so each must be declared
 * by one of the headers included here. A further block therefore needs both its header above and
 * its own call in registerMidiTransformBlocks.
 */
#include "blocks/midi_transform/MidiTransformBlocks.h"

#include "blocks/midi_transform/MIDIBuffer.h"
#include "blocks/midi_transform/MIDIChFilter.h"
#include "blocks/midi_transform/MIDIChModifier.h"
#include "blocks/midi_transform/MIDIChSplitter.h"
#include "blocks/midi_transform/MIDIDelay.h"
#include "blocks/midi_transform/MIDIGate.h"
#include "blocks/midi_transform/MIDIMap.h"
#include "blocks/midi_transform/MIDIMerger.h"
#include "blocks/midi_transform/MIDINotesFilter.h"
#include "blocks/midi_transform/MIDIPatchbay.h"
#include "blocks/midi_transform/MIDIRecall.h"
#include "blocks/midi_transform/MIDISplitter.h"
#include "blocks/midi_transform/MIDISwitch.h"
#include "blocks/midi_transform/MIDITransposer.h"
#include "blocks/midi_transform/MIDITypeFilter.h"
#include "blocks/midi_transform/MIDIVelocityAmp.h"
#include "blocks/midi_transform/MIDIZones.h"
#include "framework/InternalPluginFormat.h"

namespace brivota
{

void registerMidiTransformBlocks (InternalPluginFormat& format)
{
    // The 2, 4 and 8 variants are distinct types, so each is registered by itself; registering one
    // does not bring in the others.
    format.registerBlock<MIDIMerger2>();
    format.registerBlock<MIDIMerger4>();
    format.registerBlock<MIDIMerger8>();
    format.registerBlock<MIDISplitter2>();
    format.registerBlock<MIDISplitter4>();
    format.registerBlock<MIDISplitter8>();
    format.registerBlock<MIDITransposerUp>();
    format.registerBlock<MIDITransposerDown>();
    format.registerBlock<MIDIChModifier>();
    format.registerBlock<MIDIChFilter>();
    format.registerBlock<MIDIChSplitter>();
    format.registerBlock<MIDIZones>();
    format.registerBlock<MIDINotesFilter>();
    format.registerBlock<MIDITypeFilter>();
    format.registerBlock<MIDIVelocityAmp>();
    format.registerBlock<MIDIDelay>();
    format.registerBlock<MIDIBuffer>();
    // As with the mergers and splitters, one call covers one variant only.
    format.registerBlock<MIDIPatchbay4>();
    format.registerBlock<MIDIPatchbay8>();
    format.registerBlock<Switch1_2>();
    format.registerBlock<Switch2_1>();
    format.registerBlock<MIDIGate>();
    format.registerBlock<MIDIMap>();
    format.registerBlock<MIDIRecall>();
}

} // namespace brivota
