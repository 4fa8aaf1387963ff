#pragma once

#include <cstdlib>
#include <unistd.h>
#include <juce_core/juce_core.h>

namespace brivota::test
{

// The program finds its Lua folder in its data folder: the script tests of the program hand it
// the build tree's Lua folder, alone (the rest of the data folder stays absent, as for every test
// here). Set once, before anything runs, so that the process's Lua folder is the same whatever
// runs first.
inline const bool buildLuaFolderGiven = []
{
    const auto data = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("brivota-app-gui-data-" + juce::String ((int) ::getpid()));
    data.createDirectory();
    juce::File (BRIVOTA_BUILD_DATA_DIR).getChildFile ("LUA").createSymbolicLink (data.getChildFile ("LUA"), true);
    ::setenv ("BRIVOTA_DATA_DIR", data.getFullPathName().toRawUTF8(), 1);
    static const juce::File kept (data);
    std::atexit ([] { kept.deleteRecursively(); });
    return true;
}();

} // namespace brivota::test
