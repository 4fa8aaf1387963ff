#pragma once

#include "blocks/midi_generators/TimeDisplay.h"
#include "framework/InternalPluginEditor.h"

namespace brivota
{

/** "Bars", "Seconds", "Samples", "Tempo" and "Time Sign", each with a read-only field in the
    shared monospaced typeface, filled every 66 ms from the block's copy of the position. The
    fields stay as they are while the block has no position. */
class TimeDisplay::TimeDisplayEditor : public InternalPluginEditor,
                                       public juce::Timer
{
public:
    static constexpr int timerPeriodMs = 66;
    static constexpr int numRows = 5;

    explicit TimeDisplayEditor (TimeDisplay& block);
    ~TimeDisplayEditor() override;

    void resized() override;
    void timerCallback() override;

    juce::Label& getLabel (int row) noexcept          { return labels[row]; }
    juce::TextEditor& getField (int row) noexcept     { return fields[row]; }

private:
    TimeDisplay& block;
    juce::Label labels[numRows];
    juce::TextEditor fields[numRows];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimeDisplayEditor)
};

} // namespace brivota
