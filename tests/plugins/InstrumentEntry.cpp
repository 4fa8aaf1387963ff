/*
 * Creates the TestInstrument that the plug-in wrapper asks for and then owns.
 */
#include "TestInstrument.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new brivota::test::TestInstrument();
}
