/*
 * Feeds a one-row table with its own cells: the class is both the table and its model, and it
 * listens to the buttons it puts in the cells. Setters store their value first and then touch the
 * button if the table has already made it, and refreshing a cell applies the stored values to
 * buttons made later. Presses on "+" and "-" go to the owner as clicks, bus choices as state
 * changes, and the button's text tells which is which.
 */
#include "hosting/NumberedBoxes.h"

namespace brivota
{

NumberedBoxes::NumberedBoxes (Listener& l)
    : juce::TableListBox ("NumberedBoxes"), listener (l)
{
    setModel (this);

    // Replaced by the owner's bus buttons at once.
    for (int i = 1; i <= 16; ++i)
        getHeader().addColumn (juce::String (i), i, 40);

    // The header is only hidden: its columns still set the width of the cells, which are 40 by 40
    // like the row height below.
    setHeaderHeight (0);
    setRowHeight (40);
    getViewport()->setSingleStepSizes (20, 40);
    getHorizontalScrollBar().setAutoHide (false);
}

void NumberedBoxes::setCanAddColumn (bool canAdd)
{
    canAddColumn = canAdd;
    if (auto* plus = getButton (plusColumn))
        plus->setEnabled (canAdd);
}

void NumberedBoxes::setCanRemoveColumn (bool canRemove)
{
    canRemoveColumn = canRemove;
    if (auto* minus = getButton (minusColumn))
        minus->setEnabled (canRemove);
}

void NumberedBoxes::setSelectedColumn (int columnId)
{
    selectedColumn = columnId;
    if (auto* button = getButton (columnId))
        button->setToggleState (true, juce::dontSendNotification);
}

juce::TextButton* NumberedBoxes::getButton (int columnId) const
{
    return dynamic_cast<juce::TextButton*> (getCellComponent (columnId, 0));
}

void NumberedBoxes::paintRowBackground (juce::Graphics& g, int, int, int, bool)
{
    g.fillAll (juce::Colour (0xff808080));
}

juce::Component* NumberedBoxes::refreshComponentForCell (int, int columnId, bool, juce::Component* existing)
{
    auto* button = dynamic_cast<juce::TextButton*> (existing);
    // The table hands over ownership of the old component, so it is either returned again or
    // deleted here.
    if (button == nullptr)
    {
        delete existing;
        button = new juce::TextButton();
        button->addListener (this);
    }

    button->setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight
                               | juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);

    if (columnId == plusColumn || columnId == minusColumn)
    {
        const bool isPlus = columnId == plusColumn;
        button->setButtonText (isPlus ? "+" : "-");
        // Group 0 means no radio group, so pressing "+" or "-" leaves the chosen bus button on.
        button->setRadioGroupId (0, juce::dontSendNotification);
        button->setClickingTogglesState (false);
        button->setToggleState (false, juce::dontSendNotification);
        button->setEnabled (isPlus ? canAddColumn : canRemoveColumn);
        return button;
    }

    // The hue turns a fifth of the circle per column, so colours repeat every five: columns 1 and
    // 6 look alike.
    const auto colour = juce::Colour (0xff008000).withRotatedHue ((float) columnId / 5.0f);
    button->setButtonText (juce::String (columnId));
    button->setRadioGroupId (1, juce::dontSendNotification);
    button->setClickingTogglesState (true);
    button->setEnabled (true);
    button->setColour (juce::TextButton::buttonColourId, colour);
    button->setColour (juce::TextButton::buttonOnColourId,
                       colour.withBrightness (juce::jmin (1.0f, colour.getBrightness() * 2.0f)));
    button->setToggleState (columnId == selectedColumn, juce::dontSendNotification);
    return button;
}

void NumberedBoxes::buttonClicked (juce::Button* button)
{
    const auto text = button->getButtonText();
    if (text == "+")
        listener.addColumn();
    else if (text == "-")
        listener.removeColumn();
}

// JUCE also calls this when a button is hovered or pressed, so the listener can hear of the same
// column repeatedly.
void NumberedBoxes::buttonStateChanged (juce::Button* button)
{
    const auto text = button->getButtonText();
    if (text != "+" && text != "-" && button->getToggleState())
        listener.columnSelected (text.getIntValue());
}

} // namespace brivota
