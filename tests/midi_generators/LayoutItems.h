#pragma once

#include "blocks/midi_generators/LayoutItem.h"

namespace brivota::test
{

/** A control of a layout with every field off its default. */
inline LayoutItem makeLayoutItem (int type, const juce::String& label, int x = 10)
{
    LayoutItem item;
    item.x = x;
    item.y = 20;
    item.w = 40;
    item.h = 120;
    item.colour = 0xff0a1b2c;
    item.kind = 14;
    item.channel = 15;
    item.number = 7;
    item.value = 64;
    item.maximum = 100;
    item.minimum = 3;
    item.type = type;
    item.label = label;
    return item;
}

} // namespace brivota::test
