#pragma once

namespace brivota
{

class InternalPluginFormat;

/** Registers every block of this layer with the block factory, by display name. */
void registerMidiGeneratorBlocks (InternalPluginFormat& format);

} // namespace brivota
