#pragma once

namespace brivota
{

class InternalPluginFormat;

/** Registers the blocks of this layer ("LUA Script") with the block factory, by display name. */
void registerLuaBlocks (InternalPluginFormat& format);

} // namespace brivota
