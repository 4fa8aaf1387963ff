/*
 * Drives the editor of a MIDI filter with real mouse input and checks that its three range rows
 * and its "All but" toggle stay in step with the filter's parameters. The fixture has the block
 * create the editor, shows it in its own window and works out where to press from the sliders'
 * current values. Edits go from the mouse through slider or toggle to the parameter, and outside
 * changes come back the other way. The thumbs are compared at once, while the value labels catch
 * up later and have to be waited for.
 */
#include <gtest/gtest.h>

#include "blocks/midi_transform/MIDITypeFilter.h"
#include "blocks/midi_transform/MIDITypeFilterEditor.h"
#include "support/PeerMouse.h"
#include "support/TestSupport.h"

using namespace brivota;
using namespace brivota::test;
using MIDITypeFilterEditor = MIDITypeFilter::MIDITypeFilterEditor;

namespace
{
// Scales through the parameter's own range, since the channel parameters run from 1 to 16 and the
// data ones from 0 to 127.
float normalised (juce::AudioParameterInt& p, int value) { return p.convertTo0to1 ((float) value); }

/** The filter's editor in a window of its own, as the block makes it. */
class TypeFilterEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        editor.reset (dynamic_cast<MIDITypeFilterEditor*> (filter.createEditor()));
        ASSERT_NE (editor, nullptr);
        input = std::make_unique<PeerMouse> (*editor);
        ASSERT_TRUE (showOnDesktop (*editor));
    }

    void TearDown() override
    {
        // The mouse holds on to the editor, and the editor belongs to the filter, so they are
        // released in that order; the filter, a member, goes last.
        input.reset();
        editor.reset();
    }

    /** A thumb's place in the window, a few pixels to its outer side so that it is grabbed alone. */
    juce::Point<float> thumb (int row, bool maximum)
    {
        auto& slider = editor->getRangeSlider (row);
        const auto value = maximum ? slider.getMaxValue() : slider.getMinValue();
        // The 4 pixels lead away from the other thumb. On the inner side, a press could count as
        // one between the thumbs and drag the whole range.
        const float x = slider.getPositionOfValue (value) + (maximum ? 4.0f : -4.0f);
        return input->inWindow (slider, { x, slider.getHeight() * 0.5f });
    }

    // The point of a row's track that stands for a value, in window coordinates, as a target for
    // drags.
    juce::Point<float> track (int row, double value)
    {
        auto& slider = editor->getRangeSlider (row);
        return input->inWindow (slider, { slider.getPositionOfValue (value), slider.getHeight() * 0.5f });
    }

    MIDITypeFilter filter;
    std::unique_ptr<MIDITypeFilterEditor> editor;
    std::unique_ptr<PeerMouse> input;
};
} // namespace

TEST_F (TypeFilterEditorTest, RowsToggleAndLayout)
{
    EXPECT_EQ (editor->getBounds().withZeroOrigin(), juce::Rectangle<int> (0, 0, 500, 180));

    const char* captions[] = { "Channel range", "Data 1 range", "Data 2 range" };
    const char* values[] = { "1:16", "0:127", "0:127" };
    const double ends[][2] = { { 1, 16 }, { 0, 127 }, { 0, 127 } };
    for (int row = 0; row < MIDITypeFilterEditor::numRows; ++row)
    {
        auto& slider = editor->getRangeSlider (row);
        // Rows are 40 pixels apart, at 10, 50 and 90; the toggle below takes the next place, 130.
        const int y = 10 + 40 * row;
        EXPECT_EQ (slider.getBounds(), juce::Rectangle<int> (90, y, 300, 40)) << row;
        EXPECT_EQ (editor->getValueLabel (row).getBounds(), juce::Rectangle<int> (390, y, 80, 40)) << row;
        EXPECT_EQ (editor->getValueLabel (row).getText(), values[row]);
        EXPECT_EQ (editor->getValueLabel (row).getJustificationType(), juce::Justification (juce::Justification::centred));
        EXPECT_EQ (slider.getMinimum(), ends[row][0]);
        EXPECT_EQ (slider.getMaximum(), ends[row][1]);
        EXPECT_EQ (slider.getInterval(), 1.0);
        EXPECT_EQ (slider.getMinValue(), ends[row][0]);
        EXPECT_EQ (slider.getMaxValue(), ends[row][1]);

        auto& caption = editor->getCaption (row);
        EXPECT_EQ (caption.getText(), captions[row]);
        EXPECT_EQ (caption.getAttachedComponent(), &slider);
        EXPECT_TRUE (caption.isAttachedOnLeft());
        EXPECT_EQ (caption.getRight(), 90);
        EXPECT_EQ (caption.getY(), y);
    }

    EXPECT_EQ (editor->getAllButButton().getButtonText(), "\"All but\" mode");
    EXPECT_EQ (editor->getAllButButton().getBounds(), juce::Rectangle<int> (90, 130, 400, 30));
}

