// The Knob, the Button, the Display and the Meter on the audio thread under dense input with
// their editors open: 512 value events per 64-sample block pass without an allocation, each
// leaving or shown as it should.

#include <optional>

#include "blocks/panel/PanelButtonEditor.h"
#include "blocks/panel/PanelDisplayEditor.h"
#include "blocks/panel/PanelKnobEditor.h"
#include "blocks/panel/PanelMeterEditor.h"
#include "framework/CustomActions.h"
#include "framework/AssetsStore.h"
#include "framework/CustomLookAndFeel.h"
#include "panel/PanelGraph.h"
#include "support/AllocationCounter.h"

namespace brivota::test
{
namespace
{

constexpr int blockSize = 64;
constexpr int eventsPerBlock = 512;

class KnobButtonDenseInput : public ::testing::Test
{
protected:
    KnobButtonDenseInput() { registerPanelBlocks (format); }

    void TearDown() override
    {
        pumpMessages (10);
        deleteSharedLookAndFeels();
        AssetsStore::deleteInstance();
    }

    /** Blocks of 512 events alternating Low and High (and values between for the Button),
        the last one of each block replaced when given; the allocations counted over them and
        what the last block sent. */
    std::pair<int, ValueEventBuffer> play (InternalPlugin& block, int blocks, std::optional<double> lastEvent = {})
    {
        ValueEventBuffer port, input;
        port.ensureStorageAllocated (ValueEventBuffer::reservedEvents);
        input.ensureStorageAllocated (eventsPerBlock);
        for (int i = 0; i < eventsPerBlock; ++i)
        {
            const double v = i % 3 == 2 ? 64.0 : (i % 2 == 0 ? 127.0 : 0.0);
            input.add (i == eventsPerBlock - 1 && lastEvent ? *lastEvent : v, i * blockSize / eventsPerBlock);
        }
        juce::Array<ValueEventBuffer*> values { &port };
        juce::AudioBuffer<float> audio (0, blockSize);
        block.prepareToPlay (48000.0, blockSize);

        // A first block outside the count: whatever the first pass sets up.
        port.copyWithinReserve (input);
        block.processPorts (audio, {}, values);

        ScopedAllocationCounter allocations;
        for (int b = 0; b < blocks; ++b)
        {
            port.copyWithinReserve (input);
            block.processPorts (audio, {}, values);
        }
        return { allocations.getCount(), port };
    }

    InternalPluginFormat format { nullptr };
};

TEST_F (KnobButtonDenseInput, KnobSendsEveryEventWithoutAllocating)
{
    auto instance = createByName (format, "Knob");
    auto& knob = *dynamic_cast<PanelKnob*> (instance.get());
    std::unique_ptr<juce::AudioProcessorEditor> editor (knob.createEditor());
    pumpMessages (10);

    const auto [allocations, sent] = play (knob, 8);
    EXPECT_EQ (allocations, 0);
    ASSERT_EQ (sent.getNumEvents(), eventsPerBlock);
    EXPECT_EQ (sent.getValueAt (0), 127.0);
    EXPECT_EQ (sent.getValueAt (2), 64.0);
    EXPECT_EQ (knob.getOutputHandOver().getNumDropped(), 0);
    editor.reset();
}

TEST_F (KnobButtonDenseInput, ButtonInEachModeSendsWithoutAllocating)
{
    for (int mode : { PanelButton::momentary, PanelButton::latch, PanelButton::toggle })
    {
        SCOPED_TRACE (mode);
        auto instance = createByName (format, "Button");
        auto& button = *dynamic_cast<PanelButton*> (instance.get());
        button.setProperty ("Mode", mode, true);
        std::unique_ptr<juce::AudioProcessorEditor> editor (button.createEditor());
        pumpMessages (10);

        const auto [allocations, sent] = play (button, 8);
        EXPECT_EQ (allocations, 0);

        // Values between are ignored; Momentary ignores Low too. Each output carries the
        // value held at the end: the last event taken.
        int taken = 0;
        for (int i = 0; i < eventsPerBlock; ++i)
            if (i % 3 != 2 && (mode != PanelButton::momentary || i % 2 == 0))
                ++taken;
        ASSERT_EQ (sent.getNumEvents(), taken);
        const double last = mode == PanelButton::momentary ? 127.0 : 0.0;
        for (int i = 0; i < sent.getNumEvents(); ++i)
            ASSERT_EQ (sent.getValueAt (i), last) << i;
        editor.reset();
    }
}

TEST_F (KnobButtonDenseInput, DisplayAndMeterShowTheLastValueWithoutAllocating)
{
    using GlobalTimer = InternalPlugin::CustomActions::GlobalTimer;
    struct Case { const char* name; double last, shown; };
    // Each block ends on the value given: the Display shows it as it is, the Meter within 0..127.
    for (const auto& c : { Case { "Display", 300.5, 300.5 }, Case { "Meter", 300.5, 127.0 }, Case { "Meter", 42.25, 42.25 } })
    {
        SCOPED_TRACE (c.name);
        auto instance = createByName (format, c.name);
        auto& block = *dynamic_cast<InternalPlugin*> (instance.get());
        std::unique_ptr<juce::AudioProcessorEditor> editor (block.createEditor());
        pumpMessages (10);

        const auto [allocations, left] = play (block, 8, c.last);
        EXPECT_EQ (allocations, 0);
        EXPECT_EQ (left.getNumEvents(), 0);   // no output

        // "Value" follows at the next tick, on the message thread.
        GlobalTimer::getInstance()->timerCallback();
        EXPECT_EQ ((double) block.getProperty ("Value", {}), c.shown);
        editor.reset();
    }
}

} // namespace
} // namespace brivota::test
