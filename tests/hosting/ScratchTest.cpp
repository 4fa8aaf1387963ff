/*
 * Runs the test instrument's second output bus through switching off, repeated prepare and release
 * cycles and layout queries, printing its answers to stderr for reading by eye. The order matters,
 * because a printed answer reflects the calls made before it on the same instance.
 */
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include "plugins/TestPlugins.h"
using namespace brivota::test;
TEST (Scratch, Enable)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, plugins::instrument().getFullPathName());
    juce::String error;
    auto synth = format.createInstanceFromDescription (*found[0], 44100.0, 512, error);
    auto* aux = synth->getBus (false, 1);
    synth->prepareToPlay (44100, 512);
    synth->releaseResources();
    // The bus changes only after releaseResources, so the channel count never shifts under a
    // prepared plug-in.
    std::cerr << "disable " << aux->setCurrentLayout (juce::AudioChannelSet::disabled()) << "\n";
    synth->setRateAndBufferSizeDetails (44100, 512);
    synth->prepareToPlay (44100, 512);
    synth->releaseResources();
    std::cerr << "A stereo supported " << aux->isLayoutSupported (juce::AudioChannelSet::stereo()) << "\n";
    synth->prepareToPlay (44100, 512);
    synth->prepareToPlay (44100, 512);
    synth->releaseResources();
    // The returned sets are dropped; what counts is whether asking for 1 to 35 channels alters the
    // stereo answer printed next.
    for (int n = 1; n <= 35; ++n) aux->supportedLayoutWithChannels (n);
    std::cerr << "C stereo supported " << aux->isLayoutSupported (juce::AudioChannelSet::stereo()) << "\n";
    for (int n = 1; n <= 35; ++n) synth->getBus (false, 0)->supportedLayoutWithChannels (n);
    std::cerr << "D stereo supported " << aux->isLayoutSupported (juce::AudioChannelSet::stereo()) << "\n";
    for (int n = 1; n <= 35; ++n) synth->getBus (true, 0)->supportedLayoutWithChannels (n);
    std::cerr << "B stereo supported " << aux->isLayoutSupported (juce::AudioChannelSet::stereo()) << "\n";
    std::cerr << "enable " << aux->enable() << "\n";
}
