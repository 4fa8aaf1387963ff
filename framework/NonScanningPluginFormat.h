#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace brivota
{

/** A plug-in format whose plug-ins are not found in files on disk: there is nothing to scan or
    search, an identifier is its own name, and what it lists never needs a rescan, always still
    exists and is created without the message thread's help. The built-in blocks' format and
    the stand-in formats of the tests and fuzz targets are such formats; they add their name
    and how they create an instance. */
class NonScanningPluginFormat : public juce::AudioPluginFormat
{
public:
    void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>&, const juce::String&) override {}
    bool fileMightContainThisPluginType (const juce::String&) override { return true; }
    juce::String getNameOfPluginFromIdentifier (const juce::String& fileOrIdentifier) override { return fileOrIdentifier; }
    bool pluginNeedsRescanning (const juce::PluginDescription&) override { return false; }
    bool doesPluginStillExist (const juce::PluginDescription&) override { return true; }
    bool canScanForPlugins() const override { return false; }
    bool isTrivialToScan() const override { return true; }
    juce::StringArray searchPathsForPlugins (const juce::FileSearchPath&, bool, bool) override { return {}; }
    juce::FileSearchPath getDefaultLocationsToSearch() override { return {}; }
    bool requiresUnblockedMessageThreadDuringCreation (const juce::PluginDescription&) const override { return false; }
};

} // namespace brivota
