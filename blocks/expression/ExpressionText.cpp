/*
 * Scans expression texts by hand, before ExprTk parses them, to rewrite hex literals and to find
 * vector sizes, switches, loops and bracket depth. Pieces cuts a text into stretches of code,
 * strings and comments, so that what looks like code inside a string or comment is not taken for
 * it. The hex rewriting and the bracket count work on the characters of the code pieces; the other
 * searches go through codeTokens, which splits code into words, numbers and single characters. No
 * state outlasts a call, and unclosed strings, comments or brackets run to the end of the text.
 */
#include "blocks/expression/ExpressionText.h"

#include <algorithm>
#include <cstdint>

namespace brivota
{

namespace
{
bool isLetter (char c) noexcept      { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit (char c) noexcept       { return c >= '0' && c <= '9'; }
// The dot belongs to the run, so the 0x10 in 0x10.5 does not stand on its own and is left as
// written.
bool isSymbolChar (char c) noexcept  { return isLetter (c) || isDigit (c) || c == '_' || c == '.'; }

// Gives -1 for anything but a hex digit, which is what ends the digit loop in rewriteCode.
int hexValue (char c) noexcept
{
    if (isDigit (c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/** Walks a text as ExprTk's lexer does as far as strings and comments go: each call of next()
    gives the extent of the next piece of code, string or comment. */
class Pieces
{
public:
    enum Kind { code, string, comment, end };

    // Keeps a reference: the text must outlive the walker and stay unchanged meanwhile.
    explicit Pieces (const std::string& t) noexcept : text (t) {}

    // The pieces follow each other without gap or overlap, so joining them gives the text back.
    // Each one before the end holds at least one character, so a loop over next() terminates.
    Kind next (size_t& start, size_t& length) noexcept
    {
        start = position;
        if (position >= text.size())
        {
            length = 0;
            return end;
        }

        Kind kind = code;
        if (startsComment (position))
        {
            kind = comment;
            skipComment();
        }
        else if (text[position] == '\'')
        {
            kind = string;
            skipString();
        }
        else
        {
            skipCode();
        }

        length = position - start;
        return kind;
    }

private:
    bool startsComment (size_t i) const noexcept
    {
        // A lone slash is a division and stays code; the bound check covers a slash that is the
        // last character.
        return text[i] == '#' || (text[i] == '/' && i + 1 < text.size() && (text[i + 1] == '/' || text[i + 1] == '*'));
    }

    void skipComment() noexcept
    {
        const bool block = text[position] == '/' && text[position + 1] == '*';
        position += block ? 2 : 1;
        while (position < text.size())
        {
            if (! block && text[position] == '\n')
            {
                // The newline goes with the comment.
                ++position;
                return;
            }
            if (block && text[position] == '*' && position + 1 < text.size() && text[position + 1] == '/')
            {
                position += 2;
                return;
            }
            ++position;
        }
    }

    void skipString() noexcept
    {
        ++position;
        bool escaped = false;
        while (position < text.size())
        {
            const char c = text[position++];
            // A backslash shields just the next character: in 'a\'b' the middle quote does not
            // close the string, while in 'a\\' the last one does, since the second backslash is
            // itself escaped.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '\'')
                return;
        }
    }

    void skipCode() noexcept
    {
        // The first character is known to start neither a string nor a comment, so this advances
        // by at least one.
        while (position < text.size() && text[position] != '\'' && ! startsComment (position))
            ++position;
    }

    const std::string& text;
    size_t position = 0;
};

/** Appends the code piece with its hex literals in decimal. */
void rewriteCode (const std::string& text, size_t start, size_t length, std::string& out)
{
    const size_t end = start + length;
    size_t i = start;
    while (i < end)
    {
        // Looks at the character before in the whole text, so the 0x90 inside a0x90 is part of a
        // name and stays.
        const bool standsAlone = i == 0 || ! isSymbolChar (text[i - 1]);
        if (standsAlone && text[i] == '0' && i + 1 < end && (text[i + 1] == 'x' || text[i + 1] == 'X'))
        {
            size_t j = i + 2;
            std::uint64_t value = 0;
            // One digit more than fits is read, so that a longer literal is left as it is.
            while (j < end && hexValue (text[j]) >= 0 && j - (i + 2) <= 16)
                value = (value << 4) | (std::uint64_t) hexValue (text[j++]);

            const size_t digits = j - (i + 2);
            // 0x90 gives 9, then 9 * 16 + 0 = 144. With no digit, with 17 of them, or with a
            // symbol character behind (0x1G), the text is copied unchanged, and the value, which
            // may have lost its top bits, is dropped.
            if (digits >= 1 && digits <= 16 && (j >= end || ! isSymbolChar (text[j])))
            {
                out += std::to_string (value);
                i = j;
                continue;
            }
        }
        out += text[i++];
    }
}

/** The code tokens of a text, for the few patterns looked for here: a word, a number, or one
    other character. */
struct Token
{
    enum Kind { word, number, other } kind;
    size_t start, length;
};

std::vector<Token> codeTokens (const std::string& text)
{
    std::vector<Token> tokens;
    Pieces pieces (text);
    size_t start = 0, length = 0;
    for (auto kind = pieces.next (start, length); kind != Pieces::end; kind = pieces.next (start, length))
    {
        if (kind == Pieces::string)
        {
            tokens.push_back ({ Token::other, start, length });
            continue;
        }
        if (kind != Pieces::code)
            continue;

        for (size_t i = start, end = start + length; i < end;)
        {
            const char c = text[i];
            size_t j = i + 1;
            Token::Kind k = Token::other;
            if (isLetter (c))
            {
                k = Token::word;
                while (j < end && isSymbolChar (text[j]))
                    ++j;
            }
            else if (isDigit (c) || c == '.')
            {
                k = Token::number;
                while (j < end && isSymbolChar (text[j]))
                    ++j;
            }
            else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')
            {
                i = j;
                continue;
            }
            tokens.push_back ({ k, i, j - i });
            i = j;
        }
    }
    return tokens;
}

// Compares whole words: "vary" matches "var" for three letters, then fails on its length. Setting
// bit 0x20 turns capitals into small letters, so the word passed in must be lower case.
bool isWord (const std::string& text, const Token& t, const char* lowerCase)
{
    if (t.kind != Token::word)
        return false;
    size_t i = 0;
    for (; lowerCase[i] != 0; ++i)
        if (i >= t.length || (char) (text[t.start + i] | 0x20) != lowerCase[i])
            return false;
    return i == t.length;
}

bool isChar (const std::string& text, const Token& t, char c)
{
    return t.kind == Token::other && t.length == 1 && text[t.start] == c;
}
} // namespace

std::string ExpressionText::rewriteHexLiterals (const std::string& text)
{
    std::string out;
    // A starting size, not a bound: sixteen F digits take 18 characters with their 0x, but 20 in
    // decimal.
    out.reserve (text.size());
    Pieces pieces (text);
    size_t start = 0, length = 0;
    for (auto kind = pieces.next (start, length); kind != Pieces::end; kind = pieces.next (start, length))
    {
        if (kind == Pieces::code)
            rewriteCode (text, start, length, out);
        else
            out.append (text, start, length);
    }
    return out;
}

std::vector<std::string> ExpressionText::vectorSizeExpressions (const std::string& text)
{
    std::vector<std::string> sizes;
    const auto tokens = codeTokens (text);
    // Written as i + 2 < size, since size - 2 would wrap around for fewer than two tokens.
    for (size_t i = 0; i + 2 < tokens.size(); ++i)
    {
        // ExprTk takes its keywords in any case.
        if (! isWord (text, tokens[i], "var") || tokens[i + 1].kind != Token::word || ! isChar (text, tokens[i + 2], '['))
            continue;

        const size_t open = tokens[i + 2].start + 1;
        size_t close = text.size();
        // Counts the bracket already open, so inner ones do not end the size: var v[a[2]+1] goes
        // 1, 2, 1, 0 and gives a[2]+1.
        int depth = 1;
        for (size_t k = i + 3; k < tokens.size(); ++k)
        {
            if (isChar (text, tokens[k], '['))
                ++depth;
            else if (isChar (text, tokens[k], ']') && --depth == 0)
            {
                close = tokens[k].start;
                break;
            }
        }
        sizes.push_back (text.substr (open, close - open));
    }
    return sizes;
}

bool ExpressionText::hasSwitchWithoutDefault (const std::string& text)
{
    const auto tokens = codeTokens (text);
    for (size_t i = 0; i + 1 < tokens.size(); ++i)
    {
        if (! isWord (text, tokens[i], "switch") || ! isChar (text, tokens[i + 1], '{'))
            continue;

        // Only a default at the switch's own level counts: a nested switch has its own.
        bool hasDefault = false;
        // The scan starts on the switch's own brace, which takes the depth to 1; the matching
        // brace brings it back to 0. An inner switch puts its default at depth 2, and is checked
        // itself when the outer loop reaches it.
        int depth = 0;
        for (size_t k = i + 1; k < tokens.size(); ++k)
        {
            if (isChar (text, tokens[k], '{'))
                ++depth;
            else if (isChar (text, tokens[k], '}') && --depth == 0)
                break;
            else if (depth == 1 && isWord (text, tokens[k], "default"))
                hasDefault = true;
        }
        if (! hasDefault)
            return true;
    }
    return false;
}

bool ExpressionText::hasLoop (const std::string& text)
{
    // Whole words only: a variable named format is no loop.
    for (const auto& t : codeTokens (text))
        if (isWord (text, t, "for") || isWord (text, t, "while") || isWord (text, t, "repeat"))
            return true;
    return false;
}

size_t ExpressionText::bracketDepth (const std::string& text)
{
    size_t depth = 0, deepest = 0;
    Pieces pieces (text);
    size_t start = 0, length = 0;
    for (auto kind = pieces.next (start, length); kind != Pieces::end; kind = pieces.next (start, length))
    {
        if (kind != Pieces::code)
            continue;
        for (size_t i = start; i < start + length; ++i)
        {
            const char c = text[i];
            // One counter serves all three kinds, so (a[1]) gives 2. A closing bracket with none
            // open is ignored, which keeps the unsigned depth from wrapping: )( gives 1.
            if (c == '(' || c == '[' || c == '{')
                deepest = std::max (deepest, ++depth);
            else if ((c == ')' || c == ']' || c == '}') && depth > 0)
                --depth;
        }
    }
    return deepest;
}

} // namespace brivota
