#pragma once
// What the minimal JUCE host of the bundle tests needs: where the built bundle is, its one
// description, as JUCE's VST3 format scans it, and the project inside its state.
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

/** The project inside the host's state of the bundle (the host wraps the plug-in's own state). */
inline juce::String projectText (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock blob;
    instance.getStateInformation (blob);
    const auto hostState = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    if (hostState == nullptr || hostState->getChildByName ("IComponent") == nullptr)
        return {};
    juce::MemoryBlock component;
    component.fromBase64Encoding (hostState->getChildByName ("IComponent")->getAllSubText());
    const auto project = juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
    return project != nullptr ? project->toString() : juce::String();
}

} // namespace brivota::test
