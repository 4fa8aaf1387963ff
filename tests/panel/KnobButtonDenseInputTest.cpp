// The Knob and the Button on the audio thread under dense input with their editors open: 512
// value events per 64-sample block pass without an allocation, each leaving as it should.

#include "blocks/panel/PanelButtonEditor.h"
#include "blocks/panel/PanelKnobEditor.h"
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

    /** Blocks of 512 events alternating Low and High (and values between for the Button);
        the allocations counted over them and what the last block sent. */
    std::pair<int, ValueEventBuffer> play (InternalPlugin& block, int blocks)
    {
        ValueEventBuffer port, input;
        port.ensureStorageAllocated (ValueEventBuffer::reservedEvents);
        input.ensureStorageAllocated (eventsPerBlock);
        for (int i = 0; i < eventsPerBlock; ++i)
            input.add (i % 3 == 2 ? 64.0 : (i % 2 == 0 ? 127.0 : 0.0), i * blockSize / eventsPerBlock);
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

} // namespace
} // namespace brivota::test
