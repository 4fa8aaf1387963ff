/*
 * Provides the common shell of two-input arithmetic blocks, with ports, sign label and Alt click
 * but no calculation, and a block that sends the magnitude of each input event. The shell's
 * constructor flag decides how an unplugged wire is handled.
 */
#include "blocks/values/ArithmeticBlocks.h"

#include <cmath>
#include "framework/DisconnectReset.h"

namespace brivota
{

TwoInputArithmetic::TwoInputArithmetic (const juce::String& n, const juce::String& sign, bool forgets)
    : ValueBlock (n, { 0, 2, 0, 1 }, { "Value 1", "Value 2" }, { "Output" }, { "Value 1", "Value 2" }, { "Out" }),
      forgetsUnwiredInputs (forgets)
{
    auto& actions = getCustomActions();
    // The sign is captured by copy because the label is asked for long after the constructor's
    // argument is gone.
    actions.labelText = [sign] { return sign; };
    actions.showNameInLabel = false;
    actions.onAltMouseDown = [this] (const juce::MouseEvent&) { requestEmission(); };
}

juce::PluginDescription TwoInputArithmetic::describe (const juce::String& blockName)
{
    return makeBlockDescription (blockName, false, false, "Events");
}

void TwoInputArithmetic::portDisconnected (int portIndex, bool isInput, int portKind)
{
    if (forgetsUnwiredInputs)
        disconnectResettingLastValue (*this, portIndex, isInput, portKind);
    else
        ValueBlock::portDisconnected (portIndex, isInput, portKind);
}

//==============================================================================
ValueAbs::ValueAbs() : ValueBlock (getIdentifier(), { 0, 1, 0, 1 }, { "Input" }, { "Output" }, { "In" }, { "Out" }) {}

void ValueAbs::processValues (const Block& block)
{
    if (block.values.isEmpty() || getNumValueInputsHeld (block) < 1)
        return;

    const auto& in = inputEvents (0);
    block.values.getUnchecked (0)->appendEvents (in.getNumEvents(), block.numSamples, [&] (auto&& put)
    {
        // Puts exactly as many values as announced to appendEvents, in input order: -3, 0 and 2.5
        // leave as 3, 0 and 2.5.
        for (int i = 0; i < in.getNumEvents(); ++i)
            put (std::fabs (in.getValueAt (i)));
    });
}

} // namespace brivota
