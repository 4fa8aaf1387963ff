/*
 * Splits Lua text into tokens for the code editor, one per call. readNextToken skips whitespace,
 * peeks at the next character and picks a branch by it; quoted strings, long brackets and words go
 * to the helpers above it, numbers to JUCE's C++ tokeniser functions. Except at the end of the
 * text, a call moves the iterator on by at least one character, so repeated calls reach the end.
 * Nothing is kept between calls but the iterator's position.
 */
#include "LuaCodeTokeniser.h"

namespace brivota
{
namespace
{
using Iterator = juce::CodeDocument::Iterator;
using Cpp = juce::CppTokeniserFunctions;

bool isLineEnd (juce::juce_wchar c) noexcept { return c == '\n' || c == '\r'; }

/** The opening quote is next. Ends after the closing quote (String), or before the line end or
    at the end of the text when there is none (Error). */
int readQuotedString (Iterator& source)
{
    // The kind of quote is remembered so that the other kind can stand inside: "it's" is one
    // string.
    const auto quote = source.nextChar();
    for (;;)
    {
        const auto c = source.peekNextChar();
        // The line end stays unread, so an unterminated string spoils the colours of its own line
        // only.
        if (c == 0 || isLineEnd (c))
            return LuaCodeTokeniser::tokenType_error;

        source.skip();
        if (c == quote)
            return LuaCodeTokeniser::tokenType_string;

        // An escaped line end still ends the string, unterminated.
        if (c == '\\' && ! isLineEnd (source.peekNextChar()) && source.peekNextChar() != 0)
            source.skip();
    }
}

/** Skips up to and including the next "]]", or to the end of the text. */
void skipPastLongBracketEnd (Iterator& source)
{
    // Both closing brackets must be read here, as previous starts at 0. In "[[a]]]" the string
    // ends at the second "]", and the third becomes a bracket token.
    for (juce::juce_wchar previous = 0;;)
    {
        const auto c = source.nextChar();
        if (c == 0 || (c == ']' && previous == ']'))
            return;
        previous = c;
    }
}

int readWord (Iterator& source)
{
    juce::String word;
    int length = 0;
    while (Cpp::isIdentifierBody (source.peekNextChar()))
    {
        const auto c = source.nextChar();
        // Only words of up to 16 characters can be keywords: longer ones need not be kept.
        if (++length <= 17)
            word += juce::String::charToString (c);
    }
    // The count goes on after the word is no longer kept, so a word of 20 characters is an
    // identifier without a lookup.
    return length <= 16 && LuaCodeTokeniser::isKeyword (word) ? LuaCodeTokeniser::tokenType_keyword
                                                               : LuaCodeTokeniser::tokenType_identifier;
}

} // namespace

bool LuaCodeTokeniser::isKeyword (const juce::String& word) noexcept
{
    // Each list ends in a null pointer, which stops the search loop. A keyword must stand in the
    // list of its own length: put into another one, it would not be found.
    static const char* const two[]   = { "if", "or", "in", "do", nullptr };
    static const char* const three[] = { "and", "end", "for", "nil", "not", nullptr };
    static const char* const four[]  = { "then", "true", "else", nullptr };
    static const char* const five[]  = { "false", "local", "until", "while", "break", nullptr };
    static const char* const six[]   = { "repeat", "return", "elseif", nullptr };
    static const char* const seven[] = { "require", nullptr };
    static const char* const longer[] = { "function", "@interface", "@synthesize", "@dynamic", "@private",
                                          "@property", "@protected", nullptr };

    const char* const* list = nullptr;
    switch (word.length())
    {
        case 2: list = two; break;
        case 3: list = three; break;
        case 4: list = four; break;
        case 5: list = five; break;
        case 6: list = six; break;
        case 7: list = seven; break;
        default:
            if (word.length() < 8 || word.length() > 16)
                return false;
            list = longer;
            break;
    }

    for (; *list != nullptr; ++list)
        if (word == *list)
            return true;
    return false;
}

int LuaCodeTokeniser::readNextToken (juce::CodeDocument::Iterator& source)
{
    source.skipWhitespace();
    const auto first = source.peekNextChar();

    switch (first)
    {
        // Nothing is consumed here, as there is nothing left to skip.
        case 0:
            return tokenType_error;

        case '"':
        case '\'':
            return readQuotedString (source);

        case '[':
            source.skip();
            // In "t[1]" the bracket is a token of its own; a second "[" right after it opens a
            // long string.
            if (source.peekNextChar() != '[')
                return tokenType_bracket;
            source.skip();
            skipPastLongBracketEnd (source);
            return tokenType_string;

        case '(': case ')': case ']': case '{': case '}':
            source.skip();
            return tokenType_bracket;

        case ',': case ':': case ';':
            source.skip();
            return tokenType_punctuation;

        case '-':
        {
            source.skip();
            if (source.peekNextChar() == '-')
            {
                source.skip();
                // The look ahead runs on a copy because it may read too far. After an empty
                // comment it reads the line end; done on source itself, skipToEndOfLine would then
                // swallow the next line as well.
                auto afterHyphens = source;
                if (afterHyphens.nextChar() == '[' && afterHyphens.nextChar() == '[')
                {
                    source = afterHyphens;
                    skipPastLongBracketEnd (source);
                }
                else
                {
                    source.skipToEndOfLine();
                }
                return tokenType_comment;
            }

            // The hyphen is already taken, so "-5" becomes one integer token. parseNumber returns
            // the values of JUCE's C++ tokeniser, passed on as they are: the enum must keep error,
            // integer and float at 0, 5 and 6.
            const auto number = Cpp::parseNumber (source);
            if (number != tokenType_error)
                return number;

            // A second hyphen has been handled as a comment above, so just "=" can match here.
            Cpp::skipIfNextCharMatches (source, '-', '=');
            return tokenType_operator;
        }

        case '.':
        case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9':
        {
            const auto number = Cpp::parseNumber (source);
            if (number != tokenType_error)
                return number;
            // parseNumber puts the iterator back when it finds no number, so one character is
            // skipped by hand. ".5" is a float, while the dot in "t.x" ends up here as
            // punctuation.
            source.skip();
            return first == '.' ? tokenType_punctuation : tokenType_error;
        }

        case '+':
            source.skip();
            Cpp::skipIfNextCharMatches (source, '+', '=');
            return tokenType_operator;

        case '&': case '<': case '>': case '^': case '|':
            source.skip();
            // At most one more character joins: "<<" and "<=" are single tokens, ">>=" gives ">>"
            // and then "=".
            Cpp::skipIfNextCharMatches (source, first, '=');
            return tokenType_operator;

        case '!': case '%': case '*': case '=':
            source.skip();
            Cpp::skipIfNextCharMatches (source, '=');
            return tokenType_operator;

        case '?': case '~':
            source.skip();
            return tokenType_operator;

        default:
            if (Cpp::isIdentifierStart (first))
                return readWord (source);
            // A character without a case of its own must still be consumed, or the next call would
            // meet it again.
            source.skip();
            return tokenType_error;
    }
}

juce::CodeEditorComponent::ColourScheme LuaCodeTokeniser::getDefaultColourScheme()
{
    // The editor takes a token's colour by its index, which is the value readNextToken returned,
    // so this order must match TokenType. The names are also the targets that LuaEditor::loadTheme
    // accepts from a theme file.
    static const juce::CodeEditorComponent::ColourScheme::TokenType types[] = {
        { "Error",       juce::Colour (0xffcc0000) },
        { "Comment",     juce::Colour (0xff3c3c3c) },
        { "Keyword",     juce::Colour (0xff0000cc) },
        { "Operator",    juce::Colour (0xff225500) },
        { "Identifier",  juce::Colour (0xff000000) },
        { "Integer",     juce::Colour (0xff880000) },
        { "Float",       juce::Colour (0xff885500) },
        { "String",      juce::Colour (0xff990099) },
        { "Bracket",     juce::Colour (0xff000055) },
        { "Punctuation", juce::Colour (0xff004400) },
    };

    juce::CodeEditorComponent::ColourScheme scheme;
    for (auto& t : types)
        scheme.set (t.name, t.colour);
    return scheme;
}

} // namespace brivota
