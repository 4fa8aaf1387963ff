#pragma once

#include <juce_core/juce_core.h>

namespace brivota
{

/** Opens a folder in the desktop's file browser (xdg-open). The path is handed over as one
    argument, never through a shell, so no character of a folder's name can change the command.
    Returns whether the opener could be started. */
bool openFolderInFileBrowser (const juce::File& folder);

} // namespace brivota
