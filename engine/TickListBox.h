#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota
{

/** A list of names with a tick box each (the device settings' channel and MIDI lists): a click
    on the box, a double click or Return switches a row; an empty list shows a grey text. */
class TickListBox : public juce::ListBox, private juce::ListBoxModel
{
public:
    TickListBox (const juce::String& noItemsText, bool highlightSelectedRow);

    const juce::StringArray& getItems() const noexcept { return items; }

    /** Switches the row on or off. */
    virtual void flipEnablement (int row) = 0;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void returnKeyPressed (int row) override;
    void paintOverChildren (juce::Graphics&) override;

protected:
    virtual bool isRowTicked (int row) const = 0;

    juce::StringArray items;
    const juce::String noItemsMessage;

private:
    const bool highlightSelected;

    JUCE_DECLARE_NON_COPYABLE (TickListBox)
};

} // namespace brivota
