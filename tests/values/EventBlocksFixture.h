#pragma once

#include <utility>
#include <vector>

#include "values/ValueGraphFixture.h"

namespace brivota::test
{

/** One block made by name, its value inputs fed by two sources (two outputs each: inputs 0 and
    1 from the first, 2 and 3 from the second) and its value outputs recorded, rendered 64
    samples at a time. */
class EventBlockGraph : public ValueGraph
{
protected:
    using Events = std::vector<std::pair<double, double>>; // (position, value)

    template <typename Block>
    Block& build (const juce::String& name, int wiredInputs, int outputs)
    {
        firstSource = &add (std::make_unique<SourceBlock> (0, 2), firstSourceId);
        secondSource = &add (std::make_unique<SourceBlock> (0, 2), secondSourceId);
        testedId = addByName (name);
        recorder = &add (std::make_unique<RecordingBlock> (0, 0, outputs), recorderId);
        for (int k = 0; k < wiredInputs; ++k)
            connect (k < 2 ? firstSourceId : secondSourceId, value + k % 2, testedId, value + k);
        for (int k = 0; k < outputs; ++k)
            connect (testedId, value + k, recorderId, value + k);
        prepare (blockSize);
        settle();
        return blockOf<Block> (testedId);
    }

    /** Schedules events on one input for the next block, at the given positions (0, 1, 2 ...
        when none are given). */
    void feed (int input, std::initializer_list<double> values, std::initializer_list<double> positions = {})
    {
        auto& s = (input < 2 ? firstSource : secondSource)->nextValues[(size_t) (input % 2)];
        auto p = positions.begin();
        double next = 0;
        for (auto v : values)
            s.add (v, p != positions.end() ? *p++ : next++);
    }

    /** Renders one block and returns what each output sent in it. */
    std::vector<Events> step()
    {
        recorder->clearRecords();
        render (blockSize);
        std::vector<Events> out ((size_t) recorder->getNumValueInputPorts());
        for (auto& e : recorder->valueEvents)
            out[(size_t) e.port].push_back ({ e.position, e.value });
        return out;
    }

    /** The values output 0 sent over blocks, each block fed by `feedBlock` first. */
    template <typename Feed>
    std::vector<double> valuesOver (int blocks, Feed&& feedBlock, int output = 0)
    {
        std::vector<double> values;
        for (int b = 0; b < blocks; ++b)
        {
            feedBlock (b);
            const auto sent = step();
            for (auto& e : sent[(size_t) output])
                values.push_back (e.second);
        }
        return values;
    }

    /** A block's label as the canvas writes it. */
    static juce::String labelOf (InternalPlugin& block)
    {
        auto& a = *block.customActions;
        return a.showNameInLabel ? block.getName() + " = " + a.labelText() : a.labelText();
    }

    /** A mouse event with Alt held, as the canvas hands one to a block's action. */
    template <typename Action>
    static void withAltEvent (Action&& action)
    {
        juce::Component c;
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const juce::MouseEvent e (source, {}, juce::ModifierKeys (juce::ModifierKeys::altModifier), 1.0f, 0.0f, 0.0f,
                                  0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
        action (e);
    }

    /** A block's state saved and loaded into a fresh one of the same name. */
    std::unique_ptr<juce::AudioPluginInstance> reloaded (juce::AudioProcessor& block, const juce::String& name)
    {
        juce::MemoryBlock state;
        block.getStateInformation (state);
        auto fresh = createByName (name);
        fresh->setStateInformation (state.getData(), (int) state.getSize());
        return fresh;
    }

    static constexpr int blockSize = 64;
    NodeID firstSourceId = 0, secondSourceId = 0, testedId = 0, recorderId = 0;
    SourceBlock* firstSource = nullptr;
    SourceBlock* secondSource = nullptr;
    RecordingBlock* recorder = nullptr;
};

} // namespace brivota::test
