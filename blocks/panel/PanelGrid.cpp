/*
 * Moves cell events between the audio ports and the grid's editor, and holds the grid's settings.
 * On the audio thread, processPorts pairs each value event with a row and a column and queues it
 * in cellsToShow, then empties cellsToSend into the three outputs. The editor works the other ends
 * of both queues from the message thread. Property changes also arrive on the message thread,
 * where the counts are corrected and the plain fields the editor reads are updated.
 */
#include "blocks/panel/PanelGrid.h"

#include <cmath>
#include <limits>

#include "blocks/panel/PanelGridEditor.h"
#include "framework/HashName.h"
#include "framework/PropertyComponents.h"
#include "framework/TextPropertyComponent.h"

namespace brivota
{

namespace
{
// These follow the order of the port names given to the constructor, and also index lastValues and
// the port buffers.
enum Port { valuePortIndex = 0, rowPortIndex = 1, columnPortIndex = 2 };

// A row or column read from an input: truncated toward zero, held to the integer's range (a
// NaN gives 0, which no cell has).
int toIndex (double v) noexcept
{
    if (std::isnan (v))
        return 0;
    // Limited before the cast, because converting a double outside the range of int is undefined.
    // -2.7 gives -2 and 1e12 gives 2147483647.
    return (int) std::trunc (juce::jlimit ((double) std::numeric_limits<int>::min(),
                                           (double) std::numeric_limits<int>::max(), v));
}

// The value of the first event at or after the position, else the fallback. The cursor moves
// forward only: the positions asked for come in order.
double addressAt (const ValueEventBuffer& events, int& cursor, double position, double fallback) noexcept
{
    // With row events at 10 and 50, a value at 20 takes the row from 50; a value at 60 finds none
    // left and takes the fallback.
    const int n = events.getNumEvents();
    while (cursor < n && events.getPosition (cursor) < position)
        ++cursor;
    return cursor < n ? events.getValueAt (cursor) : fallback;
}
} // namespace

PanelGrid::PanelGrid()
    : PanelBlock (getIdentifier(),
                  { "Value Input", "Row Input", "Column Input" },
                  { "Value Output", "Row Output", "Column Output" },
                  { "ValueIn", "RowIn", "ColIn" },
                  { "ValueOut", "RowOut", "ColOut" }),
      mode (follow ("Mode").value),
      mono (follow ("Mono").value),
      mixedColours (follow ("MixedColours").value)
{
    // Until an event says otherwise, the inputs address cell (1, 1).
    lastValues.set (rowPortIndex, 1.0);
    lastValues.set (columnPortIndex, 1.0);

    setProperty ("Rows", 2, false);
    setProperty ("Columns", 2, false);
    setProperty ("High", 127, false);
    setProperty ("Low", 0, false);
    setProperty ("Mono", true, true);
    setProperty ("Mode", 0, true);
    // Stays noColour until startListening in the first editor replaces it with a random colour.
    setProperty ("Colour", noColour, false);
    setProperty ("MixedColours", false, true);
}

juce::AudioProcessorEditor* PanelGrid::createEditor()
{
    return new PanelGridEditor (*this);
}

//==============================================================================
void PanelGrid::processPorts (juce::AudioBuffer<float>& audio, const juce::Array<juce::MidiBuffer*>&,
                              const juce::Array<ValueEventBuffer*>& values)
{
    const int numSamples = audio.getNumSamples();
    takeInputs (values, numSamples);

    // Testing against the highest of the three indices is enough to keep the unchecked reads below
    // within bounds.
    if (valuePortBuffers.size() > columnPortIndex && lastValues.size() > columnPortIndex)
    {
        const auto& in = *valuePortBuffers.getUnchecked (valuePortIndex);
        const auto& rowsIn = *valuePortBuffers.getUnchecked (rowPortIndex);
        const auto& columnsIn = *valuePortBuffers.getUnchecked (columnPortIndex);
        int rowCursor = 0, columnCursor = 0;

        for (int i = 0; i < in.getNumEvents(); ++i)
        {
            const double position = in.getPosition (i);
            const double row = addressAt (rowsIn, rowCursor, position, lastValues.getUnchecked (rowPortIndex));
            const double column = addressAt (columnsIn, columnCursor, position, lastValues.getUnchecked (columnPortIndex));
            // A full queue drops the new entry: no editor reads it, or it is behind.
            cellsToShow.push ({ in.getValueAt (i), toIndex (row), toIndex (column) });
        }
    }

    if (values.size() > columnPortIndex)
    {
        // Only the entries ready now: the editor may push more meanwhile.
        CellEvent cell;
        for (int n = cellsToSend.getNumReady(); n > 0 && cellsToSend.pop (cell); --n)
        {
            // One event goes to each output per cell, in the same order, so the nth value, row and
            // column belong together.
            values.getUnchecked (valuePortIndex)->appendWithin (cell.value, numSamples);
            values.getUnchecked (rowPortIndex)->appendWithin ((double) cell.row, numSamples);
            values.getUnchecked (columnPortIndex)->appendWithin ((double) cell.column, numSamples);
        }
    }

    stampOutputs (values, numSamples);
}

void PanelGrid::discardQueuedOutput() noexcept
{
    // Takes out only what was ready at the start, so the loop ends even if the editor keeps
    // pushing.
    CellEvent cell;
    for (int n = cellsToSend.getNumReady(); n > 0 && cellsToSend.pop (cell); --n) {}
}

//==============================================================================
int PanelGrid::toCellCount (const juce::var& value) noexcept
{
    // As var::toInt reads it (a text up to its first non-digit), without its overflow.
    const double n = value.isString() ? (double) value.toString().getLargeIntValue()
                                      : PropertyFollower::toNumber (value);
    // The NaN test comes before the cast, and so does the upper limit. 3.9 gives 3, the text
    // "12abc" gives 12, 0 gives 1 and 1000 gives 64.
    if (std::isnan (n) || n < 1.0)
        return 1;
    return (int) std::trunc (juce::jmin (n, (double) maximumCells));
}

void PanelGrid::applyCountRule (const char* propertyName, int& count, const juce::var& value)
{
    count = toCellCount (value);
    // Writes back only a value that had to be corrected: 100 is stored as 64. The corrected 64
    // passes this test unchanged, so hearing it again causes no further write.
    if (PropertyFollower::toNumber (value) != (double) count)
        setProperty (propertyName, count, true);
}

void PanelGrid::propertyChanged (const juce::String& propertyName, const juce::var& value)
{
    switch (hashName (propertyName))
    {
        case hashName ("Rows"):    applyCountRule ("Rows", rows, value); break;
        case hashName ("Columns"): applyCountRule ("Columns", columns, value); break;
        case hashName ("Low"):     lowValue = PropertyFollower::toNumber (value); break;
        case hashName ("High"):    highValue = PropertyFollower::toNumber (value); break;
        case hashName ("Colour"):  colour = colourFromText (value); break;
        default: break;
    }

    // The base gets every name, including those handled above, and only after the fields are up to
    // date.
    PanelBlock::propertyChanged (propertyName, value);
}

void PanelGrid::getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target)
{
    auto* owner = target != nullptr ? target : static_cast<WithProperties*> (this);
    for (auto* key : { "Rows", "Columns", "Low", "High" })
        components.add (new NumericalPropertyComponent (owner, key, key, true));
    // The values are booleans in the order of the labels, so the editor can read the mode as a
    // bool; the initial 0 reads as "Latch".
    components.add (new ChoicePropertyComponent (mode, owner, "Mode", "Mode", { "Latch", "Toggle" }, { false, true }));
    components.add (new ChoicePropertyComponent (mono, owner, "Mono", "Mono", { "Disabled", "Enabled" }, { false, true }));
    // The editor answers this name in its own propertyChanged by releasing the active cells.
    components.add (new ButtonPropertyComponent (owner, "Reset", "Reset"));
    setPropertyComponents (components);
}

} // namespace brivota
