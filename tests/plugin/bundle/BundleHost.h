#pragma once
// What the minimal JUCE host of the bundle tests needs: where the built bundle is and its one
// description, as JUCE's VST3 format scans it.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace brivota::test
{

inline juce::File tesselBundle() { return juce::File (BRIVOTA_TESSEL_VST3_DIR).getChildFile ("Tessel.vst3"); }

/** Scans the built bundle with the format; fails the test unless it holds exactly one plug-in. */
inline void describeTesselBundle (juce::VST3PluginFormat& format, juce::PluginDescription& description)
{
    ASSERT_TRUE (tesselBundle().isDirectory()) << tesselBundle().getFullPathName();
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, tesselBundle().getFullPathName());
    ASSERT_EQ (found.size(), 1);
    description = *found.getFirst();
}

} // namespace brivota::test
