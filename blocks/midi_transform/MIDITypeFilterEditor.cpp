/*
 * Builds the filter's panel and keeps what it shows in line with the filter's parameters. Each
 * range slider is handed its two parameters, so this class writes only the mode itself and
 * otherwise just refreshes the text beside the sliders. User edits arrive through the listener
 * callbacks, while changes from elsewhere are picked up by polling on the timer.
 */
#include "blocks/midi_transform/MIDITypeFilterEditor.h"

namespace brivota
{

MIDITypeFilter::MIDITypeFilterEditor::MIDITypeFilterEditor (MIDITypeFilter& f)
    : InternalPluginEditor (f), filter (f)
{
    struct RowSetup
    {
        juce::AudioParameterInt* lower;
        juce::AudioParameterInt* upper;
        const char* caption;
    };
    const RowSetup setups[numRows] = { { f.channelRangeMin, f.channelRangeMax, "Channel range" },
                                       { f.data1RangeMin, f.data1RangeMax, "Data 1 range" },
                                       { f.data2RangeMin, f.data2RangeMax, "Data 2 range" } };

    for (size_t i = 0; i < rows.size(); ++i)
    {
        auto& row = rows[i];
        const auto& setup = setups[i];
        row.slider = std::make_unique<RangeSlider> (*setup.lower, *setup.upper);
        // The lower parameter's limits serve both thumbs, which works because the two parameters
        // of a row are created with the same limits.
        const auto range = setup.lower->getRange();
        row.slider->setRange (range.getStart(), range.getEnd(), 1.0);
        // The limits must be set first, as a slider clamps its values to them. The listener is
        // added afterwards, so placing the thumbs does not count as an edit.
        row.slider->updateFromParameters();
        row.slider->addListener (this);
        addAndMakeVisible (*row.slider);

        row.caption.setText (setup.caption, juce::dontSendNotification);
        // An attached label positions itself to the left of its slider, which is why resized()
        // leaves room there but never places it.
        row.caption.attachToComponent (row.slider.get(), true);

        row.value.setJustificationType (juce::Justification::centred);
        row.value.setText (row.slider->getRangeText(), juce::dontSendNotification);
        addAndMakeVisible (row.value);
    }

    allBut.setToggleState (filter.allButMode->get(), juce::dontSendNotification);
    allBut.addListener (this);
    addAndMakeVisible (allBut);

    // Setting the size calls resized(), which dereferences every row's slider, so the rows must be
    // complete by now.
    setSize (500, 180);
    listenToProcessor();
    startTimer (200);
}

MIDITypeFilter::MIDITypeFilterEditor::~MIDITypeFilterEditor()
{
    // The timer callback reads the sliders, so it has to stop before the rows are destroyed.
    stopTimer();
    for (auto& row : rows)
        row.slider->removeListener (this);
    allBut.removeListener (this);
}

void MIDITypeFilter::MIDITypeFilterEditor::resized()
{
    const auto area = getLocalBounds().reduced (10);
    // At 500 by 180 the sliders run from x = 90 to 390, the value labels take the next 80 pixels
    // and the toggle sits at y = 130, 30 high. In a lower window the row heights shrink to zero.
    const int sliderX = area.getX() + 80;
    const int sliderWidth = juce::jmin (300, area.getRight() - sliderX);

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const int y = area.getY() + 40 * (int) i;
        const int height = juce::jlimit (0, 40, area.getBottom() - y);
        rows[i].slider->setBounds (sliderX, y, sliderWidth, height);
        const int labelX = sliderX + sliderWidth;
        rows[i].value.setBounds (labelX, y, juce::jlimit (0, 80, area.getRight() - labelX), height);
    }

    const int toggleY = area.getY() + 40 * numRows;
    allBut.setBounds (sliderX, toggleY, area.getRight() - sliderX, juce::jlimit (0, 30, area.getBottom() - toggleY));
}

void MIDITypeFilter::MIDITypeFilterEditor::buttonClicked (juce::Button* button)
{
    if (button == &allBut)
        *filter.allButMode = allBut.getToggleState();
}

void MIDITypeFilter::MIDITypeFilterEditor::sliderValueChanged (juce::Slider* slider)
{
    for (auto& row : rows)
        if (slider == row.slider.get())
            row.value.setText (row.slider->getRangeText(), juce::sendNotificationAsync);
}

void MIDITypeFilter::MIDITypeFilterEditor::timerCallback()
{
    // Set without notification, so that following the parameter does not come back through
    // buttonClicked() as a user's edit.
    if (allBut.getToggleState() != filter.allButMode->get())
        allBut.setToggleState (filter.allButMode->get(), juce::dontSendNotification);

    // Thumbs moved by an outside change send no notification: their labels catch up here.
    for (auto& row : rows)
        if (row.value.getText() != row.slider->getRangeText())
            row.value.setText (row.slider->getRangeText(), juce::dontSendNotification);
}

} // namespace brivota
