/*
 * Lays out and draws the header and the message rows of the list. Both go through the same column
 * helper, which keeps the titles above their values. An item is filled by show(), possibly many
 * times for different messages, and turns clicks into pending flags plus a change message; whoever
 * listens reads the flags and then clears them.
 */
#include "blocks/midi_transform/MIDIRecallRows.h"

#include "framework/LinePlacer.h"

namespace brivota
{

using Header = MIDIRecall::RecallsListBoxModel::Header;
using Item = MIDIRecall::RecallsListBoxModel::Item;

namespace
{
// One cell of a row: a component that is not owned, and its width in units.
struct Column
{
    juce::Component* component;
    int units;
};

/** Header and items share their columns: from x 5, a unit of 2 % of the row's width less 10
    between columns, each column so many units wide. */
void placeColumns (juce::Component& row, std::initializer_list<Column> columns)
{
    // Multiplied before dividing, in whole pixels: a row 480 wide gives 470 * 2 / 100 = 9. Below a
    // width of 60 the unit is 0 and the columns collapse.
    const int u = juce::jmax (0, row.getWidth() - 10) * 2 / 100;
    LinePlacer line (5, 1, row.getWidth() - 5, row.getHeight() - 2);
    // The first column starts at the left margin; the gap applies from the second on.
    int gap = 0;
    for (const auto& c : columns)
    {
        line.place (*c.component, gap, c.units * u);
        gap = u;
    }
}

void setUpLabel (juce::Label& label, juce::Component& row)
{
    label.setFont (juce::Font (12.0f));
    label.setBorderSize ({ 0, 2, 0, 2 });
    label.setMinimumHorizontalScale (0.6f);
    // Clicks pass through the label to the row beneath it.
    label.setInterceptsMouseClicks (false, false);
    row.addAndMakeVisible (label);
}
} // namespace

//==============================================================================
Header::Header()
{
    // One title per label: the loop runs over labels, so both must have the same length.
    const char* titles[] = { "Type", "Channel", "Number", "Value", "On" };
    for (size_t i = 0; i < labels.size(); ++i)
    {
        labels[i].setText (titles[i], juce::dontSendNotification);
        labels[i].setColour (juce::Label::textColourId, juce::Colours::white);
        setUpLabel (labels[i], *this);
    }
}

void Header::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff555555));
}

void Header::resized()
{
    // The first four widths must equal those in Item::resized(). With a unit of 9 the columns
    // start at 5, 59, 113, 167 and 374 in both.
    placeColumns (*this, { { &labels[0], 5 }, { &labels[1], 5 }, { &labels[2], 5 }, { &labels[3], 22 }, { &labels[4], 3 } });
}

//==============================================================================
Item::Item()
{
    for (auto* label : { &typeLabel, &channelLabel, &numberLabel, &valueLabel })
        setUpLabel (*label, *this);

    for (auto* button : std::initializer_list<juce::Button*> { &activeToggle, &removeButton })
    {
        button->addListener (this);
        addAndMakeVisible (button);
    }
}

Item::~Item()
{
    activeToggle.removeListener (this);
    removeButton.removeListener (this);
}

// The first byte of each colour is its alpha, so the fills only tint what lies behind them: 0x3f
// is about a quarter opaque.
juce::Colour Item::fillFor (int t) noexcept
{
    switch (t)
    {
        case controlChange:   return juce::Colour (0x3f008b8b);
        case programChange:   return juce::Colour (0x26ffff00);
        case systemExclusive: return juce::Colour (0x4c8b0000);
        default:              return juce::Colours::transparentBlack;
    }
}

// Items are reused, so every visible part is set again here. The pending request is left alone: it
// belongs to the message shown at the click, which may be a different one.
void Item::show (int newRow, juce::uint32 newId, const Recall& recall)
{
    row = newRow;
    recallId = newId;
    type = recall.type;

    // Without notification, so that showing a message does not count as a click on the switch.
    activeToggle.setToggleState (recall.active, juce::dontSendNotification);

    // Undoes what an earlier message of another type may have hidden.
    channelLabel.setVisible (true);
    valueLabel.setVisible (true);
    channelLabel.setText (juce::String (recall.channel), juce::dontSendNotification);
    numberLabel.setText (juce::String (recall.number), juce::dontSendNotification);
    valueLabel.setText (juce::String (recall.value), juce::dontSendNotification);

    switch (type)
    {
        case controlChange:
            typeLabel.setText ("CC", juce::dontSendNotification);
            break;

        case programChange:
            typeLabel.setText ("PC", juce::dontSendNotification);
            valueLabel.setVisible (false);
            break;

        case systemExclusive:
            typeLabel.setText ("SysEx", juce::dontSendNotification);
            numberLabel.setText ({}, juce::dontSendNotification);
            channelLabel.setVisible (false);
            // The value column holds the bytes instead: "f0" and "7e" would read "F0 7E".
            valueLabel.setText (recall.sysEx.joinIntoString (" ").toUpperCase(), juce::dontSendNotification);
            break;

        default:
            // A type without a name shows its bare number.
            typeLabel.setText (juce::String (type), juce::dontSendNotification);
            channelLabel.setVisible (false);
            valueLabel.setVisible (false);
            break;
    }

    // The fill depends on the type, which the labels' own repainting does not cover.
    repaint();
}

void Item::paint (juce::Graphics& g)
{
    g.fillAll (fillFor (type));
    g.setColour (juce::Colour (0x4cffffff));
    g.drawRect (getLocalBounds().toFloat(), 0.5f);
}

void Item::resized()
{
    placeColumns (*this, { { &typeLabel, 5 }, { &channelLabel, 5 }, { &numberLabel, 5 }, { &valueLabel, 22 },
                           { &activeToggle, 2 }, { &removeButton, 10 } });
}

void Item::buttonClicked (juce::Button* button)
{
    // Kept apart from recallId, because the row may show another message before the change message
    // arrives.
    pendingRecallId = recallId;

    if (button == &removeButton)
    {
        removePending = true;
    }
    else
    {
        // The switch's state, not a flip: two clicks that arrive as one change message
        // still leave the message as the switch shows it.
        togglePending = true;
        requestedActive = activeToggle.getToggleState();
    }

    // Delivered later from the message loop, so a removal does not delete this row while its
    // button is still in the click callback.
    sendChangeMessage();
}

} // namespace brivota
