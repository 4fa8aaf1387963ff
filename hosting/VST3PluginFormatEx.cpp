/*
 * Runs JUCE's VST3 scan of a file and then, while the thumbnail maker wants snapshots, loads each
 * plug-in the scan has added and hands those with an editor to takeSnapshot.
 */
#include "hosting/VST3PluginFormatEx.h"
#include "hosting/OffThreadPluginInstance.h"
#include "hosting/ThumbnailMaker.h"

namespace brivota
{

VST3PluginFormatEx::VST3PluginFormatEx (ThumbnailMaker& maker) : thumbnailMaker (maker)
{
}

void VST3PluginFormatEx::findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>& results,
                                              const juce::String& fileOrIdentifier)
{
    // The caller's array may already hold results of earlier files; counting from here keeps them
    // from being captured again.
    const int first = results.size();
    if (fileMightContainThisPluginType (fileOrIdentifier))
        juce::VST3PluginFormat::findAllTypesForFile (results, fileOrIdentifier);

    if (! thumbnailMaker.snapshotsWanted)
        return;

    for (int i = first; i < results.size(); ++i)
    {
        // Made and deleted on the message thread, which this scan thread waits for.
        OffThreadPluginInstance instance (*this, *results[i], 44100.0, 512);
        if (instance.hasEditor())
            thumbnailMaker.takeSnapshot (*instance.get(), false);
    }
}

} // namespace brivota
