#pragma once

#include "lua/LuaRuntime.h"

namespace brivota
{

/** string.find, string.match, string.gmatch and string.gsub for scripts, answering exactly as
    LuaJIT's own (the same results, the same errors, the same limits), with one difference:
    they count their steps, and every few thousand of them look at the deadline of the call
    running them (ScriptDeadline). LuaJIT's own matcher is C code that backtracks without end on
    some patterns, out of reach of the VM's hook; these are stopped like any runaway, with the
    block passing its audio on. A plain search is linear in the subject. */
class ScriptPatterns
{
public:
    /** Puts the four functions into the state's string table (and so into strings' methods). */
    static void install (LuaRuntime& runtime);

    /** Steps between two looks at the deadline. */
    static constexpr unsigned stepsPerDeadlineCheck = 4096;
};

} // namespace brivota
