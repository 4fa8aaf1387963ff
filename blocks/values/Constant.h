#pragma once

#include "blocks/values/ValueBlock.h"
#include "framework/OutputHandOver.h"

namespace brivota
{

/** "Constant": holds one number, shows it alone on its label and sends it on its value output
    ("Value" / "Value Output") whenever it changes, whenever a wire leaves the output, and
    whenever the user asks again (Alt click, the dialog confirmed).

    Everything that changes the value runs on the message thread; what it sends waits in a
    lock-free hand-over that the next processing block empties onto the output, in order, at
    positions 0, 1, 2 ... */
class Const : public ValueBlock
{
public:
    Const();

    static juce::String getIdentifier() { return "Constant"; }
    static juce::PluginDescription getPluginDescription();
    juce::PluginDescription getBlockDescription() const override { return getPluginDescription(); }
    bool prefersCompactView() const override { return true; }

    /** Message thread: a changed value (NaN always counts as changed) becomes the current one,
        "Value" and the label follow; a changed or forced value is queued for the output. */
    void setValue (double value, bool force);

    double getValue() const noexcept { return value; }

    void propertyChanged (const juce::String& name, const juce::var& value) override;
    void portConnected (int portIndex, bool isInput, int portKind) override;
    void getPropertyComponents (juce::Array<juce::PropertyComponent*>& components, WithProperties* target) override;

    /** The values queued and not yet sent. */
    OutputHandOver& getOutputQueue() noexcept { return outputQueue; }

    /** The value an Alt drag reaches: one step per pixel along the axis moved further from
        the press, right and up positive; a tie counts as vertical. */
    static double dragTarget (double startValue, juce::Point<float> mouseDown, juce::Point<int> now) noexcept;

protected:
    void processValues (const Block& block) override;

private:
    void openValueDialog (const juce::MouseEvent& e);

    double value = 0.0;
    double dragStartValue = 0.0;
    bool settingValue = false;
    OutputHandOver outputQueue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Const)
};

} // namespace brivota
