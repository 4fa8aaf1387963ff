#pragma once

#include <juce_core/juce_core.h>

namespace brivota
{

/** Where the Lua data lives: the data folder's child "LUA" (default scripts and examples, the
    console module, syntax themes, key mappings, the scripting reference). Both deliverables
    resolve the same folder; the build tree holds a copy (share/brivota-tessel/LUA).

    Whether it exists is taken once, when the object is made. */
class LuaFolder
{
public:
    /** A folder of its own (tests). */
    explicit LuaFolder (const juce::File& folder);

    /** The process's folder: getDataFolder() / "LUA", made on first use. */
    static const LuaFolder& getInstance();

    const juce::File& getFolder() const noexcept { return folder; }
    bool exists() const noexcept { return present; }

    /** Sibling "Libs". */
    juce::File getLibsFolder() const;
    /** Child "examples": the sample scripts, with the default one in "generators/default.lua". */
    juce::File getExamplesFolder() const;
    juce::File getDefaultScript() const;

private:
    const juce::File folder;
    const bool present;
};

} // namespace brivota
