#pragma once

#include "framework/SettingsKeys.h"

namespace brivota::settings
{

// Layout of the canvas's blocks and pins (StructurePanel::Orientation); a project that has an
// "orientation" of its own keeps it. Written by the orientation commands.
inline constexpr IntKey orientation { "orientation", 0 };

// Whether the canvas lights the pins of ports that carry events. Read by the canvas each time
// the display is asked to start; written by the "Show ports activity" command.
inline constexpr BoolKey showPortsActivity { "showPortsActivity", true };

} // namespace brivota::settings
