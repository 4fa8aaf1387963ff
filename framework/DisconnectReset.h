#pragma once

#include "framework/InternalPlugin.h"

namespace brivota
{

/** The port-disconnected behaviour shared by the MIDI buffer and several value blocks: the port
    is marked disconnected as the base does, and a value input's last value goes back to 0 (an
    index beyond the stored values appends the 0). Message thread. */
void disconnectResettingLastValue (InternalPlugin& block, int portIndex, bool isInput, int portKind);

/** The same for a block whose processing reads the last values under its callback lock, and
    whose ports follow a property: the reset is made under that lock, and only for a value
    input the block has now (a wire of pins it no longer has forgets nothing). */
void disconnectResettingHeldValue (InternalPlugin& block, int portIndex, bool isInput, int portKind);

} // namespace brivota
