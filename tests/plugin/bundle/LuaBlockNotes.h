#pragma once
// What a script in a "LUA Script" block of the bundle noted: the lines "key=value" it returns
// from script_saveData, which the block keeps in its state inside the project a host reads back.
#include <juce_core/juce_core.h>

#include "engine/AudioProcessorGraph.h"

namespace brivota::test
{

/** The data slot of a "LUA Script" block's state: 127, the 127 values, the script's slot, then
    the data's (each an int32 size that counts a closing zero byte). */
inline juce::String savedDataOf (const juce::MemoryBlock& state)
{
    const auto* b = static_cast<const juce::uint8*> (state.getData());
    const auto size = state.getSize();
    const auto int32At = [&] (size_t at) { return at + 4 <= size ? (size_t) juce::ByteOrder::littleEndianInt (b + at) : (size_t) 0; };
    const size_t scriptAt = 4 + 127 * 8;
    const size_t dataAt = scriptAt + 4 + int32At (scriptAt);
    const size_t dataSize = int32At (dataAt);
    if (dataSize == 0 || dataAt + 4 + dataSize > size)
        return {};
    return juce::String::fromUTF8 (reinterpret_cast<const char*> (b + dataAt + 4), (int) dataSize - 1);
}

/** The "FILTER" of a node in a project's text. */
inline std::unique_ptr<juce::XmlElement> filterOf (const juce::String& project, AudioProcessorGraph::NodeID id)
{
    if (auto xml = juce::parseXML (project))
        for (auto* f : xml->getChildWithTagNameIterator ("FILTER"))
            if (f->getIntAttribute ("uid") == (int) id)
                return std::make_unique<juce::XmlElement> (*f);
    return nullptr;
}

/** The script's notes, key to value, as its block saved them in the project. */
inline juce::StringPairArray notesOf (const juce::String& project, AudioProcessorGraph::NodeID script)
{
    juce::StringPairArray notes;
    const auto filter = filterOf (project, script);
    if (filter == nullptr || filter->getChildByName ("STATE") == nullptr)
        return notes;
    juce::MemoryBlock state;
    state.fromBase64Encoding (filter->getChildByName ("STATE")->getAllSubText());
    for (const auto& line : juce::StringArray::fromLines (savedDataOf (state)))
        if (line.contains ("="))
            notes.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));
    return notes;
}

} // namespace brivota::test
