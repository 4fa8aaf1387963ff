#pragma once

#include <algorithm>
#include <random>

#include "MidiMapTestRules.h"
#include "framework/MidiBufferTools.h"

namespace brivota::test
{

/** A "MIDI Map" with a thousand rules, driven as the graph drives it: 64-sample blocks at
    48 kHz with 64 mixed events each, most of them matched by some rule. The rules: type rules
    over all seven types (a tenth of all rules with "Any"), a fifth wildcard patterns, shuffled,
    with stop set as a new rule has it; their destinations are types, custom messages (filled
    from the input for patterns) and "Filtered". The benchmark times it; a test counts its
    allocations. */
class MidiMapFeed
{
public:
    static constexpr int blockSize = 64;
    static constexpr double sampleRate = 48000.0;
    static constexpr int eventsPerBlock = 64;
    static constexpr int numRules = 1000;

    MidiMapFeed()
    {
        std::mt19937 random (20240611);
        const auto pick = [&] (int n) { return (int) (random() % (unsigned) n); };
        const int types[] = { 0x80, 0x90, 0xa0, 0xb0, 0xc0, 0xd0, 0xe0 };

        juce::Array<Mapping> rules;
        std::vector<std::vector<juce::uint8>> examples;   // a message each rule matches

        for (int r = 0; r < numRules; ++r)
        {
            const int channel = pick (16);
            if (r < numRules / 5)
            {
                // Wildcard patterns of two, three and six bytes.
                const int kind = pick (3);
                const int d1 = pick (128);
                juce::String pattern;
                std::vector<juce::uint8> example;
                if (kind == 0)
                {
                    pattern = "B* " + hex (d1) + " **";
                    example = { (juce::uint8) (0xb0 | channel), (juce::uint8) d1, (juce::uint8) pick (128) };
                }
                else if (kind == 1)
                {
                    pattern = "C" + juce::String::toHexString (channel).toUpperCase() + " **";
                    example = { (juce::uint8) (0xc0 | channel), (juce::uint8) pick (128) };
                }
                else
                {
                    pattern = "F0 7E ** 06 " + hex (d1) + " F7";
                    example = { 0xf0, 0x7e, (juce::uint8) pick (128), 0x06, (juce::uint8) d1, 0xf7 };
                }

                rules.add (pick (10) < 7 ? patternRule (pattern, "9* ** 7F") : patternToFiltered (pattern));
                examples.push_back (example);
            }
            else
            {
                const int type = types[r % 7];
                const bool any = r < numRules / 5 + numRules / 10;
                const int d1 = pick (128);
                Mapping m;
                const int destination = pick (20);
                if (destination < 14)
                    m = typeRule (type, any ? MIDIMap::anyNumber : d1, types[pick (7)], 1 + pick (129));
                else if (destination < 17)
                    m = typeToMessage (type, any ? MIDIMap::anyNumber : d1, "B0 07 40");
                else
                    m = typeToFiltered (type, any ? MIDIMap::anyNumber : d1);
                rules.add (m);

                const int length = type == 0xc0 || type == 0xd0 ? 2 : 3;
                std::vector<juce::uint8> example { (juce::uint8) (type | channel), (juce::uint8) d1, (juce::uint8) pick (128) };
                example.resize ((size_t) length);
                examples.push_back (example);
            }
        }

        std::vector<int> order ((size_t) numRules);
        for (int i = 0; i < numRules; ++i)
            order[(size_t) i] = i;
        std::shuffle (order.begin(), order.end(), random);

        juce::Array<Mapping> shuffled;
        for (int i : order)
            shuffled.add (rules[i]);
        block.setMappings (shuffled);
        block.prepareToPlay (sampleRate, blockSize);

        // Most events are matched by some rule; a few (system common messages) by none.
        MidiBufferTools::OrderedInserter events (input);
        for (int i = 0; i < eventsPerBlock; ++i)
        {
            std::vector<juce::uint8> message = examples[(size_t) pick (numRules)];
            if (i % 8 == 7)
                message = { 0xf2, (juce::uint8) pick (128), (juce::uint8) pick (128) };
            events.add (message.data(), (int) message.size(), i * blockSize / eventsPerBlock);
        }

        for (int k = 0; k < 3; ++k)
        {
            ports.add (new juce::MidiBuffer())->ensureSize (16 * 1024);
            midi.add (ports.getLast());
        }
    }

    /** One processing block, as a render operation hands it to the block. */
    void processBlock() noexcept
    {
        MidiBufferTools::copy (*ports[0], input);
        ports[1]->clear();
        ports[2]->clear();
        block.processPorts (audio, midi, {});
    }

    int getNumOut (int output) const { return ports[output]->getNumEvents(); }

    MIDIMap block;

private:
    static juce::String hex (int byte) { return juce::String::toHexString (byte).paddedLeft ('0', 2).toUpperCase(); }

    juce::MidiBuffer input;
    juce::OwnedArray<juce::MidiBuffer> ports;
    juce::Array<juce::MidiBuffer*> midi;
    juce::AudioBuffer<float> audio { 0, blockSize };
};

} // namespace brivota::test
