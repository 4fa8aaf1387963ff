#pragma once

namespace brivota
{

/** How long a press is held before it counts as a long press (pins, wires, the canvas). */
inline constexpr int longPressMs = 750;

} // namespace brivota
