#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota
{

/** The look of the expression blocks' text fields and how they show a text that does not
    compile. */
namespace ExpressionField
{
    /** Over the field's background while its text does not compile (or its program ran away). */
    const juce::Colour failedTint = juce::Colour (0xFFFF0000).withAlpha ((juce::uint8) 0x4C);

    /** No outline, white text of height 14, no border. */
    void style (juce::TextEditor& field);

    /** The look-and-feel's background, or the failed tint. */
    void showCompiled (juce::TextEditor& field, bool compiled);
}

} // namespace brivota
