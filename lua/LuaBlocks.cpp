/*
 * Makes LuaScriptProcessor available to the plugin format by registering its type there.
 */
#include "lua/LuaBlocks.h"

#include "framework/InternalPluginFormat.h"
#include "lua/LuaScriptProcessor.h"

namespace brivota
{

void registerLuaBlocks (InternalPluginFormat& format)
{
    format.registerBlock<LuaScriptProcessor>();
}

} // namespace brivota
