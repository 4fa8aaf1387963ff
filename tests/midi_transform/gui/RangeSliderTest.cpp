/*
 * Checks a two-thumb slider bound to two integer parameters, in both directions: mouse drags and
 * thumb changes must reach the parameters, and parameter changes must move the thumbs without
 * being written back. The fixture puts the slider, filling a bare window, on the desktop and sends
 * press, drag and release through that window. A block with a low parameter at 20 and a high one
 * at 100 holds the shared state, and a listener logs the order of writes and gestures. Changes
 * from another thread need the message loop pumped before the thumbs are compared.
 */
#include <gtest/gtest.h>
#include <thread>

#include <blocks/midi_transform/RangeSlider.h>
#include <framework/InternalPlugin.h>
#include <support/PeerMouse.h>
#include <support/TestSupport.h>

using namespace brivota;
using brivota::test::PeerMouse;
using brivota::test::pumpMessages;
using brivota::test::pumpUntil;

namespace
{
class RangeBlock : public InternalPlugin
{
public:
    RangeBlock() : InternalPlugin ("Range Test", 0, 0, {}, {}, {}, {})
    {
        auto l = std::make_unique<juce::AudioParameterInt> ("low", "Low", 0, 127, 20);
        auto h = std::make_unique<juce::AudioParameterInt> ("high", "High", 0, 127, 100);
        // The raw pointers are taken before the unique_ptrs are moved on, as a moved-from
        // unique_ptr holds null. They own nothing.
        low = l.get();
        high = h.get();
        addHostedParameter (std::move (l));
        addHostedParameter (std::move (h));
    }

    juce::AudioParameterInt* low = nullptr;
    juce::AudioParameterInt* high = nullptr;
};

/** Records the parameter writes and gestures in order, by parameter name. */
struct ParameterLog : juce::AudioProcessorParameter::Listener
{
    explicit ParameterLog (RangeBlock& b) : block (b)
    {
        // Parameters keep plain pointers to their listeners, so the destructor has to remove both.
        // Callbacks run on the thread that changes the parameter and the list has no lock, so the
        // log suits changes made on the test's own thread.
        block.low->addListener (this);
        block.high->addListener (this);
    }
    ~ParameterLog() override
    {
        block.low->removeListener (this);
        block.high->removeListener (this);
    }

    // An index other than the low parameter's counts as high, which is enough because the log
    // listens to these two alone.
    juce::String nameOf (int index) const { return index == block.low->getParameterIndex() ? "low" : "high"; }
    void parameterValueChanged (int index, float) override { events.add ("set " + nameOf (index)); }
    void parameterGestureChanged (int index, bool starting) override
    {
        events.add ((starting ? "begin " : "end ") + nameOf (index));
    }

    int count (const juce::String& e) const { return events.strings.indexOf (e) < 0 ? 0 : (int) std::count (events.begin(), events.end(), e); }

    RangeBlock& block;
    juce::StringArray events;
};

// Maps 0..127 to the 0..1 that setValueNotifyingHost takes: 110 becomes about 0.866. It holds
// because both parameters range from exactly 0 to 127.
float normalised (int value) { return (float) value / 127.0f; }

/** A 400 x 30 range slider alone in a window, driven through the window's peer as real mouse
    input is. */
class RangeSliderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The window has the slider's size, so slider positions can be used as window positions.
        // The thumbs are read from the parameters last, because a slider limits its values to the
        // range it has been given.
        slider = std::make_unique<RangeSlider> (*block.low, *block.high);
        slider->setRange (0.0, 127.0, 1.0);
        slider->setBounds (0, 0, 400, 30);
        window.setSize (400, 30);
        window.addAndMakeVisible (*slider);
        ASSERT_TRUE (brivota::test::showOnDesktop (window));
        slider->updateFromParameters();
    }

    void TearDown() override
    {
        // The mouse goes before the window it drives, and the slider before the block whose
        // parameters it refers to; the block is a member and lives on until the fixture is
        // destroyed.
        mouse.reset();
        window.removeFromDesktop();
        slider.reset();
    }

    void press (float x)   { mouse->press ({ x, 15.0f }); }
    void drag (float x)    { mouse->drag ({ x, 15.0f }); }
    void release (float x) { mouse->release ({ x, 15.0f }); }

    RangeBlock block;
    juce::Component window;
    std::unique_ptr<RangeSlider> slider;
    std::unique_ptr<PeerMouse> mouse = std::make_unique<PeerMouse> (window);
};
} // namespace

