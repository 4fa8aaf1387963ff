// The Slider block through a real graph: its value rules, what leaves its output and when, and
// its state.

#include <cmath>

#include "panel/PanelGraph.h"
#include "support/AllocationCounter.h"
#include "framework/CustomActions.h"
#include "framework/SafeXml.h"

namespace brivota::test
{
namespace
{

// Drives one Slider block inside a rendering graph and compares the position and value pairs that
// leave its output. A value reaches the block in one of three ways: as an input event, which also
// leaves the output; through setValue, which queues an event for the next block; or as property
// text, which moves the value silently. Input values show in the "Value" property only after a
// tick, so tests that read the property render first and tick afterwards.
class SliderTest : public PanelGraph
{
protected:
    void SetUp() override { slider = &build<PanelSlider> ("Slider"); }

    /** A property written as the property panel writes it: as text, with notification. */
    void type (const char* name, const char* text) { slider->setProperty (name, juce::String (text), true); }

    // Compares numbers and typed strings alike, because both are read back as text.
    juce::String text (const char* name) { return slider->getProperty (name, {}).toString(); }

    // The value rules test points this at a block of its own for each case, so that type and text
    // act on that block.
    PanelSlider* slider = nullptr;
};

TEST_F (SliderTest, IsAPanelBlockWithOneValuePortEachWayAndItsPropertiesAsItsWholeState)
{
    const auto d = PanelSlider::getPluginDescription();
    EXPECT_EQ (d.name, "Slider");
    EXPECT_EQ (d.category, "Panel");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (slider->getBlockDescription().category, "Panel");
    EXPECT_FALSE (slider->acceptsMidi());
    EXPECT_FALSE (slider->producesMidi());
    EXPECT_TRUE (slider->hasEditor());
    EXPECT_TRUE (slider->prefersCompactView());
    EXPECT_EQ (slider->getNumValueInputPorts(), 1);
    EXPECT_EQ (slider->getNumValueOutputPorts(), 1);
    // Port counts cannot be negative, so a sum of zero means that neither direction has a port.
    EXPECT_EQ (slider->getNumMidiInputPorts() + slider->getNumMidiOutputPorts(), 0);
    EXPECT_EQ (slider->getNumAudioInputPorts() + slider->getNumAudioOutputPorts(), 0);
    EXPECT_EQ (slider->getPortName (0, true), "Value Input");
    EXPECT_EQ (slider->getPortName (0, false), "Value Output");
    EXPECT_EQ (slider->getPortId (0, true), "ValueIn");
    EXPECT_EQ (slider->getPortId (0, false), "ValueOut");
    EXPECT_TRUE (slider->getParameters().isEmpty());

    // A fresh block's state: the properties in the order of the constructor, defaults as integers.
    const auto [tag, names, values] = freshState ("Slider");
    EXPECT_EQ (tag, "PLUGINSETTINGSSlider");
    // The order counts here: a property added or moved in the constructor changes this list.
    EXPECT_EQ (names, juce::StringArray ({ "Max", "Min", "Step", "Value", "Colour", "ShowLabel", "ShowValue" }));
    EXPECT_EQ (values, juce::StringArray ({ "127", "0", "1", "0", "0", "1", "0" }));
}

// The block's value and its "Value" property may differ. Quantising to Step changes only the
// value, so "5.7" stays in the property while the value is 5. A correction by Min, Max or the
// lower limit of Step is written back into the property as well.
TEST_F (SliderTest, ValueRulesCorrectTheBoundsAndQuantiseTheValueWhileThePropertyKeepsItsText)
{
    struct Case
    {
        const char* what;
        // Applied in this order, each one corrected before the next. Min has to be -10 before
        // "-2.5" is typed, or the value would be raised to 0 as in the "-5 under Min" case.
        std::vector<std::pair<const char*, const char*>> typed;
        double value;
        std::vector<std::pair<const char*, const char*>> stored;
    };

    // Worked numbers: with Step 10, 64 / 10 = 6.4 is cut to 6, which gives 60. A Min of 200 is set
    // to 126, one under Max, and lifts the value from 0 to 126. A Max of -3 becomes 1, one over
    // Min. The quotient 1e12 / 1 does not fit into 32 bits, yet it must still end at Max and not
    // wrap to some other number.
    const Case cases[] = {
        { "5.7 with Step 1", { { "Value", "5.7" } }, 5.0, { { "Value", "5.7" } } },
        { "-2.5 with Min -10 truncates toward zero", { { "Min", "-10" }, { "Value", "-2.5" } }, -2.0, { { "Value", "-2.5" }, { "Min", "-10" } } },
        { "Step 0 keeps fractions", { { "Step", "0" }, { "Value", "5.7" } }, 5.7, { { "Value", "5.7" } } },
        { "Step 10", { { "Step", "10" }, { "Value", "64" } }, 60.0, { { "Value", "64" } } },
        { "Min 200 over Max 127", { { "Min", "200" } }, 126.0, { { "Min", "126" }, { "Value", "126" } } },
        { "Max -3 under Min 0", { { "Max", "-3" } }, 0.0, { { "Max", "1" } } },
        { "Max under the value lowers it", { { "Value", "100" }, { "Max", "50" } }, 50.0, { { "Max", "50" }, { "Value", "50" } } },
        { "Step -1", { { "Step", "-1" } }, 0.0, { { "Step", "0" } } },
        { "500 over Max", { { "Value", "500" } }, 127.0, { { "Value", "127" } } },
        { "-5 under Min", { { "Value", "-5" } }, 0.0, { { "Value", "0" } } },
        { "a quotient beyond 32 bits is held, then Max", { { "Value", "1e12" } }, 127.0, { { "Value", "127" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new block for each case, because the bounds left by one case would change the result
        // of the next.
        auto fresh = createByName (format, "Slider");
        slider = dynamic_cast<PanelSlider*> (fresh.get());
        ASSERT_NE (slider, nullptr);

        for (auto [name, t] : c.typed)
            type (name, t);
        EXPECT_EQ (slider->getCurrentValue(), c.value);
        for (auto [name, t] : c.stored)
            EXPECT_EQ (text (name), t) << name;
        // The block dies with fresh at the end of this pass, so the fixture must not keep its
        // address.
        slider = nullptr;
    }

    // The integer 0 replaces a negative Step.
    auto fresh = createByName (format, "Slider");
    auto& block = *dynamic_cast<PanelSlider*> (fresh.get());
    block.setProperty ("Step", -1, true);
    // The text "0" in the cases above cannot tell an integer from a string, so the type is checked
    // by itself.
    EXPECT_TRUE (block.getProperty ("Step", {}).isInt());
}

TEST_F (SliderTest, EachInputEventLeavesOnceClampedAtPositionsInTheOrderTaken)
{
    feed ({ { 5, 10 }, { 20, 10 }, { 40, 10 } });
    EXPECT_EQ (renderBlock(), (Events { { 0, 10 }, { 1, 10 }, { 2, 10 } }));

    feed ({ { 33, 500 } });
    EXPECT_EQ (renderBlock(), (Events { { 0, 127 } }));
    feed ({ { 0, -4 }, { 63, 64.5 } });
    EXPECT_EQ (renderBlock(), (Events { { 0, 0 }, { 1, 64.5 } }));

    // Nothing comes without input.
    EXPECT_TRUE (renderBlock().empty());
    // No tick has run, so the value is still the unquantised 64.5.
    EXPECT_EQ (slider->getCurrentValue(), 64.5);
}

TEST_F (SliderTest, EventsPastTheBlockNeitherLeaveNorCountAsTheLastValue)
{
    // Positions run from 0 to blockSize - 1, so an event at blockSize is already one too far.
    feed ({ { 3, 7 }, { blockSize, 90 }, { blockSize + 30, 91 } });
    EXPECT_EQ (renderBlock(), (Events { { 0, 7 } }));
    EXPECT_EQ (slider->getCurrentValue(), 7.0);
    EXPECT_EQ (slider->lastValues[0], 7.0);

    // The intake itself, fed a buffer that reaches past the block.
    juce::AudioBuffer<float> audio (0, blockSize);
    // Calling processPorts directly leaves the graph out, so the block itself has to deal with the
    // late events.
    ValueEventBuffer port;
    port.ensureStorageAllocated (16);
    // add takes the value first and the position second, the reverse of the pairs given to feed.
    port.add (9, 1);
    port.add (80, blockSize);
    port.add (81, 1000);
    juce::Array<ValueEventBuffer*> values { &port };
    slider->processPorts (audio, {}, values);
    // The same buffer brings the input and takes the output. A count of 1 shows that the late
    // events were removed from it and not merely skipped.
    ASSERT_EQ (port.getNumEvents(), 1);
    EXPECT_EQ (port.getValueAt (0), 9.0);
    EXPECT_EQ (slider->lastValues[0], 9.0);
}

TEST_F (SliderTest, InputValuesReachValueAndTheLabelOncePerTickWithTheLatestValue)
{
    // Reset here so that the check after the tick sees only what this input caused.
    slider->customActions->labelDirty = 0;
    feed ({ { 0, 10 }, { 1, 20 }, { 2, 30 } });
    {
        // Only the rendering is counted, since it runs as audio code and must not allocate.
        ScopedAllocationCounter allocations;
        render (blockSize);
        EXPECT_EQ (allocations.getCount(), 0);
    }
    // The audio thread wrote nothing into the property store.
    EXPECT_EQ (text ("Value"), "0");
    EXPECT_EQ (slider->getCurrentValue(), 30.0);
    // The label text follows the current value at once, while the "Value" property waits for the
    // tick.
    EXPECT_EQ (slider->customActions->labelText(), "30");

    tick();
    EXPECT_EQ (text ("Value"), "30");
    EXPECT_EQ (slider->customActions->labelDirty.load(), 1);

    // After "Value" was changed elsewhere, the same input value is shown again.
    type ("Value", "64");
    EXPECT_EQ (slider->getCurrentValue(), 64.0);
    // The input repeats 30, its own last value, while the block now holds 64. Comparing only with
    // the previous input would miss this change and leave "64" on show.
    feed ({ { 0, 30 } });
    EXPECT_EQ (renderBlock(), (Events { { 0, 30 } }));
    tick();
    EXPECT_EQ (text ("Value"), "30");

    // A fraction with Step 1: the event carries it, the rule then keeps its whole part.
    feed ({ { 0, 5.7 } });
    EXPECT_EQ (renderBlock(), (Events { { 0, 5.7 } }));
    tick();
    EXPECT_EQ (text ("Value"), "5.7");
    EXPECT_EQ (slider->getCurrentValue(), 5.0);
    EXPECT_EQ (slider->customActions->labelText(), "5");
}

TEST_F (SliderTest, ATickShowsNoInputValueThatTheMessageThreadHasReplacedMeanwhile)
{
    feed ({ { 0, 10 } });
    renderBlock();
    // The input value 10 is still waiting for its tick when 50 is set. If the tick wrote it, the
    // older value would replace the newer one.
    slider->setValue (50, false);
    tick();
    EXPECT_EQ (text ("Value"), "50");
    EXPECT_EQ (slider->getCurrentValue(), 50.0);
}

TEST_F (SliderTest, ValuesFromTheMessageThreadLeaveFirstInTheNextBlockInOrder)
{
    // Changed, forced, unchanged and not forced (nothing), clamped.
    slider->setValue (30, false);
    slider->setValue (30, true);
    slider->setValue (30, false);
    slider->setValue (200, false);
    // setValue updates the property at once, with the clamped 127 in place of 200, and needs no
    // tick.
    EXPECT_EQ (text ("Value"), "127");
    feed ({ { 0, 10 }, { 5, 11 } });
    // The three queued values take positions 0 to 2 and push the input events to 3 and 4, although
    // those came in at 0 and 5.
    EXPECT_EQ (renderBlock(), (Events { { 0, 30 }, { 1, 30 }, { 2, 127 }, { 3, 10 }, { 4, 11 } }));
    EXPECT_TRUE (renderBlock().empty());

    // A "Value" from the property panel moves the value without an event.
    type ("Value", "99");
    EXPECT_EQ (slider->getCurrentValue(), 99.0);
    EXPECT_TRUE (renderBlock().empty());
    EXPECT_EQ (slider->customActions->labelText(), "99");
}

TEST_F (SliderTest, ANewWireOnTheOutputGetsTheCurrentValueInTheNextBlock)
{
    type ("Value", "64");
    // Typing the value sends no event, so the 64 seen below can only come from the new wire.
    EXPECT_TRUE (renderBlock().empty());

    NodeID secondId = 0;
    auto& second = add (std::make_unique<RecordingBlock> (0, 0, 1), secondId);
    connect (blockId, value, secondId, value);
    settle();
    // Drops what was recorded while the graph settled, so that the counts below cover one block.
    recorder->clearRecords();
    render (blockSize);
    ASSERT_EQ (second.valueEvents.size(), 1u);
    EXPECT_EQ (second.valueEvents[0].value, 64.0);
    EXPECT_EQ (second.valueEvents[0].position, 0.0);
    // Both wires carry the output.
    ASSERT_EQ (recorder->valueEvents.size(), 1u);
    EXPECT_EQ (recorder->valueEvents[0].value, 64.0);

    // A wire into the input sends nothing.
    NodeID feederId = 0;
    add (std::make_unique<SourceBlock> (0, 1), feederId);
    connect (feederId, value, blockId, value);
    settle();
    EXPECT_TRUE (renderBlock().empty());
}

TEST_F (SliderTest, ABurstLongerThanTheBlockArrivesWholeAndInOrder)
{
    for (int i = 0; i < 200; ++i)
        source->nextValues[0].add (i % 100, i * 0.25);
    const auto events = renderBlock();
    ASSERT_EQ (events.size(), 200u);
    for (int i = 0; i < 200; ++i)
    {
        EXPECT_EQ (events[(size_t) i].second, i % 100) << i;
        // Each event takes the next position until the last sample is reached; the remaining ones
        // all leave there, still in order.
        EXPECT_EQ (events[(size_t) i].first, juce::jmin (i, blockSize - 1)) << i;
    }
}

TEST_F (SliderTest, AFullHandOverCountsWhatItDropsKeepsTheRestInOrderAndEndsOnTheLatest)
{
    auto& handOver = slider->getOutputHandOver();
    const int capacity = handOver.getCapacity();
    ASSERT_GT (capacity, 0);
    // Lifts Max well above the numbers sent, or they would be clamped to 127 and could not be told
    // apart.
    slider->setProperty ("Max", 100000, true);
    for (int i = 1; i <= capacity + 5; ++i)
        slider->setValue (i, true);
    // Five values find the queue full. The last of them is kept as the latest, so only four count
    // as dropped.
    EXPECT_EQ (handOver.getNumDropped(), 4);

    // The queue's values, then the latest; those between are dropped.
    const auto events = renderBlock();
    ASSERT_EQ ((int) events.size(), capacity + 1);
    for (int i = 0; i < capacity; ++i)
        ASSERT_EQ (events[(size_t) i].second, i + 1);
    EXPECT_EQ (events.back().second, capacity + 5);
    // One rendered block empties the whole queue.
    EXPECT_EQ (handOver.getFreeSpace(), capacity);
}

TEST_F (SliderTest, BypassedItSendsNothingAndForgetsWhatWasQueuedMeanwhile)
{
    graph.getNodeForId (blockId)->setBypassed (true);
    // Queued while bypassed: it must neither leave now nor turn up once the bypass ends.
    slider->setValue (20, true);
    feed ({ { 0, 30 } });
    EXPECT_TRUE (renderBlock().empty());
    graph.getNodeForId (blockId)->setBypassed (false);
    EXPECT_TRUE (renderBlock().empty());
    // Values discarded by the bypass are not counted as dropped; that count is for a full queue.
    EXPECT_EQ (slider->getOutputHandOver().getNumDropped(), 0);

    slider->setValue (21, true);
    EXPECT_EQ (renderBlock(), (Events { { 0, 21 } }));
}

TEST_F (SliderTest, LabelTextIsTheValueInTheGeneralNumberFormat)
{
    slider->setProperty ("Step", 0, true);
    // -3.5 reads "0" because Min is 0 and clamps it; the fractions survive because Step is 0.
    for (auto [v, expected] : { std::pair<double, const char*> { 64.0, "64" }, { 0.25, "0.25" }, { -3.5, "0" }, { 67.81, "67.81" } })
    {
        slider->setValue (v, false);
        EXPECT_EQ (slider->customActions->labelText(), expected);
    }
    EXPECT_TRUE (slider->customActions->showNameInLabel);
}

TEST_F (SliderTest, AStateRestoresItsValueAndReadsBackTheSame)
{
    // Max and Step have to come first: under the defaults, 150.5 would be clamped to 127.
    type ("Max", "200");
    type ("Step", "0");
    type ("Value", "150.5");
    type ("Colour", "ff123456");
    slider->setProperty ("ShowValue", true, true);
    juce::MemoryBlock data;
    slider->getStateInformation (data);

    auto copy = createByName (format, "Slider");
    auto* restored = dynamic_cast<PanelSlider*> (copy.get());
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (data.getData(), (int) data.getSize());
    pumpMessages (10);
    // Holds only if the bounds were restored too: a Max of 127 would give 127, and a Step of 1
    // would give 150.
    EXPECT_EQ (restored->getCurrentValue(), 150.5);
    EXPECT_EQ (restored->getMaximum(), 200.0);
    EXPECT_EQ (restored->colour, 0xff123456u);
    EXPECT_TRUE ((bool) restored->showValue.getValue());

    juce::MemoryBlock again;
    restored->getStateInformation (again);
    // Compared byte for byte, so the order and the types of the properties have to survive the
    // round trip as well.
    EXPECT_EQ (again, data);
}

} // namespace
} // namespace brivota::test
