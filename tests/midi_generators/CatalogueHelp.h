#pragma once

#include "framework/BlockCatalogue.h"

namespace brivota::test
{

/** The one-line help the catalogue gives a block name ("" when it has none). */
inline juce::String catalogueHelpOf (const juce::String& name)
{
    for (std::size_t i = 0; i < catalogue::numHelpEntries; ++i)
        if (name == catalogue::helpEntries[i].name)
            return catalogue::helpEntries[i].text;
    return {};
}

} // namespace brivota::test
