#pragma once

#include <juce_core/juce_core.h>

namespace brivota
{

/** The folder of the installed data shared by all users (click sounds, scripts, examples):
    <install prefix>/share/brivota-tessel, or the folder named by the environment variable
    BRIVOTA_DATA_DIR when it is set (tests and runs from the build tree). Neither created nor
    checked. Both deliverables resolve the same folder. */
juce::File getDataFolder();

/** The base folder of the data each user keeps: $XDG_DATA_HOME, or ~/.local/share when that is
    not set to an absolute path. Not created. */
juce::File getUserDataFolder();

} // namespace brivota
