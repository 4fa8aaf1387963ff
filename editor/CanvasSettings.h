#pragma once

#include "framework/SettingsKeys.h"

namespace brivota::settings
{

// Layout of the canvas's blocks and pins (StructurePanel::Orientation); a project that has an
// "orientation" of its own keeps it. Written by the orientation commands.
inline constexpr IntKey orientation { "orientation", 0 };

} // namespace brivota::settings
