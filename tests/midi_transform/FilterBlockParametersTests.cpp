/*
 * Pins down the parameters of the type filter and the velocity amplifier: their identifiers,
 * names, ranges, defaults and order, and how they survive saving and restoring. Both blocks are
 * checked against tables by one helper. The state test changes values, saves them, inspects the
 * XML and loads the state into a fresh block.
 */
#include <gtest/gtest.h>

#include "blocks/midi_transform/MIDITypeFilter.h"
#include "blocks/midi_transform/MIDIVelocityAmp.h"

namespace brivota::test
{
namespace
{

struct ParameterRow
{
    const char* id;
    const char* name;
    // In the parameter's own units, not normalised to 0 to 1.
    float minimum, maximum, defaultValue;
};

// Compares row by row, so the order of the table is part of the check. A fatal assertion here
// leaves only this helper; the calling test goes on.
void expectParameters (InternalPlugin& block, const std::vector<ParameterRow>& rows)
{
    const auto& parameters = block.getParameters();
    // Must hold before the loop, which uses the parameter's index to read the rows.
    ASSERT_EQ (parameters.size(), (int) rows.size());
    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& row = rows[(size_t) i];
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->paramID, row.id);
        EXPECT_EQ (p->getName (100), row.name);
        EXPECT_EQ (p->getNormalisableRange().start, row.minimum) << row.id;
        EXPECT_EQ (p->getNormalisableRange().end, row.maximum) << row.id;
        // getDefaultValue() and getValue() are normalised to 0 to 1 and have to be mapped back to
        // the range first: on channels 1 to 16, a normalised 1 is channel 16. The second check
        // shows that a new block starts at its defaults.
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), row.defaultValue) << row.id;
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getValue()), row.defaultValue) << row.id;
    }
}

TEST (FilterBlockParameters, TypeFilterHasItsSevenParametersInOrder)
{
    MIDITypeFilter filter;
    expectParameters (filter, { { "channelRangeMin", "Lower channel", 1, 16, 1 },
                                { "channelRangeMax", "Upper channel", 1, 16, 16 },
                                { "data1RangeMin", "Lower data1", 0, 127, 0 },
                                { "data1RangeMax", "Upper data1", 0, 127, 127 },
                                { "data2RangeMin", "Lower data2", 0, 127, 0 },
                                { "data2RangeMax", "Upper data2", 0, 127, 127 },
                                { "AllButMode", "All but mode", 0, 1, 0 } });
    EXPECT_TRUE (filter.hasEditor());
}

TEST (FilterBlockParameters, VelocityAmpHasItsFiveParametersInOrder)
{
    MIDIVelocityAmp amp;
    expectParameters (amp, { { "rangeMin", "Lowest velocity", 0, 127, 0 },
                             { "rangeMax", "Highest velocity", 0, 127, 127 },
                             { "velocityAmp", "Velocity multiply factor", 0, 10, 1 },
                             { "includeNoteOffs", "Include Note Off messages", 0, 1, 0 },
                             { "includeZeros", "Include messages with 0 velocity", 0, 1, 0 } });
    EXPECT_TRUE (amp.hasEditor());
    EXPECT_EQ (amp.velocityAmp->getNormalisableRange().interval, 0.0f);   // continuous
}

TEST (FilterBlockParameters, StateCarriesEveryParameterByIdentifier)
{
    // Each parameter gets a value other than its default, so one that is lost on the way shows up
    // after restoring.
    MIDITypeFilter filter;
    *filter.channelRangeMin = 3;
    *filter.channelRangeMax = 9;
    *filter.data1RangeMin = 20;
    *filter.data1RangeMax = 30;
    *filter.data2RangeMin = 40;
    *filter.data2RangeMax = 50;
    *filter.allButMode = true;

    juce::MemoryBlock state;
    filter.getStateInformation (state);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PLUGINSETTINGSMIDIFilter");
    // The identifiers are looked for in the XML itself, because a save and a load that both used a
    // wrong name would still agree with each other.
    for (auto* id : { "channelRangeMin", "channelRangeMax", "data1RangeMin", "data1RangeMax",
                      "data2RangeMin", "data2RangeMax", "AllButMode" })
        EXPECT_TRUE (xml->hasAttribute (id)) << id;

    MIDITypeFilter restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (restored.channelRangeMin->get(), 3);
    EXPECT_EQ (restored.channelRangeMax->get(), 9);
    EXPECT_EQ (restored.data1RangeMin->get(), 20);
    EXPECT_EQ (restored.data1RangeMax->get(), 30);
    EXPECT_EQ (restored.data2RangeMin->get(), 40);
    EXPECT_EQ (restored.data2RangeMax->get(), 50);
    EXPECT_TRUE (restored.allButMode->get());

    // The lower limit is set above the upper one on purpose: 100 and 12 have to come back as they
    // are, neither swapped nor clamped.
    MIDIVelocityAmp amp;
    *amp.rangeMin = 100;
    *amp.rangeMax = 12;
    *amp.velocityAmp = 2.5f;
    *amp.includeZeros = true;
    amp.getStateInformation (state);

    MIDIVelocityAmp restoredAmp;
    restoredAmp.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (restoredAmp.rangeMin->get(), 100);
    EXPECT_EQ (restoredAmp.rangeMax->get(), 12);
    EXPECT_FLOAT_EQ (restoredAmp.velocityAmp->get(), 2.5f);
    // Not set above, so it has to come back as its default, false.
    EXPECT_FALSE (restoredAmp.includeNoteOffs->get());
    EXPECT_TRUE (restoredAmp.includeZeros->get());
}

} // namespace
} // namespace brivota::test
