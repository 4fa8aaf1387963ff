#pragma once

#include <array>
#include <vector>

#include "blocks/midi_transform/MIDIMap.h"
#include "framework/MidiBufferTools.h"

namespace brivota
{

/** A MIDI Map's rules compiled for the audio thread: built from the rule list on the message
    thread, then only read.

    The texts of the rules are read once here. A source pattern becomes one set of accepted
    bytes per token (token k accepts byte b when the token, its wildcards filled from b, reads
    as b), a destination token with wildcards a table of the byte it reads as for each input
    byte. An index by status and first data byte (type rules) and by first byte (pattern rules)
    gives the rules a message can match, in list order, so a message costs only the rules that
    concern it. Results are those of reading the texts for every message. */
class MIDIMapRules
{
public:
    explicit MIDIMapRules (const juce::Array<MIDIMap::Mapping>& mappings);

    struct Outputs
    {
        MidiBufferTools::OrderedInserter mapped, filtered, unmapped;
    };

    /** Runs the rules for one message and adds what they send at the message's position.
        One caller at a time (it writes into a scratch area of its own). */
    void map (const juce::uint8* bytes, int numBytes, int position, Outputs& outputs) const noexcept;

    int getNumRules() const noexcept { return (int) rules.size(); }

private:
    enum class Destination : juce::uint8 { type, custom, filtered, nothing };

    struct Rule
    {
        bool patternSource = false;
        bool fillNibbles = false;
        bool stop = true;
        Destination destination = Destination::filtered;
        int destT = 0, destC = 0;
        int patternFirst = 0, patternLength = 0;    // into acceptedBytes
        int messageFirst = 0, messageLength = 0;    // into messageTokens
    };

    struct ByteSet
    {
        std::array<juce::uint64, 4> bits {};
        void add (int b) noexcept { bits[(size_t) (b >> 6)] |= (juce::uint64) 1 << (b & 63); }
        bool contains (int b) const noexcept { return ((bits[(size_t) (b >> 6)] >> (b & 63)) & 1) != 0; }
    };

    struct MessageToken
    {
        juce::uint8 unfilled = 0;
        int fillTable = -1;     // into fillTables, for a token with wildcards in a pattern rule
    };

    /** Rule indexes in list order, per key. */
    struct Index
    {
        std::vector<int> offsets, entries;

        template <typename KeysOfRule>
        void build (int numKeys, int numRules, KeysOfRule&& keysOf);

        const int* begin (int key) const noexcept { return entries.data() + offsets[(size_t) key]; }
        const int* end (int key) const noexcept   { return entries.data() + offsets[(size_t) key + 1]; }
    };

    static int typeKey (int status, int data1) noexcept { return ((status >> 4) & 0xf) * 256 + (data1 & 0xff); }

    void compile (const MIDIMap::Mapping& mapping);
    void compileMessage (const juce::String& text, bool fillNibbles, Rule& rule);

    bool patternMatches (const Rule& rule, const juce::uint8* bytes, int numBytes) const noexcept;
    bool sendTypeDestination (const Rule& rule, const juce::uint8* bytes, int numBytes, int position,
                              Outputs& outputs) const noexcept;
    bool sendMessage (const Rule& rule, const juce::uint8* bytes, int numBytes, int position,
                      Outputs& outputs) const noexcept;
    static void send (MidiBufferTools::OrderedInserter& output, const juce::uint8* bytes, int numBytes, int position) noexcept;

    std::vector<Rule> rules;
    std::vector<ByteSet> acceptedBytes;
    std::vector<MessageToken> messageTokens;
    std::vector<std::array<juce::uint8, 256>> fillTables;
    Index typeRules, patternRules;

    // Where a custom message is built; as long as the longest one.
    mutable std::vector<juce::uint8> scratch;
};

} // namespace brivota