TEST_F (TypeFilterEditorTest, ClickingTheToggleSwitchesAllButMode)
{
    input->click (editor->getAllButButton());
    EXPECT_TRUE (filter.allButMode->get());
    EXPECT_TRUE (editor->getAllButButton().getToggleState());

    input->click (editor->getAllButButton());
    EXPECT_FALSE (filter.allButMode->get());
}

TEST_F (TypeFilterEditorTest, DraggingAThumbWritesItsParameterAndTheLabel)
{
    *filter.data1RangeMin = 20;
    *filter.data1RangeMax = 100;
    // Assigning to a parameter notifies its listeners on this thread, so the thumb is expected in
    // place without pumping. thumb() relies on that, as it reads the slider's current value.
    ASSERT_EQ (editor->getRangeSlider (1).getMaxValue(), 100.0);

    input->press (thumb (1, true));
    input->drag (track (1, 80.0));
    input->drag (track (1, 60.0));
    input->release (track (1, 60.0));

    // The press was 4 pixels off the thumb, about 1.7 steps at 300 / 127 pixels each. The result
    // is still exactly 60, so the thumb goes to the pointer and does not keep that offset.
    EXPECT_EQ (filter.data1RangeMax->get(), 60);
    EXPECT_EQ (filter.data1RangeMin->get(), 20);
    EXPECT_TRUE (pumpUntil ([&] { return editor->getValueLabel (1).getText() == "20:60"; }));
    EXPECT_EQ (filter.channelRangeMax->get(), 16);   // the other rows keep theirs
    EXPECT_EQ (filter.data2RangeMax->get(), 127);
}

TEST_F (TypeFilterEditorTest, DraggingBetweenTheThumbsMovesTheChannelRange)
{
    *filter.channelRangeMin = 4;
    *filter.channelRangeMax = 8;

    // One channel is 300 / 15 = 20 pixels of the track.
    auto& slider = editor->getRangeSlider (0);
    // This is x = 112.5 - 10 = 102.5. Channels 4 and 8 are at (4 - 1) x 20 = 60 and (8 - 1) x 20 =
    // 140, so the press is well clear of both thumbs.
    const auto start = input->inWindow (slider, { 6.0f / 16.0f * 300.0f - 10.0f, 20.0f });
    input->press (start);
    ASSERT_TRUE (slider.isRangeDragging());
    // 40 pixels are two channels, which takes 4:8 to 6:10 with the width unchanged.
    input->drag (start + juce::Point<float> (40.0f, 0.0f));
    input->release (start + juce::Point<float> (40.0f, 0.0f));

    EXPECT_TRUE (pumpUntil ([&] { return filter.channelRangeMin->get() == 6 && filter.channelRangeMax->get() == 10; }))
        << filter.channelRangeMin->get() << ":" << filter.channelRangeMax->get();
    EXPECT_TRUE (pumpUntil ([&] { return editor->getValueLabel (0).getText() == "6:10"; }));
}

TEST_F (TypeFilterEditorTest, FollowsChangesMadeElsewhere)
{
    filter.allButMode->setValueNotifyingHost (1.0f);
    EXPECT_TRUE (pumpUntil ([&] { return editor->getAllButButton().getToggleState(); }, 1000));

    filter.data2RangeMin->setValueNotifyingHost (normalised (*filter.data2RangeMin, 30));
    filter.channelRangeMax->setValueNotifyingHost (normalised (*filter.channelRangeMax, 9));
    // No pumping here: the parameters were changed on the message thread, and the thumbs have to
    // follow within that call.
    EXPECT_EQ (editor->getRangeSlider (2).getMinValue(), 30.0);
    EXPECT_EQ (editor->getRangeSlider (0).getMaxValue(), 9.0);

    // The labels catch up with thumbs that an outside change moved.
    EXPECT_TRUE (pumpUntil ([&] { return editor->getValueLabel (2).getText() == "30:127"
                                         && editor->getValueLabel (0).getText() == "1:9"; }, 1000));

    // Turned off as well, so that a toggle which only ever follows to "on" would fail.
    filter.allButMode->setValueNotifyingHost (0.0f);
    EXPECT_TRUE (pumpUntil ([&] { return ! editor->getAllButButton().getToggleState(); }, 1000));
}

TEST_F (TypeFilterEditorTest, Screenshot)
{
    *filter.channelRangeMin = 2;
    *filter.channelRangeMax = 11;
    *filter.data1RangeMin = 36;
    *filter.data1RangeMax = 96;
    input->click (editor->getAllButButton());
    // The labels lag behind the thumbs, so the picture waits until both changed rows show their
    // new text.
    EXPECT_TRUE (pumpUntil ([&] { return editor->getValueLabel (0).getText() == "2:11"
                                         && editor->getValueLabel (1).getText() == "36:96"; }, 1000));
    saveScreenshot (editor->createComponentSnapshot (editor->getLocalBounds()), "editor-midi-type-filter");
}
