#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace brivota
{

class ThumbnailMaker;

/** JUCE's VST3 format that, while the thumbnail maker wants snapshots, loads every plug-in it
    finds in a file and captures its editor. */
class VST3PluginFormatEx : public juce::VST3PluginFormat
{
public:
    explicit VST3PluginFormatEx (ThumbnailMaker&);

    void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>& results,
                              const juce::String& fileOrIdentifier) override;

private:
    ThumbnailMaker& thumbnailMaker;
};

} // namespace brivota
