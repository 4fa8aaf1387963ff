#pragma once

namespace brivota
{

class InternalPluginFormat;

/** Registers every block of this layer with the block factory, by display name. */
void registerExpressionBlocks (InternalPluginFormat& format);

} // namespace brivota
