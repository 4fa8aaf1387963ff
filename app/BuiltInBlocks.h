#pragma once

namespace brivota
{

class InternalPluginFormat;

/** Registers the blocks of every block layer (MIDI transformation, generators, values,
    expressions, panels, curve and monitor, Lua) with the built-in format, in the Blocks menu's order. */
void registerBuiltInBlocks (InternalPluginFormat& format);

} // namespace brivota
