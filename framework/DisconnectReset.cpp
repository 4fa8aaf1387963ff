/*
 * Disconnects a port through the base class and zeroes a value input's last value, in one variant
 * under the callback lock.
 */
#include "framework/DisconnectReset.h"

namespace brivota
{

void disconnectResettingLastValue (InternalPlugin& block, int portIndex, bool isInput, int portKind)
{
    // Qualified, so an override of portDisconnected can call this without recursing.
    block.InternalPlugin::portDisconnected (portIndex, isInput, portKind);

    if (! isInput || portKind != InternalPlugin::valuePort || portIndex < 0)
        return;

    if (portIndex < block.lastValues.size())
        block.lastValues.set (portIndex, 0.0);
    else
        block.lastValues.add (0.0);
}

void disconnectResettingHeldValue (InternalPlugin& block, int portIndex, bool isInput, int portKind)
{
    // With 4 value inputs but 2 last values the bound is 2: port 3 only disconnects.
    if (! isInput || portKind != InternalPlugin::valuePort
        || ! juce::isPositiveAndBelow (portIndex, juce::jmin (block.numValueInputPorts, block.lastValues.size())))
    {
        block.InternalPlugin::portDisconnected (portIndex, isInput, portKind);
        return;
    }

    const juce::ScopedLock sl (block.getCallbackLock());
    disconnectResettingLastValue (block, portIndex, isInput, portKind);
}

} // namespace brivota
