#include "blocks/midi_generators/MidiGeneratorBlocks.h"

#include "blocks/midi_generators/MIDISendMessage.h"
#include "framework/InternalPluginFormat.h"

namespace brivota
{

void registerMidiGeneratorBlocks (InternalPluginFormat& format)
{
    format.registerBlock<MIDISendMessage>();
}

} // namespace brivota
