#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota
{

/** A one-row table of buttons: one per bus (column n for bus n - 1, from 1), then "+" (column
    128) and "-" (column 129). Bus buttons form a radio group; choosing one, "+" and "-" are
    reported to the listener. */
class NumberedBoxes : public juce::TableListBox,
                      private juce::TableListBoxModel,
                      private juce::Button::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void addColumn() = 0;
        virtual void removeColumn() = 0;
        virtual void columnSelected (int columnId) = 0;
    };

    static constexpr int plusColumn = 128, minusColumn = 129;

    explicit NumberedBoxes (Listener&);

    /** Whether "+" and "-" are enabled. */
    void setCanAddColumn (bool);
    void setCanRemoveColumn (bool);

    /** The bus button shown switched on (its column), set without notification. */
    void setSelectedColumn (int columnId);

    /** The button of a column, once the table has made it; null otherwise. */
    juce::TextButton* getButton (int columnId) const;

private:
    int getNumRows() override { return 1; }
    void paintRowBackground (juce::Graphics&, int, int, int, bool) override;
    void paintCell (juce::Graphics&, int, int, int, int, bool) override {}
    juce::Component* refreshComponentForCell (int row, int columnId, bool isRowSelected,
                                              juce::Component* existing) override;

    void buttonClicked (juce::Button*) override;
    void buttonStateChanged (juce::Button*) override;

    Listener& listener;
    bool canAddColumn = false, canRemoveColumn = false;
    int selectedColumn = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NumberedBoxes)
};

} // namespace brivota
