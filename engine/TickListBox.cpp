#include "engine/TickListBox.h"

namespace brivota
{

TickListBox::TickListBox (const juce::String& noItemsText, bool highlightSelectedRow)
    : juce::ListBox ({}, nullptr), noItemsMessage (noItemsText), highlightSelected (highlightSelectedRow)
{
    setModel (this);
    setOutlineThickness (1);
}

int TickListBox::getNumRows()
{
    return items.size();
}

void TickListBox::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    if (! juce::isPositiveAndBelow (row, items.size()))
        return;

    if (rowIsSelected && highlightSelected)
        g.fillAll (findColour (juce::TextEditor::highlightColourId).withMultipliedAlpha (0.3f));

    // A tick box ending at x = row height and the name after it, dimmed when not ticked.
    const bool ticked = isRowTicked (row);
    const int tickX = getRowHeight();
    const float tickW = (float) height * 0.75f;
    getLookAndFeel().drawTickBox (g, *this, (float) tickX - tickW, ((float) height - tickW) * 0.5f, tickW, tickW,
                                  ticked, true, true, false);

    g.setColour (findColour (juce::ListBox::textColourId, true).withMultipliedAlpha (ticked ? 1.0f : 0.6f));
    g.setFont ((float) height * 0.6f);
    g.drawText (items[row], tickX + 5, 0, juce::jmax (0, width - tickX - 5), height, juce::Justification::centredLeft, true);
}

void TickListBox::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    selectRow (row);
    if (e.x < getRowHeight())
        flipEnablement (row);
}

void TickListBox::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    flipEnablement (row);
}

void TickListBox::returnKeyPressed (int row)
{
    flipEnablement (row);
}

// Over the children: the list's opaque viewport would cover text drawn in paint().
void TickListBox::paintOverChildren (juce::Graphics& g)
{
    juce::ListBox::paintOverChildren (g);

    if (items.isEmpty())
    {
        // Grey, centred in the list's top half.
        g.setColour (juce::Colour (128, 128, 128));
        g.setFont (13.0f);
        g.drawText (noItemsMessage, 0, 0, getWidth(), getHeight() / 2, juce::Justification::centred, true);
    }
}

} // namespace brivota
