#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "hosting/ThumbnailMaker.h"

namespace brivota
{

/** The main window's plug-in formats, with the thumbnail maker that the formats and the plug-in
    list share and the thumbnails' base folder. */
class HostFormatManager : public juce::AudioPluginFormatManager
{
public:
    ThumbnailMaker thumbnailMaker;
    juce::File thumbnailBaseFolder;
};

} // namespace brivota
