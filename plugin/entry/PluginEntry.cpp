// The bundle's entry: JUCE's VST3 wrapper makes the factory and calls this for every instance.
#include "plugin/TesselAudioProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new brivota::TesselAudioProcessor();
}