// Thumbs at 20 and 100 on 0..127 over 400 pixels: positions 63.0 and 315.0, thumb radius 12.

TEST_F (RangeSliderTest, StyleAndThumbsFromTheParameters)
{
    EXPECT_EQ (slider->getSliderStyle(), juce::Slider::TwoValueHorizontal);
    EXPECT_EQ (slider->getTextBoxWidth(), 0);
    EXPECT_EQ (slider->getTrackLength(), 400);
    EXPECT_TRUE (slider->getWantsKeyboardFocus());
    EXPECT_EQ (slider->getMinValue(), 20.0);
    EXPECT_EQ (slider->getMaxValue(), 100.0);
}

TEST_F (RangeSliderTest, DraggingBetweenTheThumbsMovesTheRangeAndStopsShortOfTheEnds)
{
    ParameterLog log (block);
    press (150.0f);
    EXPECT_TRUE (slider->isRangeDragging());
    drag (150.0f + 63.0f);   // 63 pixels = 20 steps
    EXPECT_EQ (slider->getMinValue(), 40.0);
    EXPECT_EQ (slider->getMaxValue(), 120.0);
    ASSERT_TRUE (pumpUntil ([&] { return block.low->get() == 40 && block.high->get() == 120; }));

    // Further right the range would pass the end of the track: it stays where it was.
    drag (150.0f + 200.0f);
    // 200 pixels are 63.5 steps, which would take the maximum from 100 to beyond 127. The move is
    // refused as a whole, not shortened to what would still fit.
    EXPECT_EQ (slider->getMinValue(), 40.0);
    EXPECT_EQ (slider->getMaxValue(), 120.0);

    // Back to the left (distances count from the press): 60 pixels left of it the range starts
    // at 1; 63 pixels would make it touch the start, so it stays.
    drag (150.0f - 60.0f);
    // 60 pixels are 19.05 steps, so 19: 20 - 19 = 1 and 100 - 19 = 81, counted from the values at
    // the press and not from 40 and 120.
    EXPECT_EQ (slider->getMinValue(), 1.0);
    EXPECT_EQ (slider->getMaxValue(), 81.0);
    drag (150.0f - 63.0f);
    EXPECT_EQ (slider->getMinValue(), 1.0);
    EXPECT_EQ (slider->getMaxValue(), 81.0);
    release (150.0f - 63.0f);

    // A range drag is no gesture.
    EXPECT_EQ (log.count ("begin low"), 0);
    EXPECT_EQ (log.count ("begin high"), 0);
}

TEST_F (RangeSliderTest, AStepWiderThanTheRangeKeepsTheRangesWidth)
{
    block.low->setValueNotifyingHost (normalised (20));
    block.high->setValueNotifyingHost (normalised (30));
    slider->updateFromParameters();

    // Thumbs at 63.0 and 94.5: press between them, then jump 126 pixels (40 steps) at once.
    press (79.0f);
    ASSERT_TRUE (slider->isRangeDragging());
    // The new minimum, 60, lies above the old maximum, 30. Moving the minimum thumb first would
    // let the old maximum hold it back, and the width of 10 would be lost.
    drag (79.0f + 126.0f);
    EXPECT_EQ (slider->getMinValue(), 60.0);
    EXPECT_EQ (slider->getMaxValue(), 70.0);
    release (79.0f + 126.0f);
}

TEST_F (RangeSliderTest, PressNearAThumbGrabsThatThumbWithAGesture)
{
    ParameterLog log (block);
    press (63.0f + 8.0f);   // within the thumb radius of the minimum thumb
    EXPECT_FALSE (slider->isRangeDragging());
    drag (120.0f);
    drag (140.0f);
    release (140.0f);

    // 140 pixels are about 44 steps, or 42 if the 8 pixels between press and thumb were kept. The
    // bound of 30 accepts both.
    EXPECT_GT (slider->getMinValue(), 30.0);
    EXPECT_EQ (slider->getMaxValue(), 100.0);
    EXPECT_EQ (block.low->get(), juce::roundToInt (slider->getMinValue()));
    EXPECT_EQ (block.high->get(), 100);

    // Gestures on the lower parameter first, then the upper one, around the writes.
    ASSERT_GE (log.events.size(), 4);
    EXPECT_EQ (log.events[0], "begin low");
    EXPECT_EQ (log.events[1], "begin high");
    EXPECT_EQ (log.events[log.events.size() - 2], "end low");
    EXPECT_EQ (log.events[log.events.size() - 1], "end high");
}

