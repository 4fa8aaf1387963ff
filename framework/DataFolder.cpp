#include "DataFolder.h"

#ifndef BRIVOTA_INSTALL_DATA_DIR
 #define BRIVOTA_INSTALL_DATA_DIR "/usr/local/share/brivota-tessel"
#endif

namespace brivota
{

juce::File getDataFolder()
{
    const auto overridden = juce::SystemStats::getEnvironmentVariable ("BRIVOTA_DATA_DIR", {});
    if (juce::File::isAbsolutePath (overridden))
        return juce::File (overridden);
    return juce::File (BRIVOTA_INSTALL_DATA_DIR);
}

} // namespace brivota
