#pragma once

#include <memory>

#include <juce_gui_extra/juce_gui_extra.h>

namespace brivota
{

/** Colours script text in the script editors: C++'s token rules, except that "#" starts a
    comment line, the script language's keywords count as keywords, and two more types mark
    the functions and the blocks' variables. The colours are the built-in ones with the
    user's "exprSyntax" colours laid over them. */
class ExprCodeTokeniser : public juce::CodeTokeniser
{
public:
    enum TokenType
    {
        tokenType_error = 0,
        tokenType_comment,
        tokenType_keyword,
        tokenType_operator,
        tokenType_identifier,
        tokenType_integer,
        tokenType_float,
        tokenType_string,
        tokenType_bracket,
        tokenType_punctuation,
        tokenType_preprocessor, // kept for the scheme's order; never produced
        tokenType_function,
        tokenType_specialVariable
    };

    /** colourOverrides: the "exprSyntax" element (may be null): each attribute names a type
        ("_" for a space) and holds its ARGB colour in hexadecimal. */
    explicit ExprCodeTokeniser (std::unique_ptr<juce::XmlElement> colourOverrides);
    ~ExprCodeTokeniser() override;

    int readNextToken (juce::CodeDocument::Iterator&) override;
    juce::CodeEditorComponent::ColourScheme getDefaultColourScheme() override;

    /** The type of a word (keyword, function, special variable or identifier). */
    static int classifyWord (const juce::String& word);

private:
    std::unique_ptr<juce::XmlElement> colourOverrides;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExprCodeTokeniser)
};

} // namespace brivota