TEST_F (RangeSliderTest, EachNotifiedThumbChangeWritesTheUpperParameterFirst)
{
    ParameterLog log (block);
    slider->setMinValue (50.0, juce::sendNotificationSync);

    // One thumb moved, yet both parameters are written, the unchanged upper one included. No
    // gesture appears, since no mouse was involved.
    ASSERT_EQ (log.events.size(), 2);
    EXPECT_EQ (log.events[0], "set high");
    EXPECT_EQ (log.events[1], "set low");
    EXPECT_EQ (block.low->get(), 50);
    EXPECT_EQ (block.high->get(), 100);
}

TEST_F (RangeSliderTest, ExternalChangeMovesOnlyItsOwnThumbAndWritesNothing)
{
    struct Counter : juce::Slider::Listener
    {
        void sliderValueChanged (juce::Slider*) override { ++count; }
        int count = 0;
    } counter;
    slider->addListener (&counter);

    ParameterLog log (block);
    block.high->setValueNotifyingHost (normalised (110));
    EXPECT_EQ (slider->getMaxValue(), 110.0);
    EXPECT_EQ (slider->getMinValue(), 20.0);

    block.low->setValueNotifyingHost (normalised (5));
    EXPECT_EQ (slider->getMinValue(), 5.0);
    EXPECT_EQ (slider->getMaxValue(), 110.0);

    // Gives late notifications time to arrive, so that a write sent back from the slider would
    // show in the counter or the log.
    pumpMessages (30);
    EXPECT_EQ (counter.count, 0);
    EXPECT_EQ (log.events, juce::StringArray ({ "set high", "set low" }));   // only the two external sets
    // The counter is a local and dies with this test body, while the slider lives until TearDown.
    slider->removeListener (&counter);
}

TEST_F (RangeSliderTest, ChangesFromAnotherThreadArriveOnTheMessageThread)
{
    std::thread worker ([this] { block.low->setValueNotifyingHost (normalised (33)); });
    worker.join();
    EXPECT_TRUE (pumpUntil ([&] { return slider->getMinValue() == 33.0; }));
    EXPECT_EQ (slider->getMaxValue(), 100.0);
}

TEST_F (RangeSliderTest, HeldMouseButtonKeepsTheThumbsWhereTheUserHasThem)
{
    press (150.0f);
    block.low->setValueNotifyingHost (normalised (2));
    block.high->setValueNotifyingHost (normalised (3));
    // Even an explicit update must leave the thumbs alone while the button is down.
    slider->updateFromParameters();
    std::thread worker ([this] { block.high->setValueNotifyingHost (normalised (4)); });
    worker.join();
    pumpMessages (30);

    EXPECT_EQ (slider->getMinValue(), 20.0);
    EXPECT_EQ (slider->getMaxValue(), 100.0);

    release (150.0f);
    // The 2 and 4 that follow also show that the release did not write the old 20 and 100 back
    // over the parameters.
    slider->updateFromParameters();
    EXPECT_EQ (slider->getMinValue(), 2.0);
    EXPECT_EQ (slider->getMaxValue(), 4.0);
}

TEST_F (RangeSliderTest, DisabledSliderStillDragsItsRangeButNotItsThumbs)
{
    slider->setEnabled (false);

    press (63.0f);   // on the minimum thumb
    drag (120.0f);
    release (120.0f);
    EXPECT_EQ (slider->getMinValue(), 20.0);
    EXPECT_EQ (slider->getMaxValue(), 100.0);

    // The refused thumb drag left 20 and 100, so moving the range by 63 pixels, 20 steps, ends at
    // 40 and 120.
    press (150.0f);
    drag (150.0f + 63.0f);
    release (150.0f + 63.0f);
    EXPECT_EQ (slider->getMinValue(), 40.0);
    EXPECT_EQ (slider->getMaxValue(), 120.0);
    EXPECT_TRUE (pumpUntil ([&] { return block.low->get() == 40 && block.high->get() == 120; }));

    brivota::test::saveScreenshot (window.createComponentSnapshot (window.getLocalBounds()), "range-slider");
}
