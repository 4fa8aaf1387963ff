/*
 * Resolves the process's Lua data folder on first use and derives the related paths from it by
 * name alone, so a returned file need not exist.
 */
#include "lua/LuaFolder.h"

#include "framework/DataFolder.h"

namespace brivota
{

LuaFolder::LuaFolder (const juce::File& f)
    : folder (f),
      present (f != juce::File() && f.exists())
{
}

const LuaFolder& LuaFolder::getInstance()
{
    static const LuaFolder instance (getDataFolder().getChildFile ("LUA"));
    return instance;
}

// For a folder "/d/LUA" this is "/d/Libs", beside it and not inside.
juce::File LuaFolder::getLibsFolder() const     { return folder.getSiblingFile ("Libs"); }
juce::File LuaFolder::getExamplesFolder() const { return folder.getChildFile ("examples"); }
juce::File LuaFolder::getDefaultScript() const  { return getExamplesFolder().getChildFile ("generators/default.lua"); }

} // namespace brivota
