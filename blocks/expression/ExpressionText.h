#pragma once

#include <string>
#include <vector>

namespace brivota
{

/** Reading of an expression text as ExprTk's lexer splits it, for what has to happen before
    ExprTk sees it. Strings ('...' with backslash escapes) and comments (# and // to the end of
    the line, and block comments) are never looked into. */
namespace ExpressionText
{
    /** The text with every hexadecimal literal (0x or 0X and 1 to 16 hex digits, standing on its
        own) replaced by its decimal value: ExprTk has no such literals and would read 0x90 as
        0 * x90. Everything else stays byte for byte. */
    std::string rewriteHexLiterals (const std::string& text);

    /** The size expressions of the local vector definitions ("var name[size]"), in order, as
        written. A definition whose size is not closed by its bracket gives what follows it. */
    std::vector<std::string> vectorSizeExpressions (const std::string& text);

    /** True when a "switch { ... }" has no default case of its own. ExprTk takes such a switch,
        but loses its cases (or takes the last case for the default) and leaks them, so it is
        refused before ExprTk sees it. */
    bool hasSwitchWithoutDefault (const std::string& text);

    /** True when the code holds a loop: the word for, while or repeat, in any case. */
    bool hasLoop (const std::string& text);

    /** How deep the brackets of the code nest: (), [] and {} alike, each bracket closing the
        innermost one open. */
    size_t bracketDepth (const std::string& text);
}

} // namespace brivota
