#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

namespace brivota
{

/** Colours Lua text for the script editor.

    Token types, in the order of their values: Error, Comment, Keyword, Operator, Identifier,
    Integer, Float, String, Bracket, Punctuation. Tokens may run over several lines (long
    strings "[[...]]" and long comments "--[[...]]"). */
class LuaCodeTokeniser : public juce::CodeTokeniser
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
        tokenType_punctuation
    };

    static constexpr int numTokenTypes = 10;

    LuaCodeTokeniser() = default;

    int readNextToken (juce::CodeDocument::Iterator& source) override;
    juce::CodeEditorComponent::ColourScheme getDefaultColourScheme() override;

    /** Whether a word of letters, digits, "_" and "@" is a keyword: it is looked up only in the
        list of its own length, words of 8 to 16 characters in the last list. */
    static bool isKeyword (const juce::String& word) noexcept;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LuaCodeTokeniser)
};

} // namespace brivota
