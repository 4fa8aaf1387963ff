/*
 * Resolves two base folders afresh on each call, an absolute path in an environment variable
 * winning over a fixed default.
 */
#include "DataFolder.h"

#ifndef BRIVOTA_INSTALL_DATA_DIR
 #define BRIVOTA_INSTALL_DATA_DIR "/usr/local/share/brivota-tessel"
#endif

namespace brivota
{

juce::File getDataFolder()
{
    const auto overridden = juce::SystemStats::getEnvironmentVariable ("BRIVOTA_DATA_DIR", {});
    // A relative value such as "data" is passed over, since juce::File needs an absolute path.
    if (juce::File::isAbsolutePath (overridden))
        return juce::File (overridden);
    return juce::File (BRIVOTA_INSTALL_DATA_DIR);
}

juce::File getUserDataFolder()
{
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    if (juce::File::isAbsolutePath (xdg))
        return juce::File (xdg);
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
}

} // namespace brivota
