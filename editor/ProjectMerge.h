#pragma once

#include <memory>
#include <juce_core/juce_core.h>

namespace brivota
{

/** Takes one step of the undo history back (or forward) without taking anything else with it.

    A step knows the project on both sides of its edit: the side to go to (target) and the side
    the edit left (reference). Whatever differs between the reference and the project now
    (current) was changed since, outside that step: a block's settings or state, its position
    or label, the tempo, the tabs. The result is the target with those later changes carried
    over, attribute by attribute, child by child, block by block and wire by wire. When nothing
    changed since, the result is the target, exactly.

    Blocks are matched by "uid" and "uuid", wires by all of their attributes. */
std::unique_ptr<juce::XmlElement> mergeLaterChanges (const juce::XmlElement& target,
                                                     const juce::XmlElement& reference,
                                                     const juce::XmlElement& current);

} // namespace brivota
