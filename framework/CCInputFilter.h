#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brivota
{

/** Accepts an inserted text only when it starts with a digit; otherwise inserts nothing. */
class CCInputFilter : public juce::TextEditor::InputFilter
{
public:
    juce::String filterNewText (juce::TextEditor&, const juce::String& newInput) override;
};

} // namespace brivota
