#pragma once

#include "blocks/midi_transform/MIDIMap.h"

namespace brivota::test
{

using Mapping = MIDIMap::Mapping;

/** A type rule: sourceT / sourceC to a type destination destT / destC (destC 0 is unset, 1 to
    128 send 0 to 127, MIDIMap::fromInput takes the byte from the input). */
inline Mapping typeRule (int sourceT, int sourceC, int destT, int destC, bool stop = true)
{
    Mapping m;
    m.sourceT = sourceT;
    m.sourceC = sourceC;
    m.destT = destT;
    m.destC = destC;
    m.destMappingType = MIDIMap::typeDestination;
    m.stopIfMapped = stop;
    return m;
}

/** A type rule whose messages go to "Filtered". */
inline Mapping typeToFiltered (int sourceT, int sourceC, bool stop = true)
{
    Mapping m;
    m.sourceT = sourceT;
    m.sourceC = sourceC;
    m.stopIfMapped = stop;
    return m;
}

/** A type rule that sends a custom message. */
inline Mapping typeToMessage (int sourceT, int sourceC, const juce::String& message, bool stop = true)
{
    auto m = typeToFiltered (sourceT, sourceC, stop);
    m.destData = message;
    m.destMappingType = MIDIMap::customDestination;
    return m;
}

/** A pattern rule that sends a custom message (filled from the input). */
inline Mapping patternRule (const juce::String& pattern, const juce::String& message, bool stop = true)
{
    Mapping m;
    m.sourceMappingType = MIDIMap::customSource;
    m.sourceData = pattern;
    m.destData = message;
    m.destMappingType = MIDIMap::customDestination;
    m.stopIfMapped = stop;
    return m;
}

/** A pattern rule whose messages go to "Filtered". */
inline Mapping patternToFiltered (const juce::String& pattern, bool stop = true)
{
    auto m = patternRule (pattern, {}, stop);
    m.destMappingType = MIDIMap::filteredDestination;
    return m;
}

} // namespace brivota::test
